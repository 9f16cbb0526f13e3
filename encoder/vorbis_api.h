// The libvorbis calls of the encoder, through one table chosen once per
// process. The Windows module links two copies of libvorbis: one built for
// SSE2 and one for AVX2 with FMA, whose symbols carry the prefix zuz_avx2_
// (scripts/build-windows-deps.sh). The table is the AVX2 copy's when the CPU
// has AVX2 and FMA and the system saves the AVX registers, unless the
// environment variable ZUZUVEZI_SIMD is "sse2"; else the SSE2 copy's. On
// Linux there is one libvorbis (the dynamic loader picks its variant), and
// the table holds its functions.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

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
    CALL(bitrate_addblock)                                                                                   \
    CALL(bitrate_flushpacket)

struct VorbisApi {
    const char* name;  // "sse2", "avx2+fma", or "library" (Linux)

#define ZUZ_VORBIS_MEMBER(call) decltype(&vorbis_##call) call;
    ZUZ_VORBIS_CALLS(ZUZ_VORBIS_MEMBER)
#undef ZUZ_VORBIS_MEMBER
};

// The table in use. Chosen when the module loads (the first call), the same
// for the rest of the process.
const VorbisApi& Vorbis();
