// The patched libvorbis's vectorised loops against the scalar loops they
// replace (kept in the library as _vorbis_ref_*), on the inputs the encoder
// gives them for every block size and on edge inputs: silence, full scale,
// denormals, random values, odd lengths. Both functions round every operation
// as written (see the patches), so the outputs must agree bit for bit. One
// exception: where the scalar noise fit divides 0 by 0 (a window of silence
// whose sums cancel exactly), the library's -ffinite-math-only lets the
// compiler keep or drop the NaN as it likes, so a NaN of the scalar fit
// matches any value.
//
// Every array the loops are given lies against an inaccessible page, once at
// its end and once at its start, so that a vector load past either end of
// what the scalar loop reads faults here rather than reading a neighbouring
// allocation in the encoder.
//
// Native: the copy the dynamic loader chose (x86-64-v3 on an AVX2 machine, the
// baseline with ZUZ_SIMD_BASELINE=1 and the glibc tunable that hides AVX2).
// Windows: both copies the module links, SSE2 and the prefixed AVX2 one.
#include <vorbis-simd/vorbis_simd.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// windows.h still defines the 16-bit pointer qualifiers, which are names here.
#undef near
#undef far
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef _WIN32
extern "C" {
decltype(_vorbis_simd_level) zuz_avx2__vorbis_simd_level;
decltype(_vorbis_ref_seed_loop) zuz_avx2__vorbis_ref_seed_loop;
decltype(_vorbis_simd_seed_loop) zuz_avx2__vorbis_simd_seed_loop;
decltype(_vorbis_ref_bark_noise_hybridmp) zuz_avx2__vorbis_ref_bark_noise_hybridmp;
decltype(_vorbis_simd_bark_noise_hybridmp) zuz_avx2__vorbis_simd_bark_noise_hybridmp;
decltype(_vorbis_ref_accumulate_fit) zuz_avx2__vorbis_ref_accumulate_fit;
decltype(_vorbis_simd_accumulate_fit) zuz_avx2__vorbis_simd_accumulate_fit;
decltype(_vorbis_ref_inspect_error) zuz_avx2__vorbis_ref_inspect_error;
decltype(_vorbis_simd_inspect_error) zuz_avx2__vorbis_simd_inspect_error;
decltype(_vorbis_ref_mdct_forward) zuz_avx2__vorbis_ref_mdct_forward;
decltype(_vorbis_simd_mdct_forward) zuz_avx2__vorbis_simd_mdct_forward;
decltype(_vorbis_ref_noise_normalize) zuz_avx2__vorbis_ref_noise_normalize;
decltype(_vorbis_simd_noise_normalize) zuz_avx2__vorbis_simd_noise_normalize;
decltype(_vorbis_ref_couple_lines) zuz_avx2__vorbis_ref_couple_lines;
decltype(_vorbis_simd_couple_lines) zuz_avx2__vorbis_simd_couple_lines;
decltype(_vorbis_ref_fft_todB) zuz_avx2__vorbis_ref_fft_todB;
decltype(_vorbis_simd_fft_todB) zuz_avx2__vorbis_simd_fft_todB;
decltype(_vorbis_ref_offset_and_mix) zuz_avx2__vorbis_ref_offset_and_mix;
decltype(_vorbis_simd_offset_and_mix) zuz_avx2__vorbis_simd_offset_and_mix;
decltype(_vorbis_drft_setup) zuz_avx2__vorbis_drft_setup;
decltype(_vorbis_ref_drft_forward) zuz_avx2__vorbis_ref_drft_forward;
decltype(_vorbis_simd_drft_forward) zuz_avx2__vorbis_simd_drft_forward;
decltype(_vorbis_ref_res2_class) zuz_avx2__vorbis_ref_res2_class;
decltype(_vorbis_simd_res2_class) zuz_avx2__vorbis_simd_res2_class;
decltype(_vorbis_ref_render_line0) zuz_avx2__vorbis_ref_render_line0;
decltype(_vorbis_simd_render_line0) zuz_avx2__vorbis_simd_render_line0;
decltype(_vorbis_ref_res_search) zuz_avx2__vorbis_ref_res_search;
decltype(_vorbis_simd_res_search) zuz_avx2__vorbis_simd_res_search;
}
#endif

namespace {

struct LibraryCopy {
  const char* name;
  int expected_level;
  bool runs_here;
  decltype(&_vorbis_simd_level) level;
  decltype(&_vorbis_ref_seed_loop) ref_seed_loop;
  decltype(&_vorbis_simd_seed_loop) simd_seed_loop;
  decltype(&_vorbis_ref_bark_noise_hybridmp) ref_bark;
  decltype(&_vorbis_simd_bark_noise_hybridmp) simd_bark;
  decltype(&_vorbis_ref_accumulate_fit) ref_accumulate_fit;
  decltype(&_vorbis_simd_accumulate_fit) simd_accumulate_fit;
  decltype(&_vorbis_ref_inspect_error) ref_inspect_error;
  decltype(&_vorbis_simd_inspect_error) simd_inspect_error;
  decltype(&_vorbis_ref_mdct_forward) ref_mdct_forward;
  decltype(&_vorbis_simd_mdct_forward) simd_mdct_forward;
  decltype(&_vorbis_ref_noise_normalize) ref_noise_normalize;
  decltype(&_vorbis_simd_noise_normalize) simd_noise_normalize;
  decltype(&_vorbis_ref_couple_lines) ref_couple_lines;
  decltype(&_vorbis_simd_couple_lines) simd_couple_lines;
  decltype(&_vorbis_ref_fft_todB) ref_fft_todB;
  decltype(&_vorbis_simd_fft_todB) simd_fft_todB;
  decltype(&_vorbis_ref_offset_and_mix) ref_offset_and_mix;
  decltype(&_vorbis_simd_offset_and_mix) simd_offset_and_mix;
  decltype(&_vorbis_drft_setup) drft_setup;
  decltype(&_vorbis_ref_drft_forward) ref_drft_forward;
  decltype(&_vorbis_simd_drft_forward) simd_drft_forward;
  decltype(&_vorbis_ref_res2_class) ref_res2_class;
  decltype(&_vorbis_simd_res2_class) simd_res2_class;
  decltype(&_vorbis_ref_render_line0) ref_render_line0;
  decltype(&_vorbis_simd_render_line0) simd_render_line0;
  decltype(&_vorbis_ref_res_search) ref_res_search;
  decltype(&_vorbis_simd_res_search) simd_res_search;
};

// Test names and messages show the copy's name, not its bytes.
void PrintTo(const LibraryCopy& copy, std::ostream* out) { *out << copy.name; }

bool cpu_has_avx2_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

std::vector<LibraryCopy> library_copies() {
#ifdef _WIN32
  return {
      {"sse2", VORBIS_SIMD_SSE2, true, &_vorbis_simd_level, &_vorbis_ref_seed_loop, &_vorbis_simd_seed_loop,
       &_vorbis_ref_bark_noise_hybridmp, &_vorbis_simd_bark_noise_hybridmp, &_vorbis_ref_accumulate_fit,
       &_vorbis_simd_accumulate_fit, &_vorbis_ref_inspect_error, &_vorbis_simd_inspect_error,
       &_vorbis_ref_mdct_forward, &_vorbis_simd_mdct_forward, &_vorbis_ref_noise_normalize,
       &_vorbis_simd_noise_normalize, &_vorbis_ref_couple_lines, &_vorbis_simd_couple_lines,
       &_vorbis_ref_fft_todB, &_vorbis_simd_fft_todB, &_vorbis_ref_offset_and_mix,
       &_vorbis_simd_offset_and_mix, &_vorbis_drft_setup, &_vorbis_ref_drft_forward,
       &_vorbis_simd_drft_forward, &_vorbis_ref_res2_class, &_vorbis_simd_res2_class,
       &_vorbis_ref_render_line0, &_vorbis_simd_render_line0, &_vorbis_ref_res_search,
       &_vorbis_simd_res_search},
      {"avx2", VORBIS_SIMD_AVX2_FMA, cpu_has_avx2_fma(), &zuz_avx2__vorbis_simd_level,
       &zuz_avx2__vorbis_ref_seed_loop, &zuz_avx2__vorbis_simd_seed_loop,
       &zuz_avx2__vorbis_ref_bark_noise_hybridmp, &zuz_avx2__vorbis_simd_bark_noise_hybridmp,
       &zuz_avx2__vorbis_ref_accumulate_fit, &zuz_avx2__vorbis_simd_accumulate_fit,
       &zuz_avx2__vorbis_ref_inspect_error, &zuz_avx2__vorbis_simd_inspect_error,
       &zuz_avx2__vorbis_ref_mdct_forward, &zuz_avx2__vorbis_simd_mdct_forward,
       &zuz_avx2__vorbis_ref_noise_normalize, &zuz_avx2__vorbis_simd_noise_normalize,
       &zuz_avx2__vorbis_ref_couple_lines, &zuz_avx2__vorbis_simd_couple_lines,
       &zuz_avx2__vorbis_ref_fft_todB, &zuz_avx2__vorbis_simd_fft_todB,
       &zuz_avx2__vorbis_ref_offset_and_mix, &zuz_avx2__vorbis_simd_offset_and_mix,
       &zuz_avx2__vorbis_drft_setup, &zuz_avx2__vorbis_ref_drft_forward, &zuz_avx2__vorbis_simd_drft_forward,
       &zuz_avx2__vorbis_ref_res2_class, &zuz_avx2__vorbis_simd_res2_class,
       &zuz_avx2__vorbis_ref_render_line0, &zuz_avx2__vorbis_simd_render_line0,
       &zuz_avx2__vorbis_ref_res_search, &zuz_avx2__vorbis_simd_res_search},
  };
#else
  const char* baseline = std::getenv("ZUZ_SIMD_BASELINE");
  const bool v3 = !(baseline && std::string(baseline) == "1") && cpu_has_avx2_fma();
  return {{v3 ? "loaded-v3" : "loaded-baseline", v3 ? VORBIS_SIMD_AVX2_FMA : VORBIS_SIMD_SSE2, true,
           &_vorbis_simd_level, &_vorbis_ref_seed_loop, &_vorbis_simd_seed_loop,
           &_vorbis_ref_bark_noise_hybridmp, &_vorbis_simd_bark_noise_hybridmp, &_vorbis_ref_accumulate_fit,
           &_vorbis_simd_accumulate_fit, &_vorbis_ref_inspect_error, &_vorbis_simd_inspect_error,
           &_vorbis_ref_mdct_forward, &_vorbis_simd_mdct_forward, &_vorbis_ref_noise_normalize,
           &_vorbis_simd_noise_normalize, &_vorbis_ref_couple_lines, &_vorbis_simd_couple_lines,
           &_vorbis_ref_fft_todB, &_vorbis_simd_fft_todB, &_vorbis_ref_offset_and_mix,
           &_vorbis_simd_offset_and_mix, &_vorbis_drft_setup, &_vorbis_ref_drft_forward,
           &_vorbis_simd_drft_forward, &_vorbis_ref_res2_class, &_vorbis_simd_res2_class,
           &_vorbis_ref_render_line0, &_vorbis_simd_render_line0, &_vorbis_ref_res_search,
           &_vorbis_simd_res_search}};
#endif
}

// Spectrum lines per block: half of every block size Vorbis allows, and odd
// counts that leave every vector loop a remainder.
constexpr std::array<long, 12> kLines = {32, 64, 128, 256, 512, 1024, 2048, 4096, 1, 7, 333, 1023};

enum class Input { Silence, FullScale, Denormal, Random, Tones };
constexpr std::array<Input, 5> kInputs = {Input::Silence, Input::FullScale, Input::Denormal, Input::Random,
                                          Input::Tones};

// Log-domain spectrum values as the encoder feeds them (dB, about -140 for
// silence up to 0 and above for full scale).
std::vector<float> spectrum(Input kind, long n, std::mt19937& rng) {
  std::uniform_real_distribution<float> noise(-140.f, 20.f);
  std::vector<float> v(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    switch (kind) {
      case Input::Silence: v[i] = -140.f; break;
      case Input::FullScale: v[i] = 0.f; break;
      case Input::Denormal: v[i] = (i % 2 ? 1 : -1) * 1e-40f; break;
      case Input::Random: v[i] = noise(rng); break;
      case Input::Tones: v[i] = (i % 37 == 5 ? 0.f : -90.f) + std::sin(i * 0.05f) * 10.f + noise(rng) * 0.01f; break;
    }
  }
  return v;
}

// Whole pages that may be read and written, between two that may not.
class GuardedPages {
 public:
  explicit GuardedPages(size_t bytes) {
    const size_t page = page_size();
    usable_ = std::max<size_t>(1, (bytes + page - 1) / page) * page;
    const size_t total = usable_ + 2 * page;
#ifdef _WIN32
    base_ = static_cast<std::byte*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_ + page, usable_, PAGE_READWRITE, &old)) std::abort();
#else
    void* base = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<std::byte*>(base);
    if (mprotect(base_ + page, usable_, PROT_READ | PROT_WRITE) != 0) std::abort();
#endif
    begin_ = base_ + page;
  }
  ~GuardedPages() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, usable_ + 2 * page_size());
#endif
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  std::byte* begin() const { return begin_; }
  std::byte* end() const { return begin_ + usable_; }

 private:
  static size_t page_size() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  }
  std::byte* base_ = nullptr;
  std::byte* begin_ = nullptr;
  size_t usable_ = 0;
};

// Which end of an array touches the inaccessible page.
enum class Edge { End, Start };
constexpr std::array<Edge, 2> kEdges = {Edge::End, Edge::Start};

const char* edge_name(Edge edge) { return edge == Edge::End ? "guard after the end" : "guard before the start"; }

// A copy of an array placed against a guard page: reading or writing one
// element beyond it at that edge faults.
template <typename T>
class Guarded {
 public:
  Guarded(const std::vector<T>& values, Edge edge) : pages_(values.size() * sizeof(T)), size_(values.size()) {
    data_ = edge == Edge::End ? reinterpret_cast<T*>(pages_.end()) - size_ : reinterpret_cast<T*>(pages_.begin());
    std::copy(values.begin(), values.end(), data_);
  }
  T* data() { return data_; }
  std::vector<T> values() const { return std::vector<T>(data_, data_ + size_); }

 private:
  GuardedPages pages_;
  size_t size_;
  T* data_;
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The first line where b differs from a in its bits (a NaN in a matching
// anything when nan_matches_any), or -1.
long first_difference(const std::vector<float>& a, const std::vector<float>& b, bool nan_matches_any = false) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (nan_matches_any && std::isnan(a[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  }
  return -1;
}

class VorbisSimd : public ::testing::TestWithParam<LibraryCopy> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) GTEST_SKIP() << "this CPU lacks AVX2 or FMA";
  }
};

TEST_P(VorbisSimd, CopyIsCompiledForItsInstructionSet) {
  EXPECT_EQ(GetParam().level(), GetParam().expected_level);
}

// The psy look's octave layout, as _vp_psy_init sets it up for a rate and an
// eighth-octave resolution.
struct ToneShape {
  std::vector<long> octave;
  int shiftoc, firstoc, total_octave_lines, eighth_octave_lines;
};

float to_oc(double hz) { return static_cast<float>(std::log(hz) * 1.442695f - 5.965784f); }

ToneShape tone_shape(long n, double rate, int eighth_octave_lines) {
  ToneShape s;
  s.eighth_octave_lines = eighth_octave_lines;
  s.shiftoc = static_cast<int>(std::rint(std::log(eighth_octave_lines * 8.f) / std::log(2.f))) - 1;
  s.firstoc = static_cast<int>(to_oc(.25f * rate * .5 / n) * (1 << (s.shiftoc + 1)) - eighth_octave_lines);
  const int maxoc = static_cast<int>(to_oc((n + .25f) * rate * .5 / n) * (1 << (s.shiftoc + 1)) + .5f);
  s.total_octave_lines = maxoc - s.firstoc + 1;
  for (long i = 0; i < n; ++i)
    s.octave.push_back(static_cast<long>(to_oc((i + .25f) * .5 * rate / n) * (1 << (s.shiftoc + 1)) + .5f));
  return s;
}

// Tone curves shaped as psy.c keeps them: per band and level, the first and
// last+1 index, then 56 dB values. The first index stays at or below the
// curve's centre (16), as the modes' curves do.
struct ToneCurves {
  std::vector<std::vector<float>> storage;
  std::vector<const float*> levels;
  std::vector<const float**> bands;
};

ToneCurves tone_curves(std::mt19937& rng) {
  constexpr int kBands = 17, kLevels = 8, kPoints = 56;
  ToneCurves c;
  std::uniform_int_distribution<int> first(0, 16), length(0, kPoints);
  std::uniform_real_distribution<float> db(-120.f, 0.f);
  for (int b = 0; b < kBands * kLevels; ++b) {
    std::vector<float> curve(kPoints + 2);
    const int f = first(rng);
    curve[0] = static_cast<float>(f);
    curve[1] = static_cast<float>(std::min(kPoints, f + length(rng)));
    for (int i = 0; i < kPoints; ++i) curve[2 + i] = (i == 16) ? 0.f : db(rng);
    c.storage.push_back(std::move(curve));
  }
  for (auto& curve : c.storage) c.levels.push_back(curve.data());
  for (int b = 0; b < kBands; ++b) c.bands.push_back(c.levels.data() + b * kLevels);
  return c;
}

// The same curves, each in an allocation of its own against a guard page,
// as psy.c allocates each curve on its own.
struct GuardedCurves {
  GuardedCurves(const ToneCurves& c, Edge edge) {
    for (const auto& curve : c.storage) storage.push_back(std::make_unique<Guarded<float>>(curve, edge));
    for (auto& curve : storage) levels.push_back(curve->data());
    const size_t per_band = c.levels.size() / c.bands.size();
    for (size_t b = 0; b < c.bands.size(); ++b) bands.push_back(levels.data() + b * per_band);
  }
  const float*** table() { return const_cast<const float***>(bands.data()); }

  std::vector<std::unique_ptr<Guarded<float>>> storage;
  std::vector<const float*> levels;
  std::vector<const float**> bands;
};

TEST_P(VorbisSimd, SeedLoopMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(1);
  const ToneCurves curves = tone_curves(rng);
  GuardedCurves curves_at_end(curves, Edge::End), curves_at_start(curves, Edge::Start);
  struct Setting {
    double rate;
    int eighth_octave_lines;
  };
  constexpr std::array<Setting, 3> kSettings = {{{44100., 8}, {48000., 8}, {8000., 4}}};
  for (const Setting setting : kSettings) {
    for (const long n : kLines) {
      const ToneShape shape = tone_shape(n, setting.rate, setting.eighth_octave_lines);
      for (const Input kind : kInputs) {
        for (const float dB_offset : {-30.f, 0.f, 25.f}) {
          const std::vector<float> f = spectrum(kind, n, rng);
          const std::vector<float> flr = spectrum(Input::Random, n, rng);
          const std::vector<float> seed(static_cast<size_t>(shape.total_octave_lines), -9999.f);
          for (const Edge edge : kEdges) {
            const auto run = [&](auto seed_loop) {
              GuardedCurves& guarded_curves = edge == Edge::End ? curves_at_end : curves_at_start;
              Guarded<long> octave(shape.octave, edge);
              Guarded<float> f_in(f, edge), flr_in(flr, edge), seed_out(seed, edge);
              seed_loop(guarded_curves.table(), octave.data(), n, shape.shiftoc, shape.firstoc,
                        shape.total_octave_lines, shape.eighth_octave_lines, dB_offset, f_in.data(), flr_in.data(),
                        seed_out.data());
              return seed_out.values();
            };
            const std::vector<float> seed_ref = run(lib.ref_seed_loop), seed_simd = run(lib.simd_seed_loop);
            EXPECT_TRUE(same_bits(seed_ref, seed_simd))
                << "rate " << setting.rate << ", " << n << " lines, input " << static_cast<int>(kind) << ", offset "
                << dB_offset << ", " << edge_name(edge) << ": first difference at "
                << first_difference(seed_ref, seed_simd);
          }
        }
      }
    }
  }
}

// Each line's window as _vp_psy_init builds it: low and high ends that grow
// with the line, the low end (minus one) negative near line 0 where the fit
// folds the window back, the high end clipped to the spectrum.
std::vector<long> bark_windows(long n, int below, int above) {
  std::vector<long> b;
  for (long i = 0; i < n; ++i) {
    const long lo = std::max(0L, i - below - i / 8);
    const long hi = std::min(n, i + above + i / 8);
    b.push_back((lo - 1) * 65536 + (hi - 1));
  }
  return b;
}

TEST_P(VorbisSimd, BarkNoiseMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(2);
  struct Window {
    int below, above;
  };
  constexpr std::array<Window, 3> kWindows = {{{1, 1}, {3, 10}, {20, 40}}};
  for (const long n : kLines) {
    // The modes' fixed windows (none, 15, 100 lines) and one of nearly the
    // whole spectrum; never wider than the spectrum, which the scalar fit
    // would read past.
    std::vector<int> fixed_windows = {-1};
    for (const long w : {15L, 100L, n - 1})
      if (w > 0 && w < n) fixed_windows.push_back(static_cast<int>(w));
    for (const Window window : kWindows) {
      const std::vector<long> b = bark_windows(n, window.below, window.above);
      for (const Input kind : kInputs) {
        for (const float offset : {0.f, 140.f}) {
          for (const int fixed : fixed_windows) {
            const std::vector<float> f = spectrum(kind, n, rng);
            // The second pass lowers an existing mask: start from one.
            const std::vector<float> noise = spectrum(Input::Random, n, rng);
            for (const Edge edge : kEdges) {
              const auto run = [&](auto bark) {
                Guarded<long> windows(b, edge);
                Guarded<float> f_in(f, edge), noise_out(noise, edge);
                bark(static_cast<int>(n), windows.data(), f_in.data(), noise_out.data(), offset, fixed);
                return noise_out.values();
              };
              EXPECT_EQ(first_difference(run(lib.ref_bark), run(lib.simd_bark), true), -1)
                  << n << " lines, window " << window.below << "/" << window.above << ", input "
                  << static_cast<int>(kind) << ", offset " << offset << ", fixed " << fixed << ", " << edge_name(edge);
            }
          }
        }
      }
    }
  }
}

bool operator==(const lsfit_acc& a, const lsfit_acc& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_P(VorbisSimd, AccumulateFitMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> near(-12.f, 12.f), attenuation(-5.f, 10.f);
  for (const long n : kLines) {
    for (const Input kind : kInputs) {
      // The floor as the encoder has it (dB, quantized to 1/7.3142857 dB
      // steps, 0 below -140 dB) from the spectrum kinds above, and values
      // exactly on a quantization boundary, where a fused multiply-add and a
      // rounded product part.
      std::vector<float> flr = spectrum(kind, n, rng);
      if (kind == Input::Random)
        for (long i = 0; i < n; i += 2) flr[i] = static_cast<float>((static_cast<int>(i % 1400) - 1023) / 7.3142857);
      std::vector<float> mdct(flr.size());
      for (size_t i = 0; i < flr.size(); ++i) mdct[i] = flr[i] + near(rng);
      // Ranges as floor1_fit takes them between its posts: short, long, one
      // line, and past the end (clipped to n-1). The scalar loop sums in int,
      // as libvorbis does: over at most 2048 lines the squares of 1023 cannot
      // overflow (floor1_fit's ranges between posts are far shorter).
      std::vector<std::pair<int, int>> ranges = {{0, static_cast<int>(std::min(n, 2048L))}, {0, 0}};
      std::uniform_int_distribution<int> start(0, static_cast<int>(n) - 1), length(0, 70);
      for (int r = 0; r < 40; ++r) {
        const int x0 = start(rng);
        ranges.emplace_back(x0, x0 + length(rng));
      }
      for (const auto& [x0, x1] : ranges) {
        const float att = attenuation(rng);
        for (const Edge edge : kEdges) {
          Guarded<float> flr_in(flr, edge), mdct_in(mdct, edge);
          lsfit_acc ref, simd;
          std::memset(&ref, 0x55, sizeof ref);
          std::memset(&simd, 0x66, sizeof simd);
          const int ref_n =
              lib.ref_accumulate_fit(flr_in.data(), mdct_in.data(), x0, x1, &ref, static_cast<int>(n), att);
          const int simd_n =
              lib.simd_accumulate_fit(flr_in.data(), mdct_in.data(), x0, x1, &simd, static_cast<int>(n), att);
          EXPECT_EQ(ref_n, simd_n);
          EXPECT_TRUE(ref == simd) << n << " lines, input " << static_cast<int>(kind) << ", lines " << x0 << ".."
                                   << x1 << ", " << edge_name(edge) << ": sums a " << ref.xa << "/" << simd.xa << " "
                                   << ref.ya << "/" << simd.ya << ", b " << ref.xb << "/" << simd.xb << " " << ref.yb
                                   << "/" << simd.yb;
        }
      }
    }
  }
}

TEST_P(VorbisSimd, InspectErrorMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> near(-12.f, 12.f);
  std::uniform_int_distribution<int> level(0, 1023), step(-40, 40);
  // The bounds of the modes' floors (maxover, maxunder, maxerr) and tight
  // and loose ones, so that both answers occur.
  struct Bounds {
    float over, under, err, att;
  };
  constexpr std::array<Bounds, 4> kBounds = {{{60.f, 30.f, 500.f, 7.f},
                                              {1.f, 1.f, 2.f, 0.f},
                                              {200.f, 200.f, 100000.f, -3.f},
                                              {20.f, 20.f, 40.f, 12.f}}};
  int ones = 0, zeros = 0;
  for (const long n : kLines) {
    if (n < 2) continue;
    for (const Input kind : kInputs) {
      std::vector<float> mask = spectrum(kind, n, rng);
      std::vector<float> mdct(mask.size());
      for (size_t i = 0; i < mask.size(); ++i) mdct[i] = mask[i] + near(rng);
      std::uniform_int_distribution<int> start(0, static_cast<int>(n) - 2);
      for (int r = 0; r < 60; ++r) {
        // Segments between posts: 1 to 120 lines, every slope, flat,
        // steeper than one step a line, and from the segment's ends.
        const int x0 = start(rng);
        const int x1 = std::min(static_cast<int>(n), x0 + 1 + static_cast<int>(rng() % 120));
        const int y0 = level(rng);
        const int y1 = r % 5 == 0 ? y0 : std::clamp(y0 + step(rng) * (r % 3 + 1), 0, 1023);
        const Bounds bounds = kBounds[static_cast<size_t>(r) % kBounds.size()];
        for (const Edge edge : kEdges) {
          Guarded<float> mask_in(mask, edge), mdct_in(mdct, edge);
          const int ref = lib.ref_inspect_error(x0, x1, y0, y1, mask_in.data(), mdct_in.data(), bounds.att,
                                                bounds.over, bounds.under, bounds.err);
          const int simd = lib.simd_inspect_error(x0, x1, y0, y1, mask_in.data(), mdct_in.data(), bounds.att,
                                                  bounds.over, bounds.under, bounds.err);
          EXPECT_EQ(ref, simd) << n << " lines, input " << static_cast<int>(kind) << ", segment (" << x0 << "," << y0
                               << ")-(" << x1 << "," << y1 << "), " << edge_name(edge);
          if (edge == Edge::End) (ref ? ones : zeros)++;
        }
      }
    }
  }
  // Both answers were asked for, else the comparison shows little.
  EXPECT_GT(ones, 100);
  EXPECT_GT(zeros, 100);
}

// Time-domain blocks as the encoder transforms them (samples in -1..1,
// windowed or not), and the odd ones: a lone impulse at either end,
// alternating full-scale samples, and samples far out of range beside tiny
// ones (a source that clips nothing), kept below where sums overflow.
enum class Block { Silence, FullScale, Alternating, Denormal, Random, Tones, Impulses, Extremes };
constexpr std::array<Block, 8> kBlocks = {Block::Silence,  Block::FullScale, Block::Alternating, Block::Denormal,
                                          Block::Random,   Block::Tones,     Block::Impulses,    Block::Extremes};

std::vector<float> block_samples(Block kind, int n, std::mt19937& rng) {
  std::uniform_real_distribution<float> noise(-1.f, 1.f);
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case Block::Silence: v[i] = 0.f; break;
      case Block::FullScale: v[i] = 1.f; break;
      case Block::Alternating: v[i] = i % 2 ? 1.f : -1.f; break;
      case Block::Denormal: v[i] = static_cast<float>(i % 3 - 1) * 1e-40f; break;
      case Block::Random: v[i] = noise(rng); break;
      case Block::Tones:
        v[i] = 0.5f * std::sin(i * 0.031f) + 0.25f * std::sin(i * 1.7f) + 1e-3f * noise(rng);
        // the encoder's sine window on half of them
        if (i % 2) v[i] *= std::sin(3.14159265f * (i + .5f) / static_cast<float>(n));
        break;
      case Block::Impulses: v[i] = (i == 0 || i == n - 1 || i == n / 2) ? 1.f : 0.f; break;
      case Block::Extremes: v[i] = (i % 5 == 0 ? -1.f : 1.f) * (i % 2 ? 1e30f : 1.2e-38f); break;
    }
  }
  return v;
}

TEST_P(VorbisSimd, MdctForwardMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(5);
  for (int n = 64; n <= 8192; n *= 2) {
    for (const Block kind : kBlocks) {
      const std::vector<float> in = block_samples(kind, n, rng);
      for (const Edge edge : kEdges) {
        // n/2 coefficients; the rest of the buffer must stay as it was.
        const std::vector<float> untouched(static_cast<size_t>(n), 7.f);
        const auto run = [&](auto mdct_forward) {
          Guarded<float> samples(in, edge), out(untouched, edge);
          mdct_forward(n, samples.data(), out.data());
          return out.values();
        };
        std::vector<float> ref = run(lib.ref_mdct_forward);
        EXPECT_EQ(first_difference(ref, run(lib.simd_mdct_forward)), -1)
            << n << " samples, input " << static_cast<int>(kind) << ", " << edge_name(edge);
        // In place, as the envelope analysis calls it.
        Guarded<float> in_place(in, edge);
        lib.simd_mdct_forward(n, in_place.data(), in_place.data());
        std::vector<float> in_place_out = in_place.values();
        in_place_out.resize(static_cast<size_t>(n / 2));
        ref.resize(static_cast<size_t>(n / 2));
        EXPECT_TRUE(same_bits(ref, in_place_out))
            << n << " samples in place, input " << static_cast<int>(kind) << ", " << edge_name(edge);
      }
    }
  }
}

// One partition's energies as _vp_couple_quantize_normalize hands them to the
// noise normalization: q the line's energy, r the same with the sign of the
// line, f the floor's energy. The ratio q/f spans values that round to zero
// (below a quarter, the promotion candidates) and to large magnitudes.
// Halves puts the root exactly on k+.5 (where rounding goes to even) and one
// float either side, where a root taken in float precision rounds onto the
// half; with huge, also roots beyond 2^22, where floats lose the halves.
enum class Energies { Random, Ties, Silence, Loud, Halves };
constexpr std::array<Energies, 5> kEnergies = {Energies::Random, Energies::Ties, Energies::Silence, Energies::Loud,
                                               Energies::Halves};

struct Partition {
  std::vector<float> r, q, f;
};

Partition partition_energies(Energies kind, int n, bool huge, std::mt19937& rng) {
  std::uniform_real_distribution<float> log_ratio(-5.f, 4.f), log_floor(-12.f, 2.f);
  std::uniform_int_distribution<int> pick(0, 3), sign(0, 2), root(0, 3000);
  // Candidates of equal energy, whose order only the sort's tie rule decides.
  constexpr std::array<float, 4> kTied = {.01f, .2f, .2f, 3.f};
  Partition p;
  for (int j = 0; j < n; ++j) {
    float f = std::pow(10.f, log_floor(rng));
    float q = 0.f;
    switch (kind) {
      case Energies::Random: q = f * std::pow(10.f, log_ratio(rng)); break;
      case Energies::Ties: f = 1.f; q = kTied[static_cast<size_t>(pick(rng))]; break;
      case Energies::Silence: f = 1e-10f; q = 0.f; break;
      case Energies::Loud: q = f * std::pow(10.f, 2.f * log_ratio(rng)); break;
      case Energies::Halves: {
        f = 1.f;
        const float k = static_cast<float>(root(rng)) + .5f;
        q = k * k;
        if (pick(rng) == 1) q = std::nextafter(q, 0.f);
        if (pick(rng) == 2) q = std::nextafter(q, 1e30f);
        if (huge && pick(rng) == 3) q = std::ldexp(k * k, 26);
        break;
      }
    }
    // negative lines, and zero lines with either sign
    const int s = sign(rng);
    p.r.push_back(s == 0 ? -q : q);
    p.q.push_back(q);
    p.f.push_back(f);
  }
  return p;
}

TEST_P(VorbisSimd, NoiseNormalizeMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> coin(0, 1);
  // Partition lengths (the modes' 8 and 32, the last partition's shorter
  // ones), the partition's first line, where the point limit and the
  // normalization's start fall relative to it, and the modes' thresholds.
  constexpr std::array<int, 9> kLengths = {1, 3, 4, 7, 8, 9, 16, 31, 32};
  constexpr std::array<int, 3> kFirstLines = {0, 96, 480};
  constexpr std::array<double, 3> kThresholds = {.2, .6, 9999.};
  int promoted = 0, candidates_left = 0;
  for (const int n : kLengths) {
    for (const int i : kFirstLines) {
      for (const Energies kind : kEnergies) {
        for (const double thresh : kThresholds) {
          // limit and start before, inside and after the partition; start
          // also off (normal_p 0)
          for (const int limit : {i - 4, i + n / 2, i + n + 5}) {
            for (const int start : {-1, i - 2, i + n / 3, i + n + 9}) {
              for (const bool with_flags : {false, true}) {
                // Roots beyond 2^22 only where no line's square is taken
                // (it would overflow int): the whole partition below start.
                const bool huge = start < 0 || start >= i + n;
                const Partition in = partition_energies(kind, n, huge, rng);
                std::vector<int> flags(static_cast<size_t>(n), 0);
                if (with_flags)
                  for (int& flag : flags) flag = coin(rng);
                const std::vector<int> out_before(static_cast<size_t>(n), 0x5a5a5a5a);
                const int normal_p = start >= 0 ? 1 : 0;
                for (const Edge edge : kEdges) {
                  struct Result {
                    float acc;
                    std::vector<int> out;
                    std::vector<float> q;
                  };
                  const auto run = [&](auto normalize) {
                    Guarded<float> r(in.r, edge), q(in.q, edge), f(in.f, edge);
                    Guarded<int> flag(flags, edge), out(out_before, edge);
                    const float acc = normalize(normal_p, start, thresh, limit, r.data(), q.data(), f.data(),
                                                with_flags ? flag.data() : nullptr, 5.f, i, n, out.data());
                    return Result{acc, out.values(), q.values()};
                  };
                  const Result ref = run(lib.ref_noise_normalize), simd = run(lib.simd_noise_normalize);
                  const std::string where = std::to_string(n) + " lines from " + std::to_string(i) + ", energies " +
                                            std::to_string(static_cast<int>(kind)) + ", threshold " +
                                            std::to_string(thresh) + ", limit " + std::to_string(limit) +
                                            ", start " + std::to_string(start) + (with_flags ? ", flags, " : ", ") +
                                            edge_name(edge);
                  EXPECT_EQ(std::memcmp(&ref.acc, &simd.acc, sizeof ref.acc), 0) << where;
                  EXPECT_EQ(ref.out, simd.out) << where;
                  EXPECT_EQ(first_difference(ref.q, simd.q), -1) << where;
                  if (edge == Edge::End)
                    for (size_t j = 0; j < ref.out.size(); ++j) {
                      if (std::abs(ref.out[j]) == 1 && ref.q[j] == in.f[j]) ++promoted;
                      if (ref.out[j] == 0 && in.q[j] > 0.f) ++candidates_left;
                    }
                }
              }
            }
          }
        }
      }
    }
  }
  // Lines were both promoted and left at zero, else the sort's order was
  // never put to the test.
  EXPECT_GT(promoted, 100);
  EXPECT_GT(candidates_left, 100);
}

// Two channels' lines of one partition as the coupling gets them: signed
// energies (zeros of either sign among them), their magnitudes, floors,
// flags of lines already quantized losslessly, and quantized values with
// ties in magnitude and zeros.
TEST_P(VorbisSimd, CoupleLinesMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> energy(-4.f, 4.f), floor_energy(1e-6f, 2.f);
  std::uniform_int_distribution<int> kind(0, 5), quantized(-12, 12), coin(0, 1);
  const auto signed_energy = [&] {
    switch (kind(rng)) {
      case 0: return 0.f;
      case 1: return -0.f;
      case 2: return 1e-40f;
      default: return energy(rng);
    }
  };
  constexpr std::array<int, 9> kLengths = {1, 3, 4, 7, 8, 9, 16, 31, 32};
  for (const int jn : kLengths) {
    for (const int lowpass : {-1, jn / 2, jn + 3}) {
      for (const int point : {-2, 0, jn / 3, jn + 1}) {
        for (int round = 0; round < 8; ++round) {
          std::vector<float> re[2], qe[2], floor[2];
          std::vector<int> flag[2], q[2];
          for (int c = 0; c < 2; ++c) {
            for (int j = 0; j < jn; ++j) {
              re[c].push_back(signed_energy());
              qe[c].push_back(round % 2 ? std::fabs(re[c].back()) : std::fabs(energy(rng)));
              floor[c].push_back(floor_energy(rng));
              // every flag pattern, and flags that are set with values other
              // than 1
              flag[c].push_back(round < 2 ? round : coin(rng) * (round % 3 + 1));
              q[c].push_back(round == 7 && j % 2 ? q[0].empty() ? 3 : -q[0].back() : quantized(rng));
            }
          }
          for (const Edge edge : kEdges) {
            const auto run = [&](auto couple) {
              Guarded<float> reM(re[0], edge), reA(re[1], edge), qeM(qe[0], edge), qeA(qe[1], edge);
              Guarded<float> floorM(floor[0], edge), floorA(floor[1], edge);
              Guarded<int> fM(flag[0], edge), fA(flag[1], edge), iM(q[0], edge), iA(q[1], edge);
              couple(jn, lowpass, point, reM.data(), reA.data(), qeM.data(), qeA.data(), floorM.data(),
                     floorA.data(), fM.data(), fA.data(), iM.data(), iA.data());
              return std::make_tuple(reM.values(), reA.values(), qeM.values(), qeA.values(), floorM.values(),
                                     floorA.values(), fM.values(), fA.values(), iM.values(), iA.values());
            };
            const auto ref = run(lib.ref_couple_lines), simd = run(lib.simd_couple_lines);
            const std::string where = std::to_string(jn) + " lines, low-pass " + std::to_string(lowpass) +
                                      ", point " + std::to_string(point) + ", round " + std::to_string(round) + ", " +
                                      edge_name(edge);
            EXPECT_EQ(first_difference(std::get<0>(ref), std::get<0>(simd)), -1) << where << ": magnitude energy";
            EXPECT_EQ(first_difference(std::get<1>(ref), std::get<1>(simd)), -1) << where << ": angle energy";
            EXPECT_EQ(first_difference(std::get<2>(ref), std::get<2>(simd)), -1) << where << ": magnitude quant";
            EXPECT_EQ(first_difference(std::get<3>(ref), std::get<3>(simd)), -1) << where << ": angle quant";
            EXPECT_EQ(first_difference(std::get<4>(ref), std::get<4>(simd)), -1) << where << ": magnitude floor";
            EXPECT_EQ(first_difference(std::get<5>(ref), std::get<5>(simd)), -1) << where << ": angle floor";
            EXPECT_EQ(std::get<6>(ref), std::get<6>(simd)) << where << ": magnitude flags";
            EXPECT_EQ(std::get<7>(ref), std::get<7>(simd)) << where << ": angle flags";
            EXPECT_EQ(std::get<8>(ref), std::get<8>(simd)) << where << ": magnitude values";
            EXPECT_EQ(std::get<9>(ref), std::get<9>(simd)) << where << ": angle values";
          }
        }
      }
    }
  }
}

TEST_P(VorbisSimd, FftTodBMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(8);
  // Every block size, and lengths that leave each vector loop a remainder
  // (the smallest has no pair at all). The values stand for the FFT's
  // real/imaginary pairs: the block kinds above, whose extremes overflow
  // the power to infinity.
  std::vector<int> lengths = {2, 4, 6, 18, 34, 70};
  for (int n = 64; n <= 8192; n *= 2) lengths.push_back(n);
  for (const int n : lengths) {
    for (const Block kind : kBlocks) {
      const std::vector<float> in = block_samples(kind, n, rng);
      // the block's scale (todB of 4/n, about -36 dB for a long block) and
      // the running maximum the loop starts from: below every line, among
      // them, above them all
      for (const float scale_dB : {-60.2f, -36.1f, 0.f, 12.5f}) {
        for (const float ampmax : {-9999.f, -80.f, 500.f}) {
          for (const Edge edge : kEdges) {
            const auto run = [&](auto fft_todB) {
              Guarded<float> logfft(in, edge);
              const float max = fft_todB(n, logfft.data(), scale_dB, ampmax);
              return std::make_pair(max, logfft.values());
            };
            const auto ref = run(lib.ref_fft_todB), simd = run(lib.simd_fft_todB);
            const std::string where = std::to_string(n) + " samples, input " + std::to_string(static_cast<int>(kind)) +
                                      ", scale " + std::to_string(scale_dB) + ", from " + std::to_string(ampmax) +
                                      ", " + edge_name(edge);
            EXPECT_EQ(std::memcmp(&ref.first, &simd.first, sizeof ref.first), 0)
                << where << ": maximum " << ref.first << " against " << simd.first;
            EXPECT_EQ(first_difference(ref.second, simd.second), -1) << where;
          }
        }
      }
    }
  }
}

TEST_P(VorbisSimd, OffsetAndMixMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> offset(-12.f, 12.f), sample(-1.f, 1.f);
  // The modes' suppression limits and tone attenuations, compensation
  // strengths from none to more than the modes use (enough to drive the
  // factor below zero for lines far under the mask), every offset set.
  struct Mix {
    float maxsupp, toneatt, m_val;
  };
  constexpr std::array<Mix, 4> kMixes = {{{-10.f, -2.f, 0.f}, {0.f, -8.f, .6f}, {-30.f, 0.f, 1.f}, {5.f, -4.f, 3.f}}};
  for (const long n : kLines) {
    for (const Input kind : kInputs) {
      for (const Mix mix : kMixes) {
        for (const int select : {0, 1, 2}) {
          const std::vector<float> noise = spectrum(kind, n, rng), tone = spectrum(Input::Random, n, rng);
          std::vector<float> noiseoffset(static_cast<size_t>(n)), mdct(static_cast<size_t>(n));
          std::vector<float> logmdct = spectrum(Input::Random, n, rng);
          for (long i = 0; i < n; ++i) {
            noiseoffset[i] = offset(rng);
            mdct[i] = sample(rng);
            // a line exactly on the -17.2 dB threshold, where the branch
            // and the mask part
            if (i % 5 == 2) logmdct[i] = std::min(noise[i] + noiseoffset[i], mix.maxsupp) + 17.2f;
          }
          const std::vector<float> untouched(static_cast<size_t>(n), 7.f);
          for (const Edge edge : kEdges) {
            const auto run = [&](auto mixer) {
              Guarded<float> noise_in(noise, edge), tone_in(tone, edge), offset_in(noiseoffset, edge);
              Guarded<float> logmdct_in(logmdct, edge), mdct_io(mdct, edge), logmask(untouched, edge);
              mixer(static_cast<int>(n), noise_in.data(), tone_in.data(), offset_in.data(), mix.maxsupp, mix.toneatt,
                    mix.m_val, select, logmask.data(), mdct_io.data(), logmdct_in.data());
              return std::make_pair(logmask.values(), mdct_io.values());
            };
            const auto ref = run(lib.ref_offset_and_mix), simd = run(lib.simd_offset_and_mix);
            const std::string where = std::to_string(n) + " lines, input " + std::to_string(static_cast<int>(kind)) +
                                      ", limit " + std::to_string(mix.maxsupp) + ", compensation " +
                                      std::to_string(mix.m_val) + ", set " + std::to_string(select) + ", " +
                                      edge_name(edge);
            EXPECT_EQ(first_difference(ref.first, simd.first), -1) << where << ": mask";
            EXPECT_EQ(first_difference(ref.second, simd.second), -1) << where << ": MDCT";
          }
        }
      }
    }
  }
}

// The FFT of the tonal estimate runs on whole blocks: every power of two up
// to 8192 (the block sizes of every mode and rate, and their halves), and
// sizes with odd factors, whose radix 4 and 2 passes see odd ido and a few
// butterflies (the vector passes fall back to scalar ones there).
constexpr std::array<int, 20> kFftSizes = {2,  4,   8,   16,  32,  64,  128, 256, 512,  1024,
                                           2048, 4096, 8192, 6, 12, 40, 80, 96, 240, 4800};

TEST_P(VorbisSimd, FftForwardMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(9);
  for (const int n : kFftSizes) {
    for (const Block kind : kBlocks) {
      const std::vector<float> in = block_samples(kind, n, rng);
      for (const Edge edge : kEdges) {
        const auto run = [&](auto setup, auto forward) {
          Guarded<float> data(in, edge), work(std::vector<float>(2 * static_cast<size_t>(n)), edge);
          int ifac[32] = {};
          setup(n, work.data(), ifac);
          forward(n, data.data(), work.data(), ifac);
          return data.values();
        };
        EXPECT_EQ(first_difference(run(lib.drft_setup, lib.ref_drft_forward),
                                   run(lib.drft_setup, lib.simd_drft_forward)),
                  -1)
            << n << " points, input " << static_cast<int>(kind) << ", " << edge_name(edge);
      }
    }
  }
}

// Residue 2's classes, on the class metrics of two 44.1 kHz residue setups
// (classes 0 to 9) and on quantized residues from silence to values far
// beyond every metric, negative ones included. Channels and groupings: the
// stereo and mono modes' 16 and 32, the 5.1 modes' 6 channels (fewer values
// a channel than a vector: the scalar loop), and groupings that leave a
// channel one value more than whole vectors.
struct ClassMetrics {
  int partitions;
  std::array<int, 9> magnitude, angle;
};
constexpr std::array<ClassMetrics, 2> kClassMetrics = {{
    {10, {0, 1, 1, 2, 2, 4, 8, 16, 32}, {0, 0, 999, 0, 999, 4, 8, 16, 32}},
    {10, {0, 1, 2, 4, 8, 16, 32, 71, 157}, {0, 1, 2, 3, 4, 8, 16, 71, 157}},
}};

TEST_P(VorbisSimd, ResidueClassMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(11);
  struct Layout {
    int ch, grouping;
  };
  constexpr std::array<Layout, 8> kLayouts = {
      {{2, 16}, {2, 32}, {1, 16}, {1, 32}, {6, 16}, {2, 18}, {2, 34}, {3, 51}}};
  for (const Layout layout : kLayouts) {
    for (const ClassMetrics& metrics : kClassMetrics) {
      for (int kind = 0; kind < 4; ++kind) {
        // values a channel: a long block's 1024 lines
        constexpr long kLines = 1024;
        // kind 0 silence, 1 values of -2..2, 2 runs of 8 values bounded by
        // 0 to 200 in turn (every class), 3 values far beyond the metrics
        static constexpr std::array<int, 9> kBounds = {0, 1, 2, 3, 5, 9, 17, 40, 200};
        std::vector<std::vector<int>> channels(static_cast<size_t>(layout.ch), std::vector<int>(kLines));
        for (auto& c : channels) {
          for (long i = 0; i < kLines; ++i) {
            const int bound = kind == 0 ? 0 : kind == 1 ? 2 : kind == 2 ? kBounds[(i / 8 + rng() % 2) % 9] : 1000000;
            c[i] = std::uniform_int_distribution<int>(-bound, bound)(rng);
          }
        }
        // the partitions from begin on, as many as the lines hold
        const long lines = (layout.grouping + layout.ch - 1) / layout.ch;
        for (const long begin : {0L, 2L * layout.grouping}) {
          const long partitions = (kLines - begin / layout.ch) / lines;
          const long end = begin + partitions * layout.grouping;
          for (const Edge edge : kEdges) {
            const auto run = [&](auto classify) {
              std::vector<std::unique_ptr<Guarded<int>>> guarded;
              std::vector<int*> in;
              for (const auto& c : channels) {
                guarded.push_back(std::make_unique<Guarded<int>>(c, edge));
                in.push_back(guarded.back()->data());
              }
              Guarded<long> classes(std::vector<long>(static_cast<size_t>(partitions), -1), edge);
              classify(in.data(), layout.ch, begin, end, layout.grouping, metrics.partitions,
                       metrics.magnitude.data(), metrics.angle.data(), classes.data());
              return classes.values();
            };
            const std::vector<long> ref = run(lib.ref_res2_class);
            EXPECT_EQ(ref, run(lib.simd_res2_class))
                << layout.ch << " channels, grouping " << layout.grouping << ", values " << kind << ", begin "
                << begin << ", " << edge_name(edge);
            // the classes differ between partitions, else the comparison shows little
            if (kind == 2) {
              EXPECT_GT(std::set<long>(ref.begin(), ref.end()).size(), 2u);
            }
          }
        }
      }
    }
  }
}

// The quantized floor's line segments: every length from 1 to 70 lines and
// long ones, rising, falling and flat, steep ones (more than a step a line)
// and the floor's whole range; segments that n cuts short or that start at
// or past it. The array is the segment's lines alone, so a write beyond
// them faults at the guarded edge; lines before x0 stay as they were.
TEST_P(VorbisSimd, RenderLineMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> level(0, 255);
  constexpr int kX0 = 5;
  std::vector<int> lengths;
  for (int adx = 1; adx <= 70; ++adx) lengths.push_back(adx);
  for (const int adx : {127, 128, 129, 255, 256, 511, 1000}) lengths.push_back(adx);
  for (const int adx : lengths) {
    const int x1 = kX0 + adx;
    for (int shape = 0; shape < 6; ++shape) {
      const int y0 = shape == 5 ? 0 : level(rng);
      const int y1 = shape == 0   ? y0
                     : shape == 1 ? std::min(255, y0 + 1 + static_cast<int>(rng() % 7))
                     : shape == 2 ? std::max(0, y0 - 1 - static_cast<int>(rng() % 7))
                     : shape == 5 ? 255
                                  : level(rng);
      for (const int n : {x1 + 3, x1, x1 - 1, kX0 + adx / 2, kX0 + 1, kX0, kX0 - 1}) {
        for (const Edge edge : kEdges) {
          const auto run = [&](auto render) {
            // lines 0 .. min(n, x1)-1 exist; at least the line before x0
            const int lines = std::max(kX0, std::min(n, x1));
            Guarded<int> d(std::vector<int>(static_cast<size_t>(lines), -1), edge);
            render(n, kX0, x1, y0, y1, d.data());
            return d.values();
          };
          EXPECT_EQ(run(lib.ref_render_line0), run(lib.simd_render_line0))
              << "x0 " << kX0 << ", x1 " << x1 << ", y " << y0 << " to " << y1 << ", n " << n << ", "
              << edge_name(edge);
        }
      }
    }
  }
  // An outside check of the drawing: from (0,0) to (8,3), x*3/8 rounded
  // down, as the decoder draws it.
  Guarded<int> d(std::vector<int>(8), Edge::End);
  lib.simd_render_line0(8, 0, 8, 0, 3, d.data());
  EXPECT_EQ(d.values(), (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2}));
}

// The books the residues of the encoder's setups search: every channel
// count the modes have (mono, stereo, 5.1) at their rates, every quality
// step, each book once. The setups come from libvorbisenc; only the list
// of books is taken from them.
std::vector<vorbis_res_book> encoder_residue_books() {
  std::vector<vorbis_res_book> books;
  std::set<std::tuple<int, int, int, int, int, const char*>> seen;
  for (const int channels : {1, 2, 6}) {
    for (const long rate : {8000L, 11025L, 16000L, 22050L, 32000L, 44100L, 48000L, 96000L}) {
      for (int q = -1; q <= 10; ++q) {
        vorbis_info vi;
        vorbis_info_init(&vi);
        if (vorbis_encode_init_vbr(&vi, channels, rate, q / 10.f) == 0) {
          vorbis_res_book b;
          for (int i = 0; i < 256; ++i) {
            if (_vorbis_res_book(&vi, i, &b) &&
                seen.emplace(b.dim, b.entries, b.minval, b.delta, b.quantvals, b.lengthlist).second)
              books.push_back(b);
          }
        }
        vorbis_info_clear(&vi);
      }
    }
  }
  return books;
}

// The codebook search on every book the encoder's residues search: the
// entries and the residue left must be the scalar search's. Values: silence,
// the smallest nonzero ones, random ones over the book's range and a little
// beyond (every remainder of the step, negative numerators, values between
// two entries, entries without a codeword), ones far outside the book, full
// scale for the vector path (2^13, far above the encoder's residues) and
// just past it (the scalar path). Larger values are left out: the scalar
// walk over the entries would overflow its int distances. Lengths: the
// modes' partitions (16, 32), lengths one or a few values past whole
// vectors, not a multiple of the dimension, shorter than a vector, and 256
// and more (several calls' worth).
TEST_P(VorbisSimd, ResidueSearchMatchesScalar) {
  const LibraryCopy& lib = GetParam();
  const std::vector<vorbis_res_book> books = encoder_residue_books();
  // mono, stereo and 5.1 at every rate give several dozen distinct books
  ASSERT_GT(books.size(), 40u);
  std::mt19937 rng(17);
  enum Kind { Silence, Smallest, Random, Wide, FullScale, PastLimit };
  constexpr int kFullScale = 1 << 13;
  constexpr std::array<Kind, 6> kKinds = {Silence, Smallest, Random, Wide, FullScale, PastLimit};
  std::set<int> dims;
  long walked = 0;
  for (const vorbis_res_book& book : books) {
    dims.insert(book.dim);
    const int maxval = book.minval + book.delta * (book.quantvals - 1);
    for (const Kind kind : kKinds) {
      for (const int n : {16, 32, 17, 33, 3, 6, 7, 64, 256, 300}) {
        std::vector<int> values(static_cast<size_t>(n));
        for (int& v : values) {
          switch (kind) {
            case Silence: v = 0; break;
            case Smallest: v = static_cast<int>(rng() % 3) - 1; break;
            case Random:
              v = std::uniform_int_distribution<int>(book.minval - 2 * book.delta, maxval + 2 * book.delta)(rng);
              break;
            case Wide: {
              const int wide = std::min(2 * std::max(std::abs(maxval), std::abs(book.minval)) + 8, kFullScale);
              v = std::uniform_int_distribution<int>(-wide, wide)(rng);
              break;
            }
            case FullScale: v = (rng() % 2 ? 1 : -1) * kFullScale; break;
            case PastLimit: v = rng() % 8 == 0 ? (rng() % 2 ? kFullScale + 1 : -kFullScale - 1) : 0; break;
          }
        }
        for (const Edge edge : kEdges) {
          const auto run = [&](auto search) {
            Guarded<int> vec(values, edge);
            Guarded<int> entry(std::vector<int>(static_cast<size_t>(n / book.dim), -2), edge);
            search(&book, vec.data(), n, entry.data());
            return std::make_pair(entry.values(), vec.values());
          };
          const auto ref = run(lib.ref_res_search);
          EXPECT_EQ(ref, run(lib.simd_res_search))
              << "book dim " << book.dim << " entries " << book.entries << " minval " << book.minval << " delta "
              << book.delta << ", values " << kind << ", n " << n << ", " << edge_name(edge);
          if (kind == Random) {
            for (size_t i = 0; i < ref.first.size(); ++i)
              walked += book.lengthlist[ref.first[i]] > 0 && ref.first[i] >= 0 ? 0 : 1;
          }
        }
      }
    }
  }
  // the books' dimensions (2, 4 and 8 are among them) were all exercised
  EXPECT_GE(dims.size(), 2u);
  // every chosen entry has a codeword
  EXPECT_EQ(walked, 0);
}

INSTANTIATE_TEST_SUITE_P(Copies, VorbisSimd, ::testing::ValuesIn(library_copies()),
                         [](const ::testing::TestParamInfo<LibraryCopy>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
