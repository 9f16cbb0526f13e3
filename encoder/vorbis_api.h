// The libvorbis calls of the encoder, through one table chosen once per
// process. The Windows module links two copies of libvorbis: one built for
// SSE2 and one for AVX2 with FMA, whose symbols carry the prefix zuz_avx2_
// (scripts/build-windows-deps.sh). The table is the AVX2 copy's when the CPU
// has AVX2 and FMA and the system saves the AVX registers, unless the
// environment variable ZUZUVEZI_SIMD is "sse2"; else the SSE2 copy's. On
// Linux there is one libvorbis (the dynamic loader picks its variant), and
// the table holds its functions.
//
// The project's libvorbis also offers its analysis in stages
// (vorbis-simd/vorbis_parallel.h), which the pass runs on several threads.
// A build against Debian's libvorbis has no such header and no stage entries
// (ZUZ_STAGED_ANALYSIS 0). On Linux the stages are weak references: the module
// still loads when the loader finds Debian's library first, and the entries
// are then null (StagedAnalysis() false); every pass runs on one thread.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#if __has_include(<vorbis-simd/vorbis_parallel.h>)
#include <vorbis-simd/vorbis_parallel.h>
#define ZUZ_STAGED_ANALYSIS 1
#define ZUZ_VORBIS_STAGE_CALLS(CALL) CALL(analysis_spectrum) CALL(analysis_carry_peak) CALL(analysis_encode)
#else
#define ZUZ_STAGED_ANALYSIS 0
#define ZUZ_VORBIS_STAGE_CALLS(CALL)
#endif

// Every libvorbis function the encoder calls, each named once (without its
// "vorbis_" prefix): the table's members and both copies' entries are made
// from this list.
#define ZUZ_VORBIS_CALLS(CALL)                                                                               \
    CALL(info_init)                                                                                          \
    CALL(info_clear)                                                                                         \
    CALL(encode_setup_vbr)                                                                                   \
    CALL(encode_setup_managed)                                                                               \
    CALL(encode_ctl)                                                                                         \
    CALL(encode_setup_init)                                                                                  \
    CALL(comment_init)                                                                                       \
    CALL(comment_add_tag)                                                                                    \
    CALL(comment_clear)                                                                                      \
    CALL(analysis_init)                                                                                      \
    CALL(dsp_clear)                                                                                          \
    CALL(block_init)                                                                                         \
    CALL(block_clear)                                                                                        \
    CALL(analysis_headerout)                                                                                 \
    CALL(analysis_buffer)                                                                                    \
    CALL(analysis_wrote)                                                                                     \
    CALL(analysis_blockout)                                                                                  \
    CALL(analysis)                                                                                           \
    CALL(info_blocksize)                                                                                     \
    CALL(bitrate_addblock)                                                                                   \
    CALL(bitrate_flushpacket)                                                                                \
    ZUZ_VORBIS_STAGE_CALLS(CALL)

struct VorbisApi {
    const char* name;  // "sse2", "avx2+fma", or "library" (Linux)

#define ZUZ_VORBIS_MEMBER(call) decltype(&vorbis_##call) call;
    ZUZ_VORBIS_CALLS(ZUZ_VORBIS_MEMBER)
#undef ZUZ_VORBIS_MEMBER
};

// The table in use. Chosen when the module loads (the first call), the same
// for the rest of the process.
const VorbisApi& Vorbis();

// Whether the table's library offers the analysis in stages.
bool StagedAnalysis(const VorbisApi& vorbis);
