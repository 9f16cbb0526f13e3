// What a container's own header says about its audio, read from the chunk
// headers through the input's bytes, one reader per container: where the
// audio starts, how many bytes it declares, whether that size is a streaming
// writer's open-ended placeholder, whether the input ends inside the header
// fields that say so, and whether it holds fewer bytes than declared.
// libsndfile decodes the same files but tells none of this through its API.
//
// Every size from the file is checked against overflow and against what the
// input holds: a regular file is read up to its size, a stream only within
// the bytes it has kept from libsndfile's header read, so no audio is taken
// from the encode.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/vssenc/input/input_bytes.h"

namespace vssenc {

struct AudioChunk {
    // The input ends inside the fields that give the audio's size or start:
    // there is a header whose audio is never reached. Nothing below is known.
    bool cut = false;
    // The size is a placeholder of a writer that could not seek back (all
    // ones, -1, 0 and the like): the audio runs to the end of the input.
    bool openEnded = false;
    uint64_t field = 0;        // the size field as written
    int64_t audioOffset = -1;  // where the audio starts
    int64_t audioBytes = -1;   // the bytes of audio declared; -1 when open-ended
    // The bytes the input holds from audioOffset on, where its length is known
    // and it ends before the declared audio does; -1 otherwise.
    int64_t held = -1;
    // A LIST before the audio that libsndfile would walk forever: nothing
    // above is known.
    bool listLoops = false;
};

// The audio chunk of a RIFF/RIFX WAVE (WAVE_FORMAT_EXTENSIBLE too), RF64, W64,
// AIFF/AIFF-C or Sun AU input, by its first bytes; none for other inputs, and
// where no audio chunk header lies within the bytes that may be read.
std::optional<AudioChunk> ReadAudioChunk(InputBytes& bytes);

// Whether a WAVE or RF64 input holds, before or after its audio, a LIST whose
// walk never ends in libsndfile (a sub-chunk size that steps the walk back
// onto an id it has read). Reads a stream on, keeping the bytes, as far as
// libsndfile's header read would.
bool HasListThatLoops(InputBytes& bytes);

// A CAF's audio description (its desc chunk) and where its audio starts.
struct CafAudio {
    double rate = 0;
    char formatId[4] = {};  // "lpcm", "ulaw", "alac", ...
    uint32_t formatFlags = 0;
    uint32_t channels = 0;
    uint32_t bitsPerChannel = 0;
    int64_t audioOffset = 0;
};
// A CAF whose audio chunk has the size -1, which CAF allows for the last
// chunk and streaming writers write; none for any other input, or where no
// desc chunk comes before the audio chunk.
std::optional<CafAudio> ReadOpenEndedCaf(InputBytes& bytes);

// The input's bytes as the container readers see them: reads within what may
// be read, big- and little-endian numbers, the record of a declared size.
class ChunkBytes {
public:
    // readOn: a stream is read on as far as a read asks, not only within
    // the bytes it has kept.
    explicit ChunkBytes(InputBytes& bytes, bool readOn = false);

    // The bytes that may be read, from offset 0.
    int64_t readable() const { return end_; }
    // Whether all count bytes at offset lie within what may be read and were read.
    bool Read(int64_t offset, uint8_t* out, int64_t count);
    // Whether the input really ends before offset + count (not only what
    // may be read of a stream that goes on).
    bool EndsBefore(int64_t offset, int64_t count) const;
    // Where a chunk of size bytes that starts its body at body ends, padded
    // to a multiple of align; none where that lies past the bytes that may be read.
    std::optional<int64_t> NextChunk(int64_t body, uint64_t size, uint64_t align) const;

    // A size field read, with where its audio starts and the bytes of it that
    // are not audio (chunk headers a size counts, an AIFF offset).
    AudioChunk Declared(uint64_t field, int64_t audioOffset, uint64_t notAudio) const;

private:
    InputBytes& bytes_;
    int64_t end_;  // the bytes that may be read, from offset 0
};

uint64_t LittleEndian(const uint8_t* p, int bytes);
uint64_t BigEndian(const uint8_t* p, int bytes);

// The readers of each container; none where the first bytes are not theirs.
std::optional<AudioChunk> ReadWavAudioChunk(ChunkBytes& bytes);
std::optional<AudioChunk> ReadRf64AudioChunk(ChunkBytes& bytes);
std::optional<AudioChunk> ReadW64AudioChunk(ChunkBytes& bytes);
std::optional<AudioChunk> ReadAiffAudioChunk(ChunkBytes& bytes);
std::optional<AudioChunk> ReadAuAudioChunk(ChunkBytes& bytes);

// Where libsndfile reads the chunk after the WAVE or RF64 chunk id of size
// bytes at `at`: an audio chunk it finds inside a LIST, else the next chunk
// by the size, padded to a multiple of pad; none past the bytes that may be
// read, and none with *loops set where libsndfile walks that LIST forever.
std::optional<int64_t> NextWaveChunk(ChunkBytes& bytes, const uint8_t* id, int64_t at, uint64_t size,
                                     uint64_t pad, bool* loops);

}  // namespace vssenc
