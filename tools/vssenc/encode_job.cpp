/*
 * Runs one input through the plug-in and decides what happens to the output. EncodeFile opens the
 * source, refuses an output that is the input, merges the comments, copies the settings record and
 * only then opens the output, so the earlier failures create no file. The encoder pulls from the
 * source and writes through a CommentRewriter into a FileOutput, while OnProgress feeds the
 * progress board and passes on a stop request. After the pass a fixed chain of tests picks the
 * verdict. A return before Commit leaves the output to FileOutput's destructor, which removes the
 * temporary file.
 */
#include "tools/vssenc/encode_job.h"

#include <cstdio>
#include <sys/stat.h>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "tools/vssenc/bitrate_totals.h"
#include "tools/vssenc/comment_rewriter.h"
#include "tools/vssenc/console.h"
#include "tools/vssenc/file_output.h"
#include "tools/vssenc/input_comments.h"
#include "tools/vssenc/managed_limits.h"
#include "tools/vssenc/messages.h"
#include "tools/vssenc/output_path.h"
#include "tools/vssenc/settings_options.h"
#include "tools/vssenc/stop_signal.h"

namespace vssenc {
namespace {

// Lives on EncodeFile's stack and reaches OnProgress as an integer, so it has to stay in place
// until ProcessData has returned.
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
    // A nonzero return asks the pass to end. The flag is kept because the result code of
    // ProcessData alone does not tell a stop from a normal end.
    if (StopRequested()) {
        ctx->stopped = true;
        return 1;
    }
    return 0;
}

// Why ProcessData failed, named after the file the failure concerns.
std::string ProcessFailure(uint32_t code, const std::string& input, const std::string& output,
                           const SndfileSource& source, const VorbisEncParam& param)
{
    // Tested first because FileOutput hands its errno results back through the encoder: such a
    // code concerns the output, while the messages below blame the input.
    if (IsErrnoResult(code))
        return output + ": write failed: " + ResultText(code);
    if (code == VSS_E_UNSUPPORTED_INPUT)
        return input + ": " + SampleKindText(source.kind()) + " PCM with " + ChannelsText(source.channels()) +
               " is not supported by the plug-in";
    // The same VSS_E_FAIL has two explanations: a Bitrate of 0 or more means managed mode, where
    // the rate limits are explained; a negative one falls through to the general refusal below.
    if (code == VSS_E_FAIL && param.Bitrate >= 0)
        return input + ": " +
               ExplainManagedRefusal(source.channels(), source.rate(),
                                     PluginNominalKbps(param, source.channels()));
    if (code == VSS_E_FAIL)
        return input + ": the Vorbis encoder library refused the configuration (" +
               ModeSummary(param, source.channels()) + ", " + ChannelsText(source.channels()) + ", " +
               std::to_string(source.rate()) + " Hz)";
    return input + ": encoding failed: " + ResultText(code) + " (" + HexCode(code) + ")";
}

void ReportDone(const std::string& input, const std::string& output, const SndfileSource& source,
                const FileOutput& out, const VorbisEncParam& param)
{
    // Based on the frames really read, not on the header's count, so a truncated input still gets
    // a true average. 4,800,000 bytes over 240 seconds give 38,400,000 bits, or 160.0 kbps. With
    // no frames the rate text stays empty, which avoids a division by zero.
    const double seconds = static_cast<double>(source.framesRead()) / source.rate();
    char rate[48] = "";
    if (seconds > 0)
        std::snprintf(rate, sizeof rate, ", %.1f kbps average",
                      static_cast<double>(out.size()) * 8.0 / seconds / 1000.0);
    PrintLine(input + " -> " + (output == "-" ? "standard output" : output) + ": " + FormatDuration(seconds) +
              ", " + FormatSize(out.size()) + rate + " (" + ModeSummary(param, source.channels()) + ")");
}

}  // namespace

std::string OutputNameFor(const std::string& input, const std::string& outputOption,
                          const OutputFormat& format)
{
    if (!outputOption.empty())
        return outputOption;
    const size_t slash = input.rfind('/');
    const size_t dot = input.rfind('.');
    std::string stem = input;
    // The dot must belong to the last path component and not be its first character.
    // "rips/take.1.wav" gives the stem "rips/take.1", while "a.b/track" and "a/.hidden" keep their
    // whole names and just gain the extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        stem = input.substr(0, dot);
    return stem + "." + format.extension;
}

JobResult EncodeFile(const std::string& input, const std::string& output, const JobSettings& settings)
{
    // The status starts as Failed, so the plain returns below report a failure without setting it.
    JobResult result;
    result.output = output;
    const std::string inputName = input == "-" ? "standard input" : input;
    const std::string outputName = output == "-" ? "standard output" : output;

    std::string error;
    std::unique_ptr<SndfileSource> source =
        SndfileSource::Open(input, settings.raw, settings.ignoreLength, &error);
    if (!source) {
        PrintError(inputName + ": " + error);
        return result;
    }
    // Has to come before the output is opened: Commit renames the new file over the target, which
    // here would replace the audio being read.
    if (SameFile(input, output)) {
        PrintError(inputName + ": the output " + output + " would overwrite the input; name another with -o");
        return result;
    }
    // Every comment goes into the stream's comment header; the plug-in gets its seven fields.
    const CommentList comments = MergeComments(ReadInputComments(input, source->tags()), settings.tags);
    const TrackInfoBuffer track = TrackInfoBuffer::Build(PluginFields(comments));
    const uint32_t fourcc = settings.format->fourcc;
    int32_t paramResult = 0;
    // The shared record is read only while jobs run, and FitRecordToChannels changes the record to
    // suit this file's channel count, so each job works on its own copy.
    ParamRecord param = settings.plugin->CopyParam(fourcc, *settings.param, &paramResult);
    if (!param) {
        PrintError(inputName + ": the plug-in could not copy the settings record (" +
                   HexCode(static_cast<uint32_t>(paramResult)) + ")");
        return result;
    }
    std::string note;
    if (!FitRecordToChannels(settings.totals, source->channels(), param.get(), &error, &note)) {
        PrintError(inputName + ": " + error);
        return result;
    }
    if (!note.empty() && !settings.quiet)
        PrintError(inputName + ": note: " + note);
    std::unique_ptr<FileOutput> out = FileOutput::Open(output, settings.overwrite, &error);
    if (!out) {
        PrintError(outputName + ": " + error);
        return result;
    }
    CommentRewriter rewriter(out.get(), comments);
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
    // Progress is counted in PCM bytes, like the bytesConsumed that OnProgress receives. 44100 Hz
    // with 4-byte frames is 176400 bytes per second. When the total is unknown, totalBytes keeps
    // its default.
    context.progress.bytesPerSecond = static_cast<double>(source->rate()) * source->blockAlign();
    if (source->totalFrames() > 0)
        context.progress.totalBytes = static_cast<uint64_t>(source->totalFrames()) * source->blockAlign();

    EncoderCreateInfo info{};
    info.FourCC = FourCC_VSSE;
    info.Size = sizeof info;
    info.Source = source.get();
    info.Output = &rewriter;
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

    // The board holds a pointer into this stack frame from Begin to End, so no return may be put
    // between the two.
    if (settings.board != nullptr)
        settings.board->Begin(&context.progress);
    code = encoder->ProcessData();
    // Runs whatever ProcessData returned, and before the verdict, because the tests below look at
    // the rewriter's problem and the stream's error, both of which it can still affect.
    rewriter.Finish();
    if (settings.board != nullptr)
        settings.board->End(&context.progress);

    // A stop that ended a read on a pipe looks like the end of the input to the pass.
    if (context.stopped || source->interrupted()) {
        result.status = JobStatus::Stopped;
        // A partial file is kept only if the pass itself ended well and the commit succeeds;
        // otherwise the output is dropped before the message says that nothing was written.
        if (settings.keepPartial && code == VSS_OK && out->Commit(&error)) {
            PrintError(inputName + ": stopped; the partial output stays in " + output);
            return result;
        }
        out->Discard();
        PrintError(inputName + ": stopped; no output written");
        return result;
    }
    // Comes ahead of the failure tests, so a reader that left gets its own status and no error
    // message.
    if (out->readerGone()) {
        // The pipe's reader has all it wanted (head, a player that quit).
        result.status = JobStatus::ReaderGone;
        return result;
    }
    if (!rewriter.problem().empty()) {
        PrintError(outputName + ": cannot complete the comment header: " + rewriter.problem());
        return result;
    }
    if (code != VSS_OK) {
        PrintError(ProcessFailure(code, inputName, outputName, *source, *param));
        return result;
    }
    // Finish returns nothing to this function, so a write that failed there leaves code at VSS_OK.
    // The stream keeps its first errno, which shows it here.
    if (out->error() != 0) {
        PrintError(outputName + ": write failed: " + ResultText(ErrnoResult(out->error())));
        return result;
    }
    // A read that broke off can look like a normal end of input to the encoder. This is the last
    // test that can keep a shortened file from being committed.
    const std::string problem = source->readProblem();
    if (!problem.empty()) {
        PrintError(inputName + ": " + problem);
        return result;
    }
    for (const std::string& note : source->notes())
        PrintError(inputName + ": warning: " + note);
    if (!out->Commit(&error)) {
        PrintError(outputName + ": " + error);
        return result;
    }
    if (!settings.quiet)
        ReportDone(inputName, output, *source, *out, *param);
    result.status = JobStatus::Encoded;
    return result;
}

}  // namespace vssenc
