#include "tools/vssenc/job/encode_job.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/tags/comment_rewriter.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/output/file_output.h"
#include "tools/vssenc/module/managed_limits.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/output/output_path.h"
#include "tools/vssenc/module/settings_options.h"
#include "tools/vssenc/common/stop_signal.h"

namespace vssenc {
namespace {

struct CallbackContext {
    FileProgress progress;
    ProgressBoard* board = nullptr;
    bool stopped = false;  // the callback asked the pass to stop
};

uint32_t OnProgress(uintptr_t context, uint64_t bytesConsumed)
{
    auto* ctx = reinterpret_cast<CallbackContext*>(context);
    ctx->progress.doneBytes = bytesConsumed;
    if (ctx->board != nullptr)
        ctx->board->Update();
    if (StopRequested()) {
        ctx->stopped = true;
        return 1;
    }
    return 0;
}

// Why ProcessData failed, named after the file the failure concerns. The
// plug-in sees the PCM after the changes vssenc makes (channels, rate).
std::string ProcessFailure(uint32_t code, const std::string& input, const std::string& output,
                           const InputFile& source, const ProcessedSource& pcm,
                           const VorbisEncParam& param)
{
    if (IsErrnoResult(code))
        return output + ": write failed: " + ResultText(code);
    const int channels = pcm.channels();
    const int rate = pcm.rate();
    if (code == VSS_E_UNSUPPORTED_INPUT)
        return input + ": " + SampleKindText(source.kind()) + " PCM with " + ChannelsText(channels) +
               " is not supported by the plug-in";
    if (code == VSS_E_FAIL && param.Bitrate >= 0)
        return input + ": " + ExplainManagedRefusal(channels, rate, PluginNominalKbps(param, channels));
    if (code == VSS_E_FAIL)
        return input + ": the Vorbis encoder library refused the configuration (" +
               ModeSummary(param, channels) + ", " + ChannelsText(channels) + ", " + std::to_string(rate) +
               " Hz)";
    return input + ": encoding failed: " + ResultText(code) + " (" + HexCode(code) + ")";
}

void ReportDone(const std::string& input, const std::string& output, double seconds, uint64_t size,
                const std::string& mode)
{
    char rate[48] = "";
    if (seconds > 0)
        std::snprintf(rate, sizeof rate, ", %.1f kbps average",
                      static_cast<double>(size) * 8.0 / seconds / 1000.0);
    PrintLine(input + " -> " + (output == "-" ? "standard output" : output) + ": " + FormatDuration(seconds) +
              ", " + FormatSize(size) + rate + " (" + mode + ")");
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool IsReplayGainComment(const Comment& c)
{
    return c.name.size() > 11 && SameCommentName(c.name.substr(0, 11), "REPLAYGAIN_");
}

void AddReplayGain(CommentList* comments, const char* prefix, const Gain& gain)
{
    for (auto& [name, value] : ReplayGainComments(prefix, gain))
        comments->push_back({std::move(name), std::move(value)});
}

// Pictures and ReplayGain values, as the options want them: the --picture
// files first, then the input's own pictures (kept with --discard-comments,
// dropped with --discard-pictures), and ReplayGain values that no longer fit
// the encoded audio (new ones measured, or the level changed) left out.
void ArrangeComments(const InputFile& source, const JobSettings& settings, CommentList* comments)
{
    CommentList arranged;
    const bool levelChanged = settings.pcm.scale != 1.0 || settings.pcm.downmix;
    for (const Comment& c : *comments) {
        if (settings.discardPictures && IsPictureComment(c))
            continue;
        if ((settings.replayGain || levelChanged) && IsReplayGainComment(c))
            continue;
        arranged.push_back(c);
    }
    for (const Picture& picture : settings.pictures)
        arranged.push_back({"METADATA_BLOCK_PICTURE", PictureCommentValue(picture)});
    if (!settings.discardPictures)
        arranged.insert(arranged.end(), source.pictures().begin(), source.pictures().end());
    *comments = std::move(arranged);
}

// The input and what becomes of it on the way to the plug-in, for -v.
std::string DescribeInput(const InputFile& source, const ProcessedSource& pcm, const PcmChanges& changes)
{
    std::string text = source.description() + ", " + ChannelsText(source.channels()) + ", " +
                       std::to_string(source.rate()) + " Hz";
    if (changes.any()) {
        text += " ->";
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

JobResult EncodeFile(std::unique_ptr<InputFile> source, const std::string& output, const TagOverrides& tags,
                     const JobSettings& settings)
{
    const std::string& input = source->path();
    JobResult result;
    result.output = output;
    const std::string inputName = input == "-" ? "standard input" : input;
    const std::string outputName = output == "-" ? "standard output" : output;
    const auto started = std::chrono::steady_clock::now();

    std::string error;
    if (!source->Open(InputOptions{settings.raw, settings.ignoreLength}, &error)) {
        PrintError(inputName + ": " + error);
        return result;
    }
    if (SameFile(input, output)) {
        PrintError(inputName + ": the output " + output + " would overwrite the input; name another with -o");
        return result;
    }
    std::unique_ptr<ProcessedSource> pcm = ProcessedSource::Create(source.get(), settings.pcm, &error);
    if (!pcm) {
        PrintError(inputName + ": " + error);
        return result;
    }
    // Every comment goes into the stream's comment header; the plug-in gets its seven fields.
    CommentList comments = MergeComments(source->comments(), tags);
    ArrangeComments(*source, settings, &comments);
    const TrackInfoBuffer track = TrackInfoBuffer::Build(PluginFields(comments));
    const uint32_t fourcc = settings.format->fourcc;
    int32_t paramResult = 0;
    ParamRecord param = settings.plugin->CopyParam(fourcc, *settings.param, &paramResult);
    if (!param) {
        PrintError(inputName + ": the plug-in could not copy the settings record (" +
                   HexCode(static_cast<uint32_t>(paramResult)) + ")");
        return result;
    }
    std::string note;
    if (!FitRecordToChannels(settings.totals, pcm->channels(), param.get(), &error, &note)) {
        PrintError(inputName + ": " + error);
        return result;
    }
    if (!note.empty() && !settings.quiet)
        PrintError(inputName + ": note: " + note);
    if (settings.verbose)
        PrintLine(inputName + ": " + DescribeInput(*source, *pcm, settings.pcm) + "; " +
                  ModeSummary(*param, pcm->channels()) + "; " + std::to_string(comments.size()) +
                  " comments");
    if (settings.makeFolders && !MakeParentFolders(output, &error)) {
        PrintError(outputName + ": " + error);
        return result;
    }
    std::unique_ptr<FileOutput> out = FileOutput::Open(output, settings.overwrite, &error);
    if (!out) {
        PrintError(outputName + ": " + error);
        return result;
    }
    // With ReplayGain the plug-in's stream waits in a scratch file until the
    // values are known; otherwise its comment header is completed on the way.
    std::unique_ptr<ScratchFile> scratch;
    std::unique_ptr<LoudnessMeter> meter;
    if (settings.replayGain) {
        scratch = ScratchFile::Create(FolderOf(output), &error);
        meter = scratch ? LoudnessMeter::Create(pcm->channels(), pcm->rate(), &error) : nullptr;
        if (!meter) {
            PrintError(inputName + ": " + error);
            return result;
        }
        pcm->SetMeter(meter.get());
    }
    CommentRewriter rewriter(out.get(), comments);
    Class_VOutputStream* pluginOutput =
        scratch ? static_cast<Class_VOutputStream*>(scratch.get()) : &rewriter;
    // Released before the stream objects it points to.
    uint32_t code = 0;
    EncoderObject object = settings.plugin->CreateEncoder(fourcc, &code);
    Class_VSSEncoder* encoder = object.encoder();
    if (encoder == nullptr) {
        PrintError(inputName + ": the plug-in could not create an encoder: " +
                   (code != 0 ? ResultText(code) : std::string("the object is no encoder")));
        return result;
    }

    CallbackContext context;
    context.board = settings.board;
    context.progress.name = input == "-" ? "stdin" : input;
    context.progress.bytesPerSecond = static_cast<double>(pcm->rate()) * pcm->blockAlign();
    uint64_t frames = 0;
    if (source->totalFrames() > 0 && pcm->GetLength(&frames) == VSS_OK)
        context.progress.totalBytes = frames * pcm->blockAlign();

    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = pcm.get();
    info.Output = pluginOutput;
    info.Param = param.get();
    info.TrackInfo = track.record();
    info.ProgressProc = OnProgress;
    info.ProgressContext = reinterpret_cast<uintptr_t>(&context);
    code = encoder->Create(&info);
    if (code != VSS_OK) {
        PrintError(inputName + ": the plug-in refused the encoder set-up: " + ResultText(code) + " (" +
                   HexCode(code) + ")");
        return result;
    }

    if (settings.board != nullptr)
        settings.board->Begin(&context.progress);
    code = encoder->ProcessData();
    rewriter.Finish();
    if (settings.board != nullptr)
        settings.board->End(&context.progress);

    // A stop that ended a read on a pipe looks like the end of the input to the pass.
    if (context.stopped || source->interrupted()) {
        result.status = JobStatus::Stopped;
        // A partial stream kept with --keep-partial gets no ReplayGain values.
        bool kept = settings.keepPartial && code == VSS_OK;
        if (kept && scratch) {
            kept = scratch->CopyTo(&rewriter) == VSS_OK;
            rewriter.Finish();
        }
        if (kept && out->Commit(&error)) {
            PrintError(inputName + ": stopped; the partial output stays in " + output);
            return result;
        }
        out->Discard();
        PrintError(inputName + ": stopped; no output written");
        return result;
    }
    if (out->readerGone()) {
        // The pipe's reader has all it wanted (head, a player that quit).
        result.status = JobStatus::ReaderGone;
        return result;
    }
    if (!rewriter.problem().empty()) {
        PrintError(outputName + ": cannot complete the comment header: " + rewriter.problem());
        return result;
    }
    if (code != VSS_OK && !pcm->problem().empty()) {
        PrintError(inputName + ": " + pcm->problem());
        return result;
    }
    if (code != VSS_OK) {
        PrintError(ProcessFailure(code, inputName, outputName, *source, *pcm, *param));
        return result;
    }
    const int writeError = scratch ? scratch->error() : out->error();
    if (writeError != 0) {
        PrintError(outputName + ": write failed: " + ResultText(ErrnoResult(writeError)));
        return result;
    }
    const std::string problem = source->readProblem();
    if (!problem.empty()) {
        PrintError(inputName + ": " + problem);
        return result;
    }
    for (const std::string& note : source->notes())
        PrintError(inputName + ": warning: " + note);
    const double seconds = static_cast<double>(source->framesRead()) / source->rate();
    if (settings.verbose) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char text[96];
        std::snprintf(text, sizeof text, "encoded in %.2f s (%.1fx real time)", elapsed,
                      elapsed > 0 ? seconds / elapsed : 0.0);
        PrintLine(inputName + ": " + text);
    }
    if (scratch) {
        auto pending = std::make_shared<PendingOutput>();
        pending->inputName = inputName;
        pending->output = output;
        pending->stream = std::move(scratch);
        pending->out = std::move(out);
        pending->meter = std::move(meter);
        pending->comments = std::move(comments);
        pending->seconds = seconds;
        pending->mode = ModeSummary(*param, pcm->channels());
        if (settings.albumGain) {
            result.status = JobStatus::Encoded;
            result.pending = std::move(pending);
            return result;
        }
        result.status =
            FinishOutput(pending.get(), std::nullopt, settings) ? JobStatus::Encoded : JobStatus::Failed;
        return result;
    }
    if (!out->Commit(&error)) {
        PrintError(outputName + ": " + error);
        return result;
    }
    if (!settings.quiet)
        ReportDone(inputName, output, seconds, out->size(), ModeSummary(*param, pcm->channels()));
    result.status = JobStatus::Encoded;
    return result;
}

bool FinishOutput(PendingOutput* pending, const std::optional<Gain>& album, const JobSettings& settings)
{
    CommentList comments = pending->comments;
    const std::optional<Gain> track = TrackGain(*pending->meter);
    if (!track) {
        PrintError("warning: " + pending->inputName + ": silent; no ReplayGain values written");
    } else {
        AddReplayGain(&comments, "REPLAYGAIN_TRACK", *track);
        if (album)
            AddReplayGain(&comments, "REPLAYGAIN_ALBUM", *album);
    }
    CommentRewriter rewriter(pending->out.get(), comments);
    const uint32_t code = pending->stream->CopyTo(&rewriter);
    rewriter.Finish();
    std::string error;
    if (code != VSS_OK || pending->out->error() != 0) {
        const int why = pending->out->error() != 0 ? pending->out->error() : pending->stream->error();
        PrintError(pending->output + ": write failed: " + ResultText(why != 0 ? ErrnoResult(why) : code));
        return false;
    }
    if (!rewriter.problem().empty()) {
        PrintError(pending->output + ": cannot complete the comment header: " + rewriter.problem());
        return false;
    }
    if (!pending->out->Commit(&error)) {
        PrintError(pending->output + ": " + error);
        return false;
    }
    if (!settings.quiet)
        ReportDone(pending->inputName, pending->output, pending->seconds, pending->out->size(),
                   pending->mode);
    pending->stream.reset();
    return true;
}

}  // namespace vssenc
