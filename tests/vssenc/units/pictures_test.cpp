// Cover art: picture files read with their dimensions, the FLAC picture
// block and its base64 as a comment (decoded here with coreutils' base64),
// and pictures embedded in FLAC files (made with metaflac) read back through
// the input file.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/input/input_file.h"
#include "tools/vssenc/tags/picture_block.h"

namespace vssenc {
namespace {

// Small images made by external tools, and a few hand-written broken files, go through the picture
// loader, the FLAC picture block writer and the input reader. The expected values come from
// outside the code under test: ffmpeg draws the images, metaflac embeds them and coreutils undoes
// the base64, so an encoder and a decoder sharing one mistake cannot agree with each other. Tests
// that need such a tool ask for it first and skip when it is absent. Big32 and DecodedPicture take
// a block apart again, and each test works in its own temporary folder.
bool RunQuietly(const std::string& command)
{
    // A result of 0 means that the shell ran and the command exited with 0; a program that is not
    // installed gives another value, just as a failing one does. The redirection is put at the
    // end, so it covers only the last command of a compound line.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveTool(const char* name)
{
    // "command -v" is part of the shell, so the lookup needs no further program.
    return RunQuietly(std::string("command -v ") + name);
}

// An image of 40x24 pixels made by ffmpeg.
std::string MakeImage(const TempDir& dir, const std::string& name, const std::string& pixelFormat)
{
    const std::string path = dir.file(name);
    // EXPECT is used because ASSERT works only in functions returning void. After a failure the
    // path is returned all the same, and the caller fails when it reads the file. The quotes allow
    // spaces in the path but not a single quote.
    EXPECT_TRUE(RunQuietly("ffmpeg -v error -y -f lavfi -i color=c=0x3060A0:s=40x24 -frames:v 1 -pix_fmt " +
                           pixelFormat + " '" + path + "'"));
    return path;
}

// The most significant byte comes first: 00 00 02 80 gives 640. The cast keeps bytes above 0x7F
// from being sign-extended into the higher bits, and at() throws on a block that is too short.
uint32_t Big32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(s.at(at + i));
    return v;
}

TEST(Pictures, JpegAndPngHeadersGiveSizeAndDepth)
{
    if (!HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    TempDir dir;
    const struct {
        const char* name;
        const char* pixelFormat;
        const char* mime;
        // Depth counts the bits of a whole pixel over all its channels, so rgba gives 4 * 8 = 32.
        // The palette image reports the 24 bits of its palette entries instead of the 8 bits of an
        // index, and it alone has a colour count other than 0.
        uint32_t depth, colors;
    } cases[] = {
        {"rgb.png", "rgb24", "image/png", 24, 0},       {"rgba.png", "rgba", "image/png", 32, 0},
        {"grey.png", "gray", "image/png", 8, 0},        {"palette.png", "pal8", "image/png", 24, 256},
        {"cover.jpg", "yuvj420p", "image/jpeg", 24, 0},
    };
    for (const auto& c : cases) {
        const std::string path = MakeImage(dir, c.name, c.pixelFormat);
        std::string error;
        const std::optional<Picture> picture = LoadPictureFile(path, PictureFrontCover, &error);
        ASSERT_TRUE(picture) << c.name << ": " << error;
        EXPECT_EQ(picture->mime, c.mime) << c.name;
        EXPECT_EQ(picture->width, 40u) << c.name;
        EXPECT_EQ(picture->height, 24u) << c.name;
        EXPECT_EQ(picture->depth, c.depth) << c.name;
        EXPECT_EQ(picture->colors, c.colors) << c.name;
        EXPECT_EQ(picture->data, ReadTextFile(path)) << c.name;
    }
}

TEST(Pictures, OtherAndDamagedFilesAreRefused)
{
    TempDir dir;
    WriteTextFile(dir.file("gif"), "GIF89a\x28\x00\x18\x00");
    // The lengths are given because the data holds zero bytes, at which a plain literal would end.
    // These 16 bytes are the 8-byte signature, a chunk length of 13 and the name IHDR, with none
    // of the 13 bytes following.
    WriteTextFile(dir.file("short.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // The segment length 4 includes its own two bytes, so "xx" is the whole payload. The end
    // marker comes next, and no frame header with the dimensions has been seen by then.
    WriteTextFile(dir.file("nosof.jpg"), std::string("\xFF\xD8\xFF\xE0\x00\x04xx\xFF\xD9", 10));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {{"gif", "not a JPEG or PNG"},
                 {"short.png", "png header is damaged"},
                 {"nosof.jpg", "jpeg header is damaged"},
                 {"missing", "No such file"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(LoadPictureFile(dir.file(c.name), PictureFrontCover, &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(dir.file(c.name)), std::string::npos) << error;
    }
}

TEST(Pictures, Base64MatchesTheRfcTestVectors)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases)
        EXPECT_EQ(Base64(c.in), c.out) << c.in;
    // Bytes with the top bit set and a zero at the end: FF FE 00 splits into the 6-bit values 63,
    // 63, 56 and 0, which are "/", "/", "4" and "A".
    EXPECT_EQ(Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(Pictures, CommentDecodesToTheBlockWithTheImageBytes)
{
    if (!HaveTool("base64"))
        GTEST_SKIP() << "base64 not installed";
    TempDir dir;
    Picture picture;
    picture.type = 4;
    picture.mime = "image/png";
    // The literal is split because a hex escape takes every hex digit that follows, and the "c"
    // after \xBC would become part of it.
    picture.description = "R\xC3\xBC"
                          "ckseite";  // "Rückseite"
    picture.width = 640;
    picture.height = 480;
    picture.depth = 24;
    picture.colors = 0;
    // 31 is odd, so any 256 bytes in a row hold every byte value once, zero included; data cut at
    // a zero byte or altered by a signed char would show.
    for (int i = 0; i < 1000; ++i)
        picture.data += static_cast<char>(i * 31);
    WriteTextFile(dir.file("b64"), PictureCommentValue(picture));
    ASSERT_EQ(std::system(("base64 -d '" + dir.file("b64") + "' > '" + dir.file("block") + "'").c_str()), 0);
    const std::string block = ReadTextFile(dir.file("block"));

    // type, MIME, description, width, height, depth, colours, data
    size_t at = 0;
    EXPECT_EQ(Big32(block, at), 4u);
    // The offset moves inside the calls. The MIME length is at 4 and its text at 8; 9 characters
    // later the description's length is at 17 and its text at 21. The description has 10 bytes, as
    // its umlaut takes two, so the width is at 31.
    const uint32_t mime = Big32(block, at += 4);
    EXPECT_EQ(block.substr(at += 4, mime), "image/png");
    const uint32_t description = Big32(block, at += mime);
    EXPECT_EQ(block.substr(at += 4, description), "R\xC3\xBC"
                                                  "ckseite");
    at += description;
    EXPECT_EQ(Big32(block, at), 640u);
    EXPECT_EQ(Big32(block, at + 4), 480u);
    EXPECT_EQ(Big32(block, at + 8), 24u);
    EXPECT_EQ(Big32(block, at + 12), 0u);
    EXPECT_EQ(Big32(block, at + 16), 1000u);
    // Taken to the end of the block, so stray bytes after the image would fail here too.
    EXPECT_EQ(block.substr(at + 20), picture.data);
}

// A METADATA_BLOCK_PICTURE value decoded by coreutils' base64, its fields read
// from the block's layout.
Picture DecodedPicture(const TempDir& dir, const std::string& value)
{
    WriteTextFile(dir.file("b64"), value);
    EXPECT_EQ(std::system(("base64 -d '" + dir.file("b64") + "' > '" + dir.file("block") + "'").c_str()), 0);
    const std::string block = ReadTextFile(dir.file("block"));
    Picture p;
    size_t at = 0;
    // Both lambdas read at the shared offset and move it on, so the calls below must stay in the
    // order of the block's fields, one to a statement.
    auto number = [&] {
        const uint32_t v = Big32(block, at);
        at += 4;
        return v;
    };
    auto text = [&] {
        const uint32_t length = number();
        const std::string s = block.substr(at, length);
        at += length;
        return s;
    };
    p.type = number();
    p.mime = text();
    p.description = text();
    p.width = number();
    p.height = number();
    p.depth = number();
    p.colors = number();
    p.data = text();
    return p;
}

TEST(Pictures, FlacPicturesAreReadInTheirOrder)
{
    if (!HaveTool("ffmpeg") || !HaveTool("metaflac") || !HaveTool("sox") || !HaveTool("base64"))
        GTEST_SKIP() << "ffmpeg, metaflac, sox or base64 not installed";
    TempDir dir;
    const std::string front = MakeImage(dir, "front.png", "rgb24");
    const std::string back = MakeImage(dir, "back.jpg", "yuvj420p");
    const std::string flac = dir.file("song.flac");
    ASSERT_TRUE(RunQuietly("sox -n -r 44100 -c 2 -b 16 '" + flac + "' synth 0.2 sine 440"));
    // The fields are type, MIME type, description, dimensions and file. The front cover leaves the
    // MIME type and the dimensions for metaflac to find out, while the back cover states them.
    ASSERT_TRUE(RunQuietly("metaflac --import-picture-from='3||Front||" + front + "' '" + flac + "'"));
    ASSERT_TRUE(RunQuietly("metaflac --import-picture-from='4|image/jpeg|Back|40x24x24|" + back + "' '" +
                           flac + "'"));

    InputFile input(flac);
    std::string error;
    ASSERT_TRUE(input.Open(InputOptions{}, &error)) << error;
    ASSERT_EQ(input.pictures().size(), 2u);
    for (const Comment& c : input.pictures())
        EXPECT_EQ(c.name, "METADATA_BLOCK_PICTURE");
    const Picture a = DecodedPicture(dir, input.pictures()[0].value);
    const Picture b = DecodedPicture(dir, input.pictures()[1].value);
    EXPECT_EQ(a.type, 3u);
    EXPECT_EQ(a.mime, "image/png");
    EXPECT_EQ(a.description, "Front");
    EXPECT_EQ(a.width, 40u);
    EXPECT_EQ(a.data, ReadTextFile(front));
    EXPECT_EQ(b.type, 4u);
    EXPECT_EQ(b.mime, "image/jpeg");
    EXPECT_EQ(b.description, "Back");
    EXPECT_EQ(b.height, 24u);
    EXPECT_EQ(b.data, ReadTextFile(back));
}

TEST(Pictures, FilesThatAreNotFlacHoldNoPicturesAndDamagedFlacIsAnError)
{
    TempDir dir;
    WriteTextFile(dir.file("a.raw"), std::string(4000, '\x01'));
    const RawFormat raw;
    InputFile plain(dir.file("a.raw"));
    std::string error;
    ASSERT_TRUE(plain.Open(InputOptions{&raw, false}, &error)) << error;
    EXPECT_TRUE(plain.pictures().empty());

    // 0x80 marks the last metadata block, of type STREAMINFO, and 0x22 announces 34 bytes, of
    // which only 10 follow.
    WriteTextFile(dir.file("bad.flac"), std::string("fLaC\x80\x00\x00\x22", 8) + std::string(10, 'x'));
    InputFile bad(dir.file("bad.flac"));
    EXPECT_FALSE(bad.Open(InputOptions{}, &error));
    EXPECT_NE(error.find("FLAC"), std::string::npos) << error;
}

}  // namespace
}  // namespace vssenc
