// Deterministic music-like test material for the benchmarks: bars of chords
// with decaying envelopes, a bass line, noise bursts, clicks and stretches of
// silence, from a fixed-seed generator, so every run encodes the same audio.
//   bench_material OUT.wav SECONDS [s16|s24|f32] [CHANNELS] [SEED]
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int Rate = 44100;

// Numerical Recipes' linear congruential generator: the same numbers everywhere.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int32_t>(state_) / 2147483648.0;
    }

private:
    uint32_t state_;
};

int Usage()
{
    std::fprintf(stderr, "usage: bench_material OUT.wav SECONDS [s16|s24|f32] [CHANNELS] [SEED]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string path = argv[1];
    const double seconds = std::atof(argv[2]);
    const std::string kind = argc > 3 ? argv[3] : "s16";
    const int channels = argc > 4 ? std::atoi(argv[4]) : 2;
    const uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
    if (seconds <= 0 || channels < 1 || channels > 8)
        return Usage();

    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = channels;
    info.format = (channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) |
                  (kind == "s24" ? SF_FORMAT_PCM_24 : kind == "f32" ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "bench_material: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }

    Noise noise(seed);
    // Chord roots of a four-bar progression (Hz), a bar of two seconds.
    const double roots[] = {130.81, 110.0, 174.61, 196.0};
    const double chord[] = {1.0, 1.25992, 1.49831, 2.0};  // root, third, fifth, octave
    const size_t frames = static_cast<size_t>(seconds * Rate);
    const size_t block = 4096;
    std::vector<float> pcm(block * static_cast<size_t>(channels));
    double phase[8][4] = {};
    double bassPhase = 0;
    double burstLevel = 0;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block, frames - done);
        for (size_t i = 0; i < n; ++i) {
            const size_t frame = done + i;
            const double t = static_cast<double>(frame) / Rate;
            const int bar = static_cast<int>(t / 2.0);
            const double beat = std::fmod(t, 0.5);
            // Every seventh bar falls silent for its second half.
            const bool silent = bar % 7 == 6 && std::fmod(t, 2.0) >= 1.0;
            if (beat < 1.0 / Rate && noise.next() > 0.3)
                burstLevel = 0.25;  // a noise burst on some beats
            burstLevel *= 0.9995;
            const double root = roots[bar % 4];
            const double envelope = std::exp(-4.0 * beat);
            bassPhase += 2 * Pi * root / 2 / Rate;
            const double bass = 0.2 * std::sin(bassPhase) * (0.5 + 0.5 * envelope);
            const double click = beat < 0.0015 ? 0.4 * (1.0 - beat / 0.0015) : 0.0;
            for (int c = 0; c < channels; ++c) {
                double v = bass * (c == 0 || c == 1 ? 1.0 : 0.5);
                for (int k = 0; k < 4; ++k) {
                    // Each channel detuned a little, so channels are not copies.
                    phase[c][k] += 2 * Pi * root * chord[k] * (1.0 + 0.0007 * c) / Rate;
                    v += 0.08 * envelope * std::sin(phase[c][k] + std::sin(phase[c][k] * 0.5) * 0.3);
                }
                v += burstLevel * noise.next() + (c % 2 == 0 ? click : -click);
                pcm[i * channels + c] = silent ? 0.0f : static_cast<float>(v);
            }
        }
        if (sf_writef_float(file, pcm.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            std::fprintf(stderr, "bench_material: %s: %s\n", path.c_str(), sf_strerror(file));
            sf_close(file);
            return 1;
        }
        done += n;
    }
    return sf_close(file) == 0 ? 0 : 1;
}
