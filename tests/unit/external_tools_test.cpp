// A few minutes of audio through both formats, checked by the Vorbis tools
// (ogginfo, oggdec) where they are installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/pcm_readers.h"
#include "encoder/riff_container.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fixtures/speaker_layouts.h"
#include "tests/fixtures/temp_dir.h"

namespace {

#if defined(_WIN32)
// HaveTool answers no on Windows, so both tests skip before they call RunTool; the stub there can
// leave the status unwritten.
bool HaveTool(const char*)
{
    return false;
}
std::string RunTool(const std::string&, int*)
{
    return {};
}
#else
bool HaveTool(const char* name)
{
    // The shell's own lookup decides: system() gives 0 only when "command -v" finds the name. Its
    // output is discarded to keep the test log readable.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; returns what it printed (stdout and stderr).
std::string RunTool(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // With no pipe there is no exit status, so -1 stands in and the callers' comparison with 0
    // fails.
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Read to the end before pclose: closing a pipe that still has output coming could end the
    // tool early and spoil its status. A clean exit gives 0.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}
#endif

// Binary mode keeps newline bytes from being translated. The stream closes on return, so a tool
// started afterwards sees the whole file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ExternalTools, OgginfoAndOggdecAcceptBothFormats)
{
    if (!HaveTool("ogginfo") || !HaveTool("oggdec"))
        GTEST_SKIP() << "vorbis-tools (ogginfo, oggdec) not installed";

    const uint32_t rate = 44100;
    const uint32_t frames = rate * 150;  // two and a half minutes
    // One tone per channel, so two frequencies make stereo: 4 bytes for each 16-bit frame.
    const std::vector<uint8_t> pcm = MakeSinePcm(1, 16, rate, frames, {440.0, 554.37});
    std::vector<uint8_t> record = MakeTrackInfo({"Artist", "A long title", "Album", "2026", "1", "Test", ""});
    TempDir dir;

    for (bool riff : {false, true}) {
        MemorySource source(MemorySource::Format(1, 2, rate, 16), pcm);
        MemoryOutput output;
        VorbisEncParam param = DefaultParam();  // managed 160 kbps
        EncodeOptions options;
        options.param = &param;
        options.riff = riff;
        options.trackInfo = &record;
        ASSERT_EQ(RunEncoder(source, output, options).result, 0u);

        std::vector<uint8_t> ogg = output.bytes;
        if (riff) {
            // The size comes from the header the encoder wrote, so a wrong value there spoils the
            // extracted stream and the tools' checks with it.
            const uint32_t dataSize = Le32(output.bytes, 62);
            // Only the Ogg pages: the pad byte, if any, is not part of the stream.
            size_t rest = 0;
            std::vector<uint8_t> data(output.bytes.begin() + RiffHeaderSize,
                                      output.bytes.begin() + RiffHeaderSize + dataSize);
            // rest receives the count of bytes after the last page; with rest = 1, the final byte
            // is left out of data.ogg.
            ParseOggPages(data, &rest);
            ogg.assign(data.begin(), data.end() - static_cast<std::ptrdiff_t>(rest));
            WriteBytes(dir.file("wrapped.wav"), output.bytes);
        }
        const std::string file = dir.file(riff ? "data.ogg" : "plain.ogg");
        WriteBytes(file, ogg);

        int status = 0;
        const std::string info = RunTool("ogginfo '" + file + "'", &status);
        EXPECT_EQ(status, 0) << info;
        // Warnings are looked for in the text as well as in the exit status. The search is
        // case-sensitive, hence both spellings.
        EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;

        const std::string raw = dir.file("decoded.raw");
        // -R writes bare samples without a header, so the file size alone gives the number of
        // decoded frames. The quotes keep a path with spaces in one shell word.
        const std::string decoded = RunTool("oggdec -Q -R -o '" + raw + "' '" + file + "'", &status);
        EXPECT_EQ(status, 0) << decoded;
        // Opening at the end makes tellg the file size: 6,615,000 frames * 4 = 26,460,000 bytes.
        // If the file can't be opened, tellg gives -1, which becomes a huge unsigned value and
        // fails the comparison.
        std::ifstream in(raw, std::ios::binary | std::ios::ate);
        EXPECT_EQ(static_cast<uint64_t>(in.tellg()), uint64_t{frames} * 4) << "every frame decoded";
        if (riff) {
            // oggdec reads the RIFF-wrapped file directly too.
            const std::string direct =
                RunTool("oggdec -Q -R -o '" + raw + "' '" + dir.file("wrapped.wav") + "'", &status);
            EXPECT_EQ(status, 0) << direct;
        }
    }
}

TEST(ExternalTools, OggdecFindsEachToneInItsStreamChannel)
{
    if (!HaveTool("oggdec"))
        GTEST_SKIP() << "oggdec not installed";
    // oggdec -R writes the channels in the stream's (Vorbis) order; each must
    // carry the tone of the source channel the WAVE-to-Vorbis order maps to it.
    const uint32_t rate = 44100;
    const uint32_t frames = 32768;
    TempDir dir;
    for (uint16_t channels : {3, 4, 5, 6, 7, 8}) {
        std::vector<double> tones;
        // Each source channel gets a frequency of its own, from 300 Hz for channel 0 to 2750 Hz
        // for channel 7, so a tone identifies its channel.
        for (uint16_t c = 0; c < channels; ++c)
            tones.push_back(300.0 + 350.0 * c);
        MemorySource source(MemorySource::Format(1, channels, rate, 16),
                            MakeSinePcm(1, 16, rate, frames, tones));
        MemoryOutput output;
        VorbisEncParam param = QualityParam(40);
        EncodeOptions options;
        options.param = &param;
        ASSERT_EQ(RunEncoder(source, output, options).result, 0u);
        const std::string file = dir.file("multi.ogg");
        const std::string raw = dir.file("multi.raw");
        WriteBytes(file, output.bytes);
        int status = 0;
        // 16 bits, little-endian and signed, to match the int16_t buffer the file is read into
        // below.
        const std::string log =
            RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw + "' '" + file + "'", &status);
        ASSERT_EQ(status, 0) << log;

        std::ifstream in(raw, std::ios::binary);
        std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
        in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        ASSERT_EQ(static_cast<size_t>(in.gcount()), pcm.size() * 2);
        for (uint16_t plane = 0; plane < channels; ++plane) {
            std::vector<float> samples(frames);
            // Picks one channel out of the interleaved frames: with 6 channels, plane 2 of frame 1
            // is pcm[8]. The division brings samples into -1 to 1.
            for (uint32_t i = 0; i < frames; ++i)
                samples[i] = pcm[static_cast<size_t>(i) * channels + plane] / 32768.0f;
            // With 6 channels, stream channel 1 comes from source channel 2, so its tone is 1000
            // Hz.
            const double own = ToneLevel(samples, rate, tones[ExpectedSourceChannel(channels, plane)]);
            // Only a nearly silent last channel is excused; a level from 0.05 up to 0.3 still
            // fails the next check.
            if (own < 0.05 && channels >= 6 && plane == channels - 1)
                continue;  // the LFE channel: the encoder keeps only its lowest band
            EXPECT_GT(own, 0.3) << channels << " channels, stream channel " << plane;
            for (uint16_t c = 0; c < channels; ++c) {
                if (c == ExpectedSourceChannel(channels, plane))
                    continue;
                // A swapped or mixed channel would show another channel's tone here, even if its
                // own were also present.
                EXPECT_LT(ToneLevel(samples, rate, tones[c]), 0.05)
                    << channels << " channels, plane " << plane;
            }
        }
    }
}

}  // namespace
