// Each vectorised loop of our libvorbis in both native copies, side by side:
// the baseline (SSE2) copy beside the module and the x86-64-v3 (AVX2, FMA)
// copy under glibc-hwcaps/, both opened from this program's folder, and the
// scalar loop each replaces. The loader gives a process one copy, so this
// program opens both itself (dlopen by path, each with its own symbols). The
// inputs have the shapes the encoder gives the loops at 44.1 kHz: long
// (2048-sample) and short (256-sample) blocks, the psy look's windows and
// octave layout, a music-like log spectrum and a floor with posts every 32
// lines.
//
// Benchmarks are named loop/block/copy; the AVX2 copy should never take
// longer than the SSE2 one.
#include <vorbis-simd/vorbis_simd.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The loops of one copy, looked up by name in the library opened from path.
struct Copy {
  std::string name;
  decltype(&_vorbis_simd_level) level = nullptr;
  decltype(&_vorbis_simd_seed_loop) seed_loop = nullptr;
  decltype(&_vorbis_simd_bark_noise_hybridmp) bark = nullptr;
  decltype(&_vorbis_simd_accumulate_fit) accumulate_fit = nullptr;
  decltype(&_vorbis_simd_inspect_error) inspect_error = nullptr;
  decltype(&_vorbis_simd_mdct_forward_blocks) mdct_forward = nullptr;
  decltype(&_vorbis_simd_noise_normalize) noise_normalize = nullptr;
  decltype(&_vorbis_simd_couple_lines) couple_lines = nullptr;
  decltype(&_vorbis_simd_fft_todB) fft_todB = nullptr;
  decltype(&_vorbis_simd_offset_and_mix) offset_and_mix = nullptr;
  decltype(&_vorbis_drft_setup) drft_setup = nullptr;
  decltype(&_vorbis_simd_drft_forward) drft_forward = nullptr;
  decltype(&_vorbis_simd_res2_class) res2_class = nullptr;
  decltype(&_vorbis_simd_render_line0) render_line0 = nullptr;
  decltype(&_vorbis_simd_res_search) res_search = nullptr;
};

template <typename F>
bool lookup(void* lib, const char* symbol, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, symbol));
  if (!fn) std::fprintf(stderr, "vorbis_simd_bench: %s not found\n", symbol);
  return fn != nullptr;
}

// prefix "_vorbis_simd_" for the vectorised loops, "_vorbis_ref_" for the
// scalar ones (of the baseline copy, compiled as libvorbis compiles them).
bool open_copy(const std::string& path, const std::string& prefix, Copy& copy) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "vorbis_simd_bench: %s\n", dlerror());
    return false;
  }
  return lookup(lib, "_vorbis_simd_level", copy.level) &&
         lookup(lib, (prefix + "seed_loop").c_str(), copy.seed_loop) &&
         lookup(lib, (prefix + "bark_noise_hybridmp").c_str(), copy.bark) &&
         lookup(lib, (prefix + "accumulate_fit").c_str(), copy.accumulate_fit) &&
         lookup(lib, (prefix + "inspect_error").c_str(), copy.inspect_error) &&
         lookup(lib, (prefix + "mdct_forward_blocks").c_str(), copy.mdct_forward) &&
         lookup(lib, (prefix + "noise_normalize").c_str(), copy.noise_normalize) &&
         lookup(lib, (prefix + "couple_lines").c_str(), copy.couple_lines) &&
         lookup(lib, (prefix + "fft_todB").c_str(), copy.fft_todB) &&
         lookup(lib, (prefix + "offset_and_mix").c_str(), copy.offset_and_mix) &&
         lookup(lib, "_vorbis_drft_setup", copy.drft_setup) &&
         lookup(lib, (prefix + "drft_forward").c_str(), copy.drft_forward) &&
         lookup(lib, (prefix + "res2_class").c_str(), copy.res2_class) &&
         lookup(lib, (prefix + "render_line0").c_str(), copy.render_line0) &&
         lookup(lib, (prefix + "res_search").c_str(), copy.res_search);
}

constexpr double kRate = 44100.;

// One block's inputs: n spectrum lines (half the block).
struct BlockInput {
  int n;
  int fixed;  // the noise fit's fixed window: 15 lines short, 100 long
  std::vector<long> bark;
  std::vector<long> octave;
  int shiftoc, firstoc, total_octave_lines, eighth_octave_lines;
  std::vector<float> spectrum, floor, mask, samples;
  std::vector<int> posts;
};

double to_bark(double hz) { return 13.1 * std::atan(.00074 * hz) + 2.24 * std::atan(hz * hz * 1.85e-8) + 1e-4 * hz; }
double to_oc(double hz) { return std::log(hz) * 1.442695 - 5.965784; }

BlockInput block_input(int n, int guard, int fixed) {
  BlockInput in;
  in.n = n;
  in.fixed = fixed;
  // the noise windows: half a bark each side, at least the guard's lines
  long lo = 0, hi = 0;
  const double step = kRate / (2. * n);
  for (long i = 0; i < n; ++i) {
    const double bark = to_bark(step * i);
    while (lo + guard < i && to_bark(step * lo) < bark - .5) ++lo;
    while (hi <= n && (hi < i + guard || to_bark(step * hi) < bark + .5)) ++hi;
    in.bark.push_back(((lo - 1) << 16) + (hi - 1));
  }
  in.eighth_octave_lines = 8;
  in.shiftoc = 5;
  in.firstoc = static_cast<int>(to_oc(.25 * kRate * .5 / n) * 64 - 8);
  in.total_octave_lines = static_cast<int>(to_oc((n + .25) * kRate * .5 / n) * 64 + .5) - in.firstoc + 1;
  for (long i = 0; i < n; ++i) in.octave.push_back(static_cast<long>(to_oc((i + .25) * .5 * kRate / n) * 64 + .5));

  std::mt19937 rng(static_cast<unsigned>(n));
  std::uniform_real_distribution<float> jitter(-6.f, 6.f), sample(-1.f, 1.f);
  for (int i = 0; i < n; ++i) {
    // a smooth mask and floor under a spectrum that jitters about them
    const float smooth = -30.f - 60.f * i / n + 10.f * std::sin(i * .02f);
    in.spectrum.push_back(smooth + jitter(rng));
    in.floor.push_back(std::round((smooth - 4.f) * 7.3142857f) / 7.3142857f);
    in.mask.push_back(smooth - 8.f);
  }
  for (int i = 0; i < 2 * n; ++i)
    in.samples.push_back(.5f * std::sin(i * .031f) * std::sin(3.14159265f * (i + .5f) / (2.f * n)) + .01f * sample(rng));
  for (int x = 0; x < n; x += 32) in.posts.push_back(x);
  in.posts.push_back(n);
  return in;
}

const BlockInput& input_of(bool long_block) {
  static const BlockInput long_input = block_input(1024, 10, 100);
  static const BlockInput short_input = block_input(128, 3, 15);
  return long_block ? long_input : short_input;
}

// Tone curves shaped as psy.c keeps them (17 bands, 8 levels: first and
// last+1 index, then 56 dB values peaking at the centre, 16).
struct ToneCurves {
  std::vector<std::array<float, 58>> storage;
  std::vector<const float*> levels;
  std::vector<const float**> bands;
  ToneCurves() {
    storage.resize(17 * 8);
    for (size_t c = 0; c < storage.size(); ++c) {
      const int level = static_cast<int>(c % 8);
      storage[c][0] = static_cast<float>(8 - level);
      storage[c][1] = static_cast<float>(30 + 3 * level);
      for (int i = 0; i < 56; ++i) storage[c][2 + i] = -std::abs(i - 16) * (6.f - .5f * level);
    }
    for (auto& curve : storage) levels.push_back(curve.data());
    for (size_t b = 0; b < 17; ++b) bands.push_back(levels.data() + b * 8);
  }
};

void seed_loop(benchmark::State& state, const Copy& copy, bool long_block) {
  static const ToneCurves curves;
  const BlockInput& in = input_of(long_block);
  std::vector<float> seed(static_cast<size_t>(in.total_octave_lines));
  for (auto _ : state) {
    std::fill(seed.begin(), seed.end(), -9999.f);
    copy.seed_loop(const_cast<const float***>(curves.bands.data()), in.octave.data(), in.n, in.shiftoc, in.firstoc,
                   in.total_octave_lines, in.eighth_octave_lines, 0.f, in.spectrum.data(), in.mask.data(), seed.data());
    benchmark::DoNotOptimize(seed.data());
  }
}

// Both passes of the noise mask, as _vp_noisemask makes them.
void bark_noise(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  std::vector<float> mask(static_cast<size_t>(in.n)), work(static_cast<size_t>(in.n));
  for (auto _ : state) {
    copy.bark(in.n, in.bark.data(), in.spectrum.data(), mask.data(), 140.f, -1);
    for (int i = 0; i < in.n; ++i) work[i] = in.spectrum[i] - mask[i];
    copy.bark(in.n, in.bark.data(), work.data(), mask.data(), 0.f, in.fixed);
    benchmark::DoNotOptimize(mask.data());
  }
}

// The fit sums of every segment between posts, as floor1_fit starts.
void accumulate_fit(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  lsfit_acc fits[64];
  for (auto _ : state) {
    for (size_t p = 0; p + 1 < in.posts.size(); ++p)
      copy.accumulate_fit(in.floor.data(), in.spectrum.data(), in.posts[p], in.posts[p + 1], &fits[p], in.n, 7.f);
    benchmark::DoNotOptimize(fits);
  }
}

// The error check of a line over every segment between posts.
void inspect_error(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  for (auto _ : state) {
    int over = 0;
    for (size_t p = 0; p + 1 < in.posts.size(); ++p) {
      const int x0 = in.posts[p], x1 = in.posts[p + 1];
      // the line through the quantized mask at the posts, as the fit draws it
      const int y0 = std::clamp(static_cast<int>(in.mask[x0] * 7.3142857f + 1023.5f), 0, 1023);
      const int y1 = std::clamp(static_cast<int>(in.mask[x1 - 1] * 7.3142857f + 1023.5f), 0, 1023);
      over += copy.inspect_error(x0, x1, y0, y1, in.mask.data(), in.spectrum.data(), 7.f, 60.f, 30.f, 500.f);
    }
    benchmark::DoNotOptimize(over);
  }
}

// The transforms' time goes with their setup (the lookup's trigonometric
// tables) unless each setup serves many blocks: 64 blocks a setup here,
// and the time a block reported.
constexpr int kMdctBlocks = 64;

void run_mdct_blocks(benchmark::State& state, const Copy& copy, int n, const std::vector<float>& block) {
  std::vector<float> in, out(static_cast<size_t>(kMdctBlocks * n / 2));
  for (int b = 0; b < kMdctBlocks; ++b) in.insert(in.end(), block.begin(), block.begin() + n);
  for (auto _ : state) {
    copy.mdct_forward(n, kMdctBlocks, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kMdctBlocks);
}

void mdct_forward(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  run_mdct_blocks(state, copy, 2 * in.n, in.samples);
}

// The envelope analysis's transform: 128 samples, as _ve_amp runs it for
// every 64 samples of each channel.
void envelope_mdct(benchmark::State& state, const Copy& copy) {
  run_mdct_blocks(state, copy, 128, input_of(true).samples);
}

// One channel's lines as the quantization gets them, partition by
// partition (32 lines long, 8 short): the MDCT's energy over the floor's,
// from the block's spectrum and floor in dB.
struct Energies {
  std::vector<float> r, q, f;
  int partition;
};

Energies energies_of(const BlockInput& in) {
  Energies e;
  e.partition = in.n >= 1024 ? 32 : 8;
  std::mt19937 rng(static_cast<unsigned>(in.n) + 1);
  std::uniform_int_distribution<int> sign(0, 1);
  for (int i = 0; i < in.n; ++i) {
    const float amplitude = std::pow(10.f, in.spectrum[i] / 20.f), floor = std::pow(10.f, in.floor[i] / 20.f);
    e.q.push_back(amplitude * amplitude);
    e.r.push_back(sign(rng) ? e.q.back() : -e.q.back());
    e.f.push_back(floor * floor);
  }
  return e;
}

// Every partition of a block, the noise normalization from the first
// line on (the modes' normalization start; threshold .2), as the
// quantization of one channel runs it. The energies are copied back first
// (it rewrites them), in every copy alike.
void noise_normalize(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  const Energies e = energies_of(in);
  std::vector<float> q(e.q);
  std::vector<int> out(static_cast<size_t>(in.n));
  for (auto _ : state) {
    std::copy(e.q.begin(), e.q.end(), q.begin());
    for (int i = 0; i < in.n; i += e.partition)
      copy.noise_normalize(1, 0, .2, in.n / 2, const_cast<float*>(e.r.data()) + i, q.data() + i,
                           const_cast<float*>(e.f.data()) + i, nullptr, 0.f, i, e.partition, out.data() + i);
    benchmark::DoNotOptimize(out.data());
  }
}

// The coupling of a stereo block, partition by partition: point stereo
// from the middle of the spectrum, a third of the lines flagged lossless,
// from fresh copies each time (it works in place).
void couple_lines(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  const Energies e = energies_of(in);
  std::vector<int> flags(static_cast<size_t>(in.n)), values(static_cast<size_t>(in.n));
  for (int i = 0; i < in.n; ++i) {
    flags[i] = i % 3 == 0;
    values[i] = static_cast<int>(std::sqrt(e.q[i] / e.f[i])) * (i % 2 ? 1 : -1);
  }
  std::vector<float> reM, reA, qeM, qeA, floorM, floorA;
  std::vector<int> fM, fA, iM, iA;
  for (auto _ : state) {
    reM = e.r, qeM = e.q, floorM = e.f, fM = flags, iM = values;
    reA = e.r, qeA = e.q, floorA = e.f, fA = flags, iA = values;
    for (int i = 0; i < in.n; i += e.partition)
      copy.couple_lines(e.partition, in.n - i, in.n / 2 - i, reM.data() + i, reA.data() + i, qeM.data() + i,
                        qeA.data() + i, floorM.data() + i, floorA.data() + i, fM.data() + i, fA.data() + i,
                        iM.data() + i, iA.data() + i);
    benchmark::DoNotOptimize(iA.data());
  }
}

// The log power spectrum of a block's FFT, in place on a fresh copy.
void fft_todB(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  std::vector<float> logfft(in.samples);
  for (auto _ : state) {
    std::copy(in.samples.begin(), in.samples.end(), logfft.begin());
    benchmark::DoNotOptimize(copy.fft_todB(2 * in.n, logfft.data(), -36.f, logfft[0]));
  }
}

// The masks' mix with the MDCT's compensation (the first offset set, as
// every block runs it), on a fresh copy of the MDCT.
void offset_and_mix(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  const std::vector<float> offsets(static_cast<size_t>(in.n), -3.f);
  std::vector<float> mdct(static_cast<size_t>(in.n)), logmask(static_cast<size_t>(in.n));
  for (auto _ : state) {
    std::copy(in.samples.begin(), in.samples.begin() + in.n, mdct.begin());
    copy.offset_and_mix(in.n, in.mask.data(), in.floor.data(), offsets.data(), -10.f, -4.f, 1.f, 1, logmask.data(),
                        mdct.data(), in.spectrum.data());
    benchmark::DoNotOptimize(mdct.data());
  }
}

// The FFT of the tonal estimate on the windowed block; it works in place,
// so each run starts from a copy of the block (the same copy for every copy
// of the loop).
void drft_forward(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  const int n = 2 * in.n;
  std::vector<float> data(static_cast<size_t>(n)), work(2 * static_cast<size_t>(n));
  int ifac[32] = {};
  copy.drft_setup(n, work.data(), ifac);
  for (auto _ : state) {
    std::copy(in.samples.begin(), in.samples.end(), data.begin());
    copy.drft_forward(n, data.data(), work.data(), ifac);
    benchmark::DoNotOptimize(data.data());
  }
}

// Residue 2's classes of a stereo block (grouping 32 long, 16 short, the
// metrics of the 44.1 kHz mid residue) on quantized residue values that are
// mostly 0 and +-1, as they are at 160 kbps.
void res2_class(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  static constexpr int kMagnitude[9] = {0, 1, 1, 2, 2, 4, 8, 16, 32}, kAngle[9] = {0, 0, 999, 0, 999, 4, 8, 16, 32};
  const int grouping = long_block ? 32 : 16;
  std::mt19937 rng(static_cast<unsigned>(in.n));
  std::geometric_distribution<int> magnitude(.6);
  std::vector<int> left(static_cast<size_t>(in.n)), right(static_cast<size_t>(in.n));
  for (int i = 0; i < in.n; ++i) {
    left[i] = (rng() % 2 ? 1 : -1) * magnitude(rng);
    right[i] = (rng() % 2 ? 1 : -1) * (magnitude(rng) / 2);
  }
  int* channels[2] = {left.data(), right.data()};
  const long end = 2L * in.n / grouping * grouping;
  std::vector<long> classes(static_cast<size_t>(end / grouping));
  for (auto _ : state) {
    copy.res2_class(channels, 2, 0, end, grouping, 10, kMagnitude, kAngle, classes.data());
    benchmark::DoNotOptimize(classes.data());
  }
}

// The quantized floor of a block drawn as floor1_encode draws it: a
// segment between each pair of posts (every 32 lines), through the
// quantized mask at the posts.
void render_line0(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  std::vector<int> y;
  for (const int x : in.posts)
    y.push_back(std::clamp(static_cast<int>(in.mask[std::min(x, in.n - 1)] * 7.3142857f + 1023.5f), 0, 1023) / 4);
  std::vector<int> mask(static_cast<size_t>(in.n));
  for (auto _ : state) {
    for (size_t p = 0; p + 1 < in.posts.size(); ++p)
      copy.render_line0(in.n, in.posts[p], in.posts[p + 1], y[p], y[p + 1], mask.data());
    benchmark::DoNotOptimize(mask.data());
  }
}

// The residue's codebook search over a stereo block's interleaved residue
// (grouping 32 long, 16 short) with books shaped as the 44.1 kHz modes'
// stages: dimension 4 with 3 steps of 1, then dimension 2 with 9 steps of 1
// and 5 steps of 3, a few entries without a codeword; values mostly 0 and
// +-1 with some larger, as they are at 160 kbps.
void res_search(benchmark::State& state, const Copy& copy, bool long_block) {
  const BlockInput& in = input_of(long_block);
  const int grouping = long_block ? 32 : 16;
  std::mt19937 rng(static_cast<unsigned>(in.n) + 1);
  std::geometric_distribution<int> magnitude(.5);
  std::vector<int> residue(2 * static_cast<size_t>(in.n));
  for (int& v : residue) v = (rng() % 2 ? 1 : -1) * magnitude(rng);
  std::vector<char> lengths4(81, 6), lengths9(81, 7), lengths5(25, 5);
  lengths9[80] = lengths9[72] = 0;
  lengths5[24] = 0;
  const vorbis_res_book books[3] = {{4, 81, -1, 1, 3, lengths4.data()},
                                    {2, 81, -4, 1, 9, lengths9.data()},
                                    {2, 25, -6, 3, 5, lengths5.data()}};
  std::vector<int> work(residue.size()), entries(static_cast<size_t>(grouping));
  for (auto _ : state) {
    // the copy is timed too: a few per cent of the search
    std::copy(residue.begin(), residue.end(), work.begin());
    for (const vorbis_res_book& book : books)
      for (size_t at = 0; at + grouping <= work.size(); at += static_cast<size_t>(grouping))
        copy.res_search(&book, work.data() + at, grouping, entries.data());
    benchmark::DoNotOptimize(work.data());
  }
}

bool cpu_has_avx2_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string baseline = (dir / "libvorbis.so.0").string();
  const std::string v3 = (dir / "glibc-hwcaps" / "x86-64-v3" / "libvorbis.so.0").string();

  std::vector<Copy> copies(1);
  copies[0].name = "scalar";
  if (!open_copy(baseline, "_vorbis_ref_", copies[0])) return 1;
  copies.emplace_back();
  copies.back().name = "sse2";
  if (!open_copy(baseline, "_vorbis_simd_", copies.back()) || copies.back().level() != VORBIS_SIMD_SSE2) return 1;
  if (cpu_has_avx2_fma()) {
    copies.emplace_back();
    copies.back().name = "avx2";
    if (!open_copy(v3, "_vorbis_simd_", copies.back()) || copies.back().level() != VORBIS_SIMD_AVX2_FMA) return 1;
  } else {
    std::fprintf(stderr, "vorbis_simd_bench: this CPU lacks AVX2 or FMA; the baseline copy only\n");
  }

  using Loop = void (*)(benchmark::State&, const Copy&, bool);
  struct Named {
    const char* name;
    Loop loop;
  };
  constexpr std::array<Named, 13> kLoops = {{{"seed_loop", seed_loop},
                                            {"bark_noise_hybridmp", bark_noise},
                                            {"accumulate_fit", accumulate_fit},
                                            {"inspect_error", inspect_error},
                                            {"mdct_forward", mdct_forward},
                                            {"noise_normalize", noise_normalize},
                                            {"couple_lines", couple_lines},
                                            {"fft_todB", fft_todB},
                                            {"offset_and_mix", offset_and_mix},
                                            {"drft_forward", drft_forward},
                                            {"res2_class", res2_class},
                                            {"render_line0", render_line0},
                                            {"res_search", res_search}}};
  for (const Named& loop : kLoops)
    for (const bool long_block : {true, false})
      for (const Copy& copy : copies)
        benchmark::RegisterBenchmark(
            (std::string(loop.name) + (long_block ? "/long/" : "/short/") + copy.name).c_str(),
            [&loop, &copy, long_block](benchmark::State& state) { loop.loop(state, copy, long_block); });

  for (const Copy& copy : copies)
    benchmark::RegisterBenchmark(("mdct_forward/envelope/" + copy.name).c_str(),
                                 [&copy](benchmark::State& state) { envelope_mdct(state, copy); });

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
