// Arbitrary track-information records behind a valid tag and size: the input
// is the record from its first offset on, and the record is exactly as long
// as that, on the heap, so AddressSanitizer sees any read outside it. The
// record goes through the comment builder and the RIFF LIST writer, and both
// results are parsed here and compared with the strings the record holds.
// Narrow text is read as UTF-8 (the C.UTF-8 locale).
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <vorbis/codec.h>

#include "encoder/riff_container.h"
#include "encoder/stream_tags.h"
#include "encoder/track_info.h"
#include "host/vss_types.h"
#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/ogg_check.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record's string at `offset` as its bytes, read by this file's own rule:
// inside the string area, up to the first zero or the record's end.
std::string StringAt(const Bytes& record, uint32_t offset)
{
    const size_t area = record.size() - TrackInfoTextStart;
    if (offset >= area)
        return {};
    std::string text;
    for (size_t at = TrackInfoTextStart + offset; at < record.size() && record[at] != 0; ++at)
        text.push_back(static_cast<char>(record[at]));
    return text;
}

uint32_t OffsetField(const Bytes& record, int index)
{
    return Le32(record, 8 + 4 * static_cast<size_t>(index));
}

// Field indexes of the record's seven offsets.
enum Field { Artist, Title, Album, Date, Track, Genre, Comment };

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 text as it reaches the stream: well-formed sequences unchanged
// (shortest form, no surrogates, at most U+10FFFF), every byte that starts no
// such sequence replaced by U+FFFD.
std::string RepairedUtf8(const std::string& text)
{
    std::string out;
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = byte(i);
        const int extra = lead < 0x80                    ? 0
                          : lead >= 0xC2 && lead <= 0xDF ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : -1;
        uint32_t cp = extra == 0   ? lead
                      : extra == 1 ? lead & 0x1Fu
                      : extra == 2 ? lead & 0x0Fu
                                   : lead & 0x07u;
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const uint8_t next = byte(i + static_cast<size_t>(k));
            ok = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3Fu);
        }
        if (ok && extra >= 2) {
            const uint32_t smallest = extra == 2 ? 0x800 : 0x10000;
            ok = cp >= smallest && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            AppendUtf8(out, cp);
            i += static_cast<size_t>(extra) + 1;
        } else {
            AppendUtf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

void CheckComments(const Bytes& record)
{
    vorbis_comment comment;
    BuildStreamComments(&comment, reinterpret_cast<const TrackInfoRecord*>(record.data()));

    std::vector<std::string> expected{std::string("encoded by=") + EncodedByText};
    const struct {
        const char* name;
        Field field;
    } order[] = {{"title", Title},       {"artist", Artist}, {"date", Date},      {"album", Album},
                 {"tracknumber", Track}, {"genre", Genre},   {"comment", Comment}};
    for (const auto& entry : order) {
        const std::string text = StringAt(record, OffsetField(record, entry.field));
        if (!text.empty())
            expected.push_back(std::string(entry.name) + "=" + RepairedUtf8(text));
    }

    // The comment header as the stream carries it, parsed by hand.
    ogg_packet packet;
    FuzzRequire(vorbis_commentheader_out(&comment, &packet) == 0, "comment header is built");
    const Bytes header(packet.packet, packet.packet + packet.bytes);
    ogg_packet_clear(&packet);
    vorbis_comment_clear(&comment);

    FuzzRequire(header.size() >= 7 + 4 && header[0] == 3 && std::memcmp(&header[1], "vorbis", 6) == 0,
                "comment header starts with its type");
    size_t at = 7;
    const auto take32 = [&header, &at] {
        FuzzRequire(at + 4 <= header.size(), "comment header holds its lengths");
        const uint32_t value = Le32(header, at);
        at += 4;
        return value;
    };
    const uint32_t vendor = take32();
    FuzzRequire(vendor <= header.size() - at, "vendor string inside the header");
    at += vendor;
    const uint32_t count = take32();
    FuzzRequire(count == expected.size(), "one comment per non-empty field, plus encoded by");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = take32();
        FuzzRequire(length <= header.size() - at, "comment inside the header");
        const std::string text(reinterpret_cast<const char*>(header.data() + at), length);
        at += length;
        FuzzRequire(text == expected[i], "comment is the field's text in UTF-8, in stream order");
    }
    FuzzRequire(at + 1 == header.size() && (header[at] & 1) == 1, "framing bit ends the header");
}

void CheckRiff(const Bytes& record, size_t oggBytes)
{
    const auto* info = reinterpret_cast<const TrackInfoRecord*>(record.data());
    MemoryOutput out;
    FuzzRequire(BeginRiffContainer(out.Io()) == 0, "placeholder written");
    const Bytes ogg(oggBytes, 'O');
    uint32_t written = 0;
    out.Write(ogg.data(), static_cast<uint32_t>(ogg.size()), &written);
    FuzzRequire(FinishRiffContainer(out.Io(), info, 2, 44100, 44100) == 0, "container finished");

    const Bytes& file = out.bytes;
    FuzzRequire(file.size() >= 66 && Tag4(file, 0) == "RIFF" && Tag4(file, 8) == "WAVE", "RIFF header");
    FuzzRequire(Le32(file, 4) == file.size() - 8, "RIFF size is the file's");
    FuzzRequire(Tag4(file, 58) == "data", "data chunk");
    const uint32_t dataSize = Le32(file, 62);
    FuzzRequire(dataSize == oggBytes + oggBytes % 2, "data chunk holds the stream and its pad byte");

    // Sub-chunks as the LIST chunk orders them, each with the record's bytes.
    const struct {
        const char* id;
        Field field;
    } order[] = {{"ICRD", Date},  {"IPRD", Album}, {"ISBJ", Title},   {"INAM", Title},
                 {"ITRK", Track}, {"IGNR", Genre}, {"ICMT", Comment}, {"IART", Artist}};
    Bytes expected;
    for (const auto& entry : order) {
        const std::string text = StringAt(record, OffsetField(record, entry.field));
        if (text.empty())
            continue;
        const uint32_t n = static_cast<uint32_t>(text.size() + 1);
        expected.insert(expected.end(), entry.id, entry.id + 4);
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<uint8_t>(n >> (8 * i)));
        expected.insert(expected.end(), text.begin(), text.end());
        expected.push_back(0);
        if (n % 2 != 0)
            expected.push_back(0);
    }

    const size_t list = 66 + size_t{dataSize};
    if (expected.empty()) {
        FuzzRequire(file.size() == list, "no LIST chunk without a string");
        return;
    }
    FuzzRequire(file.size() == list + 12 + expected.size(), "the LIST chunk ends the file");
    FuzzRequire(Tag4(file, list) == "LIST" && Tag4(file, list + 8) == "INFO", "LIST/INFO chunk");
    FuzzRequire(Le32(file, list + 4) == 4 + expected.size(), "LIST size");
    FuzzRequire(std::equal(expected.begin(), expected.end(), file.begin() + static_cast<long>(list + 12)),
                "sub-chunks hold the record's strings");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Seven offsets and at least one byte of text, as the encoder accepts.
    if (size < 7 * 4 + 1 || size > 0x100000)
        return 0;
    Bytes record(8 + size);
    const uint32_t total = static_cast<uint32_t>(record.size());
    const uint32_t head[2] = {FourCC_VAFC, total};
    std::memcpy(record.data(), head, sizeof head);
    std::memcpy(record.data() + 8, data, size);

    CheckComments(record);
    CheckRiff(record, size % 3);
    return 0;
}
