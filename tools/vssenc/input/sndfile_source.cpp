#include "tools/vssenc/input/sndfile_source.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/vss_types.h"
#include "tools/vssenc/input/containers/audio_chunk.h"
#include "tools/vssenc/input/input_bytes.h"
#include "tools/vssenc/tags/charset.h"

namespace vssenc {

// What the header promises of the audio libsndfile opened.
struct DeclaredSize {
    bool found = false;
    bool cut = false;  // the input ends inside the fields that give the size
    bool placeholder = false;
    bool linear = false;      // samples of a fixed size: the size gives the frames
    uint64_t field = 0;       // the size field as written
    int64_t audioBytes = -1;  // the bytes of audio it promises; -1 for a placeholder
    int64_t frames = -1;      // the frames it promises; -1 for a placeholder or a coded encoding
    int64_t held = -1;        // the bytes the input holds instead, where it holds fewer
};

namespace {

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
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Bytes per sample of the encodings whose audio size gives the frame count.
int LinearSampleBytes(int subformat)
{
    switch (subformat) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The containers whose header gives the size of their audio (read by
// ReadAudioChunk), and whether they are made of chunks: a chunk may follow
// the audio chunk, and audio that runs past the size is read as headerless
// data from where the audio starts.
struct SizedContainer {
    int container;
    bool chunks;
};
constexpr SizedContainer SizedContainers[] = {
    {SF_FORMAT_WAV, true}, {SF_FORMAT_WAVEX, true}, {SF_FORMAT_RF64, true},
    {SF_FORMAT_W64, true}, {SF_FORMAT_AIFF, true},  {SF_FORMAT_AU, false},
};

const SizedContainer* SizedContainerOf(const SF_INFO& info)
{
    for (const SizedContainer& row : SizedContainers)
        if (row.container == (info.format & SF_FORMAT_TYPEMASK))
            return &row;
    return nullptr;
}

// The containers made of chunks.
bool HasChunks(const SF_INFO& info)
{
    const SizedContainer* row = SizedContainerOf(info);
    return row != nullptr && row->chunks;
}

DeclaredSize DeclaredSizeOf(InputBytes& bytes, const SF_INFO& info)
{
    DeclaredSize d;
    const std::optional<AudioChunk> chunk =
        SizedContainerOf(info) != nullptr ? ReadAudioChunk(bytes) : std::nullopt;
    if (!chunk)
        return d;
    if (chunk->cut) {
        d.cut = true;
        return d;
    }
    const int sampleBytes = LinearSampleBytes(info.format & SF_FORMAT_SUBMASK);
    d.found = true;
    d.field = chunk->field;
    d.placeholder = chunk->openEnded;
    d.linear = sampleBytes > 0;
    d.audioBytes = chunk->audioBytes;
    d.held = chunk->held;
    if (!d.placeholder && d.linear)
        d.frames = d.audioBytes / (static_cast<int64_t>(sampleBytes) * info.channels);
    return d;
}

// libsndfile's frame count where it is one of a real file.
bool PlausibleFrames(const SF_INFO& info)
{
    return info.frames > 0 && info.frames < (int64_t{1} << 48);
}

// The encodings libsndfile reads as headerless data, for audio that runs past
// what its header says.
bool ReadableAsRaw(const SF_INFO& info)
{
    return LinearSampleBytes(info.format & SF_FORMAT_SUBMASK) > 0 && HasChunks(info);
}

SF_INFO RawInfoOf(const SF_INFO& info)
{
    SF_INFO raw{};
    int endian = info.format & SF_FORMAT_ENDMASK;
    if (endian == SF_ENDIAN_FILE)
        endian = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
    raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | endian;
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    return raw;
}

// Whether the bytes at offset look like the next chunk of a RIFF or AIFF file
// (a printable identifier) rather than audio.
bool ChunkFollows(InputBytes& bytes, int64_t offset)
{
    char id[4];
    if (bytes.ReadAt(offset, id, 4) != 4)
        return true;
    for (char c : id)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// The encodings whose decoders read on after the end of the data, block by
// block up to the size the header gives (PCM stops at the end, and FLAC, Ogg
// and MPEG end their own streams).
bool PadsShortReads(const SF_INFO& info)
{
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG)
        return false;
    return LinearSampleBytes(info.format & SF_FORMAT_SUBMASK) == 0;
}

// The format of an open-ended CAF's audio as headerless data; 0 for formats
// that cannot be read that way (compressed ones).
int CafRawFormat(const CafAudio& caf)
{
    const int endian = (caf.formatFlags & 2) != 0 ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG;
    const uint32_t bits = caf.bitsPerChannel;
    if (std::memcmp(caf.formatId, "ulaw", 4) == 0)
        return SF_FORMAT_RAW | SF_FORMAT_ULAW;
    if (std::memcmp(caf.formatId, "alaw", 4) == 0)
        return SF_FORMAT_RAW | SF_FORMAT_ALAW;
    if (std::memcmp(caf.formatId, "lpcm", 4) != 0)
        return 0;
    int sub = 0;
    if ((caf.formatFlags & 1) != 0)
        sub = bits == 32 ? SF_FORMAT_FLOAT : bits == 64 ? SF_FORMAT_DOUBLE : 0;
    else
        sub = bits == 8    ? SF_FORMAT_PCM_S8
              : bits == 16 ? SF_FORMAT_PCM_16
              : bits == 24 ? SF_FORMAT_PCM_24
              : bits == 32 ? SF_FORMAT_PCM_32
                           : 0;
    return sub != 0 ? SF_FORMAT_RAW | sub | endian : 0;
}

SF_INFO CafInfoOf(const CafAudio& caf)
{
    SF_INFO info{};
    info.format = CafRawFormat(caf);
    info.samplerate = caf.rate >= 1 && caf.rate <= 1e7 ? static_cast<int>(caf.rate) : 0;
    info.channels = static_cast<int>(caf.channels);
    return info;
}

// What the plug-in is given of an encoding libsndfile opened, and how it is named.
struct Encoding {
    SampleKind kind = SampleKind::F32;
    bool converted = true;
    std::string description;
};

Encoding ClassifyEncoding(const SF_INFO& info, bool caf)
{
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const SubformatInfo* found = nullptr;
    for (const SubformatInfo& entry : Subformats)
        if (entry.subformat == sub)
            found = &entry;
    Encoding encoding;
    std::string subText;
    if (found != nullptr) {
        encoding.kind = found->kind;
        encoding.converted = !found->native;
        subText = found->text;
    } else {
        // Lossy codecs (Vorbis, Opus, MPEG) and anything newer decode to float.
        SF_FORMAT_INFO subInfo{};
        subInfo.format = sub;
        subText = sf_command(nullptr, SFC_GET_FORMAT_INFO, &subInfo, sizeof subInfo) == 0 && subInfo.name
                      ? subInfo.name
                      : "encoded audio";
    }
    encoding.description = subText + " in " + (caf ? std::string("CAF") : ContainerName(info.format));
    return encoding;
}

}  // namespace

const std::vector<RawLayout>& RawLayouts()
{
    static const std::vector<RawLayout> layouts{
        {8, false, SF_FORMAT_PCM_U8},  {16, false, SF_FORMAT_PCM_16}, {24, false, SF_FORMAT_PCM_24},
        {32, false, SF_FORMAT_PCM_32}, {32, true, SF_FORMAT_FLOAT},   {64, true, SF_FORMAT_DOUBLE},
    };
    return layouts;
}

const RawLayout* RawLayoutOf(const RawFormat& raw)
{
    for (const RawLayout& layout : RawLayouts())
        if (layout.bits == raw.bits && layout.floating == raw.floating)
            return &layout;
    return nullptr;
}

namespace {

// The headerless format of --raw's layout; false with *error where there is no such layout.
bool HeaderlessInfo(const RawFormat& raw, SF_INFO* info, std::string* error)
{
    const RawLayout* layout = RawLayoutOf(raw);
    if (layout == nullptr) {
        auto sizes = [](bool floating) {
            std::string list;
            for (const RawLayout& layout : RawLayouts())
                if (layout.floating == floating)
                    list += (list.empty() ? "" : ", ") + std::to_string(layout.bits);
            return list;
        };
        *error = std::to_string(raw.bits) + "-bit " + (raw.floating ? "float" : "integer") +
                 " raw PCM is not supported (integer: " + sizes(false) + "; float: " + sizes(true) + ")";
        return false;
    }
    info->format = SF_FORMAT_RAW | layout->subformat | (raw.bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    info->samplerate = raw.rate;
    info->channels = raw.channels;
    return true;
}

}  // namespace

std::unique_ptr<SndfileSource> SndfileSource::Open(InputBytes* input, const RawFormat* raw, bool ignoreLength,
                                                   std::string* error)
{
    std::unique_ptr<SndfileSource> source(new SndfileSource);
    source->bytes_ = input;
    source->ignoreLength_ = ignoreLength;
    bool caf = false;
    if (!source->OpenFile(raw, &caf, error))
        return nullptr;
    const Encoding encoding = ClassifyEncoding(source->info_, caf);
    source->kind_ = encoding.kind;
    source->converted_ = encoding.converted;
    source->description_ = encoding.description;
    if (raw != nullptr || caf)
        source->TakeHeaderlessLength();
    else if (!source->TakeDeclaredLength(error))
        return nullptr;
    input->KeepNoMore();
    return source;
}

bool SndfileSource::OpenFile(const RawFormat* raw, bool* caf, std::string* error)
{
    InputBytes& bytes = *bytes_;
    if (raw != nullptr && !HeaderlessInfo(*raw, &info_, error))
        return false;
    // libsndfile refuses a CAF whose audio runs to the end: its audio is read
    // as headerless data from the chunk on.
    const std::optional<CafAudio> openEnded = raw == nullptr ? ReadOpenEndedCaf(bytes) : std::nullopt;
    if (openEnded) {
        info_ = CafInfoOf(*openEnded);
        if (info_.format == 0) {
            *error = "the CAF audio chunk runs to the end of the input (size -1), which is read only for "
                     "uncompressed audio";
            return false;
        }
        rawBase_ = openEnded->audioOffset;
        *caf = true;
    }
    // libsndfile never returns from such a header (nor reads again, so a
    // stop signal cannot end it either).
    if (raw == nullptr && !openEnded && HasListThatLoops(bytes)) {
        *error = bytes.interrupted() ? "stopped while reading the header"
                                     : "damaged header: a LIST entry's size runs back inside the LIST (not encoded)";
        return false;
    }
    file_ = bytes.OpenSndfile(rawBase_, &info_);
    if (file_ == nullptr) {
        *error = bytes.interrupted() ? "stopped while reading the header" : Trimmed(sf_strerror(nullptr));
        return false;
    }
    reader_ = file_;
    if (info_.channels <= 0 || info_.samplerate <= 0) {
        *error = "the file reports no channels or no sample rate";
        return false;
    }
    return true;
}

void SndfileSource::TakeHeaderlessLength()
{
    // A regular file's size gives the length, a stream has none.
    rawFrameBytes_ = LinearSampleBytes(info_.format & SF_FORMAT_SUBMASK) * info_.channels;
    if (bytes_->regular() && PlausibleFrames(info_))
        totalFrames_ = info_.frames;
}

bool SndfileSource::ReadAsHeaderlessFrom(int64_t offset)
{
    SF_INFO rawInfo = RawInfoOf(info_);
    reader_ = bytes_->OpenSndfile(offset, &rawInfo);
    rawFrameBytes_ = LinearSampleBytes(info_.format & SF_FORMAT_SUBMASK) * info_.channels;
    rawBase_ = offset;
    return reader_ != nullptr;
}

bool SndfileSource::TakeDeclaredLength(std::string* error)
{
    InputBytes& bytes = *bytes_;
    const bool stream = !bytes.regular();
    // What the header promises, against what libsndfile will deliver.
    const DeclaredSize declared = DeclaredSizeOf(bytes, info_);
    // An input cut inside its header (in the audio chunk's size field, say)
    // opens as one of no frames with no real size: there is audio it never
    // reaches, so it is no empty input.
    if (info_.frames == 0 && declared.cut) {
        *error = std::string("the ") + (stream ? "input" : "file") + " ends inside its header (truncated)";
        return false;
    }
    dataOffset_ = bytes.PositionOf(file_);
    chunkAtData_ = HasChunks(info_) && ChunkFollows(bytes, dataOffset_);
    const bool sized = declared.found && declared.linear && dataOffset_ > 0;
    // A streaming writer's header on a stream; a size of 0 in a file with
    // bytes after it that are no chunk.
    const bool placeholderStream = stream && sized && declared.placeholder && ReadableAsRaw(info_);
    const bool zeroInFile = !stream && sized && declared.field == 0 && info_.frames == 0 &&
                            bytes.size() > dataOffset_ && !chunkAtData_;
    if (placeholderStream || zeroInFile)
        return ReadPastOpenEndedSize(error);
    return HoldToDeclaredSize(declared, error);
}

bool SndfileSource::ReadPastOpenEndedSize(std::string* error)
{
    InputBytes& bytes = *bytes_;
    if (!bytes.regular()) {
        // The audio runs to the end of the stream.
        if (!ReadAsHeaderlessFrom(dataOffset_)) {
            *error = Trimmed(sf_strerror(nullptr));
            return false;
        }
        return true;
    }
    const std::string after = std::to_string(bytes.size() - dataOffset_);
    if (!ignoreLength_) {
        *error = "the header gives the audio a size of 0, but " + after +
                 " bytes follow it (--ignore-length reads them as audio)";
        return false;
    }
    if (!ReadableAsRaw(info_) || !ReadAsHeaderlessFrom(dataOffset_)) {
        *error = "the header gives the audio a size of 0, and its encoding cannot be read without one";
        return false;
    }
    notes_.push_back("the header gives the audio a size of 0; the " + after +
                     " bytes after it are read as audio");
    totalFrames_ = (bytes.size() - dataOffset_) / rawFrameBytes_;
    return true;
}

bool SndfileSource::HoldToDeclaredSize(const DeclaredSize& declared, std::string* error)
{
    const bool stream = !bytes_->regular();
    const bool plausible = PlausibleFrames(info_);
    if (declared.found && declared.linear)
        promisedFrames_ = declared.frames;
    else if (plausible && !(stream && (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG))
        // An MPEG stream's length is an estimate from its first frames, no promise.
        promisedFrames_ = info_.frames;
    if (!stream && plausible)
        totalFrames_ = info_.frames;
    else if (stream)
        totalFrames_ = promisedFrames_;
    // A regular file's size shows a cut before anything is encoded.
    if (!stream && promisedFrames_ > info_.frames) {
        const std::string detail = "the header promises " + std::to_string(promisedFrames_) +
                                   " frames, the file holds " + std::to_string(info_.frames);
        if (!ignoreLength_) {
            *error = "the file is truncated: " + detail + " (--ignore-length encodes what is there)";
            return false;
        }
        notes_.push_back("the file is truncated (" + detail + "); encoding what is there");
        promisedFrames_ = info_.frames;
    }
    // A coded encoding's size is a promise of bytes: held to it where the
    // input's size is known (a file, or a stream that has already ended)
    // and it holds fewer.
    if (declared.found && !declared.linear && declared.held >= 0) {
        const std::string input = stream ? "input" : "file";
        const std::string detail = "the header promises " + std::to_string(declared.audioBytes) +
                                   " bytes of audio, the " + input + " holds " +
                                   std::to_string(declared.held);
        if (!ignoreLength_) {
            *error = "the " + input + " is truncated: " + detail + " (--ignore-length encodes what is there)";
            return false;
        }
        notes_.push_back("the " + input + " is truncated (" + detail + "); encoding what is there");
    }
    return true;
}

SndfileSource::~SndfileSource()
{
    if (reader_ != nullptr && reader_ != file_)
        bytes_->CloseSndfile(reader_);
    if (file_ != nullptr)
        bytes_->CloseSndfile(file_);
}

void SndfileSource::Read(void* buffer, uint32_t wanted, uint32_t* got)
{
    *got = 0;
    const uint32_t frameBytes = blockAlign();
    const sf_count_t frames = frameBytes > 0 ? wanted / frameBytes : 0;
    if (frames == 0)
        return;
    // libsndfile's block decoders pad a short read with silence and go on for
    // as many blocks as the header's size gives: on a stream, whose length
    // libsndfile does not know, the audio ends where the bytes end.
    if (!bytes_->regular() && PadsShortReads(info_) && bytes_->ReadPastEnd(reader_))
        return;
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(info_.channels);
    auto* out = static_cast<uint8_t*>(buffer);
    sf_count_t n = 0;

    switch (kind_) {
    case SampleKind::U8: {
        // libsndfile scales 8-bit samples to the top byte of a short.
        scratch_.resize((samples + 1) / 2);
        auto* shorts = reinterpret_cast<int16_t*>(scratch_.data());
        n = sf_readf_short(reader_, shorts, frames);
        for (size_t i = 0; i < static_cast<size_t>(n) * info_.channels; ++i)
            out[i] = static_cast<uint8_t>((shorts[i] >> 8) + 128);
        break;
    }
    case SampleKind::S16: {
        scratch_.resize((samples + 1) / 2);
        auto* shorts = reinterpret_cast<int16_t*>(scratch_.data());
        n = sf_readf_short(reader_, shorts, frames);
        std::memcpy(out, shorts, static_cast<size_t>(n) * info_.channels * 2);
        break;
    }
    case SampleKind::S24: {
        // 32-bit reads carry a 24-bit sample in the top three bytes.
        scratch_.resize(samples);
        n = sf_readf_int(reader_, scratch_.data(), frames);
        for (size_t i = 0; i < static_cast<size_t>(n) * info_.channels; ++i) {
            const uint32_t v = static_cast<uint32_t>(scratch_[i]);
            out[3 * i] = static_cast<uint8_t>(v >> 8);
            out[3 * i + 1] = static_cast<uint8_t>(v >> 16);
            out[3 * i + 2] = static_cast<uint8_t>(v >> 24);
        }
        break;
    }
    case SampleKind::S32: {
        scratch_.resize(samples);
        n = sf_readf_int(reader_, scratch_.data(), frames);
        std::memcpy(out, scratch_.data(), static_cast<size_t>(n) * info_.channels * 4);
        break;
    }
    case SampleKind::F32: {
        scratch_.resize(samples);
        auto* floats = reinterpret_cast<float*>(scratch_.data());
        n = sf_readf_float(reader_, floats, frames);
        std::memcpy(out, floats, static_cast<size_t>(n) * info_.channels * 4);
        break;
    }
    }
    if (n < 0)
        n = 0;
    framesRead_ += n;
    *got = static_cast<uint32_t>(n) * frameBytes;
}

TagSet SndfileSource::tags() const
{
    // libsndfile's string ids of the fields.
    static constexpr struct {
        TagField field;
        int id;
    } Strings[] = {
        {TagField::Title, SF_STR_TITLE},       {TagField::Artist, SF_STR_ARTIST},
        {TagField::Date, SF_STR_DATE},         {TagField::Album, SF_STR_ALBUM},
        {TagField::Track, SF_STR_TRACKNUMBER}, {TagField::Genre, SF_STR_GENRE},
        {TagField::Comment, SF_STR_COMMENT},
    };
    TagSet tags;
    for (const auto& s : Strings) {
        const char* text = sf_get_string(file_, s.id);
        tags[s.field] = text != nullptr ? MetadataToUtf8(text) : std::string();
    }
    return tags;
}

std::string SndfileSource::readProblem() const
{
    if (bytes_->error() != 0)
        return std::string("read failed: ") + std::strerror(bytes_->error());
    const bool shortOfPromise = promisedFrames_ >= 0 && framesRead_ < promisedFrames_;
    // A decoder that loses its way where the file was cut (FLAC) is a truncation too.
    const bool decodeError = sf_error(reader_) != SF_ERR_NO_ERROR;
    if (decodeError && !shortOfPromise)
        return "read failed: " + Trimmed(sf_strerror(reader_));
    if (shortOfPromise && !ignoreLength_)
        return "the input ended after " + std::to_string(framesRead_) + " of " +
               std::to_string(promisedFrames_) + " frames the header promises (truncated or damaged" +
               (decodeError ? ": " + Trimmed(sf_strerror(reader_)) : std::string()) +
               "; --ignore-length encodes what is there)";
    return {};
}

bool SndfileSource::audioPartEmpty() const
{
    const int64_t size = bytes_->size();
    if (size < 0)
        return true;
    if (rawFrameBytes_ > 0)
        return size - rawBase_ < rawFrameBytes_;
    return dataOffset_ < 0 || size <= dataOffset_ || chunkAtData_;
}

std::vector<std::string> SndfileSource::notes() const
{
    std::vector<std::string> notes = notes_;
    // libsndfile reads on past an audio chunk whose end it does not trust
    // (the chunk after it is damaged, say): what it reads is encoded.
    for (std::string& note : LengthNotes(promisedFrames_, framesRead_, ignoreLength_))
        notes.push_back(std::move(note));
    // Headerless data that does not end on a frame boundary.
    const int64_t size = bytes_->size();
    if (rawFrameBytes_ > 0 && size > rawBase_ && !bytes_->interrupted()) {
        const int64_t partial = (size - rawBase_) % rawFrameBytes_;
        if (partial != 0)
            notes.push_back("the last " + std::to_string(partial) +
                            (partial == 1 ? " byte does" : " bytes do") + " not make a whole frame (" +
                            std::to_string(rawFrameBytes_) + " bytes) and " +
                            (partial == 1 ? "was" : "were") + " dropped");
    }
    return notes;
}

}  // namespace vssenc
