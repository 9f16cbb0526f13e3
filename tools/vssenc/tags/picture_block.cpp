/*
 * Loads pictures and turns them into the Base64 text of a Vorbis picture comment. An argument is
 * first split at its bars: five fields override or replace what the image says of itself, anything
 * else is taken whole as a path. The bytes are read under a size limit, a PNG or JPEG header gives
 * the MIME type and shape, and the filled Picture is laid out as a FLAC picture block and encoded.
 * Loading fails with an empty optional and the reason in *error.
 */
#include "tools/vssenc/tags/picture_block.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace vssenc {
namespace {

// Plain char may be signed, so without the casts a byte such as 0xFF would widen to a negative
// number and spoil the upper bits. The range is not checked here; callers first make sure that the
// bytes exist.
uint32_t Big16(const std::string& s, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 8 |
           static_cast<unsigned char>(s[at + 1]);
}

uint32_t Big32(const std::string& s, size_t at)
{
    return Big16(s, at) << 16 | Big16(s, at + 2);
}

void PutBig32(std::string* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *out += static_cast<char>(v >> shift & 0xFF);
}

// PNG: the IHDR chunk gives size, bit depth and colour type; a palette image
// counts the entries of its PLTE chunk.
bool ReadPng(const std::string& d, Picture* p)
{
    // 33 bytes are the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), so the fixed offsets below need no further checks.
    if (d.size() < 33 || d.compare(12, 4, "IHDR") != 0)
        return false;
    p->width = Big32(d, 16);
    p->height = Big32(d, 20);
    const uint32_t bits = static_cast<unsigned char>(d[24]);
    const int colorType = static_cast<unsigned char>(d[25]);
    static const struct {
        int type;
        uint32_t samples;
    } kinds[] = {{0, 1}, {2, 3}, {3, 0}, {4, 2}, {6, 4}};
    bool known = false;
    for (const auto& k : kinds)
        if (k.type == colorType) {
            // Truecolour (type 2) at 8 bits gives 3 * 8 = 24, with alpha (type 6) 32. The table's
            // 0 marks the palette type, whose bit depth is that of the index, not of the colour.
            p->depth = k.samples == 0 ? 24 : bits * k.samples;  // palette entries are 24-bit colours
            known = true;
        }
    if (!known)
        return false;
    if (colorType == 3) {
        // Each chunk has 12 bytes around its data: from IHDR at 8 with 13 data bytes, the next is
        // at 8 + 12 + 13 = 33. A PLTE of 768 bytes means 256 colours; when none is found, colors
        // stays as it was and the image is still accepted.
        for (size_t at = 8; at + 12 <= d.size();) {
            const uint32_t length = Big32(d, at);
            if (d.compare(at + 4, 4, "PLTE") == 0) {
                p->colors = length / 3;
                break;
            }
            // Compared by subtraction, which the loop condition keeps from going below zero; the
            // 32-bit sum 12 + length could wrap for a huge length.
            if (length > d.size() - at - 12)
                break;
            at += 12 + length;
        }
    }
    return p->width > 0 && p->height > 0;
}

// JPEG: the first start-of-frame marker gives precision, size and components.
bool ReadJpeg(const std::string& d, Picture* p)
{
    for (size_t at = 2; at + 4 <= d.size();) {
        if (static_cast<unsigned char>(d[at]) != 0xFF)
            return false;
        const int marker = static_cast<unsigned char>(d[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone without a length field, so the two bytes after them must not
        // be read as one.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const uint32_t length = Big16(d, at + 2);
        // 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but start no frame, so they
        // are skipped by their length like other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The length counts its own two bytes, so 8 just reaches the component count at at +
            // 9, the last byte read. Precision 8 with 3 components then gives depth 24.
            if (length < 8 || at + 2 + length > d.size())
                return false;
            p->height = Big16(d, at + 5);
            p->width = Big16(d, at + 7);
            p->depth = static_cast<uint32_t>(static_cast<unsigned char>(d[at + 4])) *
                       static_cast<unsigned char>(d[at + 9]);
            return p->width > 0 && p->height > 0;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return false;  // image data or its end before any frame header
        at += 2 + length;
    }
    return false;
}

}  // namespace

// Sets mime before parsing the header, so that after a failure LoadPictureFile can tell a damaged
// JPEG or PNG (mime filled) from an unknown format (mime still empty).
bool ReadImageShape(Picture* picture)
{
    const std::string& d = picture->data;
    if (d.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
        picture->mime = "image/png";
        return ReadPng(d, picture);
    }
    if (d.size() >= 3 && d.compare(0, 3, "\xFF\xD8\xFF", 3) == 0) {
        picture->mime = "image/jpeg";
        return ReadJpeg(d, picture);
    }
    return false;
}

namespace {

// The bytes of a picture file: a regular file of at most MaxPictureBytes.
std::optional<std::string> ReadPictureFile(const std::string& path, std::string* error)
{
    // Only a regular file is a picture file: a folder or a device has no size
    // to check, and opening a named pipe waits for its writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        const char* what = S_ISDIR(st.st_mode)                             ? "is a folder"
                           : S_ISFIFO(st.st_mode)                          ? "is a pipe"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)    ? "is a device"
                                                                           : "is not a regular file";
        *error = path + ": " + what + ", not a picture file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // At most one byte more than the limit is read, whatever the file claims.
    std::string data(MaxPictureBytes + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // A file shorter than the buffer sets the end and fail flags but not bad, so the usual short
    // read passes and gcount gives the true size.
    if (in.bad()) {
        *error = path + ": the picture could not be read";
        return std::nullopt;
    }
    data.resize(static_cast<size_t>(in.gcount()));
    if (data.size() > MaxPictureBytes) {
        *error = path + ": the picture is larger than " + std::to_string(MaxPictureBytes >> 20) + " MiB";
        return std::nullopt;
    }
    return data;
}

// A whole decimal number up to max; false for anything else.
bool ParseNumber(const std::string& text, uint32_t max, uint32_t* value)
{
    // Ten digits are enough for 4294967295 and fit unsigned long long, so stoull cannot throw.
    // Signs and spaces are refused too.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long v = std::stoull(text);
    if (v > max)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// WIDTHxHEIGHTxDEPTH[/COLORS].
bool ParseShape(const std::string& text, Picture* picture)
{
    const size_t x1 = text.find('x');
    const size_t x2 = x1 == std::string::npos ? x1 : text.find('x', x1 + 1);
    if (x2 == std::string::npos)
        return false;
    const size_t slash = text.find('/', x2 + 1);
    const uint32_t max = 0xFFFFFFFFu;
    // In "600x400x24/16" x1 is 3, x2 is 7 and slash is 10. Numbers before a bad one are already
    // stored, so picture is usable only after true.
    return ParseNumber(text.substr(0, x1), max, &picture->width) &&
           ParseNumber(text.substr(x1 + 1, x2 - x1 - 1), max, &picture->height) &&
           ParseNumber(text.substr(x2 + 1, slash == std::string::npos ? slash : slash - x2 - 1), max,
                       &picture->depth) &&
           (slash == std::string::npos || ParseNumber(text.substr(slash + 1), max, &picture->colors));
}

}  // namespace

std::optional<Picture> LoadPictureFile(const std::string& path, uint32_t type, std::string* error)
{
    std::optional<std::string> data = ReadPictureFile(path, error);
    if (!data)
        return std::nullopt;
    Picture picture;
    picture.type = type;
    picture.data = std::move(*data);
    if (!ReadImageShape(&picture)) {
        if (picture.mime.empty()) {
            *error = path + ": not a JPEG or PNG picture";
            return std::nullopt;
        }
        *error = path + ": the " + picture.mime.substr(6) + " header is damaged";
        return std::nullopt;
    }
    return picture;
}

// Needs exactly four bars: "3||||cover.jpg" gives "3", three empty fields and "cover.jpg". With
// fewer or more, LoadPicture takes the whole text as a path, so a description cannot contain a
// bar.
std::optional<std::array<std::string, 5>> SplitPictureArgument(const std::string& text)
{
    std::array<std::string, 5> fields;
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t bar = text.find('|', at);
        if (bar == std::string::npos)
            return std::nullopt;
        fields[i] = text.substr(at, bar - at);
        at = bar + 1;
    }
    fields[4] = text.substr(at);
    if (fields[4].find('|') != std::string::npos)
        return std::nullopt;
    return fields;
}

std::optional<Picture> LoadPicture(const std::string& given, uint32_t type, std::string* error)
{
    const std::optional<std::array<std::string, 5>> fields = SplitPictureArgument(given);
    if (!fields)
        return LoadPictureFile(given, type, error);
    const auto& [typeText, mime, description, shape, path] = *fields;
    Picture parsed;
    // Any 32-bit type is kept, as flac keeps it (0 to 20 have names).
    if (!typeText.empty() && !ParseNumber(typeText, 0xFFFFFFFFu, &parsed.type)) {
        *error = given + ": the picture type is a number (3: front cover), not '" + typeText + "'";
        return std::nullopt;
    }
    if (mime == "-->") {
        *error = given + ": a link to a picture (-->) is not embedded; give the picture file";
        return std::nullopt;
    }
    if (!shape.empty() && !ParseShape(shape, &parsed)) {
        *error = given + ": the size is WIDTHxHEIGHTxDEPTH or WIDTHxHEIGHTxDEPTH/COLORS, not '" + shape + "'";
        return std::nullopt;
    }
    // A picture of another format is taken as it is when the MIME type and
    // the size are given, as flac takes it; else the image's header gives them.
    std::optional<Picture> picture;
    // Here the image header is not looked at. With only one of the two given, the file must still
    // be a readable JPEG or PNG, and the given field then replaces the one read from it.
    if (!mime.empty() && !shape.empty()) {
        std::optional<std::string> data = ReadPictureFile(path, error);
        if (!data)
            return std::nullopt;
        picture.emplace();
        picture->data = std::move(*data);
    } else {
        picture = LoadPictureFile(path, type, error);
        if (!picture)
            return std::nullopt;
    }
    // Set for both branches, since the first one has not stored a type; a type in the argument
    // wins over the caller's.
    picture->type = typeText.empty() ? type : parsed.type;
    if (!mime.empty())
        picture->mime = mime;
    picture->description = description;
    if (!shape.empty()) {
        picture->width = parsed.width;
        picture->height = parsed.height;
        picture->depth = parsed.depth;
        picture->colors = parsed.colors;
    }
    return picture;
}

// The block's fields in FLAC's order, numbers big-endian and each text or data preceded by its
// length. Eight numbers take 32 bytes, so "image/jpeg", no description and 1000 data bytes make 32
// + 10 + 1000 = 1042. The order must stay, as readers find each field by the lengths before it.
std::string PictureBlock(const Picture& picture)
{
    std::string block;
    PutBig32(&block, picture.type);
    PutBig32(&block, static_cast<uint32_t>(picture.mime.size()));
    block += picture.mime;
    PutBig32(&block, static_cast<uint32_t>(picture.description.size()));
    block += picture.description;
    PutBig32(&block, picture.width);
    PutBig32(&block, picture.height);
    PutBig32(&block, picture.depth);
    PutBig32(&block, picture.colors);
    PutBig32(&block, static_cast<uint32_t>(picture.data.size()));
    block += picture.data;
    return block;
}

// Three bytes become four characters, and a short last group is filled with zero bits and padded
// with '=': the single byte 0x4D gives 19, 16 and two pads, "TQ==". The reserved size rounds up to
// whole groups, so 1042 bytes take 348 * 4 = 1392 characters.
std::string Base64(const std::string& bytes)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        out += Alphabet[v >> 18 & 63];
        out += Alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? Alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? Alphabet[v & 63] : '=';
    }
    return out;
}

std::string PictureCommentValue(const Picture& picture)
{
    return Base64(PictureBlock(picture));
}

}  // namespace vssenc
