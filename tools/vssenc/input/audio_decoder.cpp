/*
 * Holds what the decoders share: the width and wording of each sample kind, and the notes that
 * compare the frames read with the header's count.
 */
#include "tools/vssenc/input/audio_decoder.h"

namespace vssenc {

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
    // Reached only by a value outside the enumeration.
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

std::vector<std::string> LengthNotes(int64_t promised, int64_t read, bool ignoreLength)
{
    std::vector<std::string> notes;
    // A promise of -1 silences both notes. With 1000 promised, 1200 read gives the first note; 800
    // gives the second only under ignoreLength, as FlacSource reports that shortfall as a read
    // problem otherwise.
    if (promised >= 0 && read > promised)
        notes.push_back("the input held more audio than its header promises (" + std::to_string(read) +
                        " frames, the header " + std::to_string(promised) + "); encoded all of it");
    if (promised >= 0 && read < promised && ignoreLength)
        notes.push_back("the input ended after " + std::to_string(read) + " of " + std::to_string(promised) +
                        " frames the header promises (truncated); encoded what is there");
    return notes;
}

}  // namespace vssenc
