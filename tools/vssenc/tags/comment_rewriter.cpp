#include "tools/vssenc/tags/comment_rewriter.h"

#include <algorithm>
#include <cstring>
#include <ogg/ogg.h>
#include <string_view>
#include <vector>
#include <vorbis/codec.h>

#include "host/vss_types.h"

namespace vssenc {
namespace {

constexpr int VorbisHeaderCount = 3;

// The library state of the plug-in's header parse, released on every way out.
struct HeaderParse {
    vorbis_info info;
    vorbis_comment parsed;

    HeaderParse()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&parsed);
    }
    ~HeaderParse()
    {
        vorbis_comment_clear(&parsed);
        vorbis_info_clear(&info);
    }
    HeaderParse(const HeaderParse&) = delete;
    HeaderParse& operator=(const HeaderParse&) = delete;
};

// The 32-bit little-endian fields of an Ogg page header and a comment packet.
void PutLittleEndian32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A text as a C string sees it: up to its first NUL byte.
std::string_view UpToNul(const std::string& text)
{
    return std::string_view(text.c_str());
}

constexpr size_t MaxSegments = 255;
constexpr size_t SegmentBytes = 255;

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

// Pages the three header packets as libogg's ogg_stream_flush does: the
// identification packet alone on the first page, then the comment and setup
// packets in pages of at most 255 lacing values, each page out as soon as it
// is full. A page on which a packet ends has the granule position 0 (header
// packets have no audio), one on which none ends -1. A packet comes in
// pieces and is never held whole.
//
// The first failed write is kept, as a stdio stream's error indicator is:
// every later call does nothing, and the caller asks error() once at the end.
class CommentRewriter::HeaderPager {
public:
    HeaderPager(CommentRewriter* owner, uint32_t serial) : owner_(owner), serial_(serial)
    {
        body_.reserve(MaxSegments * SegmentBytes);
    }

    void Append(const void* data, size_t length)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (length > 0 && error_ == VSS_OK) {
            const size_t take = std::min(length, SegmentBytes - partial_);
            body_.insert(body_.end(), bytes, bytes + take);
            bytes += take;
            length -= take;
            partial_ += take;
            if (partial_ == SegmentBytes) {
                partial_ = 0;
                Lace(static_cast<unsigned char>(SegmentBytes));
            }
        }
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }
    void Append32(uint32_t value)
    {
        unsigned char bytes[4];
        PutLittleEndian32(bytes, value);
        Append(bytes, sizeof bytes);
    }

    // The packet ends with its last (short, maybe empty) segment.
    void EndPacket()
    {
        const auto last = static_cast<unsigned char>(partial_);
        partial_ = 0;
        packetEnded_ = true;
        Lace(last);
    }

    // What is held goes out as a page.
    void Flush()
    {
        if (!lacing_.empty())
            PageOut();
    }

    // The result of the first write that failed; VSS_OK when none did.
    uint32_t error() const { return error_; }
    long pages() const { return static_cast<long>(sequence_); }

private:
    void Lace(unsigned char value)
    {
        if (error_ != VSS_OK)
            return;
        lacing_.push_back(value);
        if (lacing_.size() == MaxSegments)
            PageOut();
    }

    void PageOut()
    {
        if (error_ != VSS_OK)
            return;
        unsigned char header[27 + MaxSegments] = {'O', 'g', 'g', 'S', 0};
        header[5] = static_cast<unsigned char>((continued_ ? 0x01 : 0) | (sequence_ == 0 ? 0x02 : 0));
        const uint64_t granule = packetEnded_ ? 0 : ~uint64_t{0};
        PutLittleEndian32(header + 6, static_cast<uint32_t>(granule));
        PutLittleEndian32(header + 10, static_cast<uint32_t>(granule >> 32));
        PutLittleEndian32(header + 14, serial_);
        PutLittleEndian32(header + 18, sequence_);
        header[26] = static_cast<unsigned char>(lacing_.size());
        std::memcpy(header + 27, lacing_.data(), lacing_.size());
        ogg_page page{};
        page.header = header;
        page.header_len = static_cast<long>(27 + lacing_.size());
        page.body = body_.data();
        page.body_len = static_cast<long>(body_.size());
        ogg_page_checksum_set(&page);
        ++sequence_;
        continued_ = header[26 + lacing_.size()] == SegmentBytes;  // the page's last lacing value
        packetEnded_ = false;
        lacing_.clear();
        body_.clear();
        error_ = owner_->Forward(page.header, static_cast<size_t>(page.header_len));
        if (error_ == VSS_OK)
            error_ = owner_->Forward(page.body, static_cast<size_t>(page.body_len));
    }

    CommentRewriter* owner_;
    uint32_t serial_;
    uint32_t sequence_ = 0;
    std::vector<unsigned char> body_;    // the laced bytes of the page, then the open segment's
    std::vector<unsigned char> lacing_;  // the page's lacing values
    size_t partial_ = 0;                 // bytes of the packet's open segment
    bool continued_ = false;             // the held page begins inside a packet
    bool packetEnded_ = false;           // a packet ends on the held page
    uint32_t error_ = VSS_OK;            // the first failed write's result
};

CommentRewriter::CommentRewriter(Class_VOutputStream* target, const CommentList& comments, CommentList added,
                                 std::optional<uint32_t> serial)
    : target_(target), comments_(comments), added_(std::move(added)), ogg_(new Ogg), serial_(serial)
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
        audioBytes_ += static_cast<uint64_t>(page.header_len) + static_cast<uint64_t>(page.body_len);
        if (ogg_page_eos(&page))
            return PassOn();
    }
}

uint32_t CommentRewriter::WriteNewHeaders()
{
    Ogg& o = *ogg_;
    HeaderParse h;
    for (int i = 0; i < VorbisHeaderCount; ++i) {
        ogg_packet packet{};
        packet.packet = reinterpret_cast<unsigned char*>(&o.packets[static_cast<size_t>(i)][0]);
        packet.bytes = static_cast<long>(o.packets[static_cast<size_t>(i)].size());
        packet.b_o_s = i == 0;
        packet.packetno = i;
        if (vorbis_synthesis_headerin(&h.info, &h.parsed, &packet) != 0)
            return Fail("the plug-in's stream does not begin with Vorbis headers");
    }

    // The plug-in's own entries (beyond the fields it was handed) stay first,
    // then the comment list without what repeats them. Names and values end
    // at a NUL byte, as the C strings of libvorbis's comment functions do.
    std::vector<std::string> own;
    for (int i = 0; i < h.parsed.comments; ++i) {
        std::string entry(UpToNul(
            std::string(h.parsed.user_comments[i], static_cast<size_t>(h.parsed.comment_lengths[i]))));
        if (!IsFieldName(entry.substr(0, entry.find('='))))
            own.push_back(std::move(entry));
    }
    std::vector<const Comment*> listed;
    for (const CommentList* list : {&comments_, static_cast<const CommentList*>(&added_)})
        for (const Comment& c : *list) {
            bool duplicate = false;
            for (const std::string& entry : own) {
                const size_t equals = entry.find('=');
                duplicate = duplicate || (equals != std::string::npos &&
                                          SameCommentName(entry.substr(0, equals), c.name) &&
                                          std::string_view(entry).substr(equals + 1) == c.value);
            }
            if (!duplicate)
                listed.push_back(&c);
        }

    HeaderPager pager(this, serial_ ? *serial_ : static_cast<uint32_t>(o.serial));
    pager.Append(o.packets[0]);
    pager.EndPacket();
    pager.Flush();
    // The comment packet: type, "vorbis", the plug-in's vendor, the count,
    // each entry with its length, the framing bit.
    const std::string_view vendor = h.parsed.vendor != nullptr ? h.parsed.vendor : "";
    pager.Append("\x03vorbis", 7);
    pager.Append32(static_cast<uint32_t>(vendor.size()));
    pager.Append(vendor);
    pager.Append32(static_cast<uint32_t>(own.size() + listed.size()));
    for (const std::string& entry : own) {
        pager.Append32(static_cast<uint32_t>(entry.size()));
        pager.Append(entry);
    }
    for (const Comment* c : listed) {
        const std::string_view name = UpToNul(c->name), value = UpToNul(c->value);
        if (name.size() + 1 + value.size() > UINT32_MAX)
            return Fail("the comment " + std::string(name) + " is too long for the comment header");
        pager.Append32(static_cast<uint32_t>(name.size() + 1 + value.size()));
        pager.Append(name);
        pager.Append("=", 1);
        pager.Append(value);
    }
    pager.Append("\x01", 1);
    pager.EndPacket();
    pager.Append(o.packets[2]);
    pager.EndPacket();
    pager.Flush();
    if (pager.error() != VSS_OK)
        return pager.error();
    pageShift_ = pager.pages() - o.oldHeaderPages;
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
