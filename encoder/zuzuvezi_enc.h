// The Ogg Vorbis encoder object, its creation record and the track-information
// record a host hands to it.
#pragma once

#include <stdint.h>

#include "host/host_streams.h"
#include "host/vss_encoder.h"
#include "host/vss_types.h"
#include "host/plugin_export.h"
#include "settings/vorbis_enc_param.h"

// The track information a host hands to the encoder for the stream's tags:
// nine words, then the strings they point into. The strings are narrow text in
// the system's ANSI code page, each ending in a zero byte, and an offset counts
// from the first byte after the nine words.
struct TrackInfoRecord {
    uint32_t FourCC;  // FourCC_VAFC
    uint32_t Size;    // bytes in the record, strings included; 37 holds one empty string
    uint32_t ArtistOffset;
    uint32_t TitleOffset;
    uint32_t AlbumOffset;
    uint32_t DateOffset;
    uint32_t TrackOffset;
    uint32_t GenreOffset;
    uint32_t CommentOffset;
};
static_assert(sizeof(TrackInfoRecord) == 36, "TrackInfoRecord header layout");

constexpr uint32_t TrackInfoTextStart = 36;

// Filled by the host and handed to Create. 36 bytes on 32-bit hosts; on 64-bit
// hosts the pointer and value fields widen and Size must equal sizeof.
struct EncoderCreateInfo {
    uint32_t FourCC;  // FourCC_VSSE, FourCC_AOTV or FourCC_ATBT
    uint32_t Size;    // sizeof(EncoderCreateInfo)
    uintptr_t HostValue;
    Class_VAudioSource* Source;        // must be a VAFC object
    Class_VOutputStream* Output;       // must be a VSTM object
    VorbisEncParam* Param;             // null: each pass loads the settings file
    const TrackInfoRecord* TrackInfo;  // null: no tags
    VssProgressProc ProgressProc;      // null: never polled
    uintptr_t ProgressContext;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(EncoderCreateInfo) == 36, "EncoderCreateInfo is 36 bytes on 32-bit hosts");
#endif

// ContainerFlags bit that asks for the RIFF/WAVE wrapping.
constexpr uint32_t ContainerRiff = 2;

class ZUZ_EXPORT_CLASS Class_ZUZuveziEnc : public virtual Class_VSSEncoder {
public:
    Class_ZUZuveziEnc();
    explicit Class_ZUZuveziEnc(unsigned long containerFlags);
    Class_ZUZuveziEnc(const Class_ZUZuveziEnc& other);
    Class_ZUZuveziEnc& operator=(const Class_ZUZuveziEnc& other);
    ~Class_ZUZuveziEnc() override;

    VssU32 Create(const void* info) override;
    VssU32 ResetData() override;
    VssU32 QueryInterface(VssU32 id, void** out) override;
    VssU32 ProcessData() override;

protected:
    VssU32 AddInterface(VssU32 value) override;
    VssU32 DeleteInterface() override;

public:
    VssU32 ContainerFlags;  // 0 plain Ogg Vorbis; ContainerRiff for RIFF/WAVE
};

extern "C" {
// Create a plain (AOTV) or RIFF-wrapped (ATBT) encoder; 0 with the object's
// Class_VCOM part stored through out (one reference, the caller's), else -1.
ZUZ_EXPORT int32_t CreateInstance_ZUZuveziEnc(Class_VCOM** out);
ZUZ_EXPORT int32_t CreateInstance_QXRIFFVorbisEnc(Class_VCOM** out);
}
