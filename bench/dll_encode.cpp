// Windows: one encode through the real module, loaded as the player loads it,
// with the source and the output in memory; prints the seconds ProcessData
// took and writes the Ogg file. ZUZUVEZI_SIMD=sse2 makes the module use its
// SSE2 copy of libvorbis (encoder/vorbis_api.h).
//   dll_encode MODULE.vss INPUT.wav q QUALITY|b KBPS OUTPUT.ogg
// INPUT is a plain PCM WAV file (bench_material's).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "plugin/plugin.h"
#include "tests/boundary_host/host_calls.h"
#include "tests/fixtures/memory_streams.h"

namespace {

// Does no bounds check of its own: ReadWav has made sure that the eight bytes of a chunk header,
// and the first 16 of a fmt body, are there.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened before its shift, because a byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

struct Wav {
    WaveFormatRecord format{};
    std::vector<uint8_t> pcm;
};

// The fmt and data chunks of a RIFF/WAVE file; false when either is missing.
bool ReadWav(const char* path, Wav& wav)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false, haveData = false;
    // Walks chunk by chunk; the condition keeps the four-byte id and four-byte size inside the
    // file before either is read.
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = Le32(b, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file has ends the walk. What was found before it
        // counts, so a cut-off data chunk makes the result false unless an earlier one was read.
        if (body + size > b.size())
            break;
        // Sixteen bytes reach just past the bit depth at offset 14. The byte rate at 8 and the
        // block alignment at 12 are left unread.
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            wav.format = MemorySource::Format(Le16(b, body), Le16(b, body + 2), Le32(b, body + 4), Le16(b, body + 14));
            haveFormat = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            wav.pcm.assign(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(body + size));
            haveData = true;
        }
        // RIFF pads chunks to an even length without counting the pad byte: after a chunk of size
        // 5 the next header starts 6 bytes past the body.
        at = body + size + (size & 1);
    }
    return haveFormat && haveData;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 || (std::strcmp(argv[3], "q") != 0 && std::strcmp(argv[3], "b") != 0)) {
        std::fprintf(stderr, "usage: dll_encode MODULE.vss INPUT.wav q QUALITY|b KBPS OUTPUT.ogg\n");
        return 2;
    }
    Wav wav;
    if (!ReadWav(argv[2], wav)) {
        std::fprintf(stderr, "dll_encode: %s is no PCM WAV file\n", argv[2]);
        return 1;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "dll_encode: cannot load %s\n", argv[1]);
        return 1;
    }
    // A missing export gives a null pointer here, which is tested below before the call.
    auto getInfo = reinterpret_cast<uint32_t (*)(PluginInfo*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "VSSGetPluginInfo")));
    PluginInfo info{};
    EncoderTable table{};
    // The order matters: getInfo fills in the GetEncoderTable pointer that the last condition
    // calls, and a failure earlier in the chain stops before it.
    if (getInfo == nullptr || getInfo(&info) != 0 || info.GetEncoderTable(&table) != 0) {
        std::fprintf(stderr, "dll_encode: %s has no encoder table\n", argv[1]);
        return 1;
    }

    // The module's defaults with the mode asked for.
    VorbisEncParam param{FourCC_AOTV, 32, FlagCoupling, 160, 40, -1, 48, 352};
    // Quality is stored in tenths with -1 as the bitrate: an argument of 4.25 becomes 42.5 + 0.5 =
    // 43. In bitrate mode the default quality of 40 stays in the record.
    if (argv[3][0] == 'q') {
        param.Bitrate = -1;
        param.Quality = static_cast<int32_t>(std::atof(argv[4]) * 10.0 + 0.5);
    } else {
        param.Bitrate = std::atoi(argv[4]);
    }

    Class_VCOM* object = nullptr;
    if (table.CreateEncoder(FourCC_AOTV, &object) != 0 || object == nullptr) {
        std::fprintf(stderr, "dll_encode: the module made no encoder\n");
        return 1;
    }
    // The samples are moved into the source, so wav.pcm must not be used after this.
    MemorySource source(wav.format, std::move(wav.pcm));
    MemoryOutput output;
    // Both call tables are handed over by address; as locals of main they outlive the host objects
    // built on them.
    const PassSource sourceCalls = source.Io();
    const PassOutput outputCalls = output.Io();
    Class_VAudioSource* hostSource = HostNewSource(&sourceCalls, source.Frames());
    Class_VOutputStream* hostOutput = HostNewOutput(&outputCalls);
    EncoderCreateInfo create{};
    create.FourCC = FourCC_AOTV;
    create.Size = sizeof create;
    create.Source = hostSource;
    create.Output = hostOutput;
    create.Param = &param;
    if (HostCreate(object, &create) != 0) {
        std::fprintf(stderr, "dll_encode: Create refused the input\n");
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    // Only ProcessData lies between the two counter readings; loading the module, Create and
    // writing the file are left out of the figure.
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const uint32_t result = HostProcessData(object);
    QueryPerformanceCounter(&end);
    // The encoder goes before the output and source that Create was given. The result is tested
    // only after this, so a failed run releases them too.
    HostRelease(object);
    HostDeleteOutput(hostOutput);
    HostDeleteSource(hostSource);
    if (result != 0) {
        std::fprintf(stderr, "dll_encode: ProcessData failed (%u)\n", result);
        return 1;
    }
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(output.bytes.data()), static_cast<std::streamsize>(output.bytes.size()));
    // A failed open leaves the stream in a failed state that the write does not clear, so it is
    // caught here as well.
    if (!out) {
        std::fprintf(stderr, "dll_encode: cannot write %s\n", argv[5]);
        return 1;
    }
    // Ticks over ticks per second: 25000000 ticks at a frequency of 10000000 print 2.500000.
    std::printf("%.6f\n",
                static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
    return 0;
}
