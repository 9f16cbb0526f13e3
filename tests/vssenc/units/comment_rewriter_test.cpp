// The comment header rewrite against libogg's own paging: the plug-in's
// stream goes through the rewriter into an in-memory output, and the bytes
// must be those libogg makes of the same packets with the completed comment
// header (built by libvorbis), page for page.
#include <gtest/gtest.h>

#include <cstring>
#include <ogg/ogg.h>
#include <optional>
#include <string>
#include <vector>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include "tests/fixtures/memory_streams.h"
#include "tools/vssenc/tags/comment_rewriter.h"

namespace vssenc {
namespace {

using Bytes = std::vector<uint8_t>;

// The rewriter's target: the memory output behind a host stream object.
class MemoryTarget final : public Class_VOutputStream {
public:
    explicit MemoryTarget(MemoryOutput* out) : out_(out) {}
    uint32_t Write(const void* data, uint32_t length, uint32_t* written) override
    {
        return out_->Write(data, length, written);
    }
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t reserved) override
    {
        return out_->Seek(distance, origin, reserved);
    }
    uint32_t GetPosition(uint64_t* position, uint32_t reserved) override
    {
        return out_->GetPosition(position, reserved);
    }

private:
    MemoryOutput* out_;
};

std::string PacketText(const ogg_packet& p)
{
    return std::string(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
}

// Real Vorbis identification and setup headers, and a comment header with
// the given entries, from libvorbis.
struct VorbisHeaders {
    std::string identification, comment, setup;
};

VorbisHeaders MakeHeaders(const std::vector<std::string>& entries)
{
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, 2, 44100, 0.4f), 0);
    vorbis_dsp_state dsp;
    EXPECT_EQ(vorbis_analysis_init(&dsp, &info), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& e : entries)
        vorbis_comment_add(&vc, e.c_str());
    ogg_packet id, comment, setup;
    EXPECT_EQ(vorbis_analysis_headerout(&dsp, &vc, &id, &comment, &setup), 0);
    VorbisHeaders h{PacketText(id), PacketText(comment), PacketText(setup)};
    vorbis_comment_clear(&vc);
    vorbis_dsp_clear(&dsp);
    vorbis_info_clear(&info);
    return h;
}

void Append(Bytes* out, const ogg_page& page)
{
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

// The stream as libogg pages it: the identification header alone, the other
// two flushed together, then each audio packet flushed on a page of its own.
struct Paged {
    Bytes bytes;
    long headerPages = 0;
    size_t headerBytes = 0;
};

Paged PageWithLibogg(const VorbisHeaders& h, uint32_t serial, const std::vector<std::string>& audio)
{
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));
    Bytes out;
    ogg_page page;
    auto packetIn = [&](const std::string& data, ogg_int64_t granule, long number, bool last) {
        ogg_packet p{};
        p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
        p.bytes = static_cast<long>(data.size());
        p.b_o_s = number == 0;
        p.e_o_s = last;
        p.granulepos = granule;
        p.packetno = number;
        ogg_stream_packetin(&os, &p);
    };
    packetIn(h.identification, 0, 0, false);
    while (ogg_stream_flush(&os, &page) != 0)
        Append(&out, page);
    packetIn(h.comment, 0, 1, false);
    packetIn(h.setup, 0, 2, false);
    while (ogg_stream_flush(&os, &page) != 0)
        Append(&out, page);
    const long headerPages = os.pageno;
    const size_t headerBytes = out.size();
    for (size_t i = 0; i < audio.size(); ++i) {
        packetIn(audio[i], static_cast<ogg_int64_t>(1024 * (i + 1)), static_cast<long>(3 + i),
                 i + 1 == audio.size());
        while (ogg_stream_flush(&os, &page) != 0)
            Append(&out, page);
    }
    ogg_stream_clear(&os);
    return {out, headerPages, headerBytes};
}

// The comment entries with a PAD value that makes the comment header
// `length` bytes long.
std::vector<std::string> PaddedTo(std::vector<std::string> entries, size_t padAt, size_t length)
{
    entries.insert(entries.begin() + static_cast<long>(padAt), "PAD=");
    const size_t base = MakeHeaders(entries).comment.size();
    EXPECT_GE(length, base);
    entries[padAt] += std::string(length - base, 'x');
    return entries;
}

TEST(CommentRewriter, PagesTheNewHeadersAsLiboggDoesAtTheLacingEdges)
{
    const uint32_t pluginSerial = 0x1234;
    const std::vector<std::string> audio = {std::string(300, 'a'), std::string(17, 'b'),
                                            std::string(510, 'c')};
    const std::string prefix("RIFF\x10\0\0\0WAVE", 12);
    const std::string suffix = "LIST tail";

    struct Case {
        size_t commentLength;  // bytes of the completed comment header
        std::optional<uint32_t> serial;
        const char* what;
    } cases[] = {
        {255 * 254 - 1, std::nullopt, "254 lacing values: the setup header begins on the first page's last"},
        {255 * 254, 0xCAFE, "255 values ending in 0: the first page holds the comment header exactly"},
        {255 * 255 - 1, std::nullopt, "255 values ending in 254: the comment header ends the full page"},
        {255 * 255, 0xCAFE, "256 values: the terminating 0 opens the next page, which continues it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> expectedEntries =
            PaddedTo({"ENCODEDBY=Plug-in 1.0", "TITLE=New", "ARTIST=Band", "EXTRA=1"}, 3, c.commentLength);
        const std::string pad = expectedEntries[3].substr(4);
        const VorbisHeaders plugin = MakeHeaders({"ENCODEDBY=Plug-in 1.0", "TITLE=Old"});
        const VorbisHeaders expected = MakeHeaders(expectedEntries);
        ASSERT_EQ(expected.comment.size(), c.commentLength);
        ASSERT_EQ(expected.identification, plugin.identification);
        ASSERT_EQ(expected.setup, plugin.setup);

        const Paged in = PageWithLibogg(plugin, pluginSerial, audio);
        const Paged paged = PageWithLibogg(expected, c.serial.value_or(pluginSerial), audio);
        ASSERT_EQ(in.headerPages, 2);
        ASSERT_EQ(paged.headerPages, 3);
        Bytes want(prefix.begin(), prefix.end());
        want.insert(want.end(), paged.bytes.begin(), paged.bytes.end());
        want.insert(want.end(), suffix.begin(), suffix.end());

        // The plug-in's own entry stays first; its copy of a field gives way
        // to the list, and the list's repeat of the own entry is dropped.
        const CommentList comments = {
            {"TITLE", "New"}, {"ARTIST", "Band"}, {"ENCODEDBY", "Plug-in 1.0"}, {"PAD", pad}};
        MemoryOutput out;
        MemoryTarget target(&out);
        CommentRewriter rewriter(&target, comments, {{"EXTRA", "1"}}, c.serial);
        uint32_t written = 0;
        ASSERT_EQ(rewriter.Write(prefix.data(), static_cast<uint32_t>(prefix.size()), &written), 0u);
        // The stream arrives in pieces that cut pages anywhere, the suffix
        // in the same write as the last page.
        Bytes rest = in.bytes;
        rest.insert(rest.end(), suffix.begin(), suffix.end());
        for (size_t at = 0; at < rest.size(); at += 777) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(777, rest.size() - at));
            ASSERT_EQ(rewriter.Write(rest.data() + at, n, &written), 0u);
            EXPECT_EQ(written, n);
        }
        rewriter.Finish();
        EXPECT_EQ(rewriter.problem(), "");
        EXPECT_EQ(out.bytes, want);
        EXPECT_EQ(rewriter.audioBytes(), paged.bytes.size() - paged.headerBytes);
    }
}

// A write that fails while the new header pages go out is the rewriter's
// answer, and nothing more of the headers is written after it.
TEST(CommentRewriter, AFailedHeaderWriteStopsTheHeaders)
{
    const Paged in = PageWithLibogg(MakeHeaders({"TITLE=Old"}), 7, {std::string(40, 'a')});
    for (int failing : {0, 1, 2, 3}) {
        SCOPED_TRACE("failing write " + std::to_string(failing));
        MemoryOutput out;
        out.failAtWrite = failing;
        MemoryTarget target(&out);
        const CommentList comments = {{"TITLE", "New"}};
        CommentRewriter rewriter(&target, comments);
        uint32_t written = 0;
        EXPECT_EQ(rewriter.Write(in.bytes.data(), static_cast<uint32_t>(in.bytes.size()), &written),
                  out.failResult);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(out.writeCalls, static_cast<uint32_t>(failing + 1));
    }
}

}  // namespace
}  // namespace vssenc
