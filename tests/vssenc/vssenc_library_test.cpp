// Which libvorbis vssenc encodes with, and what it makes of it, judged against
// oggenc (vorbis-tools, over Debian's packaged libvorbis): with the packaged
// library the decoded outputs are the same samples; with the project's own
// build they are as close to the input as oggenc's, at the same bitrate; and
// the dynamic loader picks the build's x86-64-v3 variant exactly on CPUs that
// have its features, the baseline otherwise.
#include "tests/vssenc/vssenc_harness.h"

using namespace vssenc_e2e;

namespace {

// A few seconds that exercise the encoder like music: chords with an
// envelope, noise bursts, clicks and a stretch of silence; a fixed seed.
void MakeMusicLike(const std::string& path, double seconds)
{
    const int rate = 44100;
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> pcm(frames * 2);
    uint32_t seed = 12345;
    auto noise = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0);
    };
    const double notes[] = {261.63, 329.63, 392.0, 493.88};
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double beat = std::fmod(t, 0.5);
        const bool silent = t > seconds * 0.7 && t < seconds * 0.8;
        double left = 0, right = 0;
        for (int n = 0; n < 4; ++n) {
            const double tone = std::sin(2 * Pi * notes[n] * (1 + (static_cast<int>(t) % 3) * 0.125) * t);
            left += 0.12 * tone * std::exp(-3 * beat) * (n % 2 ? 0.6 : 1.0);
            right += 0.12 * tone * std::exp(-3 * beat) * (n % 2 ? 1.0 : 0.6);
        }
        const double burst = std::fmod(t, 1.3) < 0.08 ? 0.2 : 0.0;
        const double click = beat < 0.002 ? 0.5 : 0.0;
        left += burst * noise() + click;
        right += burst * noise() - click;
        pcm[2 * i] = silent ? 0.0f : static_cast<float>(left);
        pcm[2 * i + 1] = silent ? 0.0f : static_cast<float>(right);
    }
    ASSERT_EQ(sf_writef_float(file, pcm.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    sf_close(file);
}

// Signal-to-noise ratio in dB of a decoded file against the input.
double Snr(const Decoded& input, const Decoded& decoded)
{
    if (input.samples.size() != decoded.samples.size())
        return -1000;
    double signal = 0, error = 0;
    for (size_t i = 0; i < input.samples.size(); ++i) {
        signal += input.samples[i] * input.samples[i];
        const double e = decoded.samples[i] - input.samples[i];
        error += e * e;
    }
    return 10 * std::log10(signal / error);
}

off_t FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

struct OggencCase {
    const char* name;
    std::vector<std::string> vssenc;  // the same mode in each tool's options
    std::vector<std::string> oggenc;
};

TEST_F(VssencTest, SameEncodeAsOggencInQualityAndManagedMode)
{
    if (!HaveTool("oggenc") || !HaveTool("oggdec"))
        GTEST_SKIP() << "vorbis-tools (oggenc, oggdec) not installed";
    const std::string input = Path("music.wav");
    MakeMusicLike(input, 12.0);
    const Decoded original = ReadAudio(input);
    ASSERT_EQ(original.frames(), size_t{12 * 44100});

    const OggencCase cases[] = {
        {"quality 4", {"-q", "4"}, {"-q", "4"}},
        {"managed 160 kbps", {"-b", "160"}, {"--managed", "-b", "160"}},
    };
    for (const OggencCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = Path("vssenc.ogg"), theirs = Path("oggenc.ogg");
        std::vector<std::string> args{"-Q", "--overwrite"};
        args.insert(args.end(), c.vssenc.begin(), c.vssenc.end());
        args.insert(args.end(), {"-o", ours, input});
        RunResult r = Vssenc(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string command = "oggenc -Q";
        for (const std::string& a : c.oggenc)
            command += " " + a;
        RunResult o = Shell(command + " -o '" + theirs + "' '" + input + "'");
        ASSERT_EQ(o.status, 0) << o.out;

        for (const std::string& file : {ours, theirs})
            ASSERT_EQ(Shell("oggdec -Q -o '" + file + ".wav' '" + file + "'").status, 0) << file;
        const Decoded a = ReadAudio(ours + ".wav"), b = ReadAudio(theirs + ".wav");
        ASSERT_EQ(a.frames(), original.frames());
        ASSERT_EQ(b.frames(), original.frames());
#if ZUZ_OWN_VORBIS
        // Another build of the library: not the same samples, but the same
        // quality (SNR within 0.1 dB).
        EXPECT_NEAR(Snr(original, a), Snr(original, b), 0.1);
        // With the packaged library put first in the loader's search (the
        // one oggenc uses), the very same decoded samples.
        const std::string packaged = "/usr/lib/x86_64-linux-gnu";
        const std::vector<std::string> env{"LD_LIBRARY_PATH=" + packaged};
        RunResult version = Vssenc({"--version"}, "/dev/null", env);
        ASSERT_NE((version.out + version.err).find("library: " + packaged + "/libvorbis.so.0"), std::string::npos)
            << version.out << version.err;
        const std::string on_packaged = Path("vssenc-packaged.ogg");
        args[args.size() - 2] = on_packaged;
        RunResult p = Vssenc(args, "/dev/null", env);
        ASSERT_EQ(p.status, 0) << p.err;
        ASSERT_EQ(Shell("oggdec -Q -o '" + on_packaged + ".wav' '" + on_packaged + "'").status, 0);
        EXPECT_TRUE(ReadAudio(on_packaged + ".wav").samples == b.samples) << "decoded outputs differ";
#else
        // The same library: the very same decoded samples.
        EXPECT_TRUE(a.samples == b.samples) << "decoded outputs differ; SNR " << Snr(original, a) << " dB vs "
                                            << Snr(original, b) << " dB";
#endif
        // The same bitrate, within 1%.
        EXPECT_NEAR(static_cast<double>(FileSize(ours)), static_cast<double>(FileSize(theirs)),
                    0.01 * static_cast<double>(FileSize(theirs)));
    }
}

#if ZUZ_OWN_VORBIS
// Forcing the baseline: the tunable removes AVX2 and FMA from what the loader
// sees (glibc 2.33 and later spell the names without "_Usable").
TEST_F(VssencTest, LoaderPicksTheVariantForTheCpuAndBothEncode)
{
    const std::string bin = std::string(VSSENC_BINARY).substr(0, std::string(VSSENC_BINARY).rfind('/'));
    const bool v3 = __builtin_cpu_supports("x86-64-v3");
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string library;
    };
    const Case cases[] = {
        {"as the CPU allows", {}, v3 ? bin + "/glibc-hwcaps/x86-64-v3/libvorbis.so.0" : bin + "/libvorbis.so.0"},
        {"baseline forced", {"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA"}, bin + "/libvorbis.so.0"},
    };
    const std::string input = Path("music.wav");
    MakeMusicLike(input, 4.0);
    const Decoded original = ReadAudio(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult version = Vssenc({"--version"}, "/dev/null", c.env);
        ASSERT_EQ(version.status, 0) << version.err;
        const std::string text = version.out + version.err;  // messages go to standard error
        EXPECT_NE(text.find("library: " + c.library + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("/usr/lib"), std::string::npos) << "the packaged library: " << text;
        EXPECT_EQ(text.find("/lib/x86_64-linux-gnu/libvorbis"), std::string::npos) << text;

        const std::string ogg = Path(std::string("variant") + std::to_string(&c - cases) + ".ogg");
        RunResult r = Vssenc({"-Q", "-q", "4", "-o", ogg, input}, "/dev/null", c.env);
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectValidOgg(ogg);
        if (HaveTool("oggdec")) {
            ASSERT_EQ(Shell("oggdec -Q -o '" + ogg + ".wav' '" + ogg + "'").status, 0);
            const Decoded d = ReadAudio(ogg + ".wav");
            ASSERT_EQ(d.frames(), original.frames());
            EXPECT_GT(Snr(original, d), 10.0);
        }
    }
}
#endif
