// Cover art as a Vorbis comment, as opusenc and FLAC tools write it:
// METADATA_BLOCK_PICTURE holds a FLAC picture block (type, MIME type,
// description, width, height, colour depth, palette size, the image bytes;
// numbers 32-bit big-endian) in base64.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vssenc {

constexpr uint32_t PictureFrontCover = 3;
constexpr uint32_t PictureOther = 0;
// The largest image taken: the whole comment header is held in memory.
constexpr size_t MaxPictureBytes = 16u << 20;

struct Picture {
    uint32_t type = PictureFrontCover;  // the ID3v2 APIC picture types
    std::string mime;                   // "image/jpeg", "image/png"
    std::string description;            // UTF-8
    uint32_t width = 0, height = 0;
    uint32_t depth = 0;   // bits per pixel
    uint32_t colors = 0;  // palette entries; 0 when not indexed
    std::string data;     // the image file's bytes
};

// The MIME type, dimensions and depth of a JPEG or PNG image from its header
// in picture->data; false for other data (mime left as it was) or a damaged
// header (mime set).
bool ReadImageShape(Picture* picture);

// A JPEG or PNG file with its dimensions and depth read from its header;
// null with *error for other files, damaged headers or files over
// MaxPictureBytes.
std::optional<Picture> LoadPictureFile(const std::string& path, uint32_t type, std::string* error);

// The five fields of a picture argument as flac and opusenc take it,
// TYPE|MIME|DESCRIPTION|WIDTHxHEIGHTxDEPTH[/COLORS]|FILE (any but FILE may be
// empty); null for text that is no such argument (a plain file name).
std::optional<std::array<std::string, 5>> SplitPictureArgument(const std::string& text);

// A plain file name (as LoadPictureFile, of the given type), or a
// five-field argument: its type (a number, as flac keeps it; empty: the given one), MIME type and
// size replace what the image's header says; with both a MIME type and a
// size the file may be of any format. The description is taken as UTF-8.
std::optional<Picture> LoadPicture(const std::string& given, uint32_t type, std::string* error);

// The FLAC picture block (without the metadata block header).
std::string PictureBlock(const Picture& picture);
// The value of a METADATA_BLOCK_PICTURE comment: the block in base64 (RFC
// 4648, padded).
std::string PictureCommentValue(const Picture& picture);
std::string Base64(const std::string& bytes);

}  // namespace vssenc
