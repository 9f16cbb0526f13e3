// The choice of the libvorbis copy (encoder/vorbis_api.h).
#include "encoder/vorbis_api.h"

#ifdef _WIN32
#include <cpuid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace {

#ifdef _WIN32
// The AVX2 copy's functions, under their prefixed names.
extern "C" {
#define ZUZ_AVX2_DECLARATION(call) decltype(vorbis_##call) zuz_avx2_vorbis_##call;
ZUZ_VORBIS_CALLS(ZUZ_AVX2_DECLARATION)
#undef ZUZ_AVX2_DECLARATION
}

#define ZUZ_AVX2_ENTRY(call) zuz_avx2_vorbis_##call,
constexpr VorbisApi Avx2Copy = {"avx2+fma", ZUZ_VORBIS_CALLS(ZUZ_AVX2_ENTRY)};
#undef ZUZ_AVX2_ENTRY

// AVX2 and FMA in the CPU (CPUID leaves 1 and 7), and the AVX state enabled
// by the system: OSXSAVE set and XCR0 saving the SSE and AVX registers.
bool CpuRunsAvx2Fma()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    if ((c & bit_FMA) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    uint32_t xcr0 = 0, xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 6) != 6)
        return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return (b & bit_AVX2) != 0;
}

bool Sse2Forced()
{
    const char* value = std::getenv("ZUZUVEZI_SIMD");
    return value != nullptr && std::strcmp(value, "sse2") == 0;
}
#endif

#if ZUZ_STAGED_ANALYSIS && !defined(_WIN32)
// Weak: null when the library the loader found is not the project's.
extern "C" {
#define ZUZ_WEAK_DECLARATION(call) __attribute__((weak)) decltype(vorbis_##call) vorbis_##call;
ZUZ_VORBIS_STAGE_CALLS(ZUZ_WEAK_DECLARATION)
#undef ZUZ_WEAK_DECLARATION
}
#endif

#ifdef _WIN32
constexpr char LinkedCopyName[] = "sse2";
#else
constexpr char LinkedCopyName[] = "library";
#endif
#define ZUZ_LINKED_ENTRY(call) vorbis_##call,
constexpr VorbisApi LinkedCopy = {LinkedCopyName, ZUZ_VORBIS_CALLS(ZUZ_LINKED_ENTRY)};
#undef ZUZ_LINKED_ENTRY

const VorbisApi& Choose()
{
#ifdef _WIN32
    if (!Sse2Forced() && CpuRunsAvx2Fma())
        return Avx2Copy;
#endif
    return LinkedCopy;
}

// Made when the module (or program) loads, so the choice never happens
// during an encode.
const VorbisApi& ChosenAtLoad = Vorbis();

}  // namespace

const VorbisApi& Vorbis()
{
    static const VorbisApi& chosen = Choose();
    return chosen;
}

bool StagedAnalysis(const VorbisApi& vorbis)
{
#if ZUZ_STAGED_ANALYSIS
    return vorbis.analysis_spectrum != nullptr && vorbis.analysis_carry_peak != nullptr &&
           vorbis.analysis_encode != nullptr;
#else
    (void)vorbis;
    return false;
#endif
}
