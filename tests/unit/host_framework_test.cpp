// The host framework as plug-ins rely on it: reference counting, object
// identities, host memory, path helpers and the UTF-8 conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/qxlib_core.h"
#include "host/vss_encoder.h"
#include "tests/fixtures/global_state.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/memory_streams.h"

namespace {

// Counts its destructions, to see when Release deletes.
class CountedObject : public Class_VCOM {
public:
    explicit CountedObject(int* destroyed) : destroyed_(destroyed)
    {
        // Registers the object's address under this FourCC, which both GetFourCC and
        // CoreGetObjectFourCC report later.
        SetCoreData(this, sizeof *this, MakeFourCC("TEST"));
    }
    ~CountedObject() override { ++*destroyed_; }

private:
    // Belongs to the test and must outlive the object, as the destructor writes to it.
    int* destroyed_;
};

TEST(HostFramework, ReleaseDeletesAtZero)
{
    int destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    ASSERT_NE(object, nullptr);
    // A new object already carries its creator's reference. AddRef and Release both return the
    // count after the change.
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    // The object is gone by now, so only the test's own counter may be read.
    EXPECT_EQ(destroyed, 1);
}

TEST(HostFramework, ObjectFourCCs)
{
    int destroyed = 0;
    MemorySource source(MemorySource::Format(1, 2, 44100, 16), {});
    MemoryOutput output;
    const HostStreams streams(source, output);
    auto* object = new CountedObject(&destroyed);
    ASSERT_NE(object, nullptr);

    EXPECT_EQ(CoreGetObjectFourCC(streams.source()), FourCC_VAFC);
    EXPECT_EQ(CoreGetObjectFourCC(streams.output()), FourCC_VSTM);
    EXPECT_EQ(CoreGetObjectFourCC(object), MakeFourCC("TEST"));
    EXPECT_EQ(object->GetFourCC(), MakeFourCC("TEST"));
    EXPECT_EQ(CoreGetObjectFourCC(nullptr), 0u);
    // The address of a plain int. The lookup must answer 0 for a pointer it does not know.
    int unrelated = 0;
    EXPECT_EQ(CoreGetObjectFourCC(&unrelated), 0u);

    // Kept only as an address to look up; the test does not read through it after the Release.
    const void* gone = object;
    object->Release();
    EXPECT_EQ(CoreGetObjectFourCC(gone), 0u) << "a destroyed object is forgotten";
}

TEST(HostFramework, AllocLimitFailsObjectsAndBlocks)
{
    void* first = nullptr;
    {
        // CoreAlloc and the objects' new draw on the same allowance: the first block uses it up,
        // and both later attempts fail.
        const AllocLimitScope limit(1);
        first = CoreAlloc(1, 32);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(CoreAlloc(1, 32), nullptr);
        int destroyed = 0;
        // When new yields null the constructor is skipped, so the counter stays at 0.
        EXPECT_EQ(new CountedObject(&destroyed), nullptr);
        EXPECT_EQ(destroyed, 0);
    }
    CoreFree(first);
    // The scope has ended and allocation works again.
    void* again = CoreAlloc(1, 32);
    EXPECT_NE(again, nullptr);
    CoreFree(again);
}

TEST(HostFramework, EncoderBaseAnswersVsse)
{
    auto* encoder = new Class_VSSEncoder;
    ASSERT_NE(encoder, nullptr);
    void* out = nullptr;
    EXPECT_EQ(encoder->QueryInterface(FourCC_VSSE, &out), 0u);
    EXPECT_EQ(out, static_cast<void*>(encoder));
    EXPECT_EQ(encoder->GetRefCount(), 2);
    // A refused query clears out and adds no reference, so the two Releases below are enough.
    EXPECT_EQ(encoder->QueryInterface(FourCC_ATBT, &out), static_cast<uint32_t>(VSS_E_INVALID));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(encoder->ProcessData(), static_cast<uint32_t>(VSS_E_NOT_CREATED));
    encoder->Release();
    encoder->Release();
}

TEST(HostFramework, FileNameOffset)
{
    // Both kinds of slash separate folders. "C:\" has 3 characters, "Program Files\" 14 and
    // "Tirsel\" 7, so the name starts at 24. A path ending in a slash gives its own length, an
    // empty name.
    struct Case {
        const char* path;
        int offset;
    } cases[] = {
        {"C:\\Program Files\\Tirsel\\ZuZuvezi.vss", 24},
        {"/usr/lib/tirsel/ZuZuvezi.vss", 16},
        {"ZuZuvezi.vss", 0},
        {"dir/", 4},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Not a possible offset, so an expected 0 must really have been written.
        int offset = -1;
        EXPECT_EQ(CoreGetFileNameOffset(c.path, &offset, 0), static_cast<uint32_t>(c.offset)) << c.path;
        EXPECT_EQ(offset, c.offset) << c.path;
    }
}

TEST(HostFramework, ModulePathFollowsDirectoryOverride)
{
    char path[1024];
    ASSERT_GT(CoreGetModulePath(path, sizeof path), 0u);
    std::string real = path;
    int nameAt = 0;
    CoreGetFileNameOffset(path, &nameAt, 0);
    const std::string name = real.substr(static_cast<size_t>(nameAt));
    // A search and not an exact match, because the program's file name may carry an extension.
    EXPECT_NE(name.find("zuzuvezi_tests"), std::string::npos) << real;

    {
        const ModuleDirectoryScope directory("/some/where");
        ASSERT_GT(CoreGetModulePath(path, sizeof path), 0u);
        std::string moved = path;
        EXPECT_EQ(moved.substr(0, 11), "/some/where");
        // Start and end are compared separately, which leaves open which separator joins them.
        EXPECT_EQ(moved.substr(moved.size() - name.size()), name);

        // Filled with x, so a zero in front shows that the call wrote an empty string.
        char tiny[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(CoreGetModulePath(tiny, sizeof tiny), 0u);
        EXPECT_EQ(tiny[0], 0) << "a path that does not fit is not cut";
    }
    // The guard put the module's own folder back, also for the tests after this one.
    CoreGetModulePath(path, sizeof path);
    EXPECT_EQ(std::string(path), real);
}

TEST(HostFramework, WideToUtf8SizesAndConverts)
{
    struct Case {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00e9\u3042", "\xc3\xa9\xe3\x81\x82"},
        {u"\U0001F3B5", "\xf0\x9f\x8e\xb5"},                     // a surrogate pair
        {std::u16string(1, u'\xD800') + u"x", "\xef\xbf\xbdx"},  // unpaired high surrogate
        {std::u16string(1, u'\xDC00'), "\xef\xbf\xbd"},          // unpaired low surrogate
    };
    for (const Case& c : cases) {
        // A null target with size 0 only measures, and -1 means the text ends at its zero. The
        // result counts the terminator: U+00E9 and U+3042 need 2 + 3 + 1 = 6 bytes.
        const int needed = CoreWideToUtf8(nullptr, 0, c.text.c_str(), -1);
        EXPECT_EQ(needed, static_cast<int>(c.utf8.size() + 1)) << c.utf8;
        // The 0x7f filling makes a missing terminator show in the comparison, which runs one byte
        // past the text.
        std::string out(static_cast<size_t>(needed), '\x7f');
        CoreWideToUtf8(&out[0], needed, c.text.c_str(), -1);
        EXPECT_EQ(std::memcmp(out.data(), c.utf8.c_str(), c.utf8.size() + 1), 0) << c.utf8;
    }
    // A target too small is cut at a character boundary and still terminated.
    char small[4];
    std::memset(small, 0x7f, sizeof small);
    // The first character takes 3 bytes and the terminator 1, which fills the buffer. The second
    // would need 3 more and is left out whole.
    EXPECT_EQ(CoreWideToUtf8(small, sizeof small, u"\u3042\u3044", -1), 4);
    EXPECT_EQ(std::memcmp(small, "\xe3\x81\x82", 4), 0);
}

}  // namespace
