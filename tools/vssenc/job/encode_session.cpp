#include "tools/vssenc/job/encode_session.h"

#include <cstdio>
#include <utility>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/common/stop_signal.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/job/verdict.h"
#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/module/managed_limits.h"
#include "tools/vssenc/module/settings_options.h"
#include "tools/vssenc/output/output_path.h"
#include "tools/vssenc/tags/comment_rewriter.h"

namespace vssenc {

// The plug-in's progress callback: the progress board's figures, and the
// stop request handed to the pass.
struct EncodeSession::Progress {
    FileProgress progress;
    ProgressBoard* board = nullptr;
    bool stopped = false;  // the callback asked the pass to stop

    // Called by the plug-in during ProcessData. context is the Progress pointer that CreateEncoder
    // stored in ProgressContext. Returning 1 asks the pass to stop and 0 lets it go on; stopped
    // remembers the request, so that Gather can tell a stop from a normal end.
    static uint32_t OnProgress(uintptr_t context, uint64_t bytesConsumed)
    {
        auto* self = reinterpret_cast<Progress*>(context);
        // doneBytes is atomic because a Draw started by another job's thread may read it at the
        // same moment.
        self->progress.doneBytes = bytesConsumed;
        if (self->board != nullptr)
            self->board->Update();
        if (StopRequested()) {
            self->stopped = true;
            return 1;
        }
        return 0;
    }
};

namespace {

bool IsReplayGainComment(const Comment& c)
{
    // The prefix is 11 characters long, and the size must exceed it, so a bare "REPLAYGAIN_" does
    // not count while "REPLAYGAIN_TRACK_GAIN" does.
    return c.name.size() > 11 && SameCommentName(c.name.substr(0, 11), "REPLAYGAIN_");
}

// The input and what becomes of it on the way to the plug-in, for -v.
std::string DescribeInput(const InputFile& source, const ProcessedSource& pcm, const PcmChanges& changes)
{
    std::string text = source.description() + ", " + ChannelsText(source.channels()) + ", " +
                       std::to_string(source.rate()) + " Hz";
    // Each change ends in a comma and the sample format closes the list, for example "48000 Hz ->
    // scaled by 0.5, resampled to 44100 Hz, 32-bit float". Without changes, the text stops after
    // the input's own rate.
    if (changes.any()) {
        text += " ->";
        // A requested downmix that leaves the channel count as it was is not mentioned.
        if (changes.downmix && pcm.channels() != source.channels())
            text += " downmixed to " + ChannelsText(pcm.channels()) + ",";
        if (changes.scale != 1.0) {
            char factor[48];
            std::snprintf(factor, sizeof factor, " scaled by %g,", changes.scale);
            text += factor;
        }
        if (pcm.rate() != source.rate())
            text += " resampled to " + std::to_string(pcm.rate()) + " Hz,";
        text += " 32-bit float";
    }
    return text;
}

}  // namespace

EncodeSession::EncodeSession(std::unique_ptr<InputFile> input, std::string output, const TagOverrides& tags,
                             const JobSettings& settings, std::optional<uint32_t> serial)
    : input_(input->path()),
      output_(std::move(output)),
      inputName_(input_ == "-" ? "standard input" : QuotedName(input_)),
      outputName_(output_ == "-" ? "standard output" : QuotedName(output_)),
      tags_(tags),
      settings_(settings),
      serial_(serial),
      started_(std::chrono::steady_clock::now()),
      pending_(std::make_shared<PendingOutput>(inputName_, output_, outputName_, settings)),
      source_(std::move(input))
{
}

// Defined here because the header only forward-declares Progress and CommentRewriter, and
// destroying a unique_ptr needs the complete type.
EncodeSession::~EncodeSession() = default;

bool EncodeSession::Fail(StatusCode code, const std::string& subject, std::string detail)
{
    pending_->status().Set(code, subject, std::move(detail));
    return false;
}

bool EncodeSession::Init()
{
    using Step = bool (EncodeSession::*)();
    // In order; the first that fails ends the stage.
    static constexpr Step Steps[] = {&EncodeSession::OpenInput,    &EncodeSession::CheckOutputIsNotInput,
                                     &EncodeSession::ChangePcm,    &EncodeSession::ArrangeComments,
                                     &EncodeSession::CopySettings, &EncodeSession::OpenOutput,
                                     &EncodeSession::CreateEncoder};
    // A failing step leaves what the earlier ones made in place, and initialized_ stays false, so
    // Process refuses to run. Finish still has to be called to report the failure and discard an
    // output already opened.
    for (const Step step : Steps)
        if (!(this->*step)())
            return false;
    initialized_ = true;
    return true;
}

// Everything the encode takes from the input, in one read of it: its PCM,
// its comments and its pictures.
bool EncodeSession::OpenInput()
{
    std::string error;
    if (!source_->Open(settings_.input, &error))
        return Fail(StatusCode::InputFailed, inputName_, error);
    return true;
}

// The plan checked this before the batch began; the files may have changed since.
bool EncodeSession::CheckOutputIsNotInput()
{
    if (SameFile(input_, output_))
        return Fail(StatusCode::OutputFailed, inputName_, OverwritesInputText(outputName_));
    return true;
}

bool EncodeSession::ChangePcm()
{
    std::string error;
    // pcm_ reads through a plain pointer to source_, which therefore has to live longer; source_
    // is declared first and so is destroyed later. The steps after this one take channels and rate
    // from pcm_, because that is what the encoder receives.
    pcm_ = ProcessedSource::Create(source_.get(), settings_.pcm, &error);
    if (!pcm_)
        return Fail(StatusCode::InputFailed, inputName_, error);
    if (!pcm_->note().empty() && !settings_.quiet)
        PrintError(inputName_ + ": note: " + pcm_->note());
    return true;
}

// Every comment goes into the stream's comment header; the plug-in gets its
// seven fields. The --picture files come first, then the input's own
// pictures (kept with --discard-comments, dropped with --discard-pictures),
// and ReplayGain values that no longer fit the encoded audio (new ones
// measured, or the level changed) are left out. Nothing here fails.
bool EncodeSession::ArrangeComments()
{
    CommentList arranged;
    const bool levelChanged = settings_.pcm.scale != 1.0 || settings_.pcm.downmix;
    // The filters below work on the merged list, so they drop a matching comment whether it came
    // from the input or from tags_.
    for (const Comment& c : MergeComments(source_->comments(), tags_)) {
        // Covers pictures stored as ordinary comments. Those the input hands over separately are
        // held back by the second discardPictures test below, while the --picture files are added
        // either way.
        if (settings_.discardPictures && IsPictureComment(c))
            continue;
        if ((settings_.replayGain || levelChanged) && IsReplayGainComment(c))
            continue;
        arranged.push_back(c);
    }
    for (const Picture& picture : settings_.pictures)
        arranged.push_back({"METADATA_BLOCK_PICTURE", PictureCommentValue(picture)});
    if (!settings_.discardPictures)
        for (Comment& picture : source_->TakePictures())
            arranged.push_back(std::move(picture));
    comments_ = std::move(arranged);
    // Built from the final comments_, so it has to follow the assignment above. CreateEncoder
    // passes its record to the plug-in, which is why the buffer is a member and not a local.
    track_ = std::make_unique<TrackInfoBuffer>(TrackInfoBuffer::Build(PluginFields(comments_)));
    return true;
}

bool EncodeSession::CopySettings()
{
    int32_t result = 0;
    // The session works on its own copy of the record because the channel fitting below gets a
    // writable pointer to it, while settings_.param is left alone.
    param_ = settings_.plugin->CopyParam(settings_.format->fourcc, *settings_.param, &result);
    if (!param_)
        return Fail(StatusCode::PluginFailed, inputName_,
                    "the plug-in could not copy the settings record (" +
                        HexCode(static_cast<uint32_t>(result)) + ")");
    std::string error, note;
    // Fitted to the channel count after any downmix, not to the input's, so ChangePcm must have
    // run. A refusal here ends the job before OpenOutput has created anything.
    if (!FitRecordToChannels(settings_.totals, pcm_->channels(), param_.get(), &error, &note))
        return Fail(StatusCode::SettingsRefused, inputName_, error);
    if (!note.empty() && !settings_.quiet)
        PrintError(inputName_ + ": note: " + note);
    // The comment count includes pictures, since ArrangeComments puts them into the same list.
    if (settings_.verbose)
        PrintLine(inputName_ + ": " + DescribeInput(*source_, *pcm_, settings_.pcm) + "; " +
                  ModeSummary(*param_, pcm_->channels()) + "; " + std::to_string(comments_.size()) +
                  " comments");
    return true;
}

// The output file, and with ReplayGain the scratch file the plug-in's stream
// waits in until the values are known; otherwise its comment header is
// completed on the way.
bool EncodeSession::OpenOutput()
{
    if (!pending_->Open(settings_.replayGain))
        return false;
    if (settings_.replayGain) {
        std::string error;
        meter_ = LoudnessMeter::Create(pcm_->channels(), pcm_->rate(), &error);
        if (!meter_)
            return Fail(StatusCode::InputFailed, inputName_, error);
        pcm_->SetMeter(meter_.get());
    }
    rewriter_ = std::make_unique<CommentRewriter>(pending_->file(), comments_, CommentList{}, serial_);
    return true;
}

bool EncodeSession::CreateEncoder()
{
    uint32_t code = 0;
    object_ = settings_.plugin->CreateEncoder(settings_.format->fourcc, &code);
    Class_VSSEncoder* encoder = object_.encoder();
    if (encoder == nullptr)
        return Fail(StatusCode::PluginFailed, inputName_,
                    "the plug-in could not create an encoder: " +
                        (code != 0 ? ResultText(code) : std::string("the object is no encoder")));

    progress_ = std::make_unique<Progress>();
    progress_->board = settings_.board;
    progress_->progress.name = input_ == "-" ? "stdin" : input_;
    progress_->progress.bytesPerSecond = static_cast<double>(pcm_->rate()) * pcm_->blockAlign();
    uint64_t frames = 0;
    if (source_->totalFrames() > 0 && pcm_->GetLength(&frames) == VSS_OK)
        progress_->progress.totalBytes = frames * pcm_->blockAlign();

    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = pcm_.get();
    info.Output = pending_->scratch() != nullptr ? static_cast<Class_VOutputStream*>(pending_->scratch())
                                                 : rewriter_.get();
    info.Param = param_.get();
    info.TrackInfo = track_->record();
    info.ProgressProc = &Progress::OnProgress;
    info.ProgressContext = reinterpret_cast<uintptr_t>(progress_.get());
    code = encoder->Create(&info);
    if (code != VSS_OK)
        return Fail(StatusCode::PluginFailed, inputName_,
                    "the plug-in refused the encoder set-up: " + ResultText(code) + " (" + HexCode(code) +
                        ")");
    return true;
}

bool EncodeSession::Process()
{
    if (!initialized_ || processed_)
        return false;
    processed_ = true;
    if (settings_.board != nullptr)
        settings_.board->Begin(&progress_->progress);
    passResult_ = object_.encoder()->ProcessData();
    rewriter_->Finish();
    if (settings_.board != nullptr)
        settings_.board->End(&progress_->progress);
    Gather();
    return pending_->status().ok();
}

// Each part's own report, written into the one Status; the Status keeps the
// most serious. Why ProcessData failed is named after the file the failure
// concerns, and the plug-in saw the PCM after vssenc's changes (channels, rate).
void EncodeSession::Gather()
{
    Status& status = pending_->status();
    const FileOutput* out = pending_->file();
    const ScratchFile* scratch = pending_->scratch();
    // A stop that ended a read on a pipe looks like the end of the input to the pass.
    if (progress_->stopped || source_->interrupted())
        status.Set(StatusCode::Stopped, inputName_);
    if (out->readerGone())
        status.Set(StatusCode::ReaderGone, outputName_);
    if (!rewriter_->problem().empty())
        status.Set(StatusCode::CommentHeader, outputName_, rewriter_->problem());
    const uint32_t code = passResult_;
    if (code != VSS_OK && !pcm_->problem().empty())
        status.Set(StatusCode::InputFailed, inputName_, pcm_->problem());
    if (code != VSS_OK) {
        const int channels = pcm_->channels();
        const int rate = pcm_->rate();
        if (IsErrnoResult(code))
            status.Set(StatusCode::WriteFailed, outputName_, ResultText(code));
        else if (code == VSS_E_UNSUPPORTED_INPUT)
            status.Set(StatusCode::PluginFailed, inputName_,
                       SampleKindText(source_->kind()) + std::string(" PCM with ") + ChannelsText(channels) +
                           " is not supported by the plug-in");
        else if (code == VSS_E_FAIL && param_->Bitrate >= 0)
            status.Set(StatusCode::PluginFailed, inputName_,
                       ExplainManagedRefusal(channels, rate, PluginNominalKbps(*param_, channels)));
        else if (code == VSS_E_FAIL)
            status.Set(StatusCode::PluginFailed, inputName_,
                       "the Vorbis encoder library refused the configuration (" +
                           ModeSummary(*param_, channels) + ", " + ChannelsText(channels) + ", " +
                           std::to_string(rate) + " Hz)" +
                           (RateAdvice(rate).empty() ? std::string() : ": " + RateAdvice(rate)));
        else
            status.Set(StatusCode::PluginFailed, inputName_,
                       "encoding failed: " + ResultText(code) + " (" + HexCode(code) + ")");
    }
    const int writeError = scratch != nullptr ? scratch->error() : out->error();
    if (writeError != 0)
        status.Set(StatusCode::WriteFailed, outputName_, ResultText(ErrnoResult(writeError)));
    const std::string problem = source_->readProblem();
    if (!problem.empty())
        status.Set(StatusCode::ReadFailed, inputName_, problem);
    for (const std::string& note : source_->notes())
        status.Warn(inputName_, note);
}

JobResult EncodeSession::Finish()
{
    Status& status = pending_->status();
    if (!processed_ && status.ok())
        status.Set(StatusCode::PluginFailed, inputName_, "the encode was not run");
    return status.ok() ? FinishOk() : FinishError();
}

// The encode went well: the output goes into place, with ReplayGain once its
// values are written; in album mode it is handed on, and waits without the
// session's encoder, PCM chain and input.
JobResult EncodeSession::FinishOk()
{
    const double seconds = static_cast<double>(source_->framesRead()) / source_->rate();
    ReportTime(seconds);
    pending_->Describe(seconds, rewriter_->audioBytes(), ModeSummary(*param_, pcm_->channels()));
    JobResult result;
    result.output = output_;
    if (settings_.replayGain) {
        // Only the summary waits for the write; the meter goes now.
        pcm_->SetMeter(nullptr);
        pending_->AwaitGain(meter_->Summary(), std::move(comments_), serial_);
        meter_.reset();
        if (settings_.albumGain) {
            result.status = JobStatus::Encoded;
            result.pending = pending_;
            return result;
        }
        if (!pending_->WriteGain(std::nullopt))
            return FinishError();
    }
    result.status = pending_->Finish();
    return result;
}

// With -v: how long the encode took, against the audio's own length.
void EncodeSession::ReportTime(double seconds) const
{
    if (!settings_.verbose)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    char text[96];
    std::snprintf(text, sizeof text, "encoded in %.2f s (%.1fx real time)", elapsed,
                  elapsed > 0 ? seconds / elapsed : 0.0);
    PrintLine(inputName_ + ": " + text);
}

// The one exit of every failure: the temporary output is removed, unless a
// stopped stream is kept with --keep-partial (without ReplayGain values).
JobResult EncodeSession::FinishError()
{
    Status& status = pending_->status();
    if (status.code() == StatusCode::Stopped) {
        FileOutput* out = pending_->file();
        ScratchFile* scratch = pending_->scratch();
        bool kept = settings_.keepPartial && processed_ && passResult_ == VSS_OK;
        if (kept && scratch != nullptr) {
            kept = scratch->CopyTo(rewriter_.get()) == VSS_OK;
            rewriter_->Finish();
        }
        std::string error;
        kept = kept && out->Commit(&error);
        // The stop's own entry in the Status: what became of the output.
        status.Restate(StatusCode::Stopped, inputName_,
                       kept ? "the partial output stays in " + outputName_ : "no output written");
    }
    JobResult result;
    result.output = output_;
    result.status = pending_->Finish();
    return result;
}

}  // namespace vssenc
