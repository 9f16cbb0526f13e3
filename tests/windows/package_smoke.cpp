// A host for the released module, run on the unpacked Windows package:
//   package_smoke.exe ROOT
// ROOT holds one folder, named in Japanese (ExpectedFolder below, as
// scripts/package-smoke.sh makes it), into which the package was unzipped.
// From there the program loads ZuZuvezi.vss as the player does, checks its
// version resource and its reported release against the project's version,
// encodes a test signal with a Japanese title through the format table into
// test-signal.ogg beside the module, then opens the settings dialog and
// closes it with OK, which writes Encoder.cfg beside the module. The encoder
// object is driven through tests/boundary_host, in the player's Microsoft ABI.
// Exits 0 when all of that worked, 1 with a message otherwise. The folder is found by
// enumeration because the Unix side's command line is not always decoded in
// a Japanese-capable character set.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/zuzuvezi_enc.h"
#include "host/host_streams.h"
#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "plugin/plugin.h"
#include "tests/boundary_host/host_calls.h"
#include "zuz_version.h"

namespace {

// Katakana "so" is 0x83 0x5C in Shift-JIS: a trail byte that reads as a
// backslash to code that is not aware of code page 932.
const wchar_t* const ExpectedFolder = L"ソフト 配布テスト";

std::wstring Widen(const char* text)
{
    wchar_t wide[1024] = {};
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 1024);
    return wide;
}

bool Check(bool ok, const char* what)
{
    if (!ok)
        std::fprintf(stderr, "package_smoke: %s\n", what);
    return ok;
}

// A file through the wide Windows API: the encoder's output stream, handed to
// the module as a host stream object of tests/boundary_host.
class FileOutput final {
public:
    explicit FileOutput(const std::wstring& path)
        : file_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~FileOutput()
    {
        if (open())
            CloseHandle(file_);
    }
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    bool open() const { return file_ != INVALID_HANDLE_VALUE; }

    PassOutput Io()
    {
        return PassOutput{this,
                          [](void* self, const void* data, uint32_t length, uint32_t* written) {
                              DWORD done = 0;
                              const BOOL ok = WriteFile(static_cast<FileOutput*>(self)->file_, data, length, &done,
                                                        nullptr);
                              *written = done;
                              return ok && done == length ? 0u : 1u;
                          },
                          [](void* self, uint32_t origin) {
                              const LARGE_INTEGER zero{};
                              SetFilePointerEx(static_cast<FileOutput*>(self)->file_, zero, nullptr,
                                               origin == SeekFromEnd ? FILE_END : FILE_BEGIN);
                          },
                          [](void* self) {
                              LARGE_INTEGER zero{}, now{};
                              SetFilePointerEx(static_cast<FileOutput*>(self)->file_, zero, &now, FILE_CURRENT);
                              return static_cast<uint64_t>(now.QuadPart);
                          }};
    }

private:
    HANDLE file_;
};

// Two seconds of a stereo chord, 16-bit at 44100 Hz.
class ChordSource final {
public:
    static constexpr uint32_t Rate = 44100;
    static constexpr uint32_t Frames = 2 * Rate;

    PassSource Io()
    {
        return PassSource{this,
                          [](void*, WaveFormatRecord* format) {
                              *format = {WaveFormatPcm, 2, Rate, Rate * 4, 4, 16};
                              return 0u;
                          },
                          [](void* self, void* buffer, uint32_t wanted, uint32_t* got) {
                              static_cast<ChordSource*>(self)->Read(buffer, wanted, got);
                          }};
    }

    void Read(void* buffer, uint32_t wanted, uint32_t* got)
    {
        auto* out = static_cast<int16_t*>(buffer);
        uint32_t frames = wanted / 4;
        if (frames > Frames - next_)
            frames = Frames - next_;
        for (uint32_t i = 0; i < frames; ++i, ++next_) {
            const double t = static_cast<double>(next_) / Rate;
            out[2 * i] = static_cast<int16_t>(8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * t));
            out[2 * i + 1] = static_cast<int16_t>(8000.0 * std::sin(2 * 3.14159265358979 * 660.0 * t));
        }
        *got = frames * 4;
    }

private:
    uint32_t next_ = 0;
};

// The track information with only a title, as narrow text in the ANSI code page.
std::vector<unsigned char> TitleRecord(const wchar_t* title)
{
    char narrow[256] = {};
    WideCharToMultiByte(CP_ACP, 0, title, -1, narrow, sizeof narrow, nullptr, nullptr);
    std::vector<unsigned char> bytes(TrackInfoTextStart + 1 + std::strlen(narrow) + 1, 0);
    TrackInfoRecord head{};
    head.FourCC = FourCC_VAFC;
    head.Size = static_cast<uint32_t>(bytes.size());
    head.TitleOffset = 1;  // offset 0 is the empty string every other field uses
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + TrackInfoTextStart + 1, narrow, std::strlen(narrow));
    return bytes;
}

// The single folder inside root, or "" when there is not exactly one.
std::wstring OnlyFolder(const std::wstring& root)
{
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = entry.cFileName;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            folders.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return folders.size() == 1 ? folders[0] : std::wstring();
}

// One string of the version resource's block for `language` (e.g. L"041104B0").
std::wstring VersionString(const std::vector<unsigned char>& block, const wchar_t* language, const wchar_t* name)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + language + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr)
        return {};
    return static_cast<const wchar_t*>(value);
}

bool CheckVersionResource(const std::wstring& module)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(module.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (!Check(size != 0 && GetFileVersionInfoW(module.c_str(), 0, size, block.data()), "no version resource"))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    bool ok = Check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                        fixed != nullptr,
                    "no fixed version information");
    if (ok) {
        ok &= Check(fixed->dwFileVersionMS == static_cast<DWORD>((ZUZ_VERSION_MAJOR << 16) | ZUZ_VERSION_MINOR) &&
                        fixed->dwFileVersionLS == static_cast<DWORD>(ZUZ_VERSION_PATCH << 16),
                    "the file version is not the project's");
        ok &= Check(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
                        fixed->dwProductVersionLS == fixed->dwFileVersionLS,
                    "product and file versions differ");
    }
    const std::wstring version = Widen(ZUZ_VERSION_STRING);
    for (const wchar_t* language : {L"040904B0", L"041104B0"}) {
        ok &= Check(VersionString(block, language, L"FileVersion") == version, "FileVersion is not the project's");
        ok &= Check(VersionString(block, language, L"ProductVersion") == version, "ProductVersion differs");
        ok &= Check(VersionString(block, language, L"ProductName") == L"ZuZuvezi", "ProductName differs");
        ok &= Check(VersionString(block, language, L"OriginalFilename") == L"ZuZuvezi.vss", "OriginalFilename differs");
    }
    ok &= Check(VersionString(block, L"040904B0", L"FileDescription") ==
                    L"Ogg Vorbis aoTuV beta3 Encoder for Sound Player Tirsel",
                "the English description differs");
    ok &= Check(VersionString(block, L"041104B0", L"FileDescription") ==
                    L"Sound Player Tirsel 用 Ogg Vorbis aoTuV beta3 エンコーダー",
                "the Japanese description differs");
    return ok;
}

void Pump(HWND dialog)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool Encode(const EncoderTable& table, const std::wstring& output)
{
    VorbisEncParam* param = nullptr;
    if (!Check(table.LoadEncoderParam(FourCC_AOTV, &param) == 0 && param != nullptr, "no settings record"))
        return false;
    Class_VCOM* object = nullptr;
    bool ok = Check(table.CreateEncoder(FourCC_AOTV, &object) == 0 && object != nullptr, "no encoder object");
    if (ok) {
        ChordSource source;
        FileOutput file(output);
        const PassSource sourceCalls = source.Io();
        const PassOutput outputCalls = file.Io();
        Class_VAudioSource* hostSource = HostNewSource(&sourceCalls, ChordSource::Frames);
        Class_VOutputStream* hostOutput = HostNewOutput(&outputCalls);
        const std::vector<unsigned char> track = TitleRecord(ExpectedFolder);
        EncoderCreateInfo create{};
        create.FourCC = FourCC_AOTV;
        create.Size = sizeof create;
        create.Source = hostSource;
        create.Output = hostOutput;
        create.Param = param;
        create.TrackInfo = reinterpret_cast<const TrackInfoRecord*>(track.data());
        ok = Check(file.open(), "cannot create the output") && Check(HostCreate(object, &create) == 0, "Create failed") &&
             Check(HostProcessData(object) == 0, "the encoding pass failed");
        ok &= Check(HostRelease(object) == 0, "the encoder object outlived its last reference");
        HostDeleteOutput(hostOutput);
        HostDeleteSource(hostSource);
    }
    table.FreeEncoderParam(param);
    return ok;
}

// Opens the settings dialog through the table and presses OK; true when the
// window went away and the player's record was filled.
bool DialogOk(const EncoderTable& table)
{
    VorbisEncParam* slot = nullptr;
    HWND dialog = table.OpenSettingsDialog(FourCC_AOTV, 0, nullptr, reinterpret_cast<intptr_t>(&slot));
    if (!Check(dialog != nullptr, "the settings dialog did not open"))
        return false;
    Pump(dialog);
    bool ok = Check(IsWindowVisible(dialog) != FALSE, "the settings dialog is not visible");
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    for (int round = 0; round < 100 && IsWindow(dialog); ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump(dialog);
    }
    ok &= Check(!IsWindow(dialog), "the settings dialog did not close on OK");
    ok &= Check(slot != nullptr, "OK left the player's record empty");
    if (slot != nullptr)
        table.FreeEncoderParam(slot);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: package_smoke.exe ROOT\n");
        return 1;
    }
    const std::wstring root = Widen(argv[1]);
    const std::wstring folder = OnlyFolder(root);
    if (folder != ExpectedFolder) {
        std::fprintf(stderr, "package_smoke: ROOT does not hold exactly the one Japanese folder; found \"");
        for (wchar_t c : folder)
            std::fprintf(stderr, "\\u%04x", static_cast<unsigned>(c));
        std::fprintf(stderr, "\"\n");
        return 1;
    }
    const std::wstring packageFolder = L"ZuZuvezi-" + Widen(ZUZ_VERSION_STRING) + L"-win32";
    const std::wstring dir = root + L"\\" + folder + L"\\" + packageFolder;
    const std::wstring modulePath = dir + L"\\ZuZuvezi.vss";
    if (!CheckVersionResource(modulePath))
        return 1;

    HMODULE module = LoadLibraryW(modulePath.c_str());
    if (!Check(module != nullptr, "the module does not load from the Japanese folder"))
        return 1;
    auto getInfo = reinterpret_cast<uint32_t (*)(PluginInfo*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "VSSGetPluginInfo")));
    auto release = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "ZuZuveziModuleVersion")));
    PluginInfo info{};
    EncoderTable table{};
    bool ok = Check(getInfo != nullptr && getInfo(&info) == 0 && info.GetEncoderTable(&table) == 0,
                    "no format table") &&
              Check(release != nullptr && std::strcmp(release(), ZUZ_VERSION_STRING) == 0,
                    "the module reports another release") &&
              Encode(table, dir + L"\\test-signal.ogg") && DialogOk(table);
    FreeLibrary(module);
    return ok ? 0 : 1;
}
