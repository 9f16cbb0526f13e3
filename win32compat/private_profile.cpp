// Private-profile (INI file) access with the Windows rules, built on SimpleIni.
// SimpleIni parses and writes the file: "[section]" and "key=value" lines,
// names and values trimmed, ASCII case-insensitive names (CSimpleIniA), the
// first of repeated keys found first (multi-key mode), comments in front of a
// section or key kept with it on save, order of sections and keys kept.
// The glue here adds what Windows does and SimpleIni does not:
// - a value in one pair of matching quotes (" or ') loses them;
// - Int reads blanks, sign and leading digits, wrapping like Windows;
// - a repeated section is not merged into the first one: only the first
//   counts, the repeat is kept as it is (its header is marked while loaded);
// - comment and blank lines after the last entry, which SimpleIni drops, are
//   written back at the end (in front when the file holds nothing else), and
//   a file with "\r\n" line ends keeps them;
// - a key keeps the spelling it has in the file when its value changes;
// - the new file replaces the old one by rename, so readers see either
//   version, and writers of this process are serialised.
// - a file holding a zero byte is read up to it and never rewritten, since
//   saving would drop everything behind it;
// - a lone CR ends a line, as in SimpleIni (a rewrite stores it as a line end).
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

// Marks the header of a repeated section as "[<mark><n><mark>name]", a name no
// lookup matches, so SimpleIni keeps it apart from the first section. The
// mark is a run of \x01 bytes that occurs nowhere in the file's text (nor in
// what is about to be written), so unmarking removes only the marks set here
// and never bytes of the file itself.
std::string RepeatMark(const std::string& text)
{
    std::string mark(1, '\x01');
    while (text.find(mark) != std::string::npos)
        mark += '\x01';
    return mark;
}

std::string MarkRepeatedSections(const std::string& text, const std::string& mark)
{
    std::set<std::string> seen;
    unsigned repeats = 0;
    std::string marked;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        const size_t open = line.find_first_not_of(" \t");
        const size_t close = line.find(']');
        if (open != std::string::npos && line[open] == '[' && close != std::string::npos &&
            !seen.insert(Lower(Trim(line.substr(open + 1, close - open - 1)))).second) {
            const size_t name = line.find_first_not_of(" \t", open + 1);  // SimpleIni skips these
            line.insert(name, mark + std::to_string(++repeats) + mark);
        }
        marked += line;
        start = end;
    }
    return marked;
}

// SimpleIni writes a section header as "[name]", so a mark follows its "[".
void UnmarkRepeatedSections(std::string& text, const std::string& mark)
{
    const std::string open = "[" + mark;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t close = text.find(mark, at + open.size());
        if (close == std::string::npos)
            break;
        text.erase(at + 1, close + mark.size() - (at + 1));
    }
}

// Where the comment and blank lines that end `text` start.
size_t TrailingCommentStart(const std::string& text)
{
    size_t start = text.size();
    while (start > 0) {
        // The line before `start`, its line end included.
        const size_t previousEnd = start >= 2 ? text.rfind('\n', start - 2) : std::string::npos;
        const size_t begin = previousEnd == std::string::npos ? 0 : previousEnd + 1;
        const std::string line = Trim(text.substr(begin, start - begin));
        if (!line.empty() && line[0] != ';' && line[0] != '#')
            break;
        start = begin;
    }
    return start;
}

// One profile file as SimpleIni holds it, plus what SimpleIni would lose.
struct Profile {
    CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/true, /*multiLine=*/false};
    std::string trailer;         // trailing comment and blank lines, as in the file
    bool commentsFirst = false;  // the file has nothing else: they stay in front
    bool crlf = false;
    bool zeroByte = false;  // SimpleIni reads the text only up to a zero byte
    std::string repeatMark;

    Profile() { ini.SetSpaces(false); }

    // False when the file cannot be read (errno tells) or parsed. `incoming`
    // is text that a write will add (the repeat mark must not occur in it).
    bool Load(const char* path, const std::string& incoming = {})
    {
        repeatMark = RepeatMark(incoming);  // a missing file still saves
        std::string content;
        if (!ReadWholeFile(path, content))
            return false;
        zeroByte = content.find('\0') != std::string::npos;
        // SimpleIni ends a line at a lone CR too; so do the steps here.
        for (size_t at = content.find('\r'); at != std::string::npos; at = content.find('\r', at + 1))
            if (at + 1 == content.size() || content[at + 1] != '\n')
                content[at] = '\n';
        const size_t newline = content.find('\n');
        crlf = newline != std::string::npos && newline > 0 && content[newline - 1] == '\r';
        const size_t tail = TrailingCommentStart(content);
        trailer = content.substr(tail);
        commentsFirst = tail == 0;
        content.resize(tail);
        repeatMark = RepeatMark(content + '\n' + incoming);
        errno = 0;
        return ini.LoadData(MarkRepeatedSections(content, repeatMark)) >= 0;
    }

    bool Save(std::string& data) const
    {
        std::string saved;  // Save appends
        if (ini.Save(saved, /*BOM if the file had one*/ true) < 0)
            return false;
        UnmarkRepeatedSections(saved, repeatMark);
        data.clear();
        for (const char c : saved) {
            if (c == '\n' && crlf)
                data += '\r';
            data += c;
        }
        if (!commentsFirst) {
            data += trailer;
        } else if (!trailer.empty()) {
            data.insert(0, trailer.back() == '\n' ? "" : crlf ? "\r\n" : "\n");
            data.insert(0, trailer);
        }
        return true;
    }
};

// The value of section/key; false when the file, section or key is missing.
bool LookUp(const char* path, const char* section, const char* key, std::string& value)
{
    Profile profile;
    if (path == nullptr || !profile.Load(path))
        return false;
    const char* found = profile.ini.GetValue(Trim(section).c_str(), Trim(key).c_str(), nullptr);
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

    const std::string incoming =
        std::string(section) + '\n' + (key != nullptr ? key : "") + '\n' + (value != nullptr ? value : "");
    Profile profile;
    if (!profile.Load(fileName, incoming) && errno != ENOENT)
        return 0;
    // Saving would drop everything behind the zero byte: leave such a file as it is.
    if (profile.zeroByte)
        return 0;
    CSimpleIniA& ini = profile.ini;
    const std::string sectionName = Trim(section);
    if (key == nullptr) {
        ini.Delete(sectionName.c_str(), nullptr);  // a null key deletes the section
    } else {
        std::string keyName = Trim(key);
        if (value == nullptr) {
            ini.Delete(sectionName.c_str(), keyName.c_str());  // a null value deletes the key
        } else {
            // Keep the key as the file spells it; replace every value it has.
            if (const CSimpleIniA::TKeyVal* keys = ini.GetSection(sectionName.c_str())) {
                const auto existing = keys->find(CSimpleIniA::Entry(keyName.c_str()));
                if (existing != keys->end())
                    keyName = existing->first.pItem;
            }
            if (ini.SetValue(sectionName.c_str(), keyName.c_str(), value, nullptr, /*forceReplace=*/true) < 0)
                return 0;
        }
    }
    std::string data;
    return profile.Save(data) && ReplaceFileContent(fileName, data) ? 1 : 0;
}
}
