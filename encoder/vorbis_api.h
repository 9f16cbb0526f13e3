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

struct VorbisApi {
    const char* name;  // "sse2", "avx2+fma", or "library" (Linux)

    decltype(&vorbis_info_init) info_init;
    decltype(&vorbis_info_clear) info_clear;
    decltype(&vorbis_encode_setup_vbr) encode_setup_vbr;
    decltype(&vorbis_encode_setup_managed) encode_setup_managed;
    decltype(&vorbis_encode_ctl) encode_ctl;
    decltype(&vorbis_encode_setup_init) encode_setup_init;
    decltype(&vorbis_comment_init) comment_init;
    decltype(&vorbis_comment_add_tag) comment_add_tag;
    decltype(&vorbis_comment_clear) comment_clear;
    decltype(&vorbis_analysis_init) analysis_init;
    decltype(&vorbis_dsp_clear) dsp_clear;
    decltype(&vorbis_block_init) block_init;
    decltype(&vorbis_block_clear) block_clear;
    decltype(&vorbis_analysis_headerout) analysis_headerout;
    decltype(&vorbis_analysis_buffer) analysis_buffer;
    decltype(&vorbis_analysis_wrote) analysis_wrote;
    decltype(&vorbis_analysis_blockout) analysis_blockout;
    decltype(&vorbis_analysis) analysis;
    decltype(&vorbis_bitrate_addblock) bitrate_addblock;
    decltype(&vorbis_bitrate_flushpacket) bitrate_flushpacket;
};

// The table in use. Chosen when the module loads (the first call), the same
// for the rest of the process.
const VorbisApi& Vorbis();
