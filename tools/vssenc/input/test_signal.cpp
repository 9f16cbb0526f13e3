/*
 * Synthesizes a short stereo signal in memory by adding decaying notes into one interleaved float
 * buffer, fades its end and writes it through libsndfile as 16-bit WAV. Notes overlap because each
 * one sounds from its start to the end of the buffer.
 */
#include "tools/vssenc/input/test_signal.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

bool WriteTestSignal(const std::string& path, std::string* error)
{
    const size_t frames = static_cast<size_t>(Seconds * Rate);
    std::vector<float> pcm(frames * 2, 0.0f);
    for (const Note& note : Notes) {
        const size_t first = static_cast<size_t>(note.start * Rate);
        for (size_t i = first; i < frames; ++i) {
            // Time restarts at each note, so its sines and envelope both begin at zero and the
            // onset does not click; the factor t * 200 reaches 1 after 5 ms.
            const double t = static_cast<double>(i - first) / Rate;
            // A plucked tone: fundamental and two partials under a decaying envelope.
            const double envelope = std::exp(-2.5 * t) * std::min(1.0, t * 200.0);
            const double w = 2.0 * Pi * note.hz * t;
            // One note peaks below 0.11 * 1.55 = 0.171. The pan weights of all eight notes add up
            // to 4.0 per channel, so the mix stays under 0.69 and cannot clip at 16 bits.
            const double v = 0.11 * envelope * (std::sin(w) + 0.4 * std::sin(2 * w) + 0.15 * std::sin(3 * w));
            pcm[2 * i] += static_cast<float>(v * (1.0 - note.pan));
            pcm[2 * i + 1] += static_cast<float>(v * note.pan);
        }
    }
    // Fade the tail out so the file ends in silence.
    const size_t fade = Rate / 4;
    // Runs backwards from the last frame, where the gain is 0, over 11025 frames (0.25 s).
    for (size_t i = 0; i < fade; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(fade);
        pcm[2 * (frames - 1 - i)] *= g;
        pcm[2 * (frames - 1 - i) + 1] *= g;
    }

    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = sf_strerror(nullptr);
        return false;
    }
    sf_set_string(file, SF_STR_TITLE, "vssenc test signal (C major chord)");
    sf_set_string(file, SF_STR_ARTIST, "vssenc");
    const sf_count_t written = sf_writef_float(file, pcm.data(), static_cast<sf_count_t>(frames));
    const bool ok = written == static_cast<sf_count_t>(frames);
    if (!ok)
        *error = sf_strerror(file);
    // The close comes first in the condition so that it also runs after a short write, whose
    // message is then kept.
    if (sf_close(file) != 0 && ok) {
        *error = "cannot finish the file";
        return false;
    }
    return ok;
}

}  // namespace vssenc
