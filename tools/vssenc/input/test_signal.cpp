/*
 * Mixes a short tune into a stereo float buffer, fades its end, and lets libsndfile write it as a
 * WAV into a string instead of a file. The five Memory callbacks stand in for the file system;
 * they share one MemoryFile, which libsndfile hands back to them as the user pointer.
 */
#include "tools/vssenc/input/test_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <vector>

namespace vssenc {
namespace {

constexpr int Rate = 44100;
constexpr double Seconds = 4.0;
constexpr double Pi = 3.14159265358979323846;

struct Note {
    double hz;
    double start;  // seconds
    double pan;    // 0 left .. 1 right
};

// C4 E4 G4 C5 arpeggiated, then the whole chord again.
constexpr Note Notes[] = {
    {261.63, 0.00, 0.3}, {329.63, 0.25, 0.6}, {392.00, 0.50, 0.4}, {523.25, 0.75, 0.7},
    {261.63, 2.00, 0.3}, {329.63, 2.00, 0.6}, {392.00, 2.00, 0.4}, {523.25, 2.00, 0.7},
};

// libsndfile's virtual I/O over a string that grows as it is written.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// A target before the start returns -1 and leaves the position alone. One past the end is
// accepted, and a later write there fills the gap with zero bytes.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file->position
                            : whence == SEEK_END ? static_cast<sf_count_t>(file->bytes.size())
                                                 : 0;
    if (base + offset < 0)
        return -1;
    file->position = base + offset;
    return file->position;
}

sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    // Reads stop at the end of the string; the outer max gives 0 when the position lies beyond it.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file->position));
    std::memcpy(ptr, file->bytes.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

sf_count_t MemoryWrite(const void* ptr, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto end = static_cast<size_t>(file->position + count);
    // Only a write past the end grows the string, so going back to rewrite the header leaves the
    // audio after it intact.
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(&file->bytes[static_cast<size_t>(file->position)], ptr, static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t MemoryTell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}

}  // namespace

std::string TestSignalWav()
{
    // 4.0 s at 44100 Hz is 176400 frames, or 352800 interleaved samples.
    const size_t frames = static_cast<size_t>(Seconds * Rate);
    std::vector<float> pcm(frames * 2, 0.0f);
    for (const Note& note : Notes) {
        const size_t first = static_cast<size_t>(note.start * Rate);
        // Each note rings to the end of the buffer, so overlapping notes must be added, not
        // assigned.
        for (size_t i = first; i < frames; ++i) {
            // Time runs from the note's own start; t * 200 reaches 1 after 5 ms, a short attack
            // that avoids a click.
            const double t = static_cast<double>(i - first) / Rate;
            // A plucked tone: fundamental and two partials under a decaying envelope.
            const double envelope = std::exp(-2.5 * t) * std::min(1.0, t * 200.0);
            const double w = 2.0 * Pi * note.hz * t;
            // The partials sum to at most 1.55, so a note peaks below 0.171. The pans of all eight
            // notes add up to 4 on either side, which keeps the mix under 0.69 and clear of
            // clipping.
            const double v = 0.11 * envelope * (std::sin(w) + 0.4 * std::sin(2 * w) + 0.15 * std::sin(3 * w));
            pcm[2 * i] += static_cast<float>(v * (1.0 - note.pan));
            pcm[2 * i + 1] += static_cast<float>(v * note.pan);
        }
    }
    // Fade the tail out so the file ends in silence.
    const size_t fade = Rate / 4;
    // Counts back from the last frame: i = 0 silences it, and the gain nears 1 a quarter second
    // earlier.
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        pcm[2 * (frames - 1 - i)] *= g;
        pcm[2 * (frames - 1 - i) + 1] *= g;
    }

    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The callbacks are matched by position: length, seek, read, write, tell.
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    MemoryFile memory;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // The strings are set before any audio so that they can go into the header.
    sf_set_string(file, SF_STR_TITLE, "vssenc test signal (C major chord)");
    sf_set_string(file, SF_STR_ARTIST, "vssenc");
    sf_writef_float(file, pcm.data(), static_cast<sf_count_t>(frames));
    // Closing completes the header through the callbacks, so memory must still exist here and its
    // bytes are final only afterwards.
    sf_close(file);
    return memory.bytes;
}

}  // namespace vssenc
