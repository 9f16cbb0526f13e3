// vssenc: encodes audio files through the ZuZuvezi.vss plug-in, as the host
// player would: load the module, read its format table, obtain a settings
// record, and run one encoder object per file.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/vss_types.h"
#include "tools/vssenc/cli/command_line.h"
#include "tools/vssenc/cli/reports.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/common/descriptor_limit.h"
#include "tools/vssenc/common/processor_count.h"
#include "tools/vssenc/common/stop_signal.h"
#include "tools/vssenc/input/input_file.h"
#include "tools/vssenc/input/test_signal.h"
#include "tools/vssenc/job/batch_outcome.h"
#include "tools/vssenc/job/batch_threads.h"
#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/module/encoding_setup.h"
#include "tools/vssenc/output/file_output.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/output/output_plan.h"

namespace vssenc {
namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// Not a status: main ends the process by SIGPIPE, silently, as filters do.
constexpr int ExitReaderGone = -1;

// The tags an -n pattern draws from: those in force for the input (its own,
// as its probe read them, with the options applied). Standard input and pipes
// are not read ahead: the options alone.
PatternFields FieldsFor(const InputFile& input, const TagOverrides& tags)
{
    PatternFields fields;
    fields.tags = PluginFields(MergeComments(input.comments(), tags));
    return fields;
}

// The format's own limits on where its stream may go and what may be added to
// it. No option row can check them: the format is the module's, whose table
// is read after the parse.
bool FormatAllows(const CommandLine& line, const OutputFormat& format)
{
    if (line.naming.output == "-" && !format.streams) {
        PrintError("the " + format.extension +
                   " format must seek to finish its header; it cannot go to standard output");
        return false;
    }
    if (line.job.replayGain && !format.streams) {
        PrintError("--replaygain is written into plain Ogg Vorbis files only, not into the " +
                   format.extension + " format");
        return false;
    }
    return true;
}

// The --picture files, read once for every job; the first is the front cover.
std::optional<std::vector<Picture>> ReadPictures(const std::vector<std::string>& files)
{
    std::vector<Picture> pictures;
    std::string error;
    for (const std::string& file : files) {
        std::optional<Picture> picture =
            LoadPicture(file, pictures.empty() ? PictureFrontCover : PictureOther, &error);
        if (!picture) {
            PrintError(error);
            return std::nullopt;
        }
        pictures.push_back(std::move(*picture));
    }
    return pictures;
}

// The batch before its first encode: every input (the regular files probed,
// each opened once for good), its tag options and its output, checked for the
// whole batch. Null when the naming options cannot work (a usage error).
struct Batch {
    std::vector<std::unique_ptr<InputFile>> inputs;
    std::vector<TagOverrides> tags;
    std::vector<uint64_t> work;       // samples per input, for the job order
    std::vector<PlannedOutput> plan;  // each input's output name and whether it is written
};

// The result of an input whose output is not written: an existing output
// kept, or one that could not be named or would replace what it must not.
JobResult NotWritten(const PlannedOutput& planned)
{
    JobResult result;
    result.output = planned.path;
    result.status = planned.decision == OutputDecision::Keep ? JobStatus::Kept : JobStatus::Failed;
    return result;
}

std::optional<Batch> PlanBatch(const CommandLine& line, const OutputFormat& format, int threads)
{
    Batch batch;
    for (size_t i = 0; i < line.inputs.size(); ++i)
        batch.tags.push_back(line.perInput.For(i, line.tags));
    const NamingOptions& naming = line.naming;
    // Each input is opened once: a batch (for its order) and -n names (for
    // their tags) probe the regular files, which keep their descriptors for
    // the encode beside what the jobs themselves hold open.
    const bool probe = line.inputs.size() > 1 || (!naming.pattern.empty() && naming.output.empty());
    const size_t reserve =
        DescriptorsBesideInputs(static_cast<size_t>(threads), line.job.albumGain ? line.inputs.size() : 0);
    batch.inputs = ProbeInputs(line.inputs, line.job.input, probe, reserve);
    batch.work.assign(batch.inputs.size(), 0);
    if (batch.inputs.size() > 1)
        for (size_t i = 0; i < batch.inputs.size(); ++i)
            batch.work[i] = batch.inputs[i]->work();
    const std::optional<std::vector<PlannedOutput>> planned =
        PlanOutputs(line.inputs, naming, format.extension, line.job.overwrite,
                    [&](size_t i) { return FieldsFor(*batch.inputs[i], batch.tags[i]); });
    if (!planned)
        return std::nullopt;
    batch.plan = *planned;
    return batch;
}

// Sets the threads of every file's encode for the whole batch, once, before
// the first encode starts; -v says the count, and a --threads the module
// cannot take gets a note.
void SetBatchThreads(const CommandLine& line, const Batch& batch, size_t toEncode, int jobs,
                     size_t processors, Plugin* plugin)
{
    const BatchThreads plan =
        PlanBatchThreads(processors, batch.plan.size(), toEncode, jobs, line.threads, MaxEncodeThreads);
    const int inForce = plugin->SetEncodeThreads(plan.perFile);
    if (line.job.verbose && toEncode > 0)
        PrintLine(DescribeBatchThreads(plan, inForce, processors));
    else if (plan.asked && inForce < plan.perFile && !line.job.quiet)
        PrintError("note: the plug-in encodes each file on " + std::to_string(inForce) +
                   " thread; --threads " + std::to_string(plan.perFile) + " has no effect");
}

int Run(int argc, char** argv)
{
    CommandLine line;
    switch (ParseCommandLine(argc, argv, &line)) {
    case ParseOutcome::Exit:
        return 0;
    case ParseOutcome::Error:
        return ExitUsage;
    case ParseOutcome::Run:
        break;
    }
    if (line.version) {
        PrintVersion(line.setup.pluginPath);
        return 0;
    }
    if (!line.testSignal.empty()) {
        // Written as every output is: an existing file only with --overwrite,
        // and nothing under the name unless all of it was written.
        std::string error;
        const std::string wav = TestSignalWav();
        std::unique_ptr<FileOutput> out = FileOutput::Open(line.testSignal, line.job.overwrite, &error);
        bool written = out != nullptr;
        uint32_t count = 0;
        if (written && out->Write(wav.data(), static_cast<uint32_t>(wav.size()), &count) != VSS_OK) {
            error = std::strerror(out->error());
            written = false;
        }
        written = written && out->Commit(&error);
        if (!written) {
            PrintError(line.testSignal + ": cannot write the test signal: " + error);
            return ExitFailed;
        }
        if (!line.job.quiet)
            PrintLine("test signal written to " + line.testSignal);
        line.inputs.push_back(line.testSignal);
    }

    SetupFailure failure{};
    std::optional<EncodingSetup> setup =
        PrepareEncoding(line.setup, line.naming.output, line.job.quiet, &failure);
    if (!setup)
        return failure == SetupFailure::Usage ? ExitUsage : ExitFailed;
    if (!FormatAllows(line, *setup->format))
        return ExitUsage;
    if (line.showSettings)
        return ShowSettings(*setup->plugin, *setup->format, *setup->param, setup->totals, setup->settingsFile,
                            setup->settingsPresent)
                   ? 0
                   : ExitFailed;
    if (line.job.albumGain && !RoomForAlbum(line.inputs.size()))
        return ExitUsage;
    std::optional<std::vector<Picture>> pictures = ReadPictures(line.pictures);
    if (!pictures)
        return ExitUsage;
    if (line.job.verbose)
        PrintLine(LibraryInUse());

    const size_t processors = AllowedProcessorCount();
    const int threads = line.jobs > 0 ? line.jobs : static_cast<int>(processors);
    std::optional<Batch> batch = PlanBatch(line, *setup->format, threads);
    if (!batch)
        return ExitUsage;
    const size_t toEncode =
        static_cast<size_t>(std::count_if(batch->plan.begin(), batch->plan.end(), [](const PlannedOutput& p) {
            return p.decision == OutputDecision::Write;
        }));
    SetBatchThreads(line, *batch, toEncode, threads, processors, setup->plugin.get());
    ProgressBoard board(!line.job.quiet, toEncode);
    const JobSettings settings = JobSettingsFor(line, *setup->plugin, *setup->format, *setup->param,
                                                setup->totals, std::move(*pictures), &board);
    std::vector<JobResult> results = RunJobs(batch->work, threads, [&](size_t i) {
        // The input's descriptor goes with its job, done or not.
        std::unique_ptr<InputFile> input = std::move(batch->inputs[i]);
        if (batch->plan[i].decision != OutputDecision::Write)
            return NotWritten(batch->plan[i]);
        return EncodeFile(std::move(input), batch->plan[i].path, batch->tags[i], settings,
                          StreamSerial(line, i));
    });
    if (line.job.albumGain)
        FinishAlbum(&results, settings);

    const BatchOutcome outcome = OutcomeOf(results, line.inputs, StopSignal(), line.job.quiet);
    if (outcome.readerGone)
        return ExitReaderGone;
    if (outcome.summaryToError)
        PrintError(outcome.summary);
    else if (!outcome.summary.empty())
        PrintLine(outcome.summary);
    return outcome.exitStatus;
}

}  // namespace
}  // namespace vssenc

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    vssenc::InstallStopHandlers();
    vssenc::FileOutput::CaptureUmask();
    int status = vssenc::Run(argc, argv);
    // What was asked for (help, versions, settings, the manual page) must
    // have reached standard output.
    bool readerGone = false;
    if (status != vssenc::ExitReaderGone && !vssenc::StandardOutputComplete(&readerGone))
        status = readerGone ? vssenc::ExitReaderGone : status != 0 ? status : vssenc::ExitFailed;
    if (status == vssenc::ExitReaderGone) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
