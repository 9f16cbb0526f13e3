// Arbitrary bytes as an input file of vssenc, read through vssenc's own input
// file (libsndfile with vssenc's format mapping and length checks, libFLAC for
// FLAC and Ogg FLAC, the Ogg head reader for Vorbis and Opus comments) from
// memory: a memory file, or a pipe that already holds every byte. When the
// input opens, its format record matches what vssenc reports, every read
// delivers whole frames within the request, and a read that ends without a
// reported problem has delivered every frame the header promised (with
// --ignore-length: or says in a note that it did not; a read past what the
// header promises says so in a note too), and a read that ends without a
// reported problem and without a frame came from an input whose audio part is
// really empty by the container's own layout (ReallyEmpty).
//
// Input: byte 0: bit 0 through a pipe (else a memory file), bit 1
//        --ignore-length, bit 2 headerless (raw) PCM described by byte 1:
//        bits 0-2 channels - 1, bits 3-4 sample format (8, 16, 24 or 32-bit
//        integer; with bit 5 32- or 64-bit float), bit 6 big-endian;
//        the rest: the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/vss_types.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/vssenc/input/input_file.h"

namespace {

constexpr size_t FileAt = 2;

enum Controls : uint8_t { ThroughPipe = 1, IgnoreLength = 2, Headerless = 4 };

// A descriptor holding the bytes, closed when it goes; its path opens it again.
class BytesOnDescriptor {
public:
    BytesOnDescriptor(const uint8_t* data, size_t size, bool pipe)
    {
        if (pipe) {
            int ends[2];
            FuzzRequire(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
            // The whole input fits the pipe, so it is written before anyone reads.
            ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size + 4096));
            FuzzRequire(WriteAll(ends[1], data, size), "input written to the pipe");
            ::close(ends[1]);
            fd_ = ends[0];
        } else {
            fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
            FuzzRequire(fd_ >= 0 && WriteAll(fd_, data, size), "input written to a memory file");
        }
    }
    ~BytesOnDescriptor() { ::close(fd_); }
    BytesOnDescriptor(const BytesOnDescriptor&) = delete;
    BytesOnDescriptor& operator=(const BytesOnDescriptor&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    static bool WriteAll(int fd, const uint8_t* data, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_ = -1;
};

uint32_t Little32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Big32(const uint8_t* p)
{
    return uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24;
}

uint16_t Little16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint16_t Big16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[1] | p[0] << 8);
}

bool Contains(const uint8_t* bytes, size_t size, const char* text)
{
    const size_t n = std::strlen(text);
    for (size_t i = 0; i + n <= size; ++i)
        if (std::memcmp(bytes + i, text, n) == 0)
            return true;
    return false;
}

// Whether the audio part of a file is really empty, read from the container's
// layout here (not by vssenc's code). RIFF and RF64 WAV, W64, AIFF and AIFF-C:
// walking the chunks from the start, either no audio chunk is found (or the
// walk leaves the file first), or the bytes from where its audio begins to the
// end of the file are fewer than four, fewer than one frame (channels times
// whole bytes per sample, at least one, from the format chunk before it;
// libsndfile's frames of such audio are no smaller), or begin with a
// chunk identifier (four printable bytes). An audio chunk before the format
// chunk, or one followed by another audio or format chunk, is not judged.
// Headerless PCM: fewer bytes than one frame. Other containers are not
// judged (true).
bool ReallyEmpty(const uint8_t* file, size_t size, const vssenc::RawFormat* raw)
{
    if (raw != nullptr)
        return size < size_t(raw->bits / 8 * raw->channels);
    uint64_t frame = 0;  // 0 until a format chunk is seen
    auto setFrame = [&frame](uint32_t channels, uint32_t bits) {
        frame = std::max<uint64_t>(1, channels * std::max<uint64_t>(1, (bits + 7) / 8));
    };
    auto tailIsNoAudio = [&](uint64_t start) {
        // An audio chunk before the format, or more than one: which audio a
        // reader takes is not judged.
        if (frame == 0 || start >= size || size - start < 4 || size - start < frame)
            return true;
        // Another audio or format chunk in the tail: which audio, in which
        // format, a reader takes is not judged either (libsndfile lets a
        // later format chunk replace the first).
        for (const char* id : {"data", "SSND", "fmt ", "COMM"})
            if (Contains(file + start, size - start, id))
                return true;
        for (size_t i = 0; i < 4; ++i)
            if (file[start + i] < 0x20 || file[start + i] > 0x7E)
                return false;
        return true;
    };
    const bool riff = size >= 12 &&
                      (std::memcmp(file, "RIFF", 4) == 0 || std::memcmp(file, "RF64", 4) == 0) &&
                      std::memcmp(file + 8, "WAVE", 4) == 0;
    const bool aiff = size >= 12 && std::memcmp(file, "FORM", 4) == 0 &&
                      (std::memcmp(file + 8, "AIFF", 4) == 0 || std::memcmp(file + 8, "AIFC", 4) == 0);
    if (riff || aiff) {
        for (uint64_t at = 12; at + 8 <= size;) {
            const uint32_t length = riff ? Little32(file + at + 4) : Big32(file + at + 4);
            if (riff && std::memcmp(file + at, "fmt ", 4) == 0 && at + 24 <= size)
                setFrame(Little16(file + at + 10), Little16(file + at + 22));
            if (aiff && std::memcmp(file + at, "COMM", 4) == 0 && at + 16 <= size)
                setFrame(Big16(file + at + 8), Big16(file + at + 14));
            if (riff && std::memcmp(file + at, "data", 4) == 0)
                return tailIsNoAudio(at + 8);
            if (aiff && std::memcmp(file + at, "SSND", 4) == 0)
                return at + 16 > size || tailIsNoAudio(at + 16 + Big32(file + at + 8));
            at += 8 + uint64_t{length} + (length & 1);
        }
        return true;
    }
    // W64: 16-byte identifiers (the first four letters say which), 64-bit
    // sizes that count the chunk's own 24 bytes, chunks aligned to 8 bytes.
    if (size >= 40 && std::memcmp(file, "riff", 4) == 0 && std::memcmp(file + 24, "wave", 4) == 0) {
        for (uint64_t at = 40; at + 24 <= size;) {
            const uint64_t length = Little32(file + at + 16) | uint64_t{Little32(file + at + 20)} << 32;
            if (std::memcmp(file + at, "fmt ", 4) == 0 && at + 40 <= size)
                setFrame(Little16(file + at + 26), Little16(file + at + 38));
            if (std::memcmp(file + at, "data", 4) == 0)
                return tailIsNoAudio(at + 24);
            if (length < 24 || length > size)
                return true;
            at += (length + 7) / 8 * 8;
        }
        return true;
    }
    return true;
}

vssenc::RawFormat RawFromByte(uint8_t b)
{
    vssenc::RawFormat raw;
    raw.channels = (b & 7) + 1;
    raw.floating = (b & 0x20) != 0;
    const int size = (b >> 3) & 3;
    raw.bits = raw.floating ? (size % 2 == 0 ? 32 : 64) : 8 * (size + 1);
    raw.bigEndian = (b & 0x40) != 0;
    raw.rate = 44100;
    return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The whole input goes into one pipe buffer (at most 1 MiB unprivileged).
    if (size < FileAt || size > 512 * 1024)
        return 0;
    const uint8_t controls = data[0];
    const vssenc::RawFormat raw = RawFromByte(data[1]);
    const BytesOnDescriptor file(data + FileAt, size - FileAt, (controls & ThroughPipe) != 0);

    std::string error;
    const auto source = std::make_unique<vssenc::InputFile>(file.path());
    const vssenc::InputOptions options{(controls & Headerless) != 0 ? &raw : nullptr,
                                       (controls & IgnoreLength) != 0};
    if (!source->Open(options, &error)) {
        FuzzRequire(!error.empty(), "a refused input says why");
        return 0;
    }

    WaveFormatRecord format{};
    FuzzRequire(source->GetFormat(&format) == VSS_OK, "format record");
    const uint32_t frameBytes = source->blockAlign();
    FuzzRequire(format.nChannels == source->channels() && format.nSamplesPerSec == uint32_t(source->rate()),
                "the record holds the input's channels and rate");
    FuzzRequire(format.nBlockAlign == frameBytes &&
                    format.wBitsPerSample == 8 * frameBytes / format.nChannels,
                "the record's frame size is what Read delivers");
    FuzzRequire((format.wFormatTag == WaveFormatFloat) == (source->kind() == vssenc::SampleKind::F32),
                "float samples are tagged as float");

    // Blocks of 1024 frames as the plug-in reads them, until the input ends.
    std::vector<uint8_t> block(size_t{1024} * frameBytes);
    int64_t frames = 0;
    for (;;) {
        uint32_t got = 0;
        FuzzRequire(source->Read(block.data(), static_cast<uint32_t>(block.size()), &got) == VSS_OK, "Read");
        FuzzRequire(got <= block.size() && got % frameBytes == 0,
                    "reads deliver whole frames within the request");
        if (got == 0)
            break;
        frames += got / frameBytes;
    }
    FuzzRequire(frames == source->framesRead(), "frames counted as delivered");
    // Every comment and picture of the input, as vssenc collects them for the stream.
    FuzzRequire(source->opens() == 1, "the input is opened once");
    for (const vssenc::Comment& comment : source->comments())
        FuzzRequire(!comment.name.empty() && !vssenc::IsPictureComment(comment) &&
                        !vssenc::IsEncoderComment(comment),
                    "every comment has a name; pictures and the writer's name are apart");
    for (const vssenc::Comment& picture : source->pictures())
        FuzzRequire(vssenc::IsPictureComment(picture), "pictures are picture comments");
    // An input that ends short of what its header promised is reported: as a
    // read problem, or with --ignore-length as a note.
    if (source->readProblem().empty() && source->totalFrames() >= 0 && frames != source->totalFrames())
        FuzzRequire(((controls & IgnoreLength) != 0 || frames > source->totalFrames()) &&
                        !source->notes().empty(),
                    "a read without a problem delivers every frame promised, or says why not");
    // A read that ends without audio and without a problem is an empty input's.
    if (source->readProblem().empty() && frames == 0 && !source->interrupted())
        FuzzRequire(ReallyEmpty(data + FileAt, size - FileAt, options.raw),
                    "a read without a problem delivers audio unless the input is really empty");
    return 0;
}
