/*
 * Checks the RIFF/WAVE wrapping of an Ogg stream by reading back the bytes and the order of the
 * output calls. The sequence under test is fixed: BeginRiffContainer writes a 66-byte placeholder,
 * the Ogg data follows, and FinishRiffContainer pads the data, appends an optional LIST chunk and
 * overwrites the placeholder with the real header. Wrap runs that sequence against a MemoryOutput,
 * which keeps bytes and calls and can be told to fail. For sizes around and beyond 4 GiB,
 * HugeOutput keeps just a position and the header, and FinishRiffContainer runs on it alone.
 */
#include "encoder/riff_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/ogg_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Adds the characters without a terminating zero; Sub adds that itself where the format wants one.
void Append(Bytes& b, const std::string& text)
{
    b.insert(b.end(), text.begin(), text.end());
}
void AppendU32(Bytes& b, uint32_t value)
{
    // RIFF numbers are little-endian, so the low byte goes first on any machine: 14 becomes 14, 0,
    // 0, 0.
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// An output with the placeholder, `oggLength` bytes of stand-in Ogg data
// (never zero, so a pad byte shows) and the finished container.
struct Wrapped {
    MemoryOutput out;
    uint32_t result = 0;
};

// The result goes into w instead of being returned, because ASSERT_EQ needs a function returning
// void. The caller can also set up failures in w.out before the call.
void Wrap(Wrapped& w, uint32_t oggLength, const TrackInfoRecord* record, int channels, int rate,
          int64_t frames)
{
    ASSERT_EQ(BeginRiffContainer(w.out.Io()), 0u);
    Bytes ogg(oggLength);
    for (size_t i = 0; i < ogg.size(); ++i) {
        // The values run from 1 to 251 and start over, so the first Ogg byte is 1.
        ogg[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    uint32_t written = 0;
    // The result of this write is ignored on purpose of the sequence: what the tests look at is
    // the result of the finish.
    w.out.Write(ogg.data(), oggLength, &written);
    w.result = FinishRiffContainer(w.out.Io(), record, channels, rate, frames);
}

const TrackInfoRecord* AsRecord(const Bytes& bytes)
{
    // This is a view, not a copy: the byte vector must outlive the record pointer and must not be
    // resized meanwhile.
    return reinterpret_cast<const TrackInfoRecord*>(bytes.data());
}

// The 66 bytes are 12 for RIFF, size and WAVE, 34 for the fmt chunk (8 + 26), 12 for fact and 8
// for the data chunk's header. The final header must have exactly this length, or it would
// overwrite Ogg data or leave a gap.
TEST(RiffContainer, PlaceholderIsOneWriteOf66Zeros)
{
    MemoryOutput out;
    EXPECT_EQ(BeginRiffContainer(out.Io()), 0u);
    ASSERT_EQ(out.writeCalls, 1u);
    EXPECT_EQ(out.bytes, Bytes(66, 0));

    MemoryOutput failing;
    // Writes are counted from 0, so this fails the placeholder itself, and its error code must
    // come back unchanged.
    failing.failAtWrite = 0;
    EXPECT_EQ(BeginRiffContainer(failing.Io()), failing.failResult);
}

TEST(RiffContainer, HeaderFieldsWithoutTrackInfo)
{
    const struct {
        int channels;
        int rate;
        int64_t frames;
        uint32_t oggLength;
        uint16_t blockAlign;
        // The byte rate is data size x rate / frames, with the padded size: 20002 x 48000 / 96000
        // = 10001, where the unpadded 20001 would give 10000. The block alignment follows the
        // sample rate and not the channels, as 44100 Hz has 22664 for both one and two channels.
        uint32_t averageBytes;
    } cases[] = {
        {1, 44100, 44100, 16000, 22664, 16000},
        {2, 48000, 96000, 20001, 30464, 10001},  // odd Ogg length: data size 20002
        {6, 96000, 7, 1000, 60928, 13714285},    // 1000 x 96000 / 7, truncated
        {2, 44100, 0, 501, 22664, 0},            // no frames: no byte rate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Wrapped w;
        Wrap(w, c.oggLength, nullptr, c.channels, c.rate, c.frames);
        ASSERT_EQ(w.result, 0u);
        const Bytes& b = w.out.bytes;
        const uint32_t dataSize = c.oggLength + c.oggLength % 2;
        ASSERT_EQ(b.size(), 66u + dataSize);

        EXPECT_EQ(Tag4(b, 0), "RIFF");
        // A RIFF size leaves out its own 8 bytes of tag and size, so it is 66 + dataSize - 8; for
        // 16000 data bytes that is 16058.
        EXPECT_EQ(Le32(b, 4), 58 + dataSize);
        EXPECT_EQ(Tag4(b, 8), "WAVE");
        EXPECT_EQ(Tag4(b, 12), "fmt ");
        EXPECT_EQ(Le32(b, 16), 26u);
        EXPECT_EQ(Le16(b, 20), 0x674F);
        EXPECT_EQ(Le16(b, 22), c.channels);
        EXPECT_EQ(Le32(b, 24), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(Le32(b, 28), c.averageBytes);
        EXPECT_EQ(Le16(b, 32), c.blockAlign);
        EXPECT_EQ(Le16(b, 34), 16);
        // This counts the extra format bytes at 38 to 45; with the 18 bytes before them they make
        // up the chunk size of 26.
        EXPECT_EQ(Le16(b, 36), 8);
        EXPECT_EQ(Bytes(b.begin() + 38, b.begin() + 46),
                  (Bytes{0x20, 0x06, 0x01, 0x20, 0x15, 0x06, 0x01, 0x20}));
        EXPECT_EQ(Tag4(b, 46), "fact");
        EXPECT_EQ(Le32(b, 50), 4u);
        EXPECT_EQ(Le32(b, 54), static_cast<uint32_t>(c.frames));
        EXPECT_EQ(Tag4(b, 58), "data");
        EXPECT_EQ(Le32(b, 62), dataSize);
        EXPECT_EQ(b[66], 1);  // the Ogg data follows the header
        if (c.oggLength % 2 != 0) {
            EXPECT_EQ(b[66 + c.oggLength], 0);  // the pad byte
        }

        // The header is the last write, at offset 0 after a seek to the start.
        ASSERT_GE(w.out.calls.size(), 2u);
        // For a Seek call the recorded length field holds the origin, not a byte count.
        const auto& seek = w.out.calls[w.out.calls.size() - 2];
        const auto& last = w.out.calls.back();
        EXPECT_EQ(seek.kind, MemoryOutput::Call::Seek);
        EXPECT_EQ(seek.length, static_cast<uint32_t>(SeekFromStart));
        EXPECT_EQ(last.kind, MemoryOutput::Call::Write);
        EXPECT_EQ(last.offset, 0u);
        EXPECT_EQ(last.length, 66u);
    }
}

// One INFO sub-chunk: id, n = length + 1, the text and its zero, a pad when n is odd.
Bytes Sub(const std::string& id, const std::string& text)
{
    Bytes b;
    Append(b, id);
    // The size counts the terminator but not the pad. "Hi" has size 3 and takes 8 + 3 + 1 = 12
    // bytes; "Abc" has size 4 and takes 12 as well, without a pad.
    AppendU32(b, static_cast<uint32_t>(text.size() + 1));
    Append(b, text);
    b.push_back(0);
    if ((text.size() + 1) % 2 != 0) {
        b.push_back(0);
    }
    return b;
}

Bytes List(const std::vector<Bytes>& subs)
{
    Bytes body;
    Append(body, "INFO");
    for (const Bytes& s : subs) {
        body.insert(body.end(), s.begin(), s.end());
    }
    Bytes b;
    Append(b, "LIST");
    // The size covers "INFO" and the sub-chunks but not the 8 bytes of LIST header. For the artist
    // "A" it is 4 + 8 + 2 = 14, and the whole chunk has 22 bytes.
    AppendU32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A title is written twice, as ISBJ and INAM, so seven strings give eight sub-chunks. Their order
// is fixed and differs from the order of the strings: the artist comes first in the input and last
// in the list.
TEST(RiffContainer, InfoListFollowsTheDataChunk)
{
    const struct {
        const char* name;
        TrackStrings strings;
        // A 0 means that the length is not checked separately. The first case spells out its bytes
        // by hand, so one expectation doesn't rest on Sub and List.
        size_t listBytes;
        Bytes expected;
    } cases[] = {
        {"artist of one char",
         {"A", "", "", "", "", "", ""},
         22,
         Bytes{'L', 'I', 'S', 'T', 14, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'A', 'R', 'T', 2, 0, 0, 0, 'A', 0}},
        {"title of two chars",
         {"", "Hi", "", "", "", "", ""},
         12 + 24,
         List({Sub("ISBJ", "Hi"), Sub("INAM", "Hi")})},
        {"title of three chars",
         {"", "Abc", "", "", "", "", ""},
         12 + 24,
         List({Sub("ISBJ", "Abc"), Sub("INAM", "Abc")})},
        {"all seven",
         {"Art", "Title", "Album", "2001", "12", "Pop", "Nice one"},
         0,
         List({Sub("ICRD", "2001"), Sub("IPRD", "Album"), Sub("ISBJ", "Title"), Sub("INAM", "Title"),
               Sub("ITRK", "12"), Sub("IGNR", "Pop"), Sub("ICMT", "Nice one"), Sub("IART", "Art")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes record = MakeTrackInfo(c.strings);
        Wrapped w;
        // The odd length of 101 forces a pad byte, so the list has to start at 66 + 102 = 168 and
        // not right behind the Ogg data.
        Wrap(w, 101, AsRecord(record), 2, 44100, 4410);
        ASSERT_EQ(w.result, 0u);
        const Bytes& b = w.out.bytes;
        const uint32_t dataSize = Le32(b, 62);
        ASSERT_EQ(dataSize, 102u);
        const Bytes list(b.begin() + 66 + dataSize, b.end());
        EXPECT_EQ(list, c.expected);
        if (c.listBytes != 0) {
            EXPECT_EQ(list.size(), c.listBytes);
        }
        // With a list present the RIFF size must include it, so it is compared with the real file
        // length.
        EXPECT_EQ(Le32(b, 4), b.size() - 8);
        EXPECT_EQ(Le32(list, 4) % 2, 0u);

        // The chunk is appended at the end of the stream.
        const auto listWrite = std::find_if(w.out.calls.begin(), w.out.calls.end(), [&](const auto& call) {
            return call.kind == MemoryOutput::Call::Write && call.offset == 66 + dataSize;
        });
        // std::prev needs a call in front of the one found.
        ASSERT_NE(listWrite, w.out.calls.begin());
        EXPECT_EQ(std::prev(listWrite)->kind, MemoryOutput::Call::Seek);
        EXPECT_EQ(std::prev(listWrite)->length, static_cast<uint32_t>(SeekFromEnd));
    }
}

TEST(RiffContainer, NoListWithoutANonEmptyString)
{
    const Bytes empty = MakeTrackInfo({});
    // The cast gives both list elements one type, which the braced list needs. A null record and a
    // record of empty strings must lead to the same file.
    for (const TrackInfoRecord* record : {static_cast<const TrackInfoRecord*>(nullptr), AsRecord(empty)}) {
        Wrapped w;
        Wrap(w, 40, record, 2, 44100, 1000);
        ASSERT_EQ(w.result, 0u);
        EXPECT_EQ(w.out.bytes.size(), 66u + 40u);
        EXPECT_EQ(Le32(w.out.bytes, 4), 58u + 40u);
        // Besides the unchanged size, the missing seek to the end shows that the list step was not
        // even begun.
        for (const auto& call : w.out.calls) {
            EXPECT_FALSE(call.kind == MemoryOutput::Call::Seek && call.length == SeekFromEnd);
        }
    }
}

// A string that runs to the record's end gets its zero written all the same,
// and an offset outside the record counts as empty.
TEST(RiffContainer, InfoTextsStayInsideTheRecord)
{
    Bytes record = MakeTrackInfo({"Artist", "", "", "", "", "", "Hello"});
    auto* head = reinterpret_cast<TrackInfoRecord*>(record.data());
    // The offset is taken before Size shrinks, so it lies outside the shortened record too.
    head->ArtistOffset = head->Size;  // far behind the string area
    head->Size -= 3;                  // "Hello" loses "lo" and its terminator
    Wrapped w;
    Wrap(w, 10, AsRecord(record), 2, 44100, 100);
    ASSERT_EQ(w.result, 0u);
    const Bytes list(w.out.bytes.begin() + 66 + 10, w.out.bytes.end());
    // The artist is dropped as empty. "Hel" gets its own terminator, which makes size 4 and needs
    // no pad.
    EXPECT_EQ(list, List({Sub("ICMT", "Hel")}));
}

// Reports any position and keeps only what is written at offset 0, so that
// sizes beyond 4 GiB can be seen without the bytes.
class HugeOutput final {
public:
    // The position starts at the end, as if the placeholder and all the Ogg data had just been
    // written; that is the state in which FinishRiffContainer takes over.
    explicit HugeOutput(uint64_t length) : end_(length), position_(length) {}

    PassOutput Io()
    {
        // The lambdas capture nothing and reach the object through self, so the HugeOutput must
        // stay alive and in place while the PassOutput is used.
        return PassOutput{
            this,
            [](void* self, const void* data, uint32_t length, uint32_t* written) {
                return static_cast<HugeOutput*>(self)->Write(data, length, written);
            },
            [](void* self, uint32_t origin) { static_cast<HugeOutput*>(self)->Seek(origin); },
            [](void* self) { return static_cast<HugeOutput*>(self)->position_; }};
    }

    uint32_t Write(const void* data, uint32_t length, uint32_t* written)
    {
        // Testing position and length together keeps the pad byte out of header, which stays empty
        // until a full header arrives at offset 0.
        if (position_ == 0 && length == RiffHeaderSize) {
            header.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        }
        position_ += length;
        // Writing at the end extends the stream, while rewriting the header at the start leaves
        // the end where it was.
        end_ = std::max(end_, position_);
        *written = length;
        return 0;
    }
    void Seek(uint32_t origin) { position_ = origin == SeekFromEnd ? end_ : origin == SeekFromStart ? 0 : position_; }

    Bytes header;

private:
    uint64_t end_;
    uint64_t position_;
};

TEST(RiffContainer, CountsSaturateInsteadOfWrapping)
{
    const uint32_t Max32 = 0xFFFFFFFFu;
    const struct {
        const char* name;
        uint64_t dataSize;
        int rate;
        int64_t frames;
        // The four fields saturate independently. With 4294967294 data bytes the data field is
        // still exact, but adding 58 for the RIFF size passes the limit. The rate needs more than
        // 64 bits in between: 2^50 x 200000 overflows them, yet divided by 2^40 frames it gives
        // 204800000. A negative frame count yields 0 for both fact and rate.
        uint32_t averageBytes, data, fact, riff;
    } cases[] = {
        {"frames beyond 32 bits", 1000000, 192000, 4300000000, 44, 1000000, Max32, 1000058},
        {"product beyond 64 bits", uint64_t(1) << 50, 200000, int64_t(1) << 40, 204800000, Max32, Max32,
         Max32},
        {"rate saturates", uint64_t(1) << 40, 192000, 1, Max32, Max32, 1, Max32},
        {"just below the limit", 0xFFFFFFFFFFFEu, 0x7FFFFFFF, 0x7FFFFFFFFFFF, 4294967294u, Max32, Max32,
         Max32},
        {"data fits, file does not", Max32 - 1, 44100, 44100, 4294967294u, 4294967294u, 44100, Max32},
        {"near 2^64", 0xFFFFFFFFFFFFFFFEu - 66, 44100, int64_t(1) << 62, 176399, Max32, Max32, Max32},
        {"negative frames", 1000, 44100, -5, 0, 1000, 0, 1058},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 66 stands for the placeholder, so the data size worked out from the position is
        // exactly the case's value.
        HugeOutput out(66 + c.dataSize);
        ASSERT_EQ(FinishRiffContainer(out.Io(), nullptr, 2, c.rate, c.frames), 0u);
        ASSERT_EQ(out.header.size(), 66u);
        EXPECT_EQ(Le32(out.header, 28), c.averageBytes);
        EXPECT_EQ(Le32(out.header, 62), c.data);
        EXPECT_EQ(Le32(out.header, 54), c.fact);
        EXPECT_EQ(Le32(out.header, 4), c.riff);
    }
}

// The fact chunk's frame count at the 32-bit boundary: exact up to
// 0xFFFFFFFF, saturated beyond; the average byte rate from the 64-bit count.
TEST(RiffContainer, FrameCountAtThe32BitBoundary)
{
    const uint32_t Max32 = 0xFFFFFFFFu;
    const struct {
        int64_t frames;
        // A count cut to 32 bits would show at once: 4294967296 would become 0 and 4294967297
        // would become 1. For 2147483647 frames the rate is 4410000000000 / 2147483647, truncated
        // to 2053.
        uint32_t fact, averageBytes;  // 100000000 data bytes at 44100 Hz
    } cases[] = {
        {2147483647, 2147483647u, 2053}, {2147483648, 2147483648u, 2053}, {4294967295, 4294967295u, 1026},
        {4294967296, Max32, 1026},       {4294967297, Max32, 1026},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        HugeOutput out(66 + 100000000);
        ASSERT_EQ(FinishRiffContainer(out.Io(), nullptr, 2, 44100, c.frames), 0u);
        EXPECT_EQ(Le32(out.header, 54), c.fact);
        EXPECT_EQ(Le32(out.header, 28), c.averageBytes);
        EXPECT_EQ(Le32(out.header, 62), 100000000u);
        EXPECT_EQ(Le32(out.header, 4), 100000058u);
    }
}

// The data and RIFF sizes at the 32-bit boundary: the data chunk is padded
// to even length first; each field is exact up to 0xFFFFFFFF, saturated beyond.
TEST(RiffContainer, ChunkSizesAtThe32BitBoundary)
{
    const uint32_t Max32 = 0xFFFFFFFFu;
    const struct {
        uint64_t dataSize;
        // The RIFF field reaches its limit 58 bytes before the data field: 4294967236 + 58 =
        // 4294967294 still fits, while the next even size, 4294967238, gives 2^32 and saturates.
        uint32_t data, riff;
    } cases[] = {
        {2147483647, 2147483648u, 2147483706u},  // padded to 2^31
        {2147483648, 2147483648u, 2147483706u},
        {4294967236, 4294967236u, 4294967294u},
        {4294967238, 4294967238u, Max32},
        {4294967294, 4294967294u, Max32},
        {4294967295, Max32, Max32},  // padded to 2^32
        {4294967296, Max32, Max32},
        {4294967297, Max32, Max32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSize);
        // An odd data size leaves the stream at an odd length, so the finish writes a pad byte,
        // which moves the end by one.
        HugeOutput out(66 + c.dataSize);
        ASSERT_EQ(FinishRiffContainer(out.Io(), nullptr, 2, 44100, 44100), 0u);
        EXPECT_EQ(Le32(out.header, 62), c.data);
        EXPECT_EQ(Le32(out.header, 4), c.riff);
    }
}

// A failed Write is reported, and the remaining steps still run.
TEST(RiffContainer, FailedWritesAreReportedAndTheFileIsStillFinished)
{
    const Bytes record = MakeTrackInfo({"A", "Tt", "", "", "", "", ""});
    // A run without failures supplies the number of writes, so the test needn't know how many the
    // list takes.
    Wrapped reference;
    Wrap(reference, 11, AsRecord(record), 2, 44100, 441);
    ASSERT_EQ(reference.result, 0u);
    const int lastWrite = static_cast<int>(reference.out.writeCalls) - 1;
    const int padWrite = 2;  // placeholder, Ogg data, then the pad byte

    const struct {
        const char* name;
        int failAt;
        bool failAllAfter;
        bool headerWritten;
    } cases[] = {
        {"pad byte", padWrite, false, true},
        {"first LIST write", padWrite + 1, false, true},
        {"every write of the finish", padWrite, true, false},
        {"final header", lastWrite, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wrapped w;
        // The failure is set before Wrap because the count includes the placeholder, write 0, and
        // the Ogg data, write 1.
        w.out.failAtWrite = c.failAt;
        w.out.failAllAfter = c.failAllAfter;
        w.out.failResult = 0x80070070u;
        Wrap(w, 11, AsRecord(record), 2, 44100, 441);
        EXPECT_EQ(w.result, 0x80070070u);
        // An equal count shows that no later step was skipped after the failure.
        EXPECT_EQ(w.out.writeCalls, reference.out.writeCalls);
        // The tag is there only if the last write succeeded; otherwise the placeholder's zeros are
        // still at offset 0.
        EXPECT_EQ(Tag4(w.out.bytes, 0) == "RIFF", c.headerWritten);
    }
}

}  // namespace
