#include "tools/vssenc/tags/comment_rewriter.h"

#include <cstring>
#include <ogg/ogg.h>
#include <vector>
#include <vorbis/codec.h>

#include "host/vss_types.h"

namespace vssenc {
namespace {

constexpr int VorbisHeaderCount = 3;

// The library state of one header rebuild, released on every way out.
struct HeaderRebuild {
    vorbis_info info;
    vorbis_comment parsed;
    vorbis_comment rebuilt;
    ogg_packet commentPacket{};
    ogg_stream_state out{};
    bool outReady = false;

    HeaderRebuild()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&parsed);
        vorbis_comment_init(&rebuilt);
    }
    ~HeaderRebuild()
    {
        if (outReady)
            ogg_stream_clear(&out);
        ogg_packet_clear(&commentPacket);
        vorbis_comment_clear(&rebuilt);
        vorbis_comment_clear(&parsed);
        vorbis_info_clear(&info);
    }
    HeaderRebuild(const HeaderRebuild&) = delete;
    HeaderRebuild& operator=(const HeaderRebuild&) = delete;
};

// The 32-bit little-endian fields of an Ogg page header.
void PutLittleEndian32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

// The parser side: page sync over the plug-in's bytes and the stream state
// that gathers the three header packets.
struct CommentRewriter::Ogg {
    ogg_sync_state sync{};
    ogg_stream_state in{};
    bool inReady = false;
    int serial = 0;
    long oldHeaderPages = 0;
    std::vector<std::string> packets;  // identification, comment, setup

    Ogg() { ogg_sync_init(&sync); }
    ~Ogg()
    {
        if (inReady)
            ogg_stream_clear(&in);
        ogg_sync_clear(&sync);
    }
    Ogg(const Ogg&) = delete;
    Ogg& operator=(const Ogg&) = delete;
};

CommentRewriter::CommentRewriter(Class_VOutputStream* target, CommentList comments,
                                 std::optional<uint32_t> serial)
    : target_(target), comments_(std::move(comments)), ogg_(new Ogg), serial_(serial)
{
}

CommentRewriter::~CommentRewriter() = default;

uint32_t CommentRewriter::Fail(const std::string& why)
{
    if (problem_.empty())
        problem_ = why;
    stage_ = Stage::AfterOgg;
    return VSS_E_FAIL;
}

uint32_t CommentRewriter::Forward(const void* data, size_t length)
{
    if (length == 0)
        return VSS_OK;
    uint32_t written = 0;
    return target_->Write(data, static_cast<uint32_t>(length), &written);
}

uint32_t CommentRewriter::Write(const void* data, uint32_t length, uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    if (data == nullptr && length > 0)
        return VSS_E_INVALID;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t result = VSS_OK;
    switch (stage_) {
    case Stage::BeforeOgg:
        if (length >= 4 && std::memcmp(bytes, "OggS", 4) == 0) {
            stage_ = Stage::Headers;
            result = TakeOgg(bytes, length);
        } else {
            result = Forward(bytes, length);
        }
        break;
    case Stage::Headers:
    case Stage::Pages:
        result = TakeOgg(bytes, length);
        break;
    case Stage::AfterOgg:
        result = Forward(bytes, length);
        break;
    }
    if (result == VSS_OK && written != nullptr)
        *written = length;
    return result;
}

uint32_t CommentRewriter::TakeOgg(const unsigned char* data, size_t length)
{
    Ogg& o = *ogg_;
    char* buffer = ogg_sync_buffer(&o.sync, static_cast<long>(length));
    if (buffer == nullptr)
        return Fail("out of memory");
    std::memcpy(buffer, data, length);
    ogg_sync_wrote(&o.sync, static_cast<long>(length));
    ogg_page page;
    for (;;) {
        const int got = ogg_sync_pageout(&o.sync, &page);
        if (got == 0)
            return VSS_OK;
        if (got < 0)
            return Fail("the plug-in's Ogg stream is not made of whole pages");
        if (stage_ == Stage::Headers) {
            if (!o.inReady) {
                o.serial = ogg_page_serialno(&page);
                ogg_stream_init(&o.in, o.serial);
                o.inReady = true;
            }
            heldHeaderPages_.append(reinterpret_cast<const char*>(page.header),
                                    static_cast<size_t>(page.header_len));
            heldHeaderPages_.append(reinterpret_cast<const char*>(page.body),
                                    static_cast<size_t>(page.body_len));
            ++o.oldHeaderPages;
            if (ogg_stream_pagein(&o.in, &page) != 0)
                return Fail("the plug-in's header page does not belong to its stream");
            ogg_packet packet;
            while (o.packets.size() < VorbisHeaderCount && ogg_stream_packetout(&o.in, &packet) == 1)
                o.packets.emplace_back(reinterpret_cast<const char*>(packet.packet),
                                       static_cast<size_t>(packet.bytes));
            if (o.packets.size() == VorbisHeaderCount) {
                if (o.in.lacing_returned != o.in.lacing_fill)
                    return Fail("the plug-in's setup header does not end its page");
                if (uint32_t r = WriteNewHeaders())
                    return r;
            }
            continue;
        }
        // A following page: renumbered behind the new header pages, with the
        // serial number asked for.
        const bool reserial = serial_ && static_cast<uint32_t>(o.serial) != *serial_;
        if ((pageShift_ != 0 || reserial) && ogg_page_serialno(&page) == o.serial) {
            const long number = ogg_page_pageno(&page) + pageShift_;
            PutLittleEndian32(page.header + 18, static_cast<uint32_t>(number));
            if (reserial)
                PutLittleEndian32(page.header + 14, *serial_);
            ogg_page_checksum_set(&page);
        }
        if (uint32_t r = Forward(page.header, static_cast<size_t>(page.header_len)))
            return r;
        if (uint32_t r = Forward(page.body, static_cast<size_t>(page.body_len)))
            return r;
        if (ogg_page_eos(&page))
            return PassOn();
    }
}

uint32_t CommentRewriter::WriteNewHeaders()
{
    Ogg& o = *ogg_;
    HeaderRebuild h;
    for (int i = 0; i < VorbisHeaderCount; ++i) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(&o.packets[static_cast<size_t>(i)][0]);
        packet.bytes = static_cast<long>(o.packets[static_cast<size_t>(i)].size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        if (vorbis_synthesis_headerin(&h.info, &h.parsed, &packet) != 0)
            return Fail("the plug-in's stream does not begin with Vorbis headers");
    }

    // The plug-in's own entries (beyond the fields it was handed) stay first.
    CommentList kept;
    for (int i = 0; i < h.parsed.comments; ++i) {
        const std::string entry(h.parsed.user_comments[i], static_cast<size_t>(h.parsed.comment_lengths[i]));
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (IsFieldName(name))
            continue;
        vorbis_comment_add(&h.rebuilt, entry.c_str());
        if (equals != std::string::npos)
            kept.push_back({name, entry.substr(equals + 1)});
    }
    for (const Comment& c : comments_) {
        bool duplicate = false;
        for (const Comment& k : kept)
            duplicate = duplicate || (SameCommentName(k.name, c.name) && k.value == c.value);
        if (!duplicate)
            vorbis_comment_add_tag(&h.rebuilt, c.name.c_str(), c.value.c_str());
    }
    if (vorbis_commentheader_out(&h.rebuilt, &h.commentPacket) != 0)
        return Fail("the comment header could not be built");

    ogg_stream_init(&h.out, serial_ ? static_cast<int>(*serial_) : o.serial);
    h.outReady = true;
    ogg_packet packets[VorbisHeaderCount]{};
    for (int i = 0; i < VorbisHeaderCount; ++i) {
        if (i == 1) {
            packets[i] = h.commentPacket;
        } else {
            packets[i].packet = reinterpret_cast<unsigned char*>(&o.packets[static_cast<size_t>(i)][0]);
            packets[i].bytes = static_cast<long>(o.packets[static_cast<size_t>(i)].size());
        }
        packets[i].b_o_s = i == 0;
        packets[i].e_o_s = 0;
        packets[i].granulepos = 0;
        packets[i].packetno = i;
        ogg_stream_packetin(&h.out, &packets[i]);
    }
    long newHeaderPages = 0;
    ogg_page page;
    while (ogg_stream_flush(&h.out, &page) != 0) {
        ++newHeaderPages;
        if (uint32_t r = Forward(page.header, static_cast<size_t>(page.header_len)))
            return r;
        if (uint32_t r = Forward(page.body, static_cast<size_t>(page.body_len)))
            return r;
    }
    pageShift_ = newHeaderPages - o.oldHeaderPages;
    heldHeaderPages_.clear();
    o.packets.clear();
    stage_ = Stage::Pages;
    return VSS_OK;
}

uint32_t CommentRewriter::PassOn()
{
    Ogg& o = *ogg_;
    uint32_t result = VSS_OK;
    if (stage_ == Stage::Headers)
        result = Forward(heldHeaderPages_.data(), heldHeaderPages_.size());
    heldHeaderPages_.clear();
    const long held = o.sync.fill - o.sync.returned;
    if (result == VSS_OK && held > 0)
        result = Forward(o.sync.data + o.sync.returned, static_cast<size_t>(held));
    ogg_sync_reset(&o.sync);
    stage_ = Stage::AfterOgg;
    return result;
}

void CommentRewriter::Finish()
{
    if (stage_ == Stage::Headers || stage_ == Stage::Pages)
        PassOn();
}

uint32_t CommentRewriter::Seek(int32_t distance, uint32_t origin, uint32_t reserved)
{
    Finish();
    return target_->Seek(distance, origin, reserved);
}

uint32_t CommentRewriter::GetPosition(uint64_t* position, uint32_t reserved)
{
    Finish();
    return target_->GetPosition(position, reserved);
}

uint32_t CommentRewriter::Flush()
{
    return target_->Flush();
}

}  // namespace vssenc
