// The encoder object as a host meets it: factories, Create's checks, interface
// lookup and the created state. Every call goes through the host's side of
// the boundary (tests/boundary_host), so on Windows these cases run in
// Microsoft's ABI, through the objects' virtual tables, as the player calls them.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "encoder/track_info.h"
#include "encoder/zuzuvezi_enc.h"
#include "host/qxlib_core.h"
#include "tests/fixtures/encode_harness.h"
#include "tests/fixtures/global_state.h"
#include "tests/boundary_host/host_calls.h"
#include "tests/fixtures/memory_streams.h"

namespace {

// Owns the one reference a factory hands out and gives it back on destruction, so a test ends with
// the object released even when an ASSERT leaves early.
struct EncoderHandle {
    explicit EncoderHandle(bool riff)
    {
        // An ASSERT cannot be used in a constructor because it returns a value-less result. A
        // failed factory is therefore only recorded here, and vcom may stay null, which is why the
        // destructor tests it.
        EXPECT_EQ(riff ? CreateInstance_QXRIFFVorbisEnc(&vcom) : CreateInstance_ZUZuveziEnc(&vcom), 0);
    }
    ~EncoderHandle()
    {
        if (vcom != nullptr)
            HostRelease(vcom);
    }
    // A copy would hold the same pointer without a reference of its own, and the second destructor
    // would release once too often.
    EncoderHandle(const EncoderHandle&) = delete;
    EncoderHandle& operator=(const EncoderHandle&) = delete;

    uint32_t Create(const EncoderCreateInfo& info) { return HostCreate(vcom, &info); }
    uint32_t Process() { return HostProcessData(vcom); }
    HostEncoderMembers Members()
    {
        // Starts zeroed, so a query that fails without writing does not hand random bytes to the
        // comparisons.
        HostEncoderMembers members{};
        EXPECT_EQ(HostGetEncoderMembers(vcom, &members), 0u);
        return members;
    }

    Class_VCOM* vcom = nullptr;
};

class EncoderObject : public ::testing::Test {
protected:
    // The starting point that each case spoils in one or two fields. Param and TrackInfo stay null
    // from the value initialisation, which Create accepts. 7 and 9 are marks with no meaning of
    // their own, there to be found again in the object's members.
    EncoderCreateInfo ValidInfo()
    {
        EncoderCreateInfo info{};
        info.FourCC = FourCC_VSSE;
        info.Size = sizeof info;
        info.HostValue = 7;
        info.Source = streams.source();
        info.Output = streams.output();
        info.ProgressContext = 9;
        return info;
    }

    // 4096 zero bytes are 1024 frames of 16-bit stereo silence. Source and output must stay
    // declared before streams, which is built from them; members are initialised in declaration
    // order and destroyed in reverse.
    MemorySource source{MemorySource::Format(1, 2, 44100, 16), std::vector<uint8_t>(4096)};
    MemoryOutput output;
    HostStreams streams{source, output};
    VorbisEncParam param = DefaultParam();
    std::vector<uint8_t> track = MakeTrackInfo({"a", "", "", "", "", "", ""});
};

TEST_F(EncoderObject, FactoriesSetContainerAndIdentity)
{
    EncoderHandle plain(false);
    EncoderHandle riff(true);
    ASSERT_NE(plain.vcom, nullptr);
    ASSERT_NE(riff.vcom, nullptr);
    EXPECT_EQ(HostContainerFlags(plain.vcom), 0u);
    EXPECT_EQ(HostContainerFlags(riff.vcom), 2u);
    EXPECT_EQ(HostGetFourCC(plain.vcom), FourCC_AOTV);
    EXPECT_EQ(HostGetFourCC(riff.vcom), FourCC_AOTV);
    EXPECT_EQ(CoreGetObjectFourCC(riff.vcom), FourCC_AOTV);
    EXPECT_EQ(HostGetRefCount(plain.vcom), 1) << "the factory adds no reference";
    EXPECT_EQ(HostIsCreated(plain.vcom), 0);
    EXPECT_EQ(CreateInstance_ZUZuveziEnc(nullptr), -1);
    EXPECT_EQ(CreateInstance_QXRIFFVorbisEnc(nullptr), -1);

    const AllocLimitScope limit(0);
    // Points at itself to be non-null, so the null found afterwards must have been written by the
    // failing factory.
    Class_VCOM* none = reinterpret_cast<Class_VCOM*>(&none);
    EXPECT_EQ(CreateInstance_ZUZuveziEnc(&none), -1);
    EXPECT_EQ(none, nullptr);
}

TEST_F(EncoderObject, CreateChecksInOrder)
{
    VorbisEncParam badParam = param;
    // A copy of the good record with only Size changed, so a refusal can come from nothing else.
    badParam.Size = 33;
    std::vector<uint8_t> shortTrack = track;
    reinterpret_cast<TrackInfoRecord*>(shortTrack.data())->Size = 36;
    std::vector<uint8_t> minimalTrack = track;
    // 36 and 37 lie on both sides of the limit: the first is refused, the second accepted. Only
    // the Size field changes; the buffer keeps its full length.
    reinterpret_cast<TrackInfoRecord*>(minimalTrack.data())->Size = 37;
    std::vector<uint8_t> wrongTag = track;
    reinterpret_cast<TrackInfoRecord*>(wrongTag.data())->FourCC = FourCC_VSTM;
    const uint32_t size = sizeof(EncoderCreateInfo);
    // From here on the name means this lambda and hides the fixture's vector, so the copies above
    // have to be made first.
    auto track = [](std::vector<uint8_t>& r) { return reinterpret_cast<const TrackInfoRecord*>(r.data()); };

    struct Case {
        const char* what;
        std::function<void(EncoderCreateInfo&)> change;
        uint32_t expected;
    };
    // Each case changes one valid record. Where two fields are wrong and their codes differ, the
    // expected code tells which check runs first.
    const Case cases[] = {
        {"VSSE", [](EncoderCreateInfo&) {}, 0},
        {"AOTV tag", [](EncoderCreateInfo& i) { i.FourCC = FourCC_AOTV; }, 0},
        {"ATBT tag", [](EncoderCreateInfo& i) { i.FourCC = FourCC_ATBT; }, 0},
        {"other tag", [](EncoderCreateInfo& i) { i.FourCC = FourCC_VAFC; }, VSS_E_BAD_TAG},
        {"tag before size",
         [](EncoderCreateInfo& i) {
             // Both fields are wrong, and the tag's code must win.
             i.FourCC = 0;
             i.Size = 1;
         },
         VSS_E_BAD_TAG},
        {"size - 1", [&](EncoderCreateInfo& i) { i.Size = size - 1; }, VSS_E_BAD_SIZE},
        {"size + 1", [&](EncoderCreateInfo& i) { i.Size = size + 1; }, VSS_E_BAD_SIZE},
        {"size before source",
         [](EncoderCreateInfo& i) {
             // Again two faults: the size must be judged before the source pointer is looked at.
             i.Size = 0;
             i.Source = nullptr;
         },
         VSS_E_BAD_SIZE},
        {"null source", [](EncoderCreateInfo& i) { i.Source = nullptr; }, VSS_E_INVALID},
        {"output as source",
         [&](EncoderCreateInfo& i) {
             // A live, non-null object of the wrong kind. The refusal shows that Create checks
             // what the pointer refers to and not just whether it is null.
             i.Source = reinterpret_cast<Class_VAudioSource*>(streams.output());
         },
         VSS_E_INVALID},
        {"null output", [](EncoderCreateInfo& i) { i.Output = nullptr; }, VSS_E_INVALID},
        {"source before output",
         [](EncoderCreateInfo& i) {
             i.Source = nullptr;
             i.Output = nullptr;
         },
         VSS_E_INVALID},
        {"param size 33", [&](EncoderCreateInfo& i) { i.Param = &badParam; }, VSS_E_INVALID},
        {"good param", [&](EncoderCreateInfo& i) { i.Param = &param; }, 0},
        {"track size 36", [&](EncoderCreateInfo& i) { i.TrackInfo = track(shortTrack); }, VSS_E_INVALID},
        {"track size 37", [&](EncoderCreateInfo& i) { i.TrackInfo = track(minimalTrack); }, 0},
        {"track tag", [&](EncoderCreateInfo& i) { i.TrackInfo = track(wrongTag); }, VSS_E_INVALID},
    };
    for (const Case& c : cases) {
        // A new object for each case, or the created state of an accepted case would carry over
        // into the next refused one.
        EncoderHandle h(true);
        EncoderCreateInfo info = ValidInfo();
        c.change(info);
        EXPECT_EQ(h.Create(info), c.expected) << c.what;
        EXPECT_EQ(HostIsCreated(h.vcom), c.expected == 0 ? 1 : 0) << c.what;
        if (c.expected == 0) {
            // The pointers must compare equal, so the object keeps the caller's addresses and
            // makes no copies. Param and track records therefore have to outlive the passes that
            // use them.
            const HostEncoderMembers m = h.Members();
            EXPECT_EQ(m.hostValue, 7u);
            EXPECT_EQ(m.source, info.Source);
            EXPECT_EQ(m.output, info.Output);
            EXPECT_EQ(m.param, info.Param);
            EXPECT_EQ(m.trackInfo, info.TrackInfo);
            EXPECT_EQ(m.progressContext, 9u);
        }
    }
}

TEST_F(EncoderObject, NotCreatedRefusesWithoutTouchingStreams)
{
    EncoderHandle h(true);
    EXPECT_EQ(h.Process(), static_cast<uint32_t>(VSS_E_NOT_CREATED));
    EncoderCreateInfo bad = ValidInfo();
    bad.Size = 0;
    EXPECT_EQ(h.Create(bad), static_cast<uint32_t>(VSS_E_BAD_SIZE));
    EXPECT_EQ(h.Process(), static_cast<uint32_t>(VSS_E_NOT_CREATED));
    // The refusal has to come before the source is even asked for its format.
    EXPECT_EQ(source.formatCalls, 0u);
    EXPECT_TRUE(output.calls.empty());
}

TEST_F(EncoderObject, FailedCreateKeepsEarlierMembers)
{
    EncoderHandle h(false);
    EncoderCreateInfo info = ValidInfo();
    info.Param = &param;
    ASSERT_EQ(h.Create(info), 0u);

    MemoryOutput other;
    MemorySource unused(MemorySource::Format(1, 2, 44100, 16), {});
    const HostStreams otherStreams(unused, other);
    EncoderCreateInfo bad = ValidInfo();
    // The output is valid and differs from the first one, while the source is null. A Create that
    // stored fields while still checking them would leave this output behind.
    bad.Output = otherStreams.output();
    bad.Source = nullptr;
    EXPECT_EQ(h.Create(bad), static_cast<uint32_t>(VSS_E_INVALID));
    EXPECT_EQ(h.Members().output, streams.output());
    EXPECT_EQ(h.Process(), 0u);
    EXPECT_FALSE(output.bytes.empty()) << "the pass used the last successful Create";
    EXPECT_TRUE(other.bytes.empty());
}

TEST_F(EncoderObject, QueryInterface)
{
    EncoderHandle h(true);
    void* self = nullptr;
    EXPECT_EQ(HostQueryInterface(h.vcom, FourCC_AOTV, &self), 0u);
    EXPECT_NE(self, nullptr);
    EXPECT_EQ(HostGetRefCount(h.vcom), 2);
    // Asked again, the object gives the same address.
    void* again = nullptr;
    EXPECT_EQ(HostQueryInterface(h.vcom, FourCC_AOTV, &again), 0u);
    EXPECT_EQ(again, self);
    EXPECT_EQ(HostGetRefCount(h.vcom), 3);
    // These two give back the references of the two successful queries; the handle keeps its own.
    HostRelease(h.vcom);
    HostRelease(h.vcom);

    // Non-null beforehand, so the null below shows that a refused query clears the caller's
    // pointer.
    void* out = &out;
    EXPECT_EQ(HostQueryInterface(h.vcom, FourCC_ATBT, &out), static_cast<uint32_t>(VSS_E_INVALID))
        << "the RIFF encoder does not answer ATBT itself";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(HostQueryInterface(h.vcom, FourCC_VSSE, &out), 0u) << "the framework base answers VSSE";
    EXPECT_NE(out, nullptr);
    EXPECT_NE(out, self) << "the encoder part is a base of its own, apart from the complete object";
    // Released through vcom although the query returned another address: both share one count,
    // which is back at 1 below.
    HostRelease(h.vcom);
    EXPECT_EQ(HostGetRefCount(h.vcom), 1);
}

TEST_F(EncoderObject, ResetClearsCreatedState)
{
    EncoderHandle h(false);
    EncoderCreateInfo info = ValidInfo();
    ASSERT_EQ(h.Create(info), 0u);
    // A reset drops the created state but not the object, whose reference the handle still
    // releases. Another Create is needed before the next pass.
    EXPECT_EQ(HostResetData(h.vcom), 0u);
    EXPECT_EQ(HostIsCreated(h.vcom), 0);
    EXPECT_EQ(h.Process(), static_cast<uint32_t>(VSS_E_NOT_CREATED));
    EXPECT_EQ(h.Members().source, nullptr) << "the reset clears the framework's members";
}

}  // namespace
