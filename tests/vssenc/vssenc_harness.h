// Shared pieces of the vssenc end-to-end tests: running the real binary,
// making audio files with libsndfile and judging outputs with outside tools.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <spawn.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/fixtures/speaker_layouts.h"

extern char** environ;

namespace vssenc_e2e {

inline constexpr double Pi = 3.14159265358979323846;

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

inline bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline bool HaveTool(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a shell command; its standard output and exit status.
inline RunResult Shell(const std::string& command)
{
    RunResult r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// One channel's test tone: a frequency and amplitude per channel, so a swapped,
// dropped or mis-scaled channel shows in the decoded signal.
inline double Tone(int channel, size_t frame, int rate)
{
    const double hz = 220.0 * (1.0 + channel * 0.5);
    const double amplitude = 0.5 - 0.05 * channel;
    return amplitude * std::sin(2.0 * Pi * hz * static_cast<double>(frame) / rate);
}

struct AudioSpec {
    int format;  // container | subformat (| endianness)
    int channels = 2;
    int rate = 44100;
    size_t frames = 44100;
};

inline void MakeAudio(const std::string& path, const AudioSpec& shape, const std::map<int, std::string>& tags = {})
{
    SF_INFO info{};
    info.format = shape.format;
    info.channels = shape.channels;
    info.samplerate = shape.rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    for (const auto& [id, text] : tags)
        sf_set_string(file, id, text.c_str());
    std::vector<double> block(1024 * static_cast<size_t>(shape.channels));
    for (size_t done = 0; done < shape.frames;) {
        const size_t n = std::min<size_t>(1024, shape.frames - done);
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < shape.channels; ++c)
                block[i * shape.channels + c] = Tone(c, done + i, shape.rate);
        ASSERT_EQ(sf_writef_double(file, block.data(), static_cast<sf_count_t>(n)),
                  static_cast<sf_count_t>(n));
        done += n;
    }
    sf_close(file);
}

struct Decoded {
    int channels = 0, rate = 0;
    std::vector<double> samples;
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

inline Decoded ReadAudio(const std::string& path)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return d;
    d.channels = info.channels;
    d.rate = info.samplerate;
    d.samples.resize(static_cast<size_t>(info.frames) * info.channels);
    d.samples.resize(static_cast<size_t>(sf_readf_double(file, d.samples.data(), info.frames)) *
                     info.channels);
    sf_close(file);
    return d;
}

// Mean and root-mean-square level of one channel.
struct ChannelLevel {
    double mean = 0, rms = 0;
};

inline ChannelLevel DecodedLevel(const Decoded& d, int channel)
{
    ChannelLevel l;
    const size_t n = d.frames();
    for (size_t i = 0; i < n; ++i) {
        const double x = d.samples[i * d.channels + channel];
        l.mean += x;
        l.rms += x * x;
    }
    if (n > 0) {
        l.mean /= static_cast<double>(n);
        l.rms = std::sqrt(l.rms / static_cast<double>(n));
    }
    return l;
}

inline ChannelLevel GeneratedLevel(int channel, size_t frames, int rate)
{
    ChannelLevel l;
    for (size_t i = 0; i < frames; ++i) {
        const double x = Tone(channel, i, rate);
        l.mean += x;
        l.rms += x * x;
    }
    if (frames > 0) {
        l.mean /= static_cast<double>(frames);
        l.rms = std::sqrt(l.rms / static_cast<double>(frames));
    }
    return l;
}

// Correlation of a decoded channel with the tone that was encoded.
inline double ChannelCorrelation(const Decoded& d, int channel)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < d.frames(); ++i) {
        const double x = d.samples[i * d.channels + channel];
        const double y = Tone(channel, i, d.rate);
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The argv of a vssenc run with args, for exec and posix_spawn: pointers into
// *store, which must outlive them, ending in a null pointer.
inline std::vector<char*> VssencArgv(const std::vector<std::string>& args, std::vector<std::string>* store)
{
    *store = {VSSENC_BINARY};
    store->insert(store->end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : *store)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// One "Name: value" line of ogginfo's report, e.g. "Nominal bitrate" -> "128.000000 kb/s";
// "not set" where ogginfo says so, "missing" where the report has no such line.
inline std::string OgginfoField(const std::string& ogg, const std::string& name)
{
    const std::string info = Shell("ogginfo '" + ogg + "'").out;
    const size_t at = info.find(name + ": ");
    if (at == std::string::npos)
        return info.find(name + " not set") != std::string::npos ? "not set" : "missing";
    const size_t from = at + name.size() + 2;
    return info.substr(from, info.find('\n', from) - from);
}

class VssencTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vssenc-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs vssenc with args; stdin from stdinPath (default /dev/null); extra
    // environment entries "NAME=value" override the inherited ones.
    RunResult Vssenc(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                     const std::vector<std::string>& env = {}, pid_t* started = nullptr,
                     const std::function<void(pid_t)>& whileRunning = nullptr)
    {
        const std::string outPath = Path(".stdout"), errPath = Path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> argStore;
        std::vector<char*> argv = VssencArgv(args, &argStore);
        // Leak checks of sanitizer builds skip the encoder library's own leak.
        std::vector<std::string> overrides{std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                                           VSSENC_LSAN_SUPPRESSIONS};
        overrides.insert(overrides.end(), env.begin(), env.end());
        std::vector<std::string> envStore;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool overridden = false;
            for (const std::string& o : overrides)
                overridden = overridden || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            if (!overridden)
                envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), overrides.begin(), overrides.end());
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        RunResult r;
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, VSSENC_BINARY, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return r;
        if (started != nullptr)
            *started = pid;
        if (whileRunning)
            whileRunning(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadFile(outPath);
        r.err = ReadFile(errPath);
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        return r;
    }

    // Names in the test folder, hidden ones (temporary outputs) included.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // ogginfo accepts the file (exit 0, no warnings).
    void ExpectValidOgg(const std::string& path)
    {
        if (!HaveTool("ogginfo"))
            return;
        RunResult info = Shell("ogginfo '" + path + "'");
        EXPECT_EQ(info.status, 0) << info.out;
        EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
    }

    // Decodes the Ogg file and checks rate, channels, the length (that of the
    // input as libsndfile reads it) and every channel's tone: its shape
    // (correlation), its level and its mean (a correlation is blind to gain
    // and offset). Beyond two channels ffmpeg decodes, as it restores the WAV
    // channel order; the LFE channel is band-limited by libvorbis and not
    // compared.
    void ExpectDecodesTo(const std::string& ogg, const AudioSpec& shape, size_t frames)
    {
        const bool multichannel = shape.channels > 2;
        if (!HaveTool(multichannel ? "ffmpeg" : "oggdec"))
            return;
        const std::string wav = ogg + ".decoded.wav";
        RunResult dec =
            Shell(multichannel ? "ffmpeg -v error -y -i '" + ogg + "' -c:a pcm_f32le '" + wav + "'"
                               : "oggdec -Q -o '" + wav + "' '" + ogg + "'");
        ASSERT_EQ(dec.status, 0) << dec.out;
        Decoded d = ReadAudio(wav);
        ::unlink(wav.c_str());
        EXPECT_EQ(d.channels, shape.channels);
        EXPECT_EQ(d.rate, shape.rate);
        EXPECT_EQ(d.frames(), frames);
        for (int c = 0; c < d.channels; ++c) {
            if (c == WaveLfeChannel(static_cast<uint32_t>(d.channels)))
                continue;
            EXPECT_GT(ChannelCorrelation(d, c), 0.95) << "channel " << c;
            const ChannelLevel got = DecodedLevel(d, c);
            const ChannelLevel want = GeneratedLevel(c, d.frames(), d.rate);
            // Within 0.5 dB; the mean within a third of an 8-bit step.
            EXPECT_NEAR(got.rms / want.rms, 1.0, 0.06) << "level of channel " << c;
            EXPECT_NEAR(got.mean, want.mean, 1.0 / 384) << "mean of channel " << c;
        }
    }
    void ExpectDecodesTo(const std::string& ogg, const AudioSpec& shape)
    {
        ExpectDecodesTo(ogg, shape, shape.frames);
    }

    std::string Comments(const std::string& ogg) { return Shell("vorbiscomment -l '" + ogg + "'").out; }

    // Whether the process holds a file of the test folder open other than
    // those whose names contain except and its own standard streams: the
    // temporary output of an encode under way, named or not.
    bool HoldsAnOutputOpen(pid_t pid, const std::string& except) const
    {
        const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = ::opendir(fdDir.c_str());
        if (d == nullptr)
            return false;
        bool found = false;
        while (dirent* e = ::readdir(d)) {
            char target[4096] = "";
            const ssize_t n = ::readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            const std::string t(target, static_cast<size_t>(n));
            found = found ||
                    (t.compare(0, dir_.size() + 1, dir_ + "/") == 0 && t.find(except) == std::string::npos &&
                     t.find("/.stdout") == std::string::npos && t.find("/.stderr") == std::string::npos);
        }
        ::closedir(d);
        return found;
    }

    std::string dir_;
};

}  // namespace vssenc_e2e
