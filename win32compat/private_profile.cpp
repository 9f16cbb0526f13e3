// Private-profile (INI file) access with the Windows rules.
// The file is split into lines as SimpleIni's parser sees them: "[section]"
// and "key=value" lines, names and values trimmed, ASCII case-insensitive
// names, comments, blank lines and lines no lookup sees; a lone CR ends a line.
// Reads give SimpleIni (CSimpleIniA, multi-key: the first of repeated keys
// wins) the entries of the first of each section, so a repeated section never
// merges into the first one. A value in one pair of matching quotes (" or ')
// loses them; Int reads blanks, sign and leading digits, wrapping like Windows.
// Writes edit the file's text in place, as Windows does: only the line of the
// entry written changes (or is added or removed); every other line, comments,
// lines no lookup understands, blank lines, repeated sections, the key's
// spelling and the line ends stay as they were. The new file replaces the old
// one by rename, so readers see either version, and writers of this process
// are serialised. A file holding a zero byte is read up to it and never
// rewritten, since the text behind it is out of the reader's reach.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Byte strings as they are; the Debian header compiles its template bodies
// only with SI_IMPLEMENTATION, which keeps this file free of its ICU library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win32compat/profile_file.h"
#include "win32compat/win32_api.h"
#include "win32compat/write_all.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A regular file of at most ProfileFileMaxBytes, whole; false with errno for
// anything else (a device, a FIFO, a file grown past the limit while read).
bool ReadWholeFile(const char* path, std::string& content)
{
    const int fd = OpenProfileFile(path);
    if (fd < 0)
        return false;
    char chunk[4096];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        content.append(chunk, static_cast<size_t>(got));
        if (static_cast<int64_t>(content.size()) > ProfileFileMaxBytes) {
            error = EFBIG;
            break;
        }
    }
    ::close(fd);
    if (error != 0) {
        content.clear();
        errno = error;
        return false;
    }
    return true;
}

// One line of a profile file as the Windows functions see it.
enum class LineKind { Blank, Comment, Header, Entry, Other };

struct Line {
    size_t begin;  // offset of the line's first byte
    size_t end;    // offset behind its text, before the line end
    size_t next;   // offset behind its line end ("\n", "\r\n" or a lone "\r")
    LineKind kind;
    std::string name;     // section of a header, key of an entry (trimmed)
    std::string value;    // value of an entry (trimmed)
    bool repeat = false;  // a header whose section occurred before (or an entry under one)
    std::string section;  // lowercase name of the section the line is in
};

// Splits `text` into lines and sorts them the way SimpleIni's parser does:
// "[name]" (anything behind the "]" ignored), "key=value" with a key, ";" or
// "#" comments, blank lines, and other lines no lookup sees (an unclosed
// "[", a line without "=" or without a key). Lines before the first header
// are in the section without a name. Only the first of repeated sections
// counts; the lines of later ones are marked as repeats.
std::vector<Line> SplitLines(const std::string& text, size_t from)
{
    std::vector<Line> lines;
    std::set<std::string> seen{""};
    std::string section;
    bool inRepeat = false;
    for (size_t begin = from; begin < text.size();) {
        size_t end = begin;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        size_t next = end;
        if (next < text.size())
            next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
        Line line{begin, end, next, LineKind::Other, {}, {}, false, {}};
        const std::string body = text.substr(begin, end - begin);
        const size_t first = body.find_first_not_of(" \t");
        if (first == std::string::npos) {
            line.kind = LineKind::Blank;
        } else if (body[first] == ';' || body[first] == '#') {
            line.kind = LineKind::Comment;
        } else if (body[first] == '[') {
            const size_t close = body.find(']', first);
            if (close != std::string::npos) {
                line.kind = LineKind::Header;
                line.name = Trim(body.substr(first + 1, close - first - 1));
                section = Lower(line.name);
                inRepeat = !seen.insert(section).second;
            }
        } else if (body[first] != '=') {
            const size_t equals = body.find('=', first);
            if (equals != std::string::npos) {
                line.kind = LineKind::Entry;
                line.name = Trim(body.substr(first, equals - first));
                line.value = Trim(body.substr(equals + 1));
            }
        }
        line.repeat = inRepeat;
        line.section = section;
        lines.push_back(std::move(line));
        begin = next;
    }
    return lines;
}

bool HasUtf8Bom(const std::string& text)
{
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// One profile file: its bytes as they are, and its lines. A write edits the
// lines it concerns and keeps every other byte, so lines the parser does not
// understand, comments, blank lines, repeated sections, spelling and line
// ends stay as the file has them (as Windows leaves them).
struct Profile {
    std::string text;
    std::vector<Line> lines;
    bool zeroByte = false;  // SimpleIni reads the text only up to a zero byte
    bool crlf = false;      // new lines end in "\r\n"

    // False when the file cannot be read (errno tells).
    bool Load(const char* path)
    {
        if (!ReadWholeFile(path, text))
            return false;
        const size_t zero = text.find('\0');
        zeroByte = zero != std::string::npos;
        if (zeroByte)
            text.resize(zero);  // read only; such a file is never written
        Split();
        return true;
    }

    void Split()
    {
        lines = SplitLines(text, HasUtf8Bom(text) ? 3 : 0);
        crlf = !lines.empty() && lines[0].next == lines[0].end + 2;
    }

    // The entries of the first of each section, in SimpleIni's syntax, which
    // keeps the first of repeated keys in front.
    std::string ParsedText() const
    {
        std::string parsed;
        for (const Line& line : lines) {
            if (line.repeat)
                continue;
            if (line.kind == LineKind::Header)
                parsed += "[" + line.name + "]\n";
            else if (line.kind == LineKind::Entry)
                parsed += line.name + "=" + line.value + "\n";
        }
        return parsed;
    }

    const char* LineEnd() const { return crlf ? "\r\n" : "\n"; }

    // Lines [first, last) of the first section named `name` (lowercase); the
    // header is lines[first] unless the section has no name. False when the
    // file has no such section.
    bool FindSection(const std::string& name, size_t& first, size_t& last) const
    {
        first = 0;
        if (!name.empty()) {
            while (first < lines.size() && !(lines[first].kind == LineKind::Header && !lines[first].repeat &&
                                             lines[first].section == name))
                ++first;
            if (first == lines.size())
                return false;
        }
        last = first + (name.empty() ? 0 : 1);
        while (last < lines.size() && lines[last].kind != LineKind::Header)
            ++last;
        return true;
    }

    // Where text inserted in front of lines[index] goes (the end of the file
    // when index is past the last line); a last line without a line end gets one.
    size_t InsertionPoint(size_t index)
    {
        if (index < lines.size())
            return lines[index].begin;
        if (!lines.empty() && lines.back().next == lines.back().end)
            text += LineEnd();
        return text.size();
    }

    void SetValue(const std::string& section, const std::string& key, const std::string& value)
    {
        const std::string keyLower = Lower(key);
        size_t first, last;
        if (!FindSection(Lower(section), first, last)) {
            // A new section goes behind the last line that is not a comment or blank.
            size_t at = lines.size();
            while (at > 0 &&
                   (lines[at - 1].kind == LineKind::Blank || lines[at - 1].kind == LineKind::Comment))
                --at;
            if (at == 0)
                at = lines.size();  // nothing but comments: they stay in front
            const size_t offset = InsertionPoint(at);
            text.insert(offset, "[" + section + "]" + LineEnd() + key + "=" + value + LineEnd());
            Split();
            return;
        }
        size_t found = last, lastEntry = last;
        for (size_t i = first; i < last; ++i) {
            if (lines[i].kind != LineKind::Entry)
                continue;
            lastEntry = i;
            if (found == last && Lower(lines[i].name) == keyLower)
                found = i;
        }
        if (found == last) {
            // A new key goes behind the section's last entry, or behind its header.
            const size_t after = lastEntry != last ? lastEntry + 1 : section.empty() ? first : first + 1;
            const size_t offset = InsertionPoint(after);
            text.insert(offset, key + "=" + value + LineEnd());
            Split();
            return;
        }
        // The key keeps its spelling in the file; later values of the same
        // key in this section, which no lookup reaches, go.
        for (size_t i = last; i-- > found + 1;)
            if (lines[i].kind == LineKind::Entry && Lower(lines[i].name) == keyLower)
                text.erase(lines[i].begin, lines[i].next - lines[i].begin);
        const Line& line = lines[found];
        text.replace(line.begin, line.end - line.begin, line.name + "=" + value);
        Split();
    }

    void DeleteKey(const std::string& section, const std::string& key)
    {
        size_t first, last;
        if (!FindSection(Lower(section), first, last))
            return;
        const std::string keyLower = Lower(key);
        for (size_t i = last; i-- > first;)
            if (lines[i].kind == LineKind::Entry && Lower(lines[i].name) == keyLower)
                text.erase(lines[i].begin, lines[i].next - lines[i].begin);
        Split();
    }

    // The header and the lines up to the next section go; comment and blank
    // lines in front of the next header (or ending the file) belong to what
    // follows and stay. The section without a name (no header) loses its entries.
    void DeleteSection(const std::string& section)
    {
        size_t first, last;
        if (!FindSection(Lower(section), first, last))
            return;
        if (section.empty()) {
            for (size_t i = last; i-- > first;)
                if (lines[i].kind == LineKind::Entry)
                    text.erase(lines[i].begin, lines[i].next - lines[i].begin);
            Split();
            return;
        }
        size_t keepFrom = last;
        while (keepFrom > first + 1 &&
               (lines[keepFrom - 1].kind == LineKind::Blank || lines[keepFrom - 1].kind == LineKind::Comment))
            --keepFrom;
        const size_t begin = lines[first].begin;
        const size_t end = keepFrom < lines.size() ? lines[keepFrom].begin : text.size();
        text.erase(begin, end - begin);
        Split();
    }
};

// The value of section/key; false when the file, section or key is missing.
bool LookUp(const char* path, const char* section, const char* key, std::string& value)
{
    Profile profile;
    if (path == nullptr || !profile.Load(path))
        return false;
    CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/true, /*multiLine=*/false};
    if (ini.LoadData(profile.ParsedText()) < 0)
        return false;
    const char* found = ini.GetValue(Trim(section).c_str(), Trim(key).c_str(), nullptr);
    if (found == nullptr)
        return false;
    value = found;
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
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
    const bool written = WriteAll(fd, data.data(), data.size());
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

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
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

    Profile profile;
    if (!profile.Load(fileName) && errno != ENOENT)
        return 0;
    // Everything behind a zero byte is out of the reader's reach: leave such a file as it is.
    if (profile.zeroByte)
        return 0;
    const std::string before = profile.text;
    const std::string sectionName = Trim(section);
    if (key == nullptr)
        profile.DeleteSection(sectionName);  // a null key deletes the section
    else if (value == nullptr)
        profile.DeleteKey(sectionName, Trim(key));  // a null value deletes the key
    else
        profile.SetValue(sectionName, Trim(key), value);
    if (profile.text == before)
        return 1;  // nothing to change (or delete): the file stays untouched
    return ReplaceFileContent(fileName, profile.text) ? 1 : 0;
}
}
