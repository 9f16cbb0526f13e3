// Signal-to-noise ratio of a decoded file against the input it was encoded
// from, over all samples of all channels, in dB:
//   bench_snr INPUT DECODED   ->   "23.41"
// Both are read with libsndfile as floating point; they must have the same
// channels and length (Vorbis decoders trim to the encoded length).
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

SNDFILE* Open(const char* path, SF_INFO* info)
{
    SNDFILE* file = sf_open(path, SFM_READ, info);
    if (file == nullptr)
        std::fprintf(stderr, "bench_snr: %s: %s\n", path, sf_strerror(nullptr));
    return file;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_snr INPUT DECODED\n");
        return 2;
    }
    SF_INFO a{}, b{};
    SNDFILE* input = Open(argv[1], &a);
    SNDFILE* decoded = Open(argv[2], &b);
    int rc = 1;
    if (input != nullptr && decoded != nullptr) {
        if (a.channels != b.channels || a.frames != b.frames) {
            std::fprintf(stderr, "bench_snr: %d channels x %lld frames against %d x %lld\n", a.channels,
                         static_cast<long long>(a.frames), b.channels, static_cast<long long>(b.frames));
        } else {
            std::vector<double> x(4096 * static_cast<size_t>(a.channels)), y(x.size());
            double signal = 0, error = 0;
            sf_count_t n;
            while ((n = sf_readf_double(input, x.data(), 4096)) > 0) {
                if (sf_readf_double(decoded, y.data(), n) != n)
                    break;
                for (size_t i = 0; i < static_cast<size_t>(n) * a.channels; ++i) {
                    signal += x[i] * x[i];
                    error += (x[i] - y[i]) * (x[i] - y[i]);
                }
            }
            std::printf("%.3f\n", 10 * std::log10(signal / error));
            rc = 0;
        }
    }
    if (input != nullptr)
        sf_close(input);
    if (decoded != nullptr)
        sf_close(decoded);
    return rc;
}
