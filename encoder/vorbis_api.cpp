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
decltype(vorbis_info_init) zuz_avx2_vorbis_info_init;
decltype(vorbis_info_clear) zuz_avx2_vorbis_info_clear;
decltype(vorbis_encode_setup_vbr) zuz_avx2_vorbis_encode_setup_vbr;
decltype(vorbis_encode_setup_managed) zuz_avx2_vorbis_encode_setup_managed;
decltype(vorbis_encode_ctl) zuz_avx2_vorbis_encode_ctl;
decltype(vorbis_encode_setup_init) zuz_avx2_vorbis_encode_setup_init;
decltype(vorbis_comment_init) zuz_avx2_vorbis_comment_init;
decltype(vorbis_comment_add_tag) zuz_avx2_vorbis_comment_add_tag;
decltype(vorbis_comment_clear) zuz_avx2_vorbis_comment_clear;
decltype(vorbis_analysis_init) zuz_avx2_vorbis_analysis_init;
decltype(vorbis_dsp_clear) zuz_avx2_vorbis_dsp_clear;
decltype(vorbis_block_init) zuz_avx2_vorbis_block_init;
decltype(vorbis_block_clear) zuz_avx2_vorbis_block_clear;
decltype(vorbis_analysis_headerout) zuz_avx2_vorbis_analysis_headerout;
decltype(vorbis_analysis_buffer) zuz_avx2_vorbis_analysis_buffer;
decltype(vorbis_analysis_wrote) zuz_avx2_vorbis_analysis_wrote;
decltype(vorbis_analysis_blockout) zuz_avx2_vorbis_analysis_blockout;
decltype(vorbis_analysis) zuz_avx2_vorbis_analysis;
decltype(vorbis_bitrate_addblock) zuz_avx2_vorbis_bitrate_addblock;
decltype(vorbis_bitrate_flushpacket) zuz_avx2_vorbis_bitrate_flushpacket;
}

constexpr VorbisApi Avx2Copy = {
    "avx2+fma",
    zuz_avx2_vorbis_info_init,
    zuz_avx2_vorbis_info_clear,
    zuz_avx2_vorbis_encode_setup_vbr,
    zuz_avx2_vorbis_encode_setup_managed,
    zuz_avx2_vorbis_encode_ctl,
    zuz_avx2_vorbis_encode_setup_init,
    zuz_avx2_vorbis_comment_init,
    zuz_avx2_vorbis_comment_add_tag,
    zuz_avx2_vorbis_comment_clear,
    zuz_avx2_vorbis_analysis_init,
    zuz_avx2_vorbis_dsp_clear,
    zuz_avx2_vorbis_block_init,
    zuz_avx2_vorbis_block_clear,
    zuz_avx2_vorbis_analysis_headerout,
    zuz_avx2_vorbis_analysis_buffer,
    zuz_avx2_vorbis_analysis_wrote,
    zuz_avx2_vorbis_analysis_blockout,
    zuz_avx2_vorbis_analysis,
    zuz_avx2_vorbis_bitrate_addblock,
    zuz_avx2_vorbis_bitrate_flushpacket,
};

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

constexpr VorbisApi LinkedCopy = {
#ifdef _WIN32
    "sse2",
#else
    "library",
#endif
    vorbis_info_init,
    vorbis_info_clear,
    vorbis_encode_setup_vbr,
    vorbis_encode_setup_managed,
    vorbis_encode_ctl,
    vorbis_encode_setup_init,
    vorbis_comment_init,
    vorbis_comment_add_tag,
    vorbis_comment_clear,
    vorbis_analysis_init,
    vorbis_dsp_clear,
    vorbis_block_init,
    vorbis_block_clear,
    vorbis_analysis_headerout,
    vorbis_analysis_buffer,
    vorbis_analysis_wrote,
    vorbis_analysis_blockout,
    vorbis_analysis,
    vorbis_bitrate_addblock,
    vorbis_bitrate_flushpacket,
};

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
