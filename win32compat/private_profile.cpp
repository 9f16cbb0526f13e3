// Private-profile (INI file) access with the Windows rules:
// - "[section]" lines open a section, "key=value" lines hold values; key,
//   value and section names are trimmed of blanks, and a value in one pair of
//   matching quotes loses them; any other line (comments, blank lines) is kept
//   untouched but never matches.
// - Section and key names match without regard to ASCII case; the first
//   matching section and the first matching key in it win.
// - A write rewrites the one line it changes and keeps every other byte; the
//   new file replaces the old one by rename, so readers see either version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32compat/win32_api.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// One line of the file without its line end.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // entry value, trimmed
};

Line ParseLine(const std::string& raw)
{
    Line line;
    const std::string text = Trim(raw);
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.rfind(']');
        line.kind = Line::Section;
        line.name = Trim(close == std::string::npos ? text.substr(1) : text.substr(1, close - 1));
        return line;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return line;
    line.kind = Line::Entry;
    line.name = Trim(text.substr(0, equals));
    line.value = Trim(text.substr(equals + 1));
    return line;
}

// The file as lines, with the line end it uses.
struct ProfileText {
    std::vector<std::string> lines;  // without "\n"; a trailing '\r' stays
    bool endsWithNewline = true;
    const char* newline = "\n";
};

bool ReadWholeFile(const char* path, std::string& content)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

ProfileText SplitLines(const std::string& content)
{
    ProfileText profile;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            profile.lines.push_back(content.substr(start));
            profile.endsWithNewline = false;
            break;
        }
        profile.lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    if (!profile.lines.empty() && !profile.lines[0].empty() && profile.lines[0].back() == '\r')
        profile.newline = "\r\n";
    return profile;
}

// The header line of the first section called `section` (npos when absent)
// and the line that ends it.
struct SectionRange {
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionRange FindSection(const ProfileText& profile, const std::string& section)
{
    SectionRange range;
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        const Line line = ParseLine(profile.lines[i]);
        if (line.kind != Line::Section)
            continue;
        if (range.header != std::string::npos) {
            range.end = i;
            return range;
        }
        if (SameName(line.name, section))
            range.header = i;
    }
    range.end = profile.lines.size();
    return range;
}

size_t FindKey(const ProfileText& profile, const SectionRange& range, const std::string& key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const Line line = ParseLine(profile.lines[i]);
        if (line.kind == Line::Entry && SameName(line.name, key))
            return i;
    }
    return std::string::npos;
}

// The value of section/key; false when the file, section or key is missing.
bool LookUp(const char* path, const char* section, const char* key, std::string& value)
{
    std::string content;
    if (path == nullptr || !ReadWholeFile(path, content))
        return false;
    const ProfileText profile = SplitLines(content);
    const SectionRange range = FindSection(profile, Trim(section));
    if (range.header == std::string::npos)
        return false;
    const size_t at = FindKey(profile, range, Trim(key));
    if (at == std::string::npos)
        return false;
    value = ParseLine(profile.lines[at]).value;
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replaces `path` by a file holding `data`: a fresh file in the same
// directory, renamed over the old one.
bool ReplaceFileContent(const char* path, const std::string& data)
{
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = std::string(path) + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    struct stat old;
    if (::stat(path, &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    const bool written = WriteAll(fd, data);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Serialises writers of this process, so that no update is lost between the
// read and the rename of another one.
std::mutex writeLock;

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                               LPSTR buffer, DWORD size, LPCSTR fileName)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::string value;
    if (section == nullptr || key == nullptr || !LookUp(fileName, section, key, value)) {
        // Windows drops trailing blanks of the default text.
        value = defaultText == nullptr ? std::string() : std::string(defaultText);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    const size_t copied = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    std::string value;
    if (section == nullptr || key == nullptr || !LookUp(fileName, section, key, value) || value.empty())
        return static_cast<UINT>(defaultValue);
    // Optional blanks and sign, then the leading decimal digits; no digit reads 0.
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    UINT result = 0;  // wraps like the Windows conversion
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10u + static_cast<UINT>(value[i] - '0');
    return negative ? 0u - result : result;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (section == nullptr || fileName == nullptr)
        return 0;
    const std::lock_guard<std::mutex> guard(writeLock);

    std::string content;
    if (!ReadWholeFile(fileName, content) && errno != ENOENT)
        return 0;
    ProfileText profile = SplitLines(content);
    const std::string sectionName = Trim(section);
    const SectionRange range = FindSection(profile, sectionName);

    auto& lines = profile.lines;
    if (key == nullptr) {
        // A null key deletes the whole section.
        if (range.header == std::string::npos)
            return 1;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                    lines.begin() + static_cast<std::ptrdiff_t>(range.end));
    } else {
        const std::string keyName = Trim(key);
        const std::string cr = std::strcmp(profile.newline, "\r\n") == 0 ? "\r" : "";
        const size_t at = range.header == std::string::npos ? std::string::npos : FindKey(profile, range, keyName);
        if (value == nullptr) {
            // A null value deletes the key.
            if (at == std::string::npos)
                return 1;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (at != std::string::npos) {
            // Keep the key as the file spells it.
            lines[at] = ParseLine(lines[at]).name + "=" + value + cr;
        } else if (range.header != std::string::npos) {
            // New key behind the section's last non-blank line.
            size_t insert = range.end;
            while (insert > range.header + 1 && Trim(lines[insert - 1]).empty())
                --insert;
            if (insert == lines.size())
                profile.endsWithNewline = true;  // the old last line gets its line end
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), keyName + "=" + value + cr);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty())
                lines.push_back(cr);
            lines.push_back("[" + sectionName + "]" + cr);
            lines.push_back(keyName + "=" + value + cr);
            profile.endsWithNewline = true;
        }
    }

    std::string data;
    for (size_t i = 0; i < lines.size(); ++i) {
        data += lines[i];
        if (i + 1 < lines.size() || profile.endsWithNewline)
            data += '\n';
    }
    return ReplaceFileContent(fileName, data) ? 1 : 0;
}
}
