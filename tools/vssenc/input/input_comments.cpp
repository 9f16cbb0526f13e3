/*
 * Picks a tag reader from a file's first bytes and falls back to converting the caller's tag set.
 * The FLAC and Ogg readers open the path themselves, pass each raw entry through one splitter, and
 * return nullopt only when their library cannot read the file.
 */
#include "tools/vssenc/input/input_comments.h"

#include <FLAC/metadata.h>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

namespace vssenc {
namespace {

// "NAME=value" split at its first '='; nullopt for an entry without a name.
std::optional<Comment> SplitEntry(const char* entry, size_t length)
{
    const std::string text(entry, length);
    const size_t equals = text.find('=');
    // Only the first '=' splits: "A=b=c" gives name "A" and value "b=c", while "=x" and "abc" are
    // dropped.
    if (equals == std::string::npos || equals == 0)
        return std::nullopt;
    return Comment{text.substr(0, equals), MetadataToUtf8(text.substr(equals + 1))};
}

// The first bytes of a regular file, to tell the containers apart. Nothing
// else is opened again: a pipe's bytes belong to the audio reader.
std::string Magic(const std::string& path)
{
    struct stat st {};
    // The type is checked before fopen, since opening a FIFO would block until a writer comes.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    char bytes[4] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    const size_t n = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // A file under four bytes gives a shorter string, which fails the four-byte comparisons.
    return std::string(bytes, n);
}

std::optional<CommentList> FlacComments(const std::string& path)
{
    FLAC__StreamMetadata* block = nullptr;
    if (!FLAC__metadata_get_tags(path.c_str(), &block) || block == nullptr)
        return std::nullopt;
    CommentList list;
    const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& e = comments.comments[i];
        if (auto c = SplitEntry(reinterpret_cast<const char*>(e.entry), e.length))
            list.push_back(*c);
    }
    // The block is the caller's to free; the list holds copies by now.
    FLAC__metadata_object_delete(block);
    return list;
}

std::optional<CommentList> OggVorbisComments(const std::string& path)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return std::nullopt;
    CommentList list;
    // Link 0 is the first stream of a chained file; later links' comments are not read.
    if (const vorbis_comment* vc = ov_comment(&file, 0))
        for (int i = 0; i < vc->comments; ++i)
            if (auto c = SplitEntry(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i])))
                list.push_back(*c);
    // Also closes the file ov_fopen opened.
    ov_clear(&file);
    return list;
}

}  // namespace

CommentList ReadInputComments(const std::string& path, const TagSet& sndfileTags)
{
    if (path != "-") {
        const std::string magic = Magic(path);
        std::optional<CommentList> list;
        if (magic == "fLaC" || magic.compare(0, 3, "ID3") == 0)
            list = FlacComments(path);
        else if (magic == "OggS")
            list = OggVorbisComments(path);
        // An empty list still counts as an answer; only nullopt, as for Opus in Ogg, reaches the
        // fallback.
        if (list)
            return *list;
    }
    return CommentsFromTagSet(sndfileTags);
}

}  // namespace vssenc
