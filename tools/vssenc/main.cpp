// vssenc: encodes audio files through the ZuZuvezi.vss plug-in, as the host
// player would: load the module, read its format table, obtain a settings
// record, and run one encoder object per file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <sys/resource.h>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/codec.h>

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "tools/vssenc/job/batch_outcome.h"
#include "tools/vssenc/module/bitrate_totals.h"
#include "tools/vssenc/cli/command_line.h"
#include "tools/vssenc/cli/reports.h"
#include "tools/vssenc/module/configuration_probe.h"
#include "tools/vssenc/common/console.h"
#include "tools/vssenc/job/encode_job.h"
#include "tools/vssenc/output/file_output.h"
#include "tools/vssenc/input/input_file.h"
#include "tools/vssenc/job/job_runner.h"
#include "tools/vssenc/common/loaded_libraries.h"
#include "tools/vssenc/module/managed_limits.h"
#include "tools/vssenc/common/messages.h"
#include "tools/vssenc/output/output_names.h"
#include "tools/vssenc/output/output_plan.h"
#include "tools/vssenc/module/plugin_loader.h"
#include "tools/vssenc/module/settings_options.h"
#include "tools/vssenc/common/stop_signal.h"
#include "tools/vssenc/input/test_signal.h"

namespace vssenc {
namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// Not a status: main ends the process by SIGPIPE, silently, as filters do.
constexpr int ExitReaderGone = -1;

std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

std::string DirectoryOf(const std::string& path)
{
    char resolved[PATH_MAX];
    std::string full = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

// -f, else the extension of -o when the table knows it, else plain Ogg Vorbis.
// An -o whose extension names another format of the table gets a warning.
const OutputFormat* ChooseFormat(const Plugin& plugin, const CommandLine& line)
{
    if (!line.format.empty()) {
        const OutputFormat* format = plugin.FindByExtension(line.format);
        if (format == nullptr) {
            std::string known;
            for (const OutputFormat& f : plugin.formats())
                known += (known.empty() ? "" : ", ") + f.extension;
            PrintError("unknown output format '" + line.format + "' (the plug-in offers: " + known + ")");
            return nullptr;
        }
        if (!line.output.empty() && line.output != "-") {
            const OutputFormat* named = plugin.FindByExtension(Extension(line.output));
            if (named != nullptr && named != format)
                PrintError(line.output + ": warning: -f " + line.format + " writes " + format->name +
                           ", not the " + named->name + " its extension names");
        }
        return format;
    }
    if (!line.output.empty() && line.output != "-") {
        if (const OutputFormat* format = plugin.FindByExtension(Extension(line.output)))
            return format;
    }
    for (const OutputFormat& format : plugin.formats())
        if (format.fourcc == FourCC_AOTV)
            return &format;
    PrintError(plugin.path() + ": the plug-in offers no plain Ogg Vorbis format");
    return nullptr;
}

// The values an -n pattern draws from: the tags in force for the input (its
// own, as its probe read them, with the options applied). Standard input and
// pipes are not read ahead: the options alone.
PatternFields FieldsFor(const InputFile& input, const TagOverrides& tags, const NamingOptions& naming)
{
    PatternFields fields;
    fields.base = InputBaseName(input.path());
    if (naming.pattern.empty() || !naming.output.empty())
        return fields;
    fields.tags = PluginFields(MergeComments(input.comments(), tags));
    return fields;
}

// Every file of an album stays open (its scratch stream and its temporary
// output) until the whole album is measured: raise the descriptor limit as
// far as the system allows, and refuse an album larger than that.
bool RoomForAlbum(size_t files)
{
    const rlim_t needed = static_cast<rlim_t>(2 * files + 64);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed)
        return true;
    limit.rlim_cur = std::min(needed, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= needed)
        return true;
    PrintError("--album-gain keeps every file of the album open until all are measured; " +
               std::to_string(files) + " files are more than this system allows one process to open");
    return false;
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
    const std::string pluginPath = line.plugin.empty() ? DefaultPluginPath() : line.plugin;
    if (line.version) {
        PrintVersion(pluginPath);
        return 0;
    }
    if (!line.testSignal.empty()) {
        std::string error;
        if (!WriteTestSignal(line.testSignal, &error)) {
            PrintError(line.testSignal + ": cannot write the test signal: " + error);
            return ExitFailed;
        }
        if (!line.quiet)
            PrintLine("test signal written to " + line.testSignal);
        line.inputs.push_back(line.testSignal);
    }
    std::string error;
    // The plug-in reads its settings path once, at load.
    if (!line.configDir.empty()) {
        struct stat st {};
        const bool found = ::stat(line.configDir.c_str(), &st) == 0;
        if (!found || !S_ISDIR(st.st_mode)) {
            PrintError("--config-dir " + line.configDir + ": " +
                       (found ? "not a folder" : std::strerror(errno)));
            return ExitUsage;
        }
        CoreSetModuleDirectory(line.configDir.c_str());
    }
    std::unique_ptr<Plugin> plugin = Plugin::Load(pluginPath, &error);
    if (!plugin) {
        PrintError(error);
        return ExitFailed;
    }
    const OutputFormat* format = ChooseFormat(*plugin, line);
    if (format == nullptr)
        return ExitUsage;
    if (line.output == "-" && format->fourcc != FourCC_AOTV) {
        PrintError("the " + format->extension +
                   " format must seek to finish its header; it cannot go to standard output");
        return ExitUsage;
    }
    if (line.replayGain && format->fourcc != FourCC_AOTV) {
        PrintError("--replaygain is written into plain Ogg Vorbis files only, not into the " +
                   format->extension + " format");
        return ExitUsage;
    }

    int32_t loadResult = 0;
    ParamRecord param = plugin->LoadParam(format->fourcc, &loadResult);
    if (!param) {
        PrintError(plugin->path() + ": the plug-in could not load its settings (" +
                   HexCode(static_cast<uint32_t>(loadResult)) + ")");
        return ExitFailed;
    }
    const std::string folder = line.configDir.empty() ? DirectoryOf(plugin->path()) : line.configDir;
    const std::string settingsFile = folder + "/" + SettingsFileName;
    const bool settingsPresent = ::access(settingsFile.c_str(), F_OK) == 0;
    if (!settingsPresent && !line.configDir.empty() && !line.quiet)
        PrintError("note: " + line.configDir + " holds no " + SettingsFileName +
                   "; the options and vssenc's defaults apply");
    // Without a settings file vssenc's own default is oggenc's quality 3, not the record's managed mode.
    if (!settingsPresent && !line.settings.quality && !line.settings.bitrate) {
        param->Bitrate = -1;
        param->Quality = DefaultQuality;
        param->Flags &= ~static_cast<uint32_t>(FlagBitrateLimit | FlagHardLimit);
    }
    BitrateTotals totals;
    if (!ApplySettingsOptions(line.settings, param.get(), &totals, &error)) {
        PrintError(error);
        return ExitUsage;
    }
    if (line.showSettings)
        return ShowSettings(*plugin, *format, *param, totals, settingsFile, settingsPresent) ? 0 : ExitFailed;

    if (line.albumGain && !RoomForAlbum(line.inputs.size()))
        return ExitUsage;
    std::vector<Picture> pictures;
    for (const std::string& file : line.pictures) {
        std::optional<Picture> picture =
            LoadPictureFile(file, pictures.empty() ? PictureFrontCover : PictureOther, &error);
        if (!picture) {
            PrintError(error);
            return ExitUsage;
        }
        pictures.push_back(std::move(*picture));
    }
    if (line.verbose)
        PrintLine(LibraryInUse());

    std::vector<TagOverrides> tags;
    for (size_t i = 0; i < line.inputs.size(); ++i)
        tags.push_back(line.perInput.For(i, line.tags));
    NamingOptions naming;
    naming.output = line.output;
    naming.outputDir = line.outputDir;
    naming.pattern = line.pattern;
    naming.rule = NameRule::FromOptions(line.nameRemove, line.nameReplace);
    const int threads =
        line.jobs > 0 ? line.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Each input is opened once: a batch (for its order) and -n names (for
    // their tags) probe the regular files, which keep their descriptors for
    // the encode beside what the jobs themselves hold open.
    const InputOptions inputOptions{line.raw ? &line.rawFormat : nullptr, line.ignoreLength};
    const bool probe = line.inputs.size() > 1 || (!naming.pattern.empty() && naming.output.empty());
    const size_t reserve = 64 + 8 * static_cast<size_t>(threads) + (line.albumGain ? 2 * line.inputs.size() : 0);
    std::vector<std::unique_ptr<InputFile>> inputs = ProbeInputs(line.inputs, inputOptions, probe, reserve);
    std::vector<uint64_t> work(inputs.size(), 0);
    if (inputs.size() > 1)
        for (size_t i = 0; i < inputs.size(); ++i)
            work[i] = inputs[i]->work();
    const std::optional<std::vector<PlannedOutput>> planned =
        PlanOutputs(line.inputs, naming, format->extension, line.overwrite,
                    [&](size_t i) { return FieldsFor(*inputs[i], tags[i], naming); });
    if (!planned)
        return ExitUsage;
    std::vector<JobResult> plan(planned->size());
    for (size_t i = 0; i < plan.size(); ++i) {
        const OutputDecision decision = (*planned)[i].decision;
        plan[i].output = (*planned)[i].path;
        plan[i].status = decision == OutputDecision::Write  ? JobStatus::Encoded
                         : decision == OutputDecision::Keep ? JobStatus::Kept
                                                            : JobStatus::Failed;
    }
    const size_t toEncode = static_cast<size_t>(std::count_if(
        plan.begin(), plan.end(), [](const JobResult& r) { return r.status == JobStatus::Encoded; }));

    ProgressBoard board(!line.quiet, toEncode);
    const JobSettings settings = JobSettingsFor(line, *plugin, *format, *param, totals, std::move(pictures), &board);

    std::vector<JobResult> results = RunJobs(work, threads, [&](size_t i) {
        // The input's descriptor goes with its job, done or not.
        std::unique_ptr<InputFile> input = std::move(inputs[i]);
        if (plan[i].status != JobStatus::Encoded)
            return plan[i];
        return EncodeFile(std::move(input), plan[i].output, tags[i], settings, StreamSerial(line, i));
    });
    if (line.albumGain)
        FinishAlbum(&results, settings);

    const BatchOutcome outcome = OutcomeOf(results, line.inputs, StopSignal(), line.quiet);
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
    const int status = vssenc::Run(argc, argv);
    if (status == vssenc::ExitReaderGone) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    return status;
}
