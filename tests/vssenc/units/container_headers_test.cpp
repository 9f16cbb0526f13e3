// The container readers of the input: where each container's audio starts,
// the size its header declares and what the input holds of it, read from
// small files written here byte by byte. Expected values are counted from
// those bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "tools/vssenc/input/containers/audio_chunk.h"
#include "tools/vssenc/input/input_bytes.h"

namespace vssenc {
namespace {

// A file's bytes, field by field.
class Bytes {
public:
    Bytes& Id(const char* id)
    {
        out_.append(id, std::strlen(id));
        return *this;
    }
    Bytes& Guid(const char* four, const uint8_t (&rest)[12])
    {
        Id(four);
        out_.append(reinterpret_cast<const char*>(rest), sizeof rest);
        return *this;
    }
    Bytes& Le(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out_ += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& Be(uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out_ += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& Zeros(size_t n)
    {
        out_.append(n, '\0');
        return *this;
    }
    Bytes& Then(const Bytes& more)
    {
        out_ += more.out_;
        return *this;
    }
    const std::string& str() const { return out_; }

private:
    std::string out_;
};

// The last twelve bytes of the W64 GUIDs.
constexpr uint8_t RiffGuidTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t ChunkGuidTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                       0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

Bytes Wav(const Bytes& chunks)
{
    return Bytes().Id("RIFF").Le(4 + chunks.str().size(), 4).Id("WAVE").Then(chunks);
}
Bytes Fmt()
{
    return Bytes().Id("fmt ").Le(16, 4).Zeros(16);
}
// ds64Size: the ds64 chunk's size field; its body is 28 bytes whatever it says.
Bytes Rf64(uint64_t audioSize, size_t audioHeld, uint32_t ds64Size = 28)
{
    return Bytes()
        .Id("RF64")
        .Le(0xFFFFFFFF, 4)
        .Id("WAVE")
        .Id("ds64")
        .Le(ds64Size, 4)
        .Le(0, 8)
        .Le(audioSize, 8)
        .Le(0, 8)
        .Le(0, 4)
        .Then(Fmt())
        .Id("data")
        .Le(0xFFFFFFFF, 4)
        .Zeros(audioHeld);
}
// fmtSize: the fmt chunk's size field; its body is 16 bytes whatever it says.
Bytes W64(const Bytes& chunks, uint64_t fmtSize = 24 + 16)
{
    return Bytes()
        .Guid("riff", RiffGuidTail)
        .Le(40 + chunks.str().size(), 8)
        .Guid("wave", ChunkGuidTail)
        .Guid("fmt ", ChunkGuidTail)
        .Le(fmtSize, 8)
        .Zeros(16)
        .Then(chunks);
}
Bytes Aiff(const Bytes& chunks)
{
    return Bytes()
        .Id("FORM")
        .Be(4 + 26 + chunks.str().size(), 4)
        .Id("AIFF")
        .Id("COMM")
        .Be(18, 4)
        .Zeros(18)
        .Then(chunks);
}

// The bytes on a descriptor, opened again through its /proc path as vssenc
// opens an input: a memory file, or a pipe whose writer has closed it or
// (live) still holds it open.
enum class Way { File, EndedPipe, LivePipe };

class InputOn {
public:
    InputOn(const std::string& bytes, Way way)
    {
        if (way == Way::File) {
            fd_ = ::memfd_create("container-test", MFD_CLOEXEC);
            EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        } else {
            int ends[2];
            EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            fd_ = ends[0];
            writer_ = ends[1];
            if (way == Way::EndedPipe) {
                ::close(writer_);
                writer_ = -1;
            }
        }
        std::string error;
        input_ = InputBytes::Open("/proc/self/fd/" + std::to_string(fd_), &error);
        EXPECT_TRUE(input_) << error;
        if (way != Way::File) {
            // What libsndfile's header read leaves kept: every byte sent (a
            // read past them on the ended pipe finds its end).
            std::string kept(bytes.size() + (way == Way::EndedPipe ? 1 : 0), '\0');
            EXPECT_EQ(input_->ReadAt(0, kept.data(), static_cast<int64_t>(kept.size())),
                      static_cast<int64_t>(bytes.size()));
        }
    }
    ~InputOn()
    {
        input_.reset();
        ::close(fd_);
        if (writer_ >= 0)
            ::close(writer_);
    }
    InputOn(const InputOn&) = delete;
    InputOn& operator=(const InputOn&) = delete;

    InputBytes& bytes() { return *input_; }

private:
    int fd_ = -1;
    int writer_ = -1;
    std::unique_ptr<InputBytes> input_;
};

struct Expected {
    bool cut;
    bool openEnded;
    int64_t audioOffset;
    int64_t audioBytes;
    int64_t held;
};
constexpr Expected Cut{true, false, -1, -1, -1};

struct ChunkCase {
    const char* name;
    Bytes file;
    std::optional<Expected> expected;  // none: no audio chunk to be read
};

void ExpectChunk(const std::optional<AudioChunk>& chunk, const std::optional<Expected>& expected,
                 const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_EQ(chunk.has_value(), expected.has_value());
    if (!chunk)
        return;
    EXPECT_EQ(chunk->cut, expected->cut);
    if (expected->cut)
        return;
    EXPECT_EQ(chunk->openEnded, expected->openEnded);
    EXPECT_EQ(chunk->audioOffset, expected->audioOffset);
    EXPECT_EQ(chunk->audioBytes, expected->audioBytes);
    EXPECT_EQ(chunk->held, expected->held);
}

TEST(ContainerHeaders, EachContainerGivesWhereItsAudioStartsAndWhatItDeclares)
{
    const ChunkCase cases[] = {
        // RIFF: 12 bytes of header, "fmt " 24, the data chunk's 8; audio at 44.
        {"WAV", Wav(Bytes().Then(Fmt()).Id("data").Le(12, 4).Zeros(12)), Expected{false, false, 44, 12, -1}},
        {"WAV, a chunk of odd size padded to an even length before the audio",
         Wav(Bytes().Id("LIST").Le(3, 4).Id("abc").Zeros(1).Id("data").Le(4, 4).Zeros(4)),
         Expected{false, false, 32, 4, -1}},
        // libsndfile walks a LIST's sub-chunks and takes a "data" among them
        // for the audio chunk: 36 + 8 of LIST header, INFO 4, INAM 10, data 8.
        {"WAV, a data chunk inside a LIST that runs past the end",
         Wav(Bytes()
                 .Then(Fmt())
                 .Id("LIST")
                 .Le(0x200, 4)
                 .Id("INFO")
                 .Id("INAM")
                 .Le(2, 4)
                 .Id("T")
                 .Zeros(1)
                 .Id("data")
                 .Le(6, 4)
                 .Zeros(6)),
         Expected{false, false, 66, 6, -1}},
        {"WAV, data size past the end of the file", Wav(Bytes().Then(Fmt()).Id("data").Le(100, 4).Zeros(10)),
         Expected{false, false, 44, 100, 10}},
        {"WAV, data size all ones (a streaming writer's)",
         Wav(Bytes().Then(Fmt()).Id("data").Le(0xFFFFFFFF, 4).Zeros(10)), Expected{false, true, 44, -1, -1}},
        {"WAV, data size 0", Wav(Bytes().Then(Fmt()).Id("data").Le(0, 4).Zeros(10)),
         Expected{false, true, 44, -1, -1}},
        {"WAV, cut inside the data chunk's size", Wav(Bytes().Then(Fmt()).Id("data").Zeros(2)), Cut},
        {"WAV, cut inside the fmt chunk", Wav(Bytes().Id("fmt ").Le(16, 4).Zeros(8)), std::nullopt},
        {"WAV, a chunk before the audio whose size runs past the end",
         Wav(Bytes().Id("JUNK").Le(0xFFFFFFF0, 4).Zeros(8).Id("data").Le(4, 4).Zeros(4)), std::nullopt},
        {"RIFX (big-endian sizes)",
         Bytes().Id("RIFX").Be(48, 4).Id("WAVE").Id("fmt ").Be(16, 4).Zeros(16).Id("data").Be(12, 4).Zeros(
             12),
         Expected{false, false, 44, 12, -1}},
        // RF64: 12, ds64 36, fmt 24, data 8: audio at 80; the ds64 data size is 2^32 + 16.
        {"RF64, the ds64 chunk's 64-bit audio size", Rf64(0x100000010, 16),
         Expected{false, false, 80, 0x100000010, 16}},
        {"RF64, ds64 audio size 2^63 - 1", Rf64(0x7FFFFFFFFFFFFFFF, 16), Expected{false, true, 80, -1, -1}},
        // libsndfile reads a ds64 chunk as its 28 bytes where "fmt " follows them.
        {"RF64, a ds64 size past its body, fmt right after it", Rf64(20, 20, 77),
         Expected{false, false, 80, 20, -1}},
        {"RF64 without a ds64 chunk",
         Bytes().Id("RF64").Le(0xFFFFFFFF, 4).Id("WAVE").Then(Fmt()).Id("data").Le(16, 4).Zeros(16),
         std::nullopt},
        // W64: 40 of header, fmt 40, a junk chunk of 27 bytes padded to 32, data 24: audio at 136.
        {"W64, chunks aligned to 8 bytes",
         W64(Bytes()
                 .Guid("junk", ChunkGuidTail)
                 .Le(27, 8)
                 .Zeros(3 + 5)
                 .Guid("data", ChunkGuidTail)
                 .Le(30, 8)
                 .Zeros(6)),
         Expected{false, false, 136, 6, -1}},
        {"W64, data size past the end", W64(Bytes().Guid("data", ChunkGuidTail).Le(24 + 1000, 8).Zeros(6)),
         Expected{false, false, 104, 1000, 6}},
        // libsndfile reads a fmt chunk by the low 32 bits of its size.
        {"W64, a fmt size past 32 bits",
         W64(Bytes().Guid("data", ChunkGuidTail).Le(30, 8).Zeros(6), 0x100000028),
         Expected{false, false, 104, 6, -1}},
        {"W64, cut inside the data chunk's size", W64(Bytes().Guid("data", ChunkGuidTail).Zeros(3)), Cut},
        // libsndfile steps over a chunk whose size reads as negative by its
        // 24-byte header alone, and stops at one that runs past the end.
        {"W64, a chunk size of -8 before the audio",
         W64(Bytes()
                 .Guid("junk", ChunkGuidTail)
                 .Le(0xFFFFFFFFFFFFFFF8, 8)
                 .Guid("data", ChunkGuidTail)
                 .Le(30, 8)
                 .Zeros(6)),
         Expected{false, false, 128, 6, -1}},
        {"W64, a chunk size near 2^63 before the audio",
         W64(Bytes()
                 .Guid("junk", ChunkGuidTail)
                 .Le(0x7FFFFFFFFFFFFFF8, 8)
                 .Guid("data", ChunkGuidTail)
                 .Le(30, 8)
                 .Zeros(6)),
         std::nullopt},
        // AIFF: 12, COMM 26; SSND's size counts its offset and block size
        // fields (8) and the 4 offset bytes: audio at 38 + 16 + 4.
        {"AIFF, SSND offset", Aiff(Bytes().Id("SSND").Be(8 + 4 + 12, 4).Be(4, 4).Be(0, 4).Zeros(4 + 12)),
         Expected{false, false, 58, 12, -1}},
        // An offset past the chunk's end leaves the chunk's size promised.
        {"AIFF, SSND offset past the chunk's end",
         Aiff(Bytes().Id("SSND").Be(24, 4).Be(1000, 4).Be(0, 4).Zeros(16)),
         Expected{false, false, 38 + 16 + 1000, 16, 0}},
        {"AIFF, a chunk of odd size padded before the audio",
         Aiff(Bytes().Id("NAME").Be(5, 4).Id("hello").Zeros(1).Id("SSND").Be(8 + 10, 4).Zeros(8 + 10)),
         Expected{false, false, 38 + 14 + 16, 10, -1}},
        {"AIFF, SSND size 0x7F000008 (sox's on a pipe)",
         Aiff(Bytes().Id("SSND").Be(0x7F000008, 4).Zeros(8 + 10)), Expected{false, true, 54, -1, -1}},
        {"AIFF, cut inside SSND's offset", Aiff(Bytes().Id("SSND").Be(24, 4).Zeros(2)), Cut},
        // Sun AU: the audio's offset and size are the header's second and third fields.
        {"AU, size -1 (streamed)",
         Bytes().Id(".snd").Be(32, 4).Be(0xFFFFFFFF, 4).Be(3, 4).Be(44100, 4).Be(2, 4).Zeros(8 + 20),
         Expected{false, true, 32, -1, -1}},
        {"AU, little-endian, size past the end",
         Bytes().Id("dns.").Le(24, 4).Le(40, 4).Le(3, 4).Le(8000, 4).Le(1, 4).Zeros(16),
         Expected{false, false, 24, 40, 16}},
        {"AU, cut inside the size", Bytes().Id(".snd").Be(24, 4).Zeros(2), Cut},
        {"not a container of chunks", Bytes().Id("OggS").Zeros(60), std::nullopt},
    };
    for (const ChunkCase& c : cases) {
        InputOn input(c.file.str(), Way::File);
        ExpectChunk(ReadAudioChunk(input.bytes()), c.expected, c.name);
    }
}

// A stream is judged within the bytes it has kept: one that has ended holds
// what a file of the same bytes holds; one whose writer goes on is not cut
// where its kept bytes stop.
TEST(ContainerHeaders, AStreamIsCutOrShortOnlyOnceItHasEnded)
{
    const Bytes shortOfItsSize = Wav(Bytes().Then(Fmt()).Id("data").Le(100, 4).Zeros(10));
    const Bytes cutInItsSize = Wav(Bytes().Then(Fmt()).Id("data").Zeros(2));
    {
        InputOn ended(shortOfItsSize.str(), Way::EndedPipe);
        ExpectChunk(ReadAudioChunk(ended.bytes()), Expected{false, false, 44, 100, 10}, "ended, short");
    }
    {
        InputOn live(shortOfItsSize.str(), Way::LivePipe);
        ExpectChunk(ReadAudioChunk(live.bytes()), Expected{false, false, 44, 100, -1}, "live, short so far");
    }
    {
        InputOn ended(cutInItsSize.str(), Way::EndedPipe);
        ExpectChunk(ReadAudioChunk(ended.bytes()), Cut, "ended, cut");
    }
    {
        InputOn live(cutInItsSize.str(), Way::LivePipe);
        ExpectChunk(ReadAudioChunk(live.bytes()), std::nullopt, "live, size still to come");
    }
}

// A WAVE whose LIST holds body, with an audio chunk after it. libsndfile
// reads a LIST only after a format it takes, so the format is a real one
// (mono 16-bit 8000 Hz).
// libsndfile walks the chunks after the audio too: afterAudio puts the LIST
// there, after 8 bytes of audio (a size streaming writers also write as a
// placeholder, which libsndfile still steps over).
Bytes WavWithList(const Bytes& body, bool afterAudio = false)
{
    const Bytes fmt = Bytes().Id("fmt ").Le(16, 4).Le(1, 2).Le(1, 2).Le(8000, 4).Le(16000, 4).Le(2, 2).Le(16, 2);
    const Bytes list = Bytes().Id("LIST").Le(body.str().size(), 4).Then(body);
    const int audioBytes = afterAudio ? 8 : 4;
    const Bytes audio = Bytes().Id("data").Le(audioBytes, 4).Zeros(audioBytes);
    return Wav(afterAudio ? Bytes().Then(fmt).Then(audio).Then(list) : Bytes().Then(fmt).Then(list).Then(audio));
}

// A sub-chunk size near 4 GiB wraps libsndfile's 32-bit count of the LIST
// bytes it has read and steps its walk back: onto an id it read before, it
// walks forever (Debian's libsndfile 1.2.0 hangs in sf_open on the first
// two, before the audio chunk or after it); anywhere else, or on a size its
// walk refuses, it reads the file.
TEST(ContainerHeaders, AListWhoseWalkStepsBackOntoAnIdIsFound)
{
    const struct {
        const char* name;
        Bytes body;
        bool loops;
    } cases[] = {
        {"a size 8 short of 4 GiB steps back onto its own id",
         Bytes().Id("INFO").Id("IENG").Le(2, 4).Zeros(2).Id("IPRT").Le(0xFFFFFFF7, 4), true},
        {"a size that steps back to the LIST's first id",
         Bytes().Id("INFO").Id("IPRT").Le(0xFFFFFFF3, 4), true},
        {"a size that steps back into a size field, then four zero bytes",
         Bytes().Id("INFO").Id("IPRT").Le(0xFFFFFFFD, 4).Zeros(12), false},
        {"a text entry too long for libsndfile's buffer ends the walk",
         Bytes().Id("INFO").Id("IENG").Le(0xFFFFFFF7, 4), false},
        {"a size of all ones pads to 0 and the walk goes on",
         Bytes().Id("INFO").Id("IPRT").Le(0xFFFFFFFF, 4).Zeros(4), false},
        {"a LIST of ordinary entries", Bytes().Id("INFO").Id("INAM").Le(3, 4).Id("T").Zeros(3), false},
    };
    for (const auto& c : cases)
        for (const bool afterAudio : {false, true})
            // A live pipe only where the walk ends within the bytes sent:
            // where it loops (else it waits for the chunk after the LIST).
            for (const Way way : {Way::File, Way::EndedPipe, Way::LivePipe}) {
                if (way == Way::LivePipe && !c.loops)
                    continue;
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(afterAudio ? "after the audio" : "before the audio");
                SCOPED_TRACE(static_cast<int>(way));
                InputOn input(WavWithList(c.body, afterAudio).str(), way);
                EXPECT_EQ(HasListThatLoops(input.bytes()), c.loops);
            }
}

Bytes Caf(const Bytes& chunks)
{
    double rate = 44100;
    uint64_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rate);
    const Bytes desc =
        Bytes().Id("desc").Be(32, 8).Be(rateBits, 8).Id("lpcm").Be(2, 4).Be(4, 4).Be(1, 4).Be(2, 4).Be(16, 4);
    return Bytes().Id("caff").Be(1, 2).Be(0, 2).Then(desc).Then(chunks);
}

TEST(ContainerHeaders, AnOpenEndedCafGivesItsDescriptionAndWhereItsAudioStarts)
{
    // 8 of file header, desc 44, the data chunk's 12 and its edit count 4.
    InputOn openEnded(Caf(Bytes().Id("data").Be(~uint64_t{0}, 8).Be(0, 4).Zeros(16)).str(), Way::File);
    const std::optional<CafAudio> caf = ReadOpenEndedCaf(openEnded.bytes());
    ASSERT_TRUE(caf);
    EXPECT_EQ(caf->rate, 44100);
    EXPECT_EQ(std::string(caf->formatId, 4), "lpcm");
    EXPECT_EQ(caf->formatFlags, 2u);
    EXPECT_EQ(caf->channels, 2u);
    EXPECT_EQ(caf->bitsPerChannel, 16u);
    EXPECT_EQ(caf->audioOffset, 68);

    // A sized audio chunk is libsndfile's to read; without a desc first there is no format.
    InputOn sized(Caf(Bytes().Id("data").Be(4 + 16, 8).Be(0, 4).Zeros(16)).str(), Way::File);
    EXPECT_FALSE(ReadOpenEndedCaf(sized.bytes()));
    InputOn noDesc(Bytes().Id("caff").Be(1, 2).Be(0, 2).Id("data").Be(~uint64_t{0}, 8).Zeros(20).str(),
                   Way::File);
    EXPECT_FALSE(ReadOpenEndedCaf(noDesc.bytes()));
}

}  // namespace
}  // namespace vssenc
