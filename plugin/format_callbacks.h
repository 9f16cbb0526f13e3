// The functions behind the format table's slots.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"

// Copies the format table into *table; 0, or VSS_E_INVALID for null.
uint32_t GetEncoderTable(EncoderTable* table);

// The format table's callbacks.
uint32_t CreateEncoder(uint32_t fourcc, Class_VCOM** out);
HWND OpenSettingsDialog(uint32_t fourcc, uint32_t unused, HWND parent, intptr_t initParam);
uint32_t FreeEncoderParam(VorbisEncParam* param);
int32_t LoadEncoderParam(uint32_t fourcc, VorbisEncParam** out);
int32_t CopyEncoderParam(uint32_t fourcc, VorbisEncParam** out, const VorbisEncParam* source);
