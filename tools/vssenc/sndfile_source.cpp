/*
 * Decodes an audio file, standard input or headerless PCM through libsndfile and hands it out as
 * interleaved frames. Open settles on one sample kind from the file's subformat; GetFormat
 * announces that kind and Read delivers it, so the two must stay in step. Read returns VSS_OK even
 * when data runs short and merely counts the frames delivered. The caller learns of a decoding
 * error or an early end by asking readProblem once reading is over.
 */
#include "tools/vssenc/sndfile_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/vss_types.h"

namespace vssenc {
namespace {

// One row ties a libsndfile subformat to the kind Read delivers. A row with native false makes
// Open set converted_; a subformat without a row is decoded to float there.
struct SubformatInfo {
    int subformat;
    const char* text;
    SampleKind kind;
    bool native;  // the plug-in reads it as it is (after libsndfile's byte-order handling)
};

// 8-bit files go to the 8-bit unsigned reader (signed ones shifted by 128);
// coded formats go to the reader of their decoded resolution.
constexpr SubformatInfo Subformats[] = {
    {SF_FORMAT_PCM_U8, "8-bit unsigned PCM", SampleKind::U8, true},
    {SF_FORMAT_PCM_S8, "8-bit signed PCM", SampleKind::U8, false},
    {SF_FORMAT_PCM_16, "16-bit PCM", SampleKind::S16, true},
    {SF_FORMAT_PCM_24, "24-bit PCM", SampleKind::S24, true},
    {SF_FORMAT_PCM_32, "32-bit PCM", SampleKind::S32, true},
    {SF_FORMAT_FLOAT, "32-bit float", SampleKind::F32, true},
    {SF_FORMAT_DOUBLE, "64-bit float", SampleKind::F32, false},
    {SF_FORMAT_ULAW, "u-law", SampleKind::S16, false},
    {SF_FORMAT_ALAW, "A-law", SampleKind::S16, false},
    {SF_FORMAT_IMA_ADPCM, "IMA ADPCM", SampleKind::S16, false},
    {SF_FORMAT_MS_ADPCM, "MS ADPCM", SampleKind::S16, false},
    {SF_FORMAT_GSM610, "GSM 6.10", SampleKind::S16, false},
    {SF_FORMAT_DWVW_12, "12-bit DWVW", SampleKind::S16, false},
    {SF_FORMAT_DWVW_16, "16-bit DWVW", SampleKind::S16, false},
    {SF_FORMAT_DWVW_24, "24-bit DWVW", SampleKind::S24, false},
    {SF_FORMAT_DPCM_8, "8-bit DPCM", SampleKind::S16, false},
    {SF_FORMAT_DPCM_16, "16-bit DPCM", SampleKind::S16, false},
    {SF_FORMAT_ALAC_16, "16-bit ALAC", SampleKind::S16, false},
    {SF_FORMAT_ALAC_20, "20-bit ALAC", SampleKind::S24, false},
    {SF_FORMAT_ALAC_24, "24-bit ALAC", SampleKind::S24, false},
    {SF_FORMAT_ALAC_32, "32-bit ALAC", SampleKind::S32, false},
};

// SFC_GET_FORMAT_INFO looks up either a container or a subformat, so the subformat bits are masked
// off first. The query concerns the library and not an open file, hence the null handle.
std::string ContainerName(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "audio file";
}

// libsndfile's error texts end with a full stop; messages here do not.
std::string Trimmed(const char* text)
{
    std::string s = text != nullptr ? text : "unknown error";
    // Strips from the end one character at a time, so a text ending in ".\n" loses both.
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The data-chunk line of libsndfile's header log when the header promises more
// audio than the file holds: "data : 352800 (should be 99956)".
bool HeaderPromisesMore(SNDFILE* file, std::string* detail)
{
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    // strstr and sscanf read up to a NUL, so the buffer gets one even if the log fills it.
    log.back() = 0;
    // The leading newline keeps the match to the start of a log line; the pattern is 8 characters
    // long, which is the offset sscanf starts from.
    const char* line = std::strstr(log.data(), "\ndata : ");
    if (line == nullptr)
        return false;
    // Both numbers are found only when the log adds the "should be" part. With 352800 declared and
    // 99956 present the check reports truncation; a line with one number gives a count of 1 and
    // passes.
    unsigned long long declared = 0, present = 0;
    if (std::sscanf(line + 8, "%llu (should be %llu)", &declared, &present) != 2)
        return false;
    // Streamed writers leave 0 or all-ones as the size; that is no truncation.
    if (declared == 0 || declared >= 0xFFFFFFF0ull || present >= declared)
        return false;
    *detail = "the header promises " + std::to_string(declared) + " bytes of audio, the file holds " +
              std::to_string(present);
    return true;
}

}  // namespace

// Size of a sample as Read packs it: S24 takes 3 bytes without padding, so a stereo frame is 6
// bytes.
int BytesPerSample(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8:
        return 1;
    case SampleKind::S16:
        return 2;
    case SampleKind::S24:
        return 3;
    case SampleKind::S32:
        return 4;
    case SampleKind::F32:
        return 4;
    }
    return 2;
}

const char* SampleKindText(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8:
        return "8-bit unsigned integer";
    case SampleKind::S16:
        return "16-bit integer";
    case SampleKind::S24:
        return "24-bit integer";
    case SampleKind::S32:
        return "32-bit integer";
    case SampleKind::F32:
        return "32-bit float";
    }
    return "?";
}

// Each failure sets *error and returns null. Once sf_open_fd has succeeded, dropping source closes
// the file through the destructor.
std::unique_ptr<SndfileSource> SndfileSource::Open(const std::string& path, const RawFormat* raw,
                                                   bool ignoreLength, std::string* error)
{
    std::unique_ptr<SndfileSource> source(new SndfileSource);
    SF_INFO& info = source->info_;
    if (raw != nullptr) {
        // 0 stands for a width without a subformat: 24-bit float stays 0 and is refused, 64-bit
        // float becomes SF_FORMAT_DOUBLE.
        int sub = 0;
        if (raw->floating)
            sub = raw->bits == 64 ? SF_FORMAT_DOUBLE : raw->bits == 32 ? SF_FORMAT_FLOAT : 0;
        else
            sub = raw->bits == 8    ? SF_FORMAT_PCM_U8
                  : raw->bits == 16 ? SF_FORMAT_PCM_16
                  : raw->bits == 24 ? SF_FORMAT_PCM_24
                  : raw->bits == 32 ? SF_FORMAT_PCM_32
                                    : 0;
        if (sub == 0) {
            *error = std::to_string(raw->bits) + "-bit " + (raw->floating ? "float" : "integer") +
                     " raw PCM is not supported (integer: 8, 16, 24, 32; float: 32, 64)";
            return nullptr;
        }
        // Raw data has no header, so libsndfile takes encoding, byte order, rate and channels from
        // info; they must be set before sf_open_fd.
        info.format = SF_FORMAT_RAW | sub | (raw->bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
        info.samplerate = raw->rate;
        info.channels = raw->channels;
    }

    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = std::strerror(errno);
            return nullptr;
        }
        // Opening a directory read-only succeeds on POSIX systems, so it has to be caught here to
        // get a clear message.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            *error = "is a directory";
            return nullptr;
        }
    }
    // The last argument gives libsndfile ownership of a descriptor opened here, so nothing below
    // may close fd. Standard input is not handed over and stays open after sf_close.
    source->file_ = sf_open_fd(fd, SFM_READ, &info, path != "-" ? SF_TRUE : SF_FALSE);
    if (source->file_ == nullptr) {
        // libsndfile has closed the descriptor it was told to own.
        *error = Trimmed(sf_strerror(nullptr));
        return nullptr;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        *error = "the file reports no channels or no sample rate";
        return nullptr;
    }

    // The mask drops the container and byte-order bits, so 16-bit PCM in a big-endian AIFF and in
    // a little-endian WAV finds the same row.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const SubformatInfo* found = nullptr;
    for (const SubformatInfo& entry : Subformats)
        if (entry.subformat == sub)
            found = &entry;
    std::string subText;
    if (found != nullptr) {
        source->kind_ = found->kind;
        source->converted_ = !found->native;
        subText = found->text;
    } else {
        // Lossy codecs (Vorbis, Opus, MPEG) and anything newer decode to float.
        source->kind_ = SampleKind::F32;
        source->converted_ = true;
        SF_FORMAT_INFO subInfo{};
        subInfo.format = sub;
        subText = sf_command(nullptr, SFC_GET_FORMAT_INFO, &subInfo, sizeof subInfo) == 0 && subInfo.name
                      ? subInfo.name
                      : "encoded audio";
    }
    source->description_ = subText + " in " + ContainerName(info.format);

    // Headerless data from a pipe has no length; libsndfile then reports a huge one.
    struct stat st {};
    // fd is still open here, as libsndfile reads through it. The length is taken only below 2^48
    // frames, about 186 years at 48 kHz; otherwise totalFrames_ keeps its initial value.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool rawPipe = raw != nullptr && !regular;
    if (!rawPipe && info.frames > 0 && info.frames < (int64_t{1} << 48))
        source->totalFrames_ = info.frames;

    std::string detail;
    if (!ignoreLength && HeaderPromisesMore(source->file_, &detail)) {
        *error = "the file is truncated: " + detail + " (--ignore-length encodes what is there)";
        return nullptr;
    }
    return source;
}

SndfileSource::~SndfileSource()
{
    if (file_ != nullptr)
        sf_close(file_);
}

// A negative total means the length is unknown: *frames is then 0 and the status 1, so the count
// has a meaning only together with VSS_OK.
uint32_t SndfileSource::GetLength(uint64_t* frames)
{
    if (frames == nullptr)
        return VSS_E_INVALID;
    *frames = totalFrames_ >= 0 ? static_cast<uint64_t>(totalFrames_) : 0;
    return totalFrames_ >= 0 ? static_cast<uint32_t>(VSS_OK) : 1u;
}

uint32_t SndfileSource::GetFormat(WaveFormatRecord* format)
{
    if (format == nullptr)
        return VSS_E_INVALID;
    // For 44100 Hz stereo S24 this gives 3 bytes a sample, a block of 6, 264600 bytes a second and
    // 24 bits.
    const int bytes = BytesPerSample(kind_);
    format->wFormatTag = kind_ == SampleKind::F32 ? WaveFormatFloat : WaveFormatPcm;
    format->nChannels = static_cast<uint16_t>(info_.channels);
    format->nSamplesPerSec = static_cast<uint32_t>(info_.samplerate);
    format->nBlockAlign = static_cast<uint16_t>(bytes * info_.channels);
    format->nAvgBytesPerSec = format->nSamplesPerSec * static_cast<uint32_t>(bytes * info_.channels);
    format->wBitsPerSample = static_cast<uint16_t>(bytes * 8);
    return VSS_OK;
}

// Delivers whole frames only: 1000 bytes wanted with 6-byte frames reads 166 frames and sets *got
// to 996. The end of the input shows as VSS_OK with *got 0, and so does a request smaller than one
// frame.
uint32_t SndfileSource::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    if (got == nullptr)
        return VSS_E_INVALID;
    *got = 0;
    if (buffer == nullptr)
        return VSS_E_INVALID;
    const uint32_t frameBytes = blockAlign();
    const sf_count_t frames = frameBytes > 0 ? wanted / frameBytes : 0;
    if (frames == 0)
        return VSS_OK;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(info_.channels);
    auto* out = static_cast<uint8_t*>(buffer);
    sf_count_t n = 0;

    switch (kind_) {
    case SampleKind::U8: {
        // libsndfile scales 8-bit samples to the top byte of a short.
        scratch_.resize((samples + 1) / 2);
        // scratch_ holds ints, each with room for two shorts; rounding up gives 5 samples 3 ints.
        auto* shorts = reinterpret_cast<int16_t*>(scratch_.data());
        n = sf_readf_short(file_, shorts, frames);
        // A signed sample of -1 arrives as -256, becomes -1 after the shift and is stored as 127;
        // silence is stored as 128.
        for (size_t i = 0; i < static_cast<size_t>(n) * info_.channels; ++i)
            out[i] = static_cast<uint8_t>((shorts[i] >> 8) + 128);
        break;
    }
    case SampleKind::S16: {
        // Reading into scratch_ and copying the bytes works for whatever alignment the caller's
        // buffer has.
        scratch_.resize((samples + 1) / 2);
        auto* shorts = reinterpret_cast<int16_t*>(scratch_.data());
        n = sf_readf_short(file_, shorts, frames);
        std::memcpy(out, shorts, static_cast<size_t>(n) * info_.channels * 2);
        break;
    }
    case SampleKind::S24: {
        // 32-bit reads carry a 24-bit sample in the top three bytes.
        scratch_.resize(samples);
        n = sf_readf_int(file_, scratch_.data(), frames);
        for (size_t i = 0; i < static_cast<size_t>(n) * info_.channels; ++i) {
            // Writes the top three bytes, lowest first: 0x12345600 becomes 56 34 12. The lowest
            // byte is dropped.
            const uint32_t v = static_cast<uint32_t>(scratch_[i]);
            out[3 * i] = static_cast<uint8_t>(v >> 8);
            out[3 * i + 1] = static_cast<uint8_t>(v >> 16);
            out[3 * i + 2] = static_cast<uint8_t>(v >> 24);
        }
        break;
    }
    case SampleKind::S32: {
        scratch_.resize(samples);
        n = sf_readf_int(file_, scratch_.data(), frames);
        std::memcpy(out, scratch_.data(), static_cast<size_t>(n) * info_.channels * 4);
        break;
    }
    case SampleKind::F32: {
        scratch_.resize(samples);
        auto* floats = reinterpret_cast<float*>(scratch_.data());
        // libsndfile does the conversion in this call: 64-bit files are narrowed and lossy codecs
        // decoded to float.
        n = sf_readf_float(file_, floats, frames);
        std::memcpy(out, floats, static_cast<size_t>(n) * info_.channels * 4);
        break;
    }
    }
    // A negative count would turn into a huge *got after the unsigned cast and would lower
    // framesRead_.
    if (n < 0)
        n = 0;
    framesRead_ += n;
    *got = static_cast<uint32_t>(n) * frameBytes;
    return VSS_OK;
}

// libsndfile returns null for a string the file lacks; that field is then left empty. The strings
// come from the open file, so file_ must be valid.
TagSet SndfileSource::tags() const
{
    auto get = [this](int id) {
        const char* text = sf_get_string(file_, id);
        return text != nullptr ? MetadataToUtf8(text) : std::string();
    };
    TagSet tags;
    tags.title = get(SF_STR_TITLE);
    tags.artist = get(SF_STR_ARTIST);
    tags.album = get(SF_STR_ALBUM);
    tags.date = get(SF_STR_DATE);
    tags.track = get(SF_STR_TRACKNUMBER);
    tags.genre = get(SF_STR_GENRE);
    tags.comment = get(SF_STR_COMMENT);
    return tags;
}

// Meant for after the last Read: halfway through, the frame count is still short and would be
// reported as an early end. A libsndfile error comes first, being the more exact cause. With an
// unknown length only that error can be reported.
std::string SndfileSource::readProblem() const
{
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        return "read failed: " + Trimmed(sf_strerror(file_));
    if (totalFrames_ >= 0 && framesRead_ < totalFrames_)
        return "the input ended after " + std::to_string(framesRead_) + " of " +
               std::to_string(totalFrames_) + " frames (truncated or damaged)";
    return {};
}

}  // namespace vssenc
