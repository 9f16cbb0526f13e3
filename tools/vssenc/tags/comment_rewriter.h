// An output stream between the plug-in and the file that completes the Vorbis
// comment header, as vorbiscomment does: it parses the plug-in's header pages,
// rebuilds the comment packet with the plug-in's own entries ("encoded by")
// and the full comment list, pages the three headers anew and renumbers every
// following page (sequence number, and the serial number when one is asked
// for, and checksum). Pages go on as they come, so
// it works for pipes as for files. Bytes before the first Ogg page (the RIFF
// header placeholder of the ATBT format) and after the last one (its LIST
// chunk) pass unchanged, and positions are those of the rewritten output, so
// the RIFF sizes the plug-in writes at the end describe the file as it is.
//
// The comment packet is never held whole: its bytes are paged out as they are
// taken from the comment values, so a header with large pictures costs the
// memory of one page beyond the values themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/host_streams.h"
#include "tools/vssenc/tags/track_tags.h"

namespace vssenc {

class CommentRewriter final : public Class_VOutputStream {
public:
    // comments: the full comment list, read (not copied) when the headers are
    // written, so it must outlive the rewriter; added: further entries after
    // it. serial: the serial number every page of the stream gets; none: the
    // plug-in's own stays.
    CommentRewriter(Class_VOutputStream* target, const CommentList& comments, CommentList added = {},
                    std::optional<uint32_t> serial = std::nullopt);
    ~CommentRewriter();

    uint32_t Write(const void* data, uint32_t length, uint32_t* written) override;
    uint32_t Seek(int32_t distance, uint32_t origin, uint32_t reserved) override;
    uint32_t GetPosition(uint64_t* position, uint32_t reserved) override;
    uint32_t Flush() override;

    // Passes on whatever is still held (a stream stopped before its end).
    void Finish();
    // Why the plug-in's stream could not be rewritten; empty when all went well.
    const std::string& problem() const { return problem_; }
    // Bytes of the pages passed on after the header pages: the stream's
    // audio, as ogginfo counts it for the average bitrate.
    uint64_t audioBytes() const { return audioBytes_; }

private:
    struct Ogg;
    class HeaderPager;
    enum class Stage { BeforeOgg, Headers, Pages, AfterOgg };

    uint32_t Forward(const void* data, size_t length);
    uint32_t TakeOgg(const unsigned char* data, size_t length);
    uint32_t HeaderPage();
    uint32_t WriteNewHeaders();
    uint32_t PassOn();  // everything held back goes out unchanged
    uint32_t Fail(const std::string& why);

    Class_VOutputStream* target_;
    const CommentList& comments_;
    CommentList added_;
    Stage stage_ = Stage::BeforeOgg;
    std::unique_ptr<Ogg> ogg_;
    std::string heldHeaderPages_;  // the plug-in's header pages as they came
    long pageShift_ = 0;           // new header pages minus old ones
    std::optional<uint32_t> serial_;
    std::string problem_;
    uint64_t audioBytes_ = 0;
};

}  // namespace vssenc
