// What the host reads first: the plug-in information record (version and
// names) and, through its GetEncoderTable, the table of the two output formats.
#include <cstring>

#include "encoder/encode_threads.h"
#include "encoder/zuzuvezi_enc.h"
#include "host/vss_types.h"
#include "plugin/format_callbacks.h"
#include "plugin/plugin.h"
#include "zuz_version.h"

namespace {

// These arrays run in parallel: entry 0 is FourCC_AOTV with "ogg", entry 1 is FourCC_ATBT with
// "wav". A further format needs an entry in all three, in the same place, and a higher count in
// TheTable.
const uint32_t FormatFourCCs[] = {FourCC_AOTV, FourCC_ATBT};
const char* const FormatNames[] = {"Ogg Vorbis File aoTuV beta3", "RIFF Ogg Vorbis File aoTuV beta3"};
const char* const FormatExtensions[] = {"ogg", "wav"};

const PluginInfo TheInfo = {
    0x2500,
    "Ogg Vorbis aoTuV beta3 Encoder for Sound Player Tirsel",
    "Pelomarn",
    "https://pelomarn.example.org/",
    "Ogg Vorbis aoTuV beta3 Encoder",
    0,
    &GetEncoderTable,
    0,
};

const EncoderTable TheTable = {
    2,
    FormatFourCCs,
    FormatNames,
    FormatExtensions,
    &CreateEncoder,
    &OpenSettingsDialog,
    &FreeEncoderParam,
    &LoadEncoderParam,
    &CopyEncoderParam,
};

}  // namespace

extern "C" uint32_t VSSGetPluginInfo(PluginInfo* info)
{
    if (info == nullptr)
        return VSS_E_INVALID;
    // The copy is shallow: the strings and the GetEncoderTable pointer still belong to this
    // module, so the host's record is usable only while the module stays loaded.
    std::memcpy(info, &TheInfo, sizeof TheInfo);
    return VSS_OK;
}

extern "C" const char* ZuZuveziModuleVersion(void)
{
    return ZUZ_VERSION_STRING;
}

extern "C" int32_t ZuZuveziSetEncodeThreads(int32_t threads)
{
    // Zero is a query and must be tested first, or the range check below would answer it with -1.
    if (threads == 0)
        return EncodeThreadsInForce();
    if (threads < MinEncodeThreads || threads > MaxEncodeThreads)
        return -1;
    return ExchangeEncodeThreads(threads);
}

uint32_t GetEncoderTable(EncoderTable* table)
{
    if (table == nullptr)
        return VSS_E_INVALID;
    std::memcpy(table, &TheTable, sizeof TheTable);
    return VSS_OK;
}
