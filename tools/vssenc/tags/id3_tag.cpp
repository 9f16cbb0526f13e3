#include "tools/vssenc/tags/id3_tag.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tpropertymap.h>

#include "tools/vssenc/tags/picture_block.h"

namespace vssenc {
namespace {

std::string Utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

// "4/12" as a number and a total, under the names Vorbis comments use.
void AddCounted(const std::string& value, const char* numberName, const char* totalName, CommentList* out)
{
    const size_t slash = value.find('/');
    const std::string number = value.substr(0, slash);
    const std::string total = slash == std::string::npos ? std::string() : value.substr(slash + 1);
    if (!number.empty())
        out->push_back({numberName, number});
    if (!total.empty())
        out->push_back({totalName, total});
}

// The property names of frames that do not describe the recording: the
// program that wrote the file (TSSE), iTunes' private data in COMM frames.
bool LeftOut(const std::string& name)
{
    return name == "ENCODING" || name.compare(0, 12, "COMMENT:ITUN") == 0;
}

Comment PictureComment(const TagLib::ID3v2::AttachedPictureFrame& frame)
{
    Picture picture;
    const TagLib::ByteVector& data = frame.picture();
    picture.data.assign(data.data(), data.size());
    picture.type = static_cast<uint32_t>(frame.type());
    picture.description = Utf8(frame.description());
    // The image's own header gives its size; the frame's MIME type stands
    // for images that are neither JPEG nor PNG.
    if (!ReadImageShape(&picture) || picture.mime.empty())
        picture.mime = Utf8(frame.mimeType());
    return {"METADATA_BLOCK_PICTURE", PictureCommentValue(picture)};
}

}  // namespace

Id3Comments ReadId3Tag(const std::string& bytes)
{
    Id3Comments out;
    TagLib::ByteVector data(bytes.data(), static_cast<unsigned int>(bytes.size()));
    TagLib::ByteVectorStream stream(data);
    // An MPEG file object only for its ID3v2 reader: no audio properties are read.
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    const TagLib::ID3v2::Tag* tag = file.isValid() ? file.ID3v2Tag(false) : nullptr;
    if (tag == nullptr)
        return out;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (apic != nullptr && apic->picture().size() <= MaxPictureBytes)
            out.pictures.push_back(PictureComment(*apic));
    }
    // TagLib's names for the frames (by name; frames it has no name for are
    // left out).
    const TagLib::PropertyMap properties = tag->properties();
    for (const auto& [key, values] : properties) {
        const std::string name = Utf8(key);
        if (!IsCommentName(name) || LeftOut(name))
            continue;
        for (const TagLib::String& value : values) {
            const std::string text = Utf8(value);
            if (text.empty())
                continue;
            if (name == "TRACKNUMBER")
                AddCounted(text, "TRACKNUMBER", "TRACKTOTAL", &out.comments);
            else if (name == "DISCNUMBER")
                AddCounted(text, "DISCNUMBER", "DISCTOTAL", &out.comments);
            else
                out.comments.push_back({name, text});
        }
    }
    return out;
}

}  // namespace vssenc
