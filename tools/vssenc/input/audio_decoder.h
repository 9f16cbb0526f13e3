// What every decoder of an input gives the input file: the PCM in one of the
// sample formats the plug-in reads, its shape, and after the read what went
// wrong. libsndfile decodes most formats (SndfileSource), libFLAC decodes
// FLAC and Ogg FLAC (FlacSource).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vssenc {

// Headerless input, described on the command line.
struct RawFormat {
    int rate = 44100;
    int channels = 2;
    int bits = 16;  // 8 (unsigned), 16, 24, 32; with floating 32 or 64
    bool floating = false;
    bool bigEndian = false;
};

// What the plug-in is handed.
enum class SampleKind { U8, S16, S24, S32, F32 };
int BytesPerSample(SampleKind kind);
const char* SampleKindText(SampleKind kind);  // "16-bit integer"

// The notes on the frames read against the header's count (promised -1:
// the header gives none): more audio than promised, encoded whole, or fewer,
// encoded as they are when the length is ignored.
std::vector<std::string> LengthNotes(int64_t promised, int64_t read, bool ignoreLength);

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    virtual int channels() const = 0;
    virtual int rate() const = 0;
    virtual SampleKind kind() const = 0;
    // Whether the samples are converted on the way (the file's format has no reader).
    virtual bool converted() const = 0;
    // The file's own encoding, e.g. "24-bit PCM in WAV" or "64-bit float in AIFF".
    virtual const std::string& description() const = 0;
    // Total frames the encode will read, for progress; -1 when unknown (a stream, say).
    virtual int64_t totalFrames() const = 0;
    virtual int64_t framesRead() const = 0;
    // Up to `wanted` bytes of whole frames in kind(); *got 0 at the end.
    virtual void Read(void* buffer, uint32_t wanted, uint32_t* got) = 0;
    // After the encode: a read error or an input that ended before its header's
    // frame count; empty when the input was read cleanly to its end.
    virtual std::string readProblem() const = 0;
    // After a read that gave no frame: whether the input's audio part is
    // really empty, so that no audio is no loss. It is when the container
    // holds nothing that could be audio after its header's end: no bytes at
    // all, or only a chunk that follows the audio chunk (RIFF, AIFF), or
    // fewer bytes than one frame of headerless data; for FLAC, nothing after
    // the metadata that the decoder had to skip.
    virtual bool audioPartEmpty() const = 0;
    // Warnings for the user: audio read against what the header says, a
    // truncation encoded on request, a partial last frame dropped.
    virtual std::vector<std::string> notes() const = 0;
};

}  // namespace vssenc
