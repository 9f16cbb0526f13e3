/*
 * Wraps an already encoded stream in a RIFF/WAVE file in two steps around the encoding.
 * BeginRiffContainer writes zeros where the header belongs, the caller then appends the payload,
 * and FinishRiffContainer pads it, appends an optional LIST/INFO chunk and overwrites the zeros
 * with the real header. The sizes come from the output's write position, so the payload must be
 * complete and the position at its end before finishing. Sizes too large for 32 bits are stored as
 * 0xFFFFFFFF.
 */
#include "encoder/riff_container.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t Max32 = 0xFFFFFFFFu;

uint32_t Saturate32(uint64_t value)
{
    return value > Max32 ? Max32 : static_cast<uint32_t>(value);
}

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value)
{
    // Shifting byte by byte gives RIFF's little-endian order whatever the host's own order or the
    // alignment of the target.
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The array reference accepts only five-character arrays, so an identifier literal of the wrong
// length fails to compile; its terminator is not copied.
void PutId(uint8_t* at, const char (&id)[5])
{
    std::memcpy(at, id, 4);
}

// floor(a * b / c), saturated at 0xFFFFFFFF; c > 0 and below 2^63. The product
// is formed exactly in 128 bits (no 128-bit type on 32-bit targets).
uint32_t MulDivSaturated(uint64_t a, uint32_t b, uint64_t c)
{
    const uint64_t low = (a & Max32) * b;
    const uint64_t high = (a >> 32) * b;
    const uint64_t productLow = low + (high << 32);
    // An unsigned sum smaller than one of its operands has wrapped, which is the carry into the
    // upper half.
    const uint64_t productHigh = (high >> 32) + (productLow < low ? 1 : 0);
    if (productHigh >= c) {
        return Max32;  // the quotient needs more than 64 bits
    }
    // Long division of (productHigh:productLow) by c; remainder stays below c < 2^63.
    uint64_t remainder = productHigh;
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        // Since remainder is below 2^63, doubling it and adding one bit cannot overflow.
        remainder = (remainder << 1) | ((productLow >> bit) & 1);
        quotient <<= 1;
        if (remainder >= c) {
            remainder -= c;
            quotient |= 1;
        }
    }
    return Saturate32(quotient);
}

// Keeps the first failure of a sequence of writes while still making them all.
class StreamWriter {
public:
    explicit StreamWriter(const PassOutput& output) : output_(output) {}

    void Write(const void* data, uint32_t length)
    {
        uint32_t written = 0;
        const uint32_t result = output_.write(output_.object, data, length, &written);
        // Later failures do not replace the first code, and a failed write does not stop the ones
        // after it.
        if (firstError_ == 0) {
            firstError_ = result;
        }
    }
    void WriteU32(uint32_t value)
    {
        uint8_t bytes[4];
        PutU32(bytes, value);
        Write(bytes, sizeof bytes);
    }
    void WriteZero()
    {
        const uint8_t zero = 0;
        Write(&zero, 1);
    }
    uint64_t Position() { return output_.position(output_.object); }
    void Seek(uint32_t origin) { output_.seek(output_.object, origin); }
    uint32_t FirstError() const { return firstError_; }

private:
    // Held by reference, so the PassOutput must outlive the writer.
    const PassOutput& output_;
    uint32_t firstError_ = 0;
};

struct InfoField {
    char id[5];
    uint32_t TrackInfoRecord::*offset;
};

// Sub-chunk order of the LIST/INFO chunk; the title feeds ISBJ and INAM.
constexpr InfoField InfoFields[] = {
    {"ICRD", &TrackInfoRecord::DateOffset},    {"IPRD", &TrackInfoRecord::AlbumOffset},
    {"ISBJ", &TrackInfoRecord::TitleOffset},   {"INAM", &TrackInfoRecord::TitleOffset},
    {"ITRK", &TrackInfoRecord::TrackOffset},   {"IGNR", &TrackInfoRecord::GenreOffset},
    {"ICMT", &TrackInfoRecord::CommentOffset}, {"IART", &TrackInfoRecord::ArtistOffset},
};
constexpr size_t InfoFieldCount = sizeof InfoFields / sizeof InfoFields[0];

void WriteInfoList(StreamWriter& writer, const TrackInfoRecord* record)
{
    // A first pass collects the texts because the list size has to be written before them.
    std::array<std::string_view, InfoFieldCount> texts;
    uint64_t listSize = 4;  // "INFO"
    for (size_t i = 0; i < InfoFieldCount; ++i) {
        texts[i] = TrackInfoString(record, record->*InfoFields[i].offset);
        if (!texts[i].empty()) {
            // Counts the terminator. "Song" gives n = 5, so its sub-chunk takes 8 + 5 + 1 pad = 14
            // bytes; as a title it is stored twice and adds 28.
            const uint64_t n = texts[i].size() + 1;
            listSize += 8 + n + (n % 2);
        }
    }
    if (listSize == 4) {
        return;  // every string empty: no LIST chunk
    }
    writer.Seek(SeekFromEnd);
    writer.Write("LIST", 4);
    writer.WriteU32(Saturate32(listSize));
    writer.Write("INFO", 4);
    for (size_t i = 0; i < InfoFieldCount; ++i) {
        const std::string_view text = texts[i];
        if (text.empty()) {
            continue;
        }
        // The text is bounded by the record, so n fits 32 bits.
        const uint32_t n = static_cast<uint32_t>(text.size() + 1);
        writer.Write(InfoFields[i].id, 4);
        writer.WriteU32(n);
        writer.Write(text.data(), n - 1);
        writer.WriteZero();  // terminator: the record's string may lack one
        // The pad byte keeps the next sub-chunk on an even offset and is not counted in the
        // sub-chunk's own size, only in listSize.
        if (n % 2 != 0) {
            writer.WriteZero();
        }
    }
}

}  // namespace

uint32_t BeginRiffContainer(const PassOutput& output)
{
    // Reserves the header's space so that the payload starts at offset RiffHeaderSize, which the
    // data size calculation relies on.
    const std::array<uint8_t, RiffHeaderSize> placeholder{};
    uint32_t written = 0;
    return output.write(output.object, placeholder.data(), RiffHeaderSize, &written);
}

uint32_t FinishRiffContainer(const PassOutput& output, const TrackInfoRecord* record, int channels,
                             int rate, int64_t totalFrames)
{
    StreamWriter writer(output);

    uint64_t end = writer.Position();
    // RIFF chunks start on even offsets. The pad byte is counted in dataSize here, since end moves
    // with it.
    if (end % 2 != 0) {
        writer.WriteZero();
        ++end;
    }
    const uint64_t dataSize = end > RiffHeaderSize ? end - RiffHeaderSize : 0;

    if (record != nullptr) {
        WriteInfoList(writer, record);
    }
    // Must be read before the seek back to the start, while the position still marks the end of
    // the file.
    const uint64_t fileLength = writer.Position();

    const uint32_t rate32 = static_cast<uint32_t>(rate);
    const uint64_t frames = totalFrames > 0 ? static_cast<uint64_t>(totalFrames) : 0;
    // Bytes per second over the whole stream: 160000 bytes in 441000 frames at 44100 Hz give
    // 16000. Zero frames or a non-positive rate gives 0 and avoids dividing by zero.
    const uint32_t averageBytes = (frames > 0 && rate > 0) ? MulDivSaturated(dataSize, rate32, frames) : 0;

    std::array<uint8_t, RiffHeaderSize> header{};
    uint8_t* h = header.data();
    PutId(h + 0, "RIFF");
    PutU32(h + 4, fileLength > 8 ? Saturate32(fileLength - 8) : 0);
    PutId(h + 8, "WAVE");
    PutId(h + 12, "fmt ");
    // The format body runs from offset 20 to 46: 18 bytes of fixed fields, then the 8 extra bytes
    // announced at offset 36.
    PutU32(h + 16, 26);
    PutU16(h + 20, RiffOggFormatTag);
    PutU16(h + 22, static_cast<uint16_t>(channels));
    PutU32(h + 24, rate32);
    PutU32(h + 28, averageBytes);
    PutU16(h + 32, static_cast<uint16_t>(rate32 * 2u));  // rate x 16 bits / 8, modulo 65536
    PutU16(h + 34, 16);
    PutU16(h + 36, 8);
    PutU32(h + 38, 0x20010620u);
    PutU32(h + 42, 0x20010615u);
    PutId(h + 46, "fact");
    PutU32(h + 50, 4);
    PutU32(h + 54, Saturate32(frames));
    PutId(h + 58, "data");
    PutU32(h + 62, Saturate32(dataSize));

    writer.Seek(SeekFromStart);
    writer.Write(header.data(), RiffHeaderSize);
    return writer.FirstError();
}
