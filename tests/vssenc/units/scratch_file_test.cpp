// The scratch file the encoded stream waits in: written, overwritten after a
// seek, read back whole, and gone from its folder from the start.
#include <gtest/gtest.h>
#include <dirent.h>

#include "host/vss_types.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/memory_streams.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/vssenc/output/scratch_file.h"

namespace vssenc {
namespace {

// The expected content is built up in data alongside the same edits on the scratch file, so the
// final comparison checks the writes, both seeks and the copy together.
TEST(ScratchFile, KeepsWhatWasWrittenAndLeavesNoName)
{
    TempDir dir;
    std::string error;
    std::unique_ptr<ScratchFile> scratch = ScratchFile::Create(dir.str(), &error);
    ASSERT_TRUE(scratch) << error;
    std::string data;
    // 13 is odd, so the bytes run through all 256 values before repeating; a block lost or shifted
    // by anything but a multiple of 256 shows up in the comparison.
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>(i * 13);
    uint32_t written = 0;
    ASSERT_EQ(scratch->Write(data.data(), static_cast<uint32_t>(data.size()), &written), 0u);
    EXPECT_EQ(written, data.size());
    // A header patched at the start, as the RIFF format does at its end.
    ASSERT_EQ(scratch->Seek(4, SeekFromStart, 0), 0u);
    ASSERT_EQ(scratch->Write("ABCD", 4, &written), 0u);
    uint64_t position = 0;
    ASSERT_EQ(scratch->GetPosition(&position, 0), 0u);
    // Four bytes written from offset 4 leave the position at 8, so the next write would land there
    // without the seek to the end.
    EXPECT_EQ(position, 8u);
    ASSERT_EQ(scratch->Seek(0, SeekFromEnd, 0), 0u);
    ASSERT_EQ(scratch->Write("end", 3, &written), 0u);
    data.replace(4, 4, "ABCD");
    data += "end";
    // The overwrite adds nothing to the size; only the append does: 200000 + 3 = 200003.
    EXPECT_EQ(scratch->size(), data.size());

    // Counted while scratch is still open, so the folder must be empty during use and not just
    // after cleanup. Hidden names such as ".tmp" count too.
    size_t entries = 0;
    if (DIR* d = ::opendir(dir.str().c_str())) {
        while (dirent* e = ::readdir(d))
            entries += e->d_name[0] != '.' || (e->d_name[1] != 0 && e->d_name[1] != '.');
        ::closedir(d);
    }
    EXPECT_EQ(entries, 0u);

    MemoryOutput out;
    const HostOutput host(out);
    // The position stands at the end after the last write, yet the copy must begin at the first
    // byte.
    ASSERT_EQ(scratch->CopyTo(host.get()), 0u);
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), data);
}

TEST(ScratchFile, AFolderThatTakesNoFileIsReported)
{
    std::string error;
    EXPECT_FALSE(ScratchFile::Create("/nonexistent/folder", &error));
    EXPECT_NE(error.find("/nonexistent/folder"), std::string::npos) << error;
}

TEST(ScratchFile, AFailingCopyReportsTheWritersCode)
{
    TempDir dir;
    std::string error;
    std::unique_ptr<ScratchFile> scratch = ScratchFile::Create(dir.str(), &error);
    ASSERT_TRUE(scratch) << error;
    const std::string data(300000, 'x');
    uint32_t written = 0;
    // This write has to succeed, so that the only failure left is the one set on the output.
    ASSERT_EQ(scratch->Write(data.data(), static_cast<uint32_t>(data.size()), &written), 0u);
    MemoryOutput out;
    out.failAtWrite = 1;
    const HostOutput host(out);
    EXPECT_EQ(scratch->CopyTo(host.get()), out.failResult);
}

}  // namespace
}  // namespace vssenc
