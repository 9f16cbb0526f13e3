/*
 * Reads the start of an Ogg stream without decoding audio. ReadOggHead has libogg cut the bytes
 * into pages and packets, picks the logical stream that carries the audio, and takes its codec,
 * its comments and the offset where its headers end. ParseCommentStructure and SplitCommentEntry
 * turn the comment packet into names and values, checking lengths against the bytes left.
 * OggAudioEmpty walks the pages from a given offset to see whether their positions go beyond an
 * empty stream's.
 */
#include "tools/vssenc/input/ogg_head.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <ogg/ogg.h>

#include "tools/vssenc/tags/charset.h"

namespace vssenc {
namespace {

// Header packets larger than this (a comment header carrying many large
// pictures) are not followed further.
constexpr int64_t MaxHeadBytes = int64_t{256} << 20;
// Small reads: a live writer that pauses after its header is not waited for.
constexpr int64_t ReadBlock = 4096;

// Frees libogg's buffer on every way out of the functions below; copying is off because two copies
// would free the same memory.
struct SyncState {
    ogg_sync_state state{};
    SyncState() { ogg_sync_init(&state); }
    ~SyncState() { ogg_sync_clear(&state); }
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;
};

struct StreamState {
    ogg_stream_state state{};
    explicit StreamState(int serial) { ogg_stream_init(&state, serial); }
    ~StreamState() { ogg_stream_clear(&state); }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
};

bool StartsWith(const ogg_packet& packet, const char* magic, size_t length)
{
    return packet.bytes >= static_cast<long>(length) && std::memcmp(packet.packet, magic, length) == 0;
}

OggCodec CodecOf(const ogg_packet& packet)
{
    if (StartsWith(packet, "\x01vorbis", 7))
        return OggCodec::Vorbis;
    if (StartsWith(packet, "OpusHead", 8))
        return OggCodec::Opus;
    if (StartsWith(packet, "\177FLAC", 5))
        return OggCodec::Flac;
    return OggCodec::Other;
}

uint32_t Little32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool SplitCommentEntry(const char* entry, size_t length, Comment* comment)
{
    // libFLAC gives an empty entry no bytes at all.
    if (entry == nullptr || length == 0)
        return false;
    // The first = separates: TITLE=a=b gives the name TITLE and the value a=b. An entry without
    // one, or with nothing before it, is refused and leaves comment untouched; an empty value is
    // accepted.
    const char* equals = static_cast<const char*>(std::memchr(entry, '=', length));
    if (equals == nullptr || equals == entry)
        return false;
    comment->name.assign(entry, equals);
    comment->value = MetadataToUtf8(std::string(equals + 1, entry + length));
    return true;
}

// Expects at offset a vendor length and text, a count, then that many entries, each led by its
// length. Entries that SplitCommentEntry refuses are skipped; running out of bytes gives false,
// with the entries parsed so far left in comments for the caller to drop.
bool ParseCommentStructure(const uint8_t* data, size_t size, size_t offset, CommentList* comments)
{
    size_t at = offset;
    auto take32 = [&](uint32_t* value) {
        // Testing size < 4 first keeps size - 4 from wrapping. After a success at is at most size,
        // so size - at cannot wrap either: a declared length of 50 with 30 bytes left is refused.
        if (size < 4 || at > size - 4)
            return false;
        *value = Little32(data + at);
        at += 4;
        return true;
    };
    uint32_t vendor = 0;
    uint32_t count = 0;
    if (!take32(&vendor) || vendor > size - at)
        return false;
    at += vendor;
    if (!take32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!take32(&length) || length > size - at)
            return false;
        Comment comment;
        if (SplitCommentEntry(reinterpret_cast<const char*>(data + at), length, &comment))
            comments->push_back(std::move(comment));
        at += length;
    }
    return true;
}

bool OggAudioEmpty(InputBytes& bytes, int64_t from, int64_t emptyGranule)
{
    SyncState sync;
    for (int64_t offset = from;;) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync.state, &page);
        // A page on which no packet ends has position -1 and so does not count as audio.
        if (got > 0 && ogg_page_granulepos(&page) > emptyGranule)
            return false;
        if (got != 0)
            continue;
        // Stays within what can be read again: with 10000 such bytes and offset 8192, want is 1808
        // rather than 4096.
        const int64_t want = std::min(ReadBlock, bytes.rereadable() - offset);
        char* buffer = want > 0 ? ogg_sync_buffer(&sync.state, want) : nullptr;
        const int64_t n = buffer != nullptr ? bytes.ReadAt(offset, buffer, want) : 0;
        if (n <= 0)
            return true;
        ogg_sync_wrote(&sync.state, static_cast<long>(n));
        offset += n;
    }
}

OggHead ReadOggHead(InputBytes& bytes)
{
    OggHead head;
    char magic[4];
    if (bytes.ReadAt(0, magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0)
        return head;
    SyncState sync;
    std::unique_ptr<StreamState> stream;
    int packets = 0;
    int64_t offset = 0;    // bytes handed to the sync layer
    int64_t pagesEnd = 0;  // bytes it has taken as pages or skipped
    while (offset < MaxHeadBytes) {
        ogg_page page;
        // pageseek rather than pageout, because it gives byte counts: a page's size, or minus the
        // bytes skipped, which keeps pagesEnd exact.
        const long got = ogg_sync_pageseek(&sync.state, &page);
        if (got < 0) {
            pagesEnd -= got;  // bytes skipped to the next page
            continue;
        }
        if (got == 0) {
            char* buffer = ogg_sync_buffer(&sync.state, ReadBlock);
            const int64_t n = bytes.ReadAt(offset, buffer, ReadBlock);
            if (n <= 0) {
                head.commentsDamaged =
                    (head.codec == OggCodec::Vorbis || head.codec == OggCodec::Opus) && !head.commentsFound;
                break;
            }
            ogg_sync_wrote(&sync.state, static_cast<long>(n));
            offset += n;
            continue;
        }
        pagesEnd += got;
        if (!stream) {
            // The link's streams each begin with a page of their first
            // packet alone; the audio is the first Vorbis or Opus one, other
            // streams beside it (an Ogg Skeleton) are passed over. A FLAC
            // stream is taken only as the first.
            if (!ogg_page_bos(&page))
                break;
            auto candidate = std::make_unique<StreamState>(ogg_page_serialno(&page));
            ogg_stream_pagein(&candidate->state, &page);
            ogg_packet first;
            const OggCodec codec =
                ogg_stream_packetout(&candidate->state, &first) == 1 ? CodecOf(first) : OggCodec::Other;
            if (codec == OggCodec::Other || (codec == OggCodec::Flac && head.codec == OggCodec::Other)) {
                head.codec = OggCodec::Other;
                continue;
            }
            // Looking at the first packet consumed it. The reset empties the stream state, so the
            // same page, still in the sync buffer, goes in again below and its packet comes out as
            // index 0.
            ogg_stream_reset(&candidate->state);
            stream = std::move(candidate);
        }
        if (ogg_page_serialno(&page) != stream->state.serialno)
            continue;  // another logical stream of the group
        ogg_stream_pagein(&stream->state, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream->state, &packet) == 1) {
            const int index = packets++;
            if (index == 0) {
                head.codec = CodecOf(packet);
                if (head.codec != OggCodec::Vorbis && head.codec != OggCodec::Opus)
                    return head;
                // Bytes 10 and 11 hold the pre-skip, low byte first: 0x38 0x01 gives 312.
                // Positions up to it cover no audio to be played.
                if (head.codec == OggCodec::Opus && packet.bytes >= 12)
                    head.emptyGranule = packet.packet[10] | packet.packet[11] << 8;
                continue;
            }
            const bool vorbis = head.codec == OggCodec::Vorbis;
            if (index == 1) {
                // The second packet is the comment header of both.
                if (vorbis ? StartsWith(packet, "\x03vorbis", 7) : StartsWith(packet, "OpusTags", 8))
                    head.commentsFound = ParseCommentStructure(
                        packet.packet, static_cast<size_t>(packet.bytes), vorbis ? 7 : 8, &head.comments);
                if (!head.commentsFound) {
                    // A parse that failed midway may already have added entries.
                    head.comments.clear();
                    head.commentsDamaged = true;
                    return head;
                }
            }
            // Opus has two header packets, Vorbis three.
            if (index == (vorbis ? 2 : 1)) {
                // The audio begins on a fresh page after the last header, so the end of this page
                // is its start: header pages of 58 and 4000 bytes give 4058.
                head.headersEnd = pagesEnd;
                return head;
            }
        }
    }
    // Reached when no audio stream was found, the bytes ran out or MaxHeadBytes was passed;
    // headersEnd then keeps its initial value.
    return head;
}

}  // namespace vssenc
