/*
 * Reads the settings file again with SimpleIni and compares each value as written with what the
 * loader put in the record, turning every value not taken literally into one line of text. Whole
 * numbers run through one table and switches through a second, so the lines come out numbers
 * first, then switches, each in table order. Keys absent from the file are passed over, and a file
 * that cannot be loaded gives no lines at all. The record is only read.
 */
#include "tools/vssenc/module/settings_file_check.h"

#include <cstdint>
#include <cstdlib>
#include <strings.h>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace vssenc {
namespace {

// The lowest and highest quality libvorbis takes, in the record's hundredths.
constexpr int32_t MinQuality = -10;
constexpr int32_t MaxQuality = 100;

// Ties a key to its record field through a pointer to member, so one loop can compare them all.
struct NumberKey {
    const char* key;
    int32_t VorbisEncParam::*field;
    const char* why;  // why the loader changes a whole number it does not take
};

constexpr NumberKey NumberKeys[] = {
    {KeyBitrate, &VorbisEncParam::Bitrate,
     "is not one of the plug-in's mode bitrates (48 to 352 kbps as its settings dialog lists them; -1: "
     "quality mode)"},
    {KeyQuality, &VorbisEncParam::Quality, ""},
    {KeyLpfCutOffFreq, &VorbisEncParam::LpfCutOffFreq, "is above the highest cut-off, 48000 Hz"},
    {KeyMinBitrate, &VorbisEncParam::MinBitrate, "is below 0 or above the mode bitrate"},
    {KeyMaxBitrate, &VorbisEncParam::MaxBitrate, "is below the mode bitrate"},
};

struct SwitchKey {
    const char* key;
    uint32_t flag;
    bool onUnlessFalse;  // the loader's reading: anything but FALSE is on (else: only TRUE is on)
};

constexpr SwitchKey SwitchKeys[] = {
    {KeyCoupling, FlagCoupling, true},
    {KeyBitrateLimit, FlagBitrateLimit, false},
    {KeyHardLimit, FlagHardLimit, false},
};

std::string Trimmed(std::string text)
{
    const char* blanks = " \t\r\n";
    text.erase(0, text.find_first_not_of(blanks));
    // For text of blanks alone the erase above has already emptied it; find_last_not_of then
    // returns npos, and npos + 1 wraps to 0, which is a valid position.
    text.erase(text.find_last_not_of(blanks) + 1);
    // The size test keeps a lone quote from counting as its own partner. Blanks inside the quotes
    // stay, so " 128" in quotes later fails as a whole number.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

// A whole number, as written: an optional sign and decimal digits only.
bool IsWholeNumber(const std::string& text, long long* value)
{
    // Eleven characters hold the longest 32-bit value, -2147483648, and are too few to overflow
    // strtoll.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    // *end catches trailing text as in 128k. strtoll skips leading blanks by itself, so the first
    // character needs its own test.
    return *end == 0 && text.find_first_of("0123456789") != std::string::npos && text[0] != ' ' &&
           text[0] != '\t';
}

}  // namespace

std::vector<std::string> CheckSettingsFile(const std::string& path, const VorbisEncParam& loaded)
{
    std::vector<std::string> lines;
    // Not UTF-8, repeated keys kept, no multi-line values. Without the second setting a later
    // duplicate would replace the first value, and GetValue could no longer return the first.
    CSimpleIniA ini(false, true, false);
    if (ini.LoadFile(path.c_str()) < 0)
        return lines;
    // Tells an absent key (false) from an empty one, which is found and then reported.
    auto text = [&ini](const char* key, std::string* value) {
        const char* found = ini.GetValue(SettingsSection, key, nullptr);
        if (found != nullptr)
            *value = Trimmed(found);
        return found != nullptr;
    };
    for (const NumberKey& k : NumberKeys) {
        std::string value;
        if (!text(k.key, &value))
            continue;
        const std::string given = std::string(k.key) + "=" + value;
        const std::string used =
            "the plug-in uses " + std::string(k.key) + "=" + std::to_string(loaded.*k.field);
        long long number = 0;
        // The order matters: the quality tests are reached only when the loader kept the number.
        // Quality=120 kept as 120 is reported as above 100.
        if (!IsWholeNumber(value, &number))
            lines.push_back(given + " is not a whole number; " + used);
        else if (number != loaded.*k.field)
            lines.push_back(given + " " + k.why + "; " + used);
        else if (k.field == &VorbisEncParam::Quality && number < MinQuality)
            lines.push_back(
                given + " is below " + std::to_string(MinQuality) +
                " (hundredths of libvorbis's quality scale), which the library refuses in quality mode");
        else if (k.field == &VorbisEncParam::Quality && number > MaxQuality)
            lines.push_back(
                given + " is above " + std::to_string(MaxQuality) +
                " (hundredths of libvorbis's quality scale); in quality mode the library encodes at " +
                std::to_string(MaxQuality) + ", its highest");
    }
    for (const SwitchKey& k : SwitchKeys) {
        std::string value;
        if (!text(k.key, &value) || ::strcasecmp(value.c_str(), "TRUE") == 0 ||
            ::strcasecmp(value.c_str(), "FALSE") == 0)
            continue;
        // The reading named comes from the row, not from the record's flags: a value of 1 counts
        // as TRUE for coupling but as FALSE for the two limits.
        lines.push_back(std::string(k.key) + "=" + value +
                        " is neither TRUE nor FALSE; the plug-in reads it as " +
                        (k.onUnlessFalse ? "TRUE" : "FALSE"));
    }
    return lines;
}

}  // namespace vssenc
