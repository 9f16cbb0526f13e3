// The settings dialog as the player meets it: the real module loaded with
// LoadLibrary, the dialog opened through its format table, driven with the
// messages a user's actions send, in this thread's message loop.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/qxlib_core.h"
#include "host/vss_types.h"
#include "plugin/plugin.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Control ids of template 102.
constexpr int ModeList = 1000;
// Quality controls work in hundredths of libvorbis quality: slider position 0 to 110 stands for
// quality position - 10, so 50 is 40, shown as "0.40".
constexpr int QualitySlider = 1001;
constexpr int QualityText = 1002;
constexpr int Coupling = 1003;
constexpr int QualityCaption = 1004;
// Positions count steps of 10 Hz up to 4800, so 1890 stands for 18900 Hz. A frequency that is no
// multiple of 10 loses its last digit on the slider.
constexpr int LowpassSlider = 1005;
constexpr int LowpassText = 1006;
constexpr int LowpassOwn = 1007;
constexpr int NominalText = 1008;
// The two limit fields are combo boxes with an edit box, so their text and their list selection
// are separate states. They can show "48kbps" while CB_GETCURSEL reports no selection.
constexpr int MinField = 1010;
constexpr int MaxField = 1011;
constexpr int HardLimit = 1012;
constexpr int BitrateLimit = 1014;

// Numbers the dialog observer receives. Their values do not follow the order of arrival: 65 comes
// first, then 39, and 40 when the window goes.
constexpr uint32_t NotifyCreated = 65;
constexpr uint32_t NotifyReady = 39;
constexpr uint32_t NotifyDestroyed = 40;

// The bytes the ANSI functions see for a text on a Japanese system.
std::string ShiftJis(const wchar_t* text)
{
    // The source length of -1 converts the terminating null as well, so the buffer reads back as a
    // C string. A text has to fit 256 bytes in code page 932 with its null.
    char bytes[256] = {};
    WideCharToMultiByte(932, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}

// The settings file as written from the given values, keys in written order.
std::string SettingsFile(const char* coupling, int bitrate, int quality, int lowpass, int minKbps,
                         int maxKbps, const char* limit, const char* hard)
{
    // Tests compare this text byte for byte, so it fits when no file existed or when the old file
    // held its keys in this same order. Keys already in a file keep their places and missing ones
    // follow them, and the tests starting from other files spell out their own text.
    return "[VERevezar]\r\nUseChannelCoupling=" + std::string(coupling) +
           "\r\nBitrate=" + std::to_string(bitrate) + "\r\nQuality=" + std::to_string(quality) +
           "\r\nLPF CutOff Freq=" + std::to_string(lowpass) + "\r\nMinBitrate=" + std::to_string(minKbps) +
           "\r\nMaxBitrate=" + std::to_string(maxKbps) + "\r\nUseBitrateLimit=" + limit +
           "\r\nUseHardLimit=" + hard + "\r\n";
}

// Expected values of a settings record, listed in this order by the tests' braces. A bitrate of -1
// means quality mode, quality is in hundredths, and a lowpass of -1 means the library picks the
// cut-off, otherwise it is in Hz.
struct Record {
    uint32_t flags;
    int32_t bitrate, quality, lowpass, minKbps, maxKbps;
};

// Compares a record field by field with the expected values. The FourCC must be FourCC_AOTV even
// for a record loaded under FourCC_ATBT, as the round trip test does.
void ExpectRecord(const VorbisEncParam* param, const Record& want)
{
    // A fatal assertion leaves just this helper, so the fields of a null record are not touched,
    // but the calling test goes on after it.
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->FourCC, FourCC_AOTV);
    EXPECT_EQ(param->Size, 32u);
    EXPECT_EQ(param->Flags, want.flags);
    EXPECT_EQ(param->Bitrate, want.bitrate);
    EXPECT_EQ(param->Quality, want.quality);
    EXPECT_EQ(param->LpfCutOffFreq, want.lowpass);
    EXPECT_EQ(param->MinBitrate, want.minKbps);
    EXPECT_EQ(param->MaxBitrate, want.maxKbps);
}

// One dialog notification and what the dialog showed at that moment.
struct Notification {
    // The state is sampled inside the callback because it changes soon after: the window becomes
    // visible, the read-out is refreshed, the property is removed. The window handle is kept for
    // comparison and may be dead by the time a test looks at it.
    uint32_t number;
    HWND window;
    bool visible;
    bool property;
    std::string nominal;
};

// Plays the host for one test: it loads the module, takes the table, opens the dialog, sends it
// messages and pumps the queue. dialog_ names the current window and keeps its value after
// closing, which lets IsWindow tell that it is gone. slot_ is the host's pointer that the dialog
// fills with a record; the fixture owns that record and gives it back through the table. A test
// that opens the dialog several times must free the record and clear slot_ between rounds.
class SettingsDialog : public ::testing::Test {
protected:
    // The steps depend on each other: load, find the export, get the plugin info, then get the
    // table from it. A fatal failure here makes googletest skip the test body but still call
    // TearDown, so TearDown has to cope with a half-filled fixture.
    void SetUp() override
    {
        // The module reads its location once, at load: the settings file is
        // the one in our folder.
        CoreSetModuleDirectory(dir_.str().c_str());
        module_ = LoadLibraryA(ZUZ_PLUGIN_FILE);
        // The override is withdrawn before the assertion, so it does not stay in force when
        // loading fails.
        CoreSetModuleDirectory(nullptr);
        ASSERT_NE(module_, nullptr);
        auto getInfo = reinterpret_cast<uint32_t (*)(PluginInfo*)>(
            reinterpret_cast<void*>(GetProcAddress(module_, "VSSGetPluginInfo")));
        ASSERT_NE(getInfo, nullptr);
        PluginInfo info{};
        ASSERT_EQ(getInfo(&info), 0u);
        ASSERT_EQ(info.GetEncoderTable(&table_), 0u);
        // Registered before any dialog exists, so the notification sent during creation is caught
        // as well. The fixture's own address travels as the context and comes back to the static
        // callback.
        CoreSetDialogObserver(&SettingsDialog::Observe, this);
    }

    // The order matters: the window goes while its procedure is still loaded, the record is
    // released through a function of the module, and the module is unloaded last. Unloading
    // earlier would leave calls into unmapped code.
    void TearDown() override
    {
        if (dialog_ != nullptr && IsWindow(dialog_))
            DestroyWindow(dialog_);
        // The observer is removed after the window, so the notification of its destruction still
        // reaches a living fixture, and none can arrive once the fixture is gone.
        CoreSetDialogObserver(nullptr, nullptr);
        // The table entry is null when SetUp stopped before filling the table. Tests that free the
        // record themselves set slot_ to null, which prevents a second release here.
        if (slot_ != nullptr && table_.FreeEncoderParam != nullptr)
            table_.FreeEncoderParam(slot_);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    static void Observe(void* context, uint32_t number, void* window)
    {
        // The callback is static, so the fixture comes back through the context. It uses the
        // window it is handed and not dialog_, because during opening dialog_ has not been
        // assigned yet.
        auto* self = static_cast<SettingsDialog*>(context);
        auto hwnd = static_cast<HWND>(window);
        char nominal[64] = {};
        GetDlgItemTextA(hwnd, NominalText, nominal, sizeof nominal);
        // The text is copied into a string, since the local buffer ends with this call. A missing
        // or empty read-out control would be recorded as an empty string.
        self->notifications_.push_back({number, hwnd, IsWindowVisible(hwnd) != FALSE,
                                        GetPropA(hwnd, "VORBISENCPARAM") != nullptr, nominal});
    }

    std::string SettingsPath() const { return dir_.file("Encoder.cfg"); }
    void WriteSettings(const std::string& text) const { WriteTextFile(SettingsPath(), text); }
    std::string ReadSettings() const { return ReadTextFile(SettingsPath()); }
    bool SettingsExist() const
    {
        return GetFileAttributesA(SettingsPath().c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // Opens the dialog with the host's slot (or none) and lets it settle.
    HWND Open(bool withSlot, HWND parent = nullptr, uint32_t fourcc = FourCC_AOTV)
    {
        // The dialog gets the address of slot_, not its value, because it stores a new record
        // pointer there. Zero stands for a host without a slot, in which case the dialog shows
        // built-in defaults and OK stores nothing.
        const intptr_t init = withSlot ? reinterpret_cast<intptr_t>(&slot_) : 0;
        // Assigned only once the call returns, after the created and ready notifications have been
        // sent. A refused format leaves null here.
        dialog_ = table_.OpenSettingsDialog(fourcc, 0, parent, init);
        Pump();
        return dialog_;
    }

    // Runs the message loop of a modeless dialog's host until the queue is empty.
    void Pump()
    {
        MSG msg;
        // IsDialogMessageA gives a modeless dialog its keyboard handling, such as turning Esc into
        // IDCANCEL; without it the Esc case would not close the window. The window is tested again
        // for each message because handling the previous one may have destroyed it.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog_ != nullptr && IsWindow(dialog_) && IsDialogMessageA(dialog_, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // Runs the message loop until the dialog is gone (a few seconds at most).
    bool PumpUntilClosed()
    {
        // At most 100 waits of 50 ms, about 5 seconds. The wait ends early when input arrives, so
        // a busy queue uses the rounds up faster.
        for (int round = 0; round < 100 && IsWindow(dialog_); ++round) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        return !IsWindow(dialog_);
    }

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::string Text(int id) const
    {
        // Returns ANSI bytes, up to 255 of them, and an empty string when the control has no text
        // or does not exist.
        char text[256] = {};
        GetDlgItemTextA(dialog_, id, text, sizeof text);
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Checked(int id) const { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Position(int id) const { return static_cast<int>(SendMessageA(Item(id), TBM_GETPOS, 0, 0)); }
    // Gives CB_ERR, which is -1, when no entry is selected. That is a regular state of the limit
    // fields and one that several tests bring about in the mode list.
    int Selection(int id) const { return static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }

    // What a control sends its parent.
    void Notify(int id, int code)
    {
        // Sent rather than posted, so the dialog has finished its reaction when this returns and
        // the test can check at once. The message is needed because setting a selection by
        // CB_SETCURSEL sends the parent no notification.
        SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    }
    // The user picks list entry `index` of the mode list.
    void ChooseMode(int index)
    {
        SendMessageA(Item(ModeList), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(ModeList, CBN_SELCHANGE);
        Notify(ModeList, CBN_SELENDOK);
    }
    // The user picks list entry `index` of a limit field.
    void PickLimit(int id, int index)
    {
        // The index counts the field's own list, which lacks the quality row of the mode list:
        // entry 5 here is row 6 there, "128kbps".
        SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(id, CBN_SELCHANGE);
        Notify(id, CBN_SELENDOK);
    }
    // The button handles this as a real click: an automatic check box changes its state first and
    // then sends BN_CLICKED to the dialog.
    void Click(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
    void Scroll(int id, int code)
    {
        // The high word, where a real thumb message carries the position, is left at 0. The dialog
        // therefore has to ask the slider itself, and tests place the slider by TBM_SETPOS before
        // calling this.
        SendMessageA(dialog_, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(Item(id)));
    }
    // The key goes to the slider, which moves by its own rules and then sends the dialog
    // WM_HSCROLL, so this covers the path that Scroll shortcuts.
    void Key(int id, WPARAM key) { SendMessageA(Item(id), WM_KEYDOWN, key, 1); }
    // Keys typed into a limit field's edit box, with the caret at `caret`
    // (-1: the whole text selected).
    void Type(int id, int caret, const std::string& keys)
    {
        // The low word is the start and the high word the end of the selection. 0 and -1 select
        // the whole text, so the first key replaces it; two equal numbers just place the caret.
        if (caret < 0)
            SendMessageA(Item(id), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        else
            SendMessageA(Item(id), CB_SETEDITSEL, 0, MAKELPARAM(caret, caret));
        // The edit box is the combo box's child window, and characters must go there because the
        // combo box itself does not edit text.
        HWND edit = GetWindow(Item(id), GW_CHILD);
        // The dialog rewrites the text after each character, before the next is sent: "6" over a
        // selected text becomes "6kbps" with the caret at 1, then "4" makes "64kbps" with the
        // caret at 2. The cast through unsigned char keeps bytes above 127 from being
        // sign-extended.
        for (char key : keys)
            SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(key)), 1);
    }
    std::pair<int, int> Caret(int id) const
    {
        // Both ends are returned, so equal numbers prove that there is a caret and no selected
        // text.
        DWORD start = 0;
        DWORD end = 0;
        SendMessageA(Item(id), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return {static_cast<int>(start), static_cast<int>(end)};
    }
    void PressOk()
    {
        // OK is handled within the click; the pump then empties what closing left in the queue.
        // dialog_ still holds the old handle afterwards, so tests can check it with IsWindow.
        SendMessageA(Item(IDOK), BM_CLICK, 0, 0);
        Pump();
    }

    // Destroyed after TearDown has run, so the settings folder outlives the dialog and the module
    // that use it.
    TempDir dir_;
    HMODULE module_ = nullptr;
    EncoderTable table_{};
    HWND dialog_ = nullptr;
    VorbisEncParam* slot_ = nullptr;
    std::vector<Notification> notifications_;
};

// ---------------------------------------------------------------------------
// Template 102

TEST_F(SettingsDialog, TemplateHasEveryControlInOrderWithJapaneseTexts)
{
    ASSERT_NE(Open(false), nullptr);

    // The system may add DS_3DLOOK and WS_CLIPSIBLINGS; initialisation shows the window.
    EXPECT_EQ(GetWindowLongA(dialog_, GWL_STYLE) & ~(WS_VISIBLE | DS_3DLOOK | WS_CLIPSIBLINGS),
              static_cast<LONG>(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    wchar_t caption[128] = {};
    GetWindowTextW(dialog_, caption, 128);
    EXPECT_STREQ(caption, L"Vorbis aoTuV beta3 出力設定");
    // A negative lfHeight is the character height in pixels. 9 points at 96 dots per inch give 9 *
    // 96 / 72 = 12, so -12 is expected there; the screen's real resolution is asked for so that
    // other scalings pass too.
    LOGFONTW font{};
    ASSERT_NE(
        GetObjectW(reinterpret_cast<HFONT>(SendMessageA(dialog_, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
    EXPECT_STREQ(font.lfFaceName, L"ＭＳ Ｐゴシック");
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);

    // Dialog units depend on the dialog's font, so the template's 215 by 149 is converted by the
    // dialog itself and compared with the client area, which excludes caption and frame.
    RECT size{0, 0, 215, 149};
    MapDialogRect(dialog_, &size);
    RECT client{};
    GetClientRect(dialog_, &client);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    RECT frame{};
    GetWindowRect(dialog_, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);

    constexpr LONG Child = WS_CHILD | WS_VISIBLE;
    const struct {
        int id;
        const char* cls;
        LONG style;
        LONG exStyle;
        int x, y, w, h;  // dialog units; h -1: a combo box's drop-down height
        const wchar_t* text;
    } controls[] = {
        {IDOK, "Button", Child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 180, 5, 25, 14, L"OK"},
        {ModeList, "ComboBox", Child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT, 0,
         5, 5, 155, -1, nullptr},
        {QualitySlider, "msctls_trackbar32", Child | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP, WS_EX_TRANSPARENT,
         14, 33, 100, 25, nullptr},
        {QualityText, "Static", Child | SS_RIGHT, 0, 118, 45, 20, 8, nullptr},
        {Coupling, "Button", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 14, 116, 107, 10,
         L"チャネルカップリングを使用する"},
        {QualityCaption, "Static", Child | SS_LEFT, 0, 119, 35, 28, 8, L"品質指定"},
        {LowpassSlider, "msctls_trackbar32", Child | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP, 0, 14, 74, 100, 25,
         nullptr},
        {LowpassText, "Static", Child | SS_RIGHT, 0, 135, 86, 45, 8, nullptr},
        {LowpassOwn, "Button", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 118, 76, 90, 10,
         L"LPFのカット周波数を設定"},
        {-1, "Static", Child | SS_LEFT, 0, 161, 35, 47, 8, L"公称ビットレート"},
        {NominalText, "Static", Child | SS_RIGHT, 0, 155, 45, 45, 8, nullptr},
        {MinField, "ComboBox", Child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_NOINTEGRALHEIGHT, 0, 61,
         97, 48, -1, nullptr},
        {-1, "Static", Child | SS_LEFT, 0, 14, 97, 47, 8, L"最低ビットレート"},
        {-1, "Static", Child | SS_LEFT, 0, 111, 97, 47, 8, L"最高ビットレート"},
        {MaxField, "ComboBox", Child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_NOINTEGRALHEIGHT, 0, 160,
         97, 48, -1, nullptr},
        {HardLimit, "Button", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 14, 127, 99, 10,
         L"Hard Limited Bitrate Control"},
        {BitrateLimit, "Button", Child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 127, 116, 81, 10,
         L"ビットレートを制限する"},
        {-1, "Button", Child | BS_GROUPBOX, 0, 7, 24, 201, 36, L"品質ベース（推奨）"},
        {-1, "Button", Child | BS_GROUPBOX, 0, 7, 67, 201, 74, L"拡張機能（非推奨）"},
    };

    // Children in creation order, which is the template order and the tab order.
    HWND child = GetWindow(dialog_, GW_CHILD);
    // The table and the window's children are walked side by side. A missing child stops the test
    // at the assertion, and the check after the loop finds surplus ones.
    for (const auto& c : controls) {
        SCOPED_TRACE("control " + std::to_string(c.id) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), c.id);
        char cls[64] = {};
        GetClassNameA(child, cls, sizeof cls);
        // Window class names are not case-sensitive, so "Button" and "BUTTON" must count as equal.
        EXPECT_EQ(lstrcmpiA(cls, c.cls), 0) << cls;
        // Disabled controls carry WS_DISABLED; a combo box hands WS_VSCROLL on
        // to its list.
        LONG style = GetWindowLongA(child, GWL_STYLE) & ~WS_DISABLED;
        // cbSize has to be set or the query fails. For controls that are no combo box it fails
        // anyway and their style stays as read.
        COMBOBOXINFO combo{};
        combo.cbSize = sizeof combo;
        if (GetComboBoxInfo(child, &combo) && combo.hwndList != nullptr)
            style |= GetWindowLongA(combo.hwndList, GWL_STYLE) & WS_VSCROLL;
        EXPECT_EQ(style & c.style, c.style) << std::hex << style;
        // The check above only asks that the wanted bits are present. That would accept
        // BS_AUTOCHECKBOX, 3, where BS_DEFPUSHBUTTON, 1, is wanted, so the low four bits, which
        // number the button and static types, are compared exactly.
        EXPECT_EQ(style & 0x000F, c.style & 0x000F) << "control type, " << std::hex << style;
        EXPECT_EQ(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_TRANSPARENT, c.exStyle);

        // Position and size map to pixels separately, as the dialog manager does.
        RECT want{c.x, c.y, c.w, c.h < 0 ? 0 : c.h};
        // The rectangle holds x, y, width and height here, not corners. Mapping x + w as a corner
        // and subtracting could differ by a rounding pixel from mapping w alone.
        MapDialogRect(dialog_, &want);
        RECT got{};
        GetWindowRect(child, &got);
        // Converts both corners from screen to client coordinates, the system in which the
        // template gives its positions.
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right - got.left, want.right);
        // A closed combo box takes its height from its font, not from the template, so those rows
        // have no height to compare.
        if (c.h >= 0) {
            EXPECT_EQ(got.bottom - got.top, want.bottom);
        }
        if (c.text != nullptr) {
            wchar_t text[128] = {};
            GetWindowTextW(child, text, 128);
            EXPECT_STREQ(text, c.text);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "no control beyond the template's";

    // The mode list: the 14 mode texts as Shift-JIS; the limit fields: rows 1 to 13.
    const std::vector<std::string> modes = {ShiftJis(L"品質ベース"),
                                            "48kbps",
                                            "64kbps",
                                            "80kbps",
                                            "96kbps",
                                            "112kbps",
                                            "128kbps",
                                            "160kbps",
                                            "192kbps",
                                            "224kbps",
                                            "256kbps",
                                            "288kbps",
                                            "320kbps",
                                            "352kbps"};
    // `first` is the mode row where a list begins. List entry i - first must show row i, so the
    // limit fields hold 13 entries and the mode list 14.
    const struct {
        int id;
        size_t first;
    } lists[] = {{ModeList, 0}, {MinField, 1}, {MaxField, 1}};
    for (const auto& list : lists) {
        ASSERT_EQ(SendMessageA(Item(list.id), CB_GETCOUNT, 0, 0),
                  static_cast<LRESULT>(modes.size() - list.first));
        for (size_t i = list.first; i < modes.size(); ++i) {
            // CB_GETLBTEXT takes no buffer size, so the entry has to fit. The longest expected
            // text is five Japanese characters, 10 bytes in Shift-JIS.
            char entry[64] = {};
            SendMessageA(Item(list.id), CB_GETLBTEXT, i - list.first, reinterpret_cast<LPARAM>(entry));
            EXPECT_EQ(entry, modes[i]) << "list " << list.id << " entry " << i - list.first;
        }
    }
    // Read once more as Unicode: equal bytes alone would not show that Windows takes them for
    // Japanese characters.
    wchar_t quality[32] = {};
    SendMessageW(Item(ModeList), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(quality));
    EXPECT_STREQ(quality, L"品質ベース");
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(SettingsDialog, NullInitParamShowsDefaultsAndOkWritesNothing)
{
    // A settings file that the dialog must neither read nor write.
    const std::string file = "[VERevezar]\r\nBitrate=-1\r\nQuality=90\r\n";
    // The file asks for quality mode at 0.90, while the defaults are 128 kbps and 0.40, so reading
    // it would show in the checks below.
    WriteSettings(file);
    HWND owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 300, 300, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(Open(false, owner), nullptr);
    // A popup window has an owner rather than a parent, so the host window is found through
    // GW_OWNER.
    EXPECT_EQ(GetWindow(dialog_, GW_OWNER), owner);
    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_EQ(GetPropA(dialog_, "VORBISENCPARAM"), nullptr);

    EXPECT_EQ(Selection(ModeList), 6);
    EXPECT_EQ(Text(NominalText), "128.000 kbps");
    EXPECT_EQ(Text(QualityText), "0.40");
    EXPECT_EQ(Position(QualitySlider), 50);
    // Three separate reasons disable these: a bitrate mode is chosen, neither limit box is
    // checked, and the own cut-off box is clear.
    for (int id : {QualitySlider, QualityText, QualityCaption, MinField, MaxField, LowpassSlider})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {ModeList, Coupling, LowpassOwn, BitrateLimit, HardLimit, NominalText, LowpassText, IDOK})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(Checked(Coupling));
    EXPECT_FALSE(Checked(LowpassOwn));
    EXPECT_FALSE(Checked(BitrateLimit));
    EXPECT_FALSE(Checked(HardLimit));
    EXPECT_EQ(Text(LowpassText), "18900 Hz");  // libvorbis's cut-off for 128 kbps
    EXPECT_EQ(Position(LowpassSlider), 1890);
    EXPECT_EQ(Text(MinField), "48kbps");
    EXPECT_EQ(Text(MaxField), "352kbps");
    // The texts were set without picking a list entry, so neither field has a selection although
    // both show one of their list's texts.
    EXPECT_EQ(Selection(MinField), CB_ERR);
    EXPECT_EQ(Selection(MaxField), CB_ERR);

    PressOk();
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_EQ(ReadSettings(), file);

    // The host hears of the dialog in order: created while still hidden and
    // before the first nominal read-out, ready after it, destroyed after the
    // property is gone.
    ASSERT_EQ(notifications_.size(), 3u);
    const uint32_t order[] = {NotifyCreated, NotifyReady, NotifyDestroyed};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notifications_[i].number, order[i]);
        EXPECT_EQ(notifications_[i].window, dialog_);
    }
    EXPECT_FALSE(notifications_[0].visible);
    EXPECT_EQ(notifications_[0].nominal, "128.00kbps") << "the template's placeholder";
    EXPECT_FALSE(notifications_[1].visible);
    EXPECT_EQ(notifications_[1].nominal, "128.000 kbps");
    EXPECT_FALSE(notifications_[2].property);
    DestroyWindow(owner);
}

TEST_F(SettingsDialog, SlotWithoutFileShowsTheFileDefaultsAndOkWritesEveryKey)
{
    // Whatever the slot held before is overwritten, never released.
    slot_ = reinterpret_cast<VorbisEncParam*>(static_cast<uintptr_t>(0x1234));
    ASSERT_NE(Open(true), nullptr);
    ASSERT_NE(slot_, reinterpret_cast<VorbisEncParam*>(static_cast<uintptr_t>(0x1234)));
    // These defaults belong to an absent file and differ from those without a slot: 160 kbps here,
    // 128 kbps there. Flags of 1 mean channel coupling alone.
    ExpectRecord(slot_, {1, 160, 40, -1, 48, 352});
    // The property holds the address of the host's slot, not the record, so the dialog reaches the
    // record through the slot.
    EXPECT_EQ(GetPropA(dialog_, "VORBISENCPARAM"), reinterpret_cast<HANDLE>(&slot_));
    ASSERT_EQ(notifications_.size(), 2u);
    EXPECT_TRUE(notifications_[1].property);

    EXPECT_EQ(Selection(ModeList), 7);
    EXPECT_EQ(Text(NominalText), "160.000 kbps");
    EXPECT_EQ(Text(QualityText), "0.40");
    EXPECT_EQ(Text(LowpassText), "20100 Hz");
    EXPECT_EQ(Position(LowpassSlider), 2010);
    EXPECT_FALSE(Enabled(LowpassSlider));
    EXPECT_EQ(Text(MinField), "48kbps");
    EXPECT_EQ(Text(MaxField), "352kbps");
    EXPECT_FALSE(Enabled(MinField));
    EXPECT_TRUE(Checked(Coupling));
    EXPECT_FALSE(SettingsExist());

    // Kept to show that OK fills the existing record in place: a host that copied the pointer
    // after opening still has a valid one.
    VorbisEncParam* record = slot_;
    PressOk();
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_EQ(slot_, record);
    ExpectRecord(slot_, {1, 160, 40, -1, 48, 352});
    EXPECT_EQ(ReadSettings(), SettingsFile("TRUE", 160, 40, -1, 48, 352, "FALSE", "FALSE"));
    ASSERT_EQ(notifications_.size(), 3u);
    EXPECT_EQ(notifications_[2].number, NotifyDestroyed);
}

TEST_F(SettingsDialog, NoMemoryForTheRecordLeavesTheSlotEmptyAndOkWritesNothing)
{
    WriteSettings("[VERevezar]\r\nBitrate=64\r\n");
    slot_ = reinterpret_cast<VorbisEncParam*>(static_cast<uintptr_t>(0x1234));
    // The limit covers the opening alone and is lifted before the first assertion, so a failure
    // cannot leave later allocations refused.
    CoreSetAllocLimit(0);
    HWND dialog = Open(true);
    CoreSetAllocLimit(-1);
    ASSERT_NE(dialog, nullptr);
    // The old value was overwritten although no record could be made, so the host can tell the
    // failure from the null. The dialog then behaves as if opened without a slot.
    EXPECT_EQ(slot_, nullptr);
    EXPECT_EQ(Selection(ModeList), 6) << "the defaults, not the file";
    PressOk();
    EXPECT_FALSE(IsWindow(dialog_));
    EXPECT_EQ(ReadSettings(), "[VERevezar]\r\nBitrate=64\r\n");
}

TEST_F(SettingsDialog, OkWithoutModeSelectionStores160)
{
    WriteSettings("[VERevezar]\r\nBitrate=64\r\nUseBitrateLimit=TRUE\r\n");
    ASSERT_NE(Open(true), nullptr);
    // An index of -1 clears the selection. The file says 64, so the 160 stored below comes from
    // the rule for an empty selection.
    SendMessageA(Item(ModeList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    PressOk();
    ExpectRecord(slot_, {FlagCoupling | FlagBitrateLimit, 160, 40, -1, 48, 352});
    EXPECT_NE(ReadSettings().find("Bitrate=160\r\n"), std::string::npos);
}

TEST_F(SettingsDialog, OnlyTheTwoServedFormatsOpenIt)
{
    // From the top byte down this spells A, O, T, V, which little-endian memory holds as "VTOA".
    // The lower-case code and 0 are refused as well.
    constexpr uint32_t reversed = 0x414F5456u;  // "VTOA"
    for (uint32_t fourcc : {reversed, MakeFourCC("aotv"), 0u}) {
        EXPECT_EQ(table_.OpenSettingsDialog(fourcc, 0, nullptr, reinterpret_cast<intptr_t>(&slot_)), nullptr);
        // A refused format leaves the slot alone, while an accepted one overwrites it whatever it
        // holds.
        EXPECT_EQ(slot_, nullptr);
    }
    EXPECT_TRUE(notifications_.empty());
    ASSERT_NE(Open(false, nullptr, FourCC_ATBT), nullptr);
    EXPECT_EQ(notifications_.size(), 2u);
}

// ---------------------------------------------------------------------------
// Quality

TEST_F(SettingsDialog, QualityOutsideTheSliderShowsItsValueAndOkStoresTheSlider)
{
    // Quality 150 belongs at position 160, which the slider cuts to 110, and OK then stores 110 -
    // 10 = 100. Likewise -20 ends at position 0 and is stored as -10, while 5 sits at 15 and
    // survives unchanged.
    const struct {
        int quality;
        const char* shown;
        int position;
        int stored;
    } cases[] = {{150, "1.50", 110, 100}, {-20, "-0.20", 0, -10}, {5, "0.05", 15, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Quality=" + std::to_string(c.quality));
        WriteSettings("[VERevezar]\r\nBitrate=-1\r\nQuality=" + std::to_string(c.quality) + "\r\n");
        notifications_.clear();
        ASSERT_NE(Open(true), nullptr);
        EXPECT_EQ(Text(QualityText), c.shown);
        EXPECT_EQ(Position(QualitySlider), c.position);
        // Until OK the record keeps the file's value, even one that the slider cannot show.
        EXPECT_EQ(slot_->Quality, c.quality);
        PressOk();
        EXPECT_EQ(slot_->Quality, c.stored);
        EXPECT_EQ(slot_->Bitrate, -1);
        EXPECT_NE(ReadSettings().find("\r\nQuality=" + std::to_string(c.stored) + "\r\n"), std::string::npos);
        // The next opening overwrites the slot without releasing the old record, so it is freed
        // here. Clearing the pointer keeps TearDown from freeing it again.
        table_.FreeEncoderParam(slot_);
        slot_ = nullptr;
    }
}

TEST_F(SettingsDialog, QualitySliderScrollingUpdatesQualityNominalAndCutOff)
{
    WriteSettings("[VERevezar]\r\nBitrate=-1\r\n");
    ASSERT_NE(Open(true), nullptr);
    EXPECT_EQ(Selection(ModeList), 0);
    EXPECT_TRUE(Enabled(QualitySlider));
    EXPECT_EQ(Text(NominalText), "128.000 kbps");

    // Every code that moves the slider updates the read-outs (nominal and
    // cut-off from libvorbis for stereo 44.1 kHz); the end of a drag does not.
    const struct {
        int code;
        int position;
        const char* quality;
        const char* nominal;
        const char* lowpass;
    } cases[] = {
        {TB_LINEUP, 10, "0.00", "64.000 kbps", "15100 Hz"},
        {TB_LINEDOWN, 20, "0.10", "80.000 kbps", "15800 Hz"},
        {TB_PAGEUP, 0, "-0.10", "45.000 kbps", "13900 Hz"},
        {TB_PAGEDOWN, 60, "0.50", "160.000 kbps", "20100 Hz"},
        {TB_THUMBPOSITION, 15, "0.05", "72.000 kbps", "15450 Hz"},
        {TB_THUMBTRACK, 50, "0.40", "128.000 kbps", "18900 Hz"},
        {TB_TOP, 110, "1.00", "499.821 kbps", "48000 Hz"},
        {TB_BOTTOM, 10, "0.00", "64.000 kbps", "15100 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scroll code " + std::to_string(c.code));
        // Setting the position sends the dialog nothing, so the read-outs change with the scroll
        // message that follows. Positions are unrelated to the codes, TB_BOTTOM coming with 10 for
        // instance, which shows that the dialog reads the slider and does not work out a position
        // from the code.
        SendMessageA(Item(QualitySlider), TBM_SETPOS, TRUE, c.position);
        Scroll(QualitySlider, c.code);
        EXPECT_EQ(Text(QualityText), c.quality);
        EXPECT_EQ(Text(NominalText), c.nominal);
        EXPECT_EQ(Text(LowpassText), c.lowpass);
    }
    // Position 90 would read "0.80"; the read-outs must still show position 10 from the last row.
    SendMessageA(Item(QualitySlider), TBM_SETPOS, TRUE, 90);
    Scroll(QualitySlider, TB_ENDTRACK);
    EXPECT_EQ(Text(QualityText), "0.00") << "the end of a drag changes nothing";
    EXPECT_EQ(Text(NominalText), "64.000 kbps");

    // Home and End on the slider itself: it moves and tells the dialog.
    Key(QualitySlider, VK_HOME);
    EXPECT_EQ(Position(QualitySlider), 0);
    EXPECT_EQ(Text(QualityText), "-0.10");
    EXPECT_EQ(Text(NominalText), "45.000 kbps");
    Key(QualitySlider, VK_END);
    EXPECT_EQ(Position(QualitySlider), 110);
    EXPECT_EQ(Text(QualityText), "1.00");
    EXPECT_EQ(Text(LowpassText), "48000 Hz");
    EXPECT_EQ(Position(LowpassSlider), 4800) << "a cut-off above 48 kHz stands at the right end";

    PressOk();
    ExpectRecord(slot_, {1, -1, 100, -1, 48, 352});
}

// ---------------------------------------------------------------------------
// Cut-off

TEST_F(SettingsDialog, OwnCutOffFromTheFileAndItsSliderAndBox)
{
    // 17505 Hz is no multiple of 10: the text shows it exactly while the slider stands at 1750.
    WriteSettings("[VERevezar]\r\nBitrate=-1\r\nLPF CutOff Freq=17505\r\n");
    ASSERT_NE(Open(true), nullptr);
    EXPECT_TRUE(Checked(LowpassOwn));
    EXPECT_TRUE(Enabled(LowpassSlider));
    EXPECT_EQ(Text(LowpassText), "17505 Hz");
    EXPECT_EQ(Position(LowpassSlider), 1750);

    // The cut-off slider shows its own position and runs no other read-out.
    SendMessageA(Item(QualitySlider), TBM_SETPOS, TRUE, 10);  // quality 0.00, not yet told
    SendMessageA(Item(LowpassSlider), TBM_SETPOS, TRUE, 1234);
    Scroll(LowpassSlider, TB_THUMBTRACK);
    EXPECT_EQ(Text(LowpassText), "12340 Hz");
    // The quality slider already stands at 0.00, which would read 64 kbps. The old 128 proves that
    // moving the cut-off slider did not recompute the nominal bitrate.
    EXPECT_EQ(Text(NominalText), "128.000 kbps");
    SendMessageA(Item(LowpassSlider), TBM_SETPOS, TRUE, 1500);
    Scroll(LowpassSlider, TB_ENDTRACK);
    EXPECT_EQ(Text(LowpassText), "12340 Hz");
    Key(LowpassSlider, VK_END);
    EXPECT_EQ(Text(LowpassText), "48000 Hz");

    // Moving the quality slider puts the library's cut-off back.
    Scroll(QualitySlider, TB_THUMBPOSITION);
    EXPECT_EQ(Text(LowpassText), "15100 Hz");
    EXPECT_EQ(Position(LowpassSlider), 1510);

    // Clearing the box only disables the slider; checking it again resets it.
    SendMessageA(Item(LowpassSlider), TBM_SETPOS, TRUE, 1750);
    Scroll(LowpassSlider, TB_THUMBPOSITION);
    Click(LowpassOwn);
    EXPECT_FALSE(Checked(LowpassOwn));
    EXPECT_FALSE(Enabled(LowpassSlider));
    EXPECT_EQ(Text(LowpassText), "17500 Hz");
    Click(LowpassOwn);
    EXPECT_TRUE(Enabled(LowpassSlider));
    EXPECT_EQ(Text(LowpassText), "15100 Hz");
    // Checking the box again replaced the 17500 with the library's 15100, so the own value has to
    // be set anew before OK.
    SendMessageA(Item(LowpassSlider), TBM_SETPOS, TRUE, 1750);
    Scroll(LowpassSlider, TB_THUMBPOSITION);

    PressOk();
    ExpectRecord(slot_, {1, -1, 0, 17500, 48, 352});
    // Bitrate and the cut-off keep the places they had in the file; the other six keys are added
    // behind them.
    EXPECT_EQ(ReadSettings(),
              "[VERevezar]\r\nBitrate=-1\r\nLPF CutOff Freq=17500\r\nUseChannelCoupling=TRUE\r\n"
              "Quality=0\r\nMinBitrate=48\r\nMaxBitrate=352\r\nUseBitrateLimit=FALSE\r\n"
              "UseHardLimit=FALSE\r\n");
}

TEST_F(SettingsDialog, UncheckedCutOffBoxWritesMinusOneWhateverTheSliderShows)
{
    WriteSettings("[VERevezar]\r\nLPF CutOff Freq=17505\r\n");
    ASSERT_NE(Open(true), nullptr);
    Click(LowpassOwn);
    // Clearing the box leaves the slider at the old cut-off, so the -1 stored below is decided by
    // the box, not by the position.
    EXPECT_EQ(Position(LowpassSlider), 1750);
    PressOk();
    ExpectRecord(slot_, {1, 160, 40, -1, 48, 352});
    EXPECT_NE(ReadSettings().find("LPF CutOff Freq=-1\r\n"), std::string::npos);
}

TEST_F(SettingsDialog, CouplingBoxRunsBothReadOutsAndClearsTheFlag)
{
    WriteSettings("[VERevezar]\r\nBitrate=96\r\nLPF CutOff Freq=12000\r\n");
    ASSERT_NE(Open(true), nullptr);
    EXPECT_EQ(Text(LowpassText), "12000 Hz");
    Click(Coupling);
    EXPECT_FALSE(Checked(Coupling));
    EXPECT_EQ(Text(LowpassText), "16500 Hz") << "the library's cut-off for 96 kbps is back";
    EXPECT_EQ(Position(LowpassSlider), 1650);
    EXPECT_EQ(Text(NominalText), "96.000 kbps");
    PressOk();
    // The own cut-off box is still checked, so OK stores the slider's position, 1650 * 10 = 16500,
    // and not -1. The file's 12000 is lost because the coupling click reset the slider.
    ExpectRecord(slot_, {0, 96, 40, 16500, 48, 352});
    EXPECT_NE(ReadSettings().find("UseChannelCoupling=FALSE\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Mode list and limits

TEST_F(SettingsDialog, ModeListKeepsTheEnabledStates)
{
    WriteSettings("[VERevezar]\r\nBitrate=192\r\nUseBitrateLimit=TRUE\r\nQuality=10\r\n");
    ASSERT_NE(Open(true), nullptr);
    EXPECT_TRUE(Checked(BitrateLimit));
    EXPECT_TRUE(Enabled(MinField));

    // Only CBN_SELENDOK counts: a selection change alone changes nothing.
    SendMessageA(Item(ModeList), CB_SETCURSEL, 0, 0);
    Notify(ModeList, CBN_SELCHANGE);
    EXPECT_FALSE(Enabled(QualitySlider));
    EXPECT_EQ(Text(NominalText), "192.000 kbps");

    // The rows run in sequence on one dialog. The limit fields need both a bitrate mode and a
    // checked limit box, so they come back in row 3 because the box kept its check while it was
    // disabled.
    const struct {
        int mode;
        bool quality;  // 1001, 1002, 1004
        bool boxes;    // 1014, 1012
        bool fields;   // 1010, 1011
        const char* nominal;
    } steps[] = {
        {0, true, false, false, "80.000 kbps"},  // quality 0.10
        {3, false, true, true, "80.000 kbps"},   // 1014 still checked
        {13, false, true, true, "352.000 kbps"},
        {0, true, false, false, "80.000 kbps"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("mode " + std::to_string(s.mode));
        ChooseMode(s.mode);
        for (int id : {QualitySlider, QualityText, QualityCaption})
            EXPECT_EQ(Enabled(id), s.quality) << id;
        for (int id : {BitrateLimit, HardLimit})
            EXPECT_EQ(Enabled(id), s.boxes) << id;
        for (int id : {MinField, MaxField})
            EXPECT_EQ(Enabled(id), s.fields) << id;
        EXPECT_EQ(Text(NominalText), s.nominal);
    }
    EXPECT_TRUE(Checked(BitrateLimit));

    // In quality mode the limits are off whatever the boxes say; the fields
    // still give the limits.
    PressOk();
    // The limit box is still checked but disabled, so its flag is dropped and coupling alone
    // remains. Limits of 48 and 352 are stored nonetheless.
    ExpectRecord(slot_, {1, -1, 10, -1, 48, 352});
    EXPECT_EQ(ReadSettings(), "[VERevezar]\r\nBitrate=-1\r\nUseBitrateLimit=FALSE\r\nQuality=10\r\n"
                              "UseChannelCoupling=TRUE\r\nLPF CutOff Freq=-1\r\nMinBitrate=48\r\n"
                              "MaxBitrate=352\r\nUseHardLimit=FALSE\r\n");
}

TEST_F(SettingsDialog, LimitBoxesEnableTheFields)
{
    ASSERT_NE(Open(true), nullptr);
    // Either box is enough to enable the fields. The third click clears the hard limit while the
    // other box is still on, so they stay enabled; the fourth clears the last one and disables
    // them.
    const struct {
        int click;
        bool fields;
    } steps[] = {{HardLimit, true}, {BitrateLimit, true}, {HardLimit, true}, {BitrateLimit, false}};
    for (const auto& s : steps) {
        Click(s.click);
        EXPECT_EQ(Enabled(MinField), s.fields);
        EXPECT_EQ(Enabled(MaxField), s.fields);
    }
    Click(HardLimit);
    PressOk();
    ExpectRecord(slot_, {FlagCoupling | FlagHardLimit, 160, 40, -1, 48, 352});
    // No file existed, so the keys were written in their standard order and these two stand next
    // to each other, which lets one search check both.
    EXPECT_NE(ReadSettings().find("UseBitrateLimit=FALSE\r\nUseHardLimit=TRUE\r\n"), std::string::npos);
}

TEST_F(SettingsDialog, PickedLimitsSnapToTheNominalBitrate)
{
    WriteSettings("[VERevezar]\r\nBitrate=128\r\nUseBitrateLimit=TRUE\r\n");
    ASSERT_NE(Open(true), nullptr);
    // Limit list entry j is mode row j + 1: entry 5 is "128kbps".
    const struct {
        int field;
        int picked;
        int selected;
        const char* text;
    } picks[] = {
        {MinField, 7, 5, "128kbps"},                                 // 192 above 128: snaps
        {MinField, 1, 1, "64kbps"},                                  // below: kept
        {MinField, 5, 5, "128kbps"},   {MaxField, 1, 5, "128kbps"},  // 64 below 128: snaps
        {MaxField, 12, 12, "352kbps"}, {MaxField, 0, 5, "128kbps"},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE("field " + std::to_string(p.field) + " entry " + std::to_string(p.picked));
        // Entry 7 of the lower limit is row 8, 192 kbps. That exceeds the nominal 128, so the
        // field jumps to row 6, its own entry 5. For the upper limit the rule is reversed: 64 and
        // 48 are raised to 128.
        PickLimit(p.field, p.picked);
        EXPECT_EQ(Selection(p.field), p.selected);
        EXPECT_EQ(Text(p.field), p.text);
    }

    // In quality mode a pick stays as it is.
    ChooseMode(0);
    // Entry 10 is 288 kbps. The field is disabled in quality mode, but messages sent to it
    // directly are still handled.
    PickLimit(MinField, 10);
    EXPECT_EQ(Selection(MinField), 10);
    // Without a mode selection the nominal bitrate counts as 160 kbps.
    SendMessageA(Item(ModeList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    PickLimit(MinField, 10);
    // 288 is above the assumed 160 kbps, so the pick falls back to row 7, which is entry 6 of this
    // list.
    EXPECT_EQ(Selection(MinField), 6);
    EXPECT_EQ(Text(MinField), "160kbps");
}

TEST_F(SettingsDialog, TypedLimitsKeepTheirUnitAndTheCaret)
{
    WriteSettings("[VERevezar]\r\nBitrate=128\r\nUseHardLimit=TRUE\r\n");
    ASSERT_NE(Open(true), nullptr);
    ASSERT_TRUE(Enabled(MinField));
    // Each edit starts from the text the previous one left in that field: "1kbps" with "2" typed
    // at 1 gives "12kbps". An emptied field and a letter both turn into "0kbps", and the caret
    // stays where the key left it: 0 after the backspace, 1 after the "x".
    const struct {
        int field;
        int caret;  // -1: all selected
        const char* keys;
        const char* text;
        int caretAfter;
    } edits[] = {
        {MinField, -1, "1", "1kbps", 1},   {MinField, 1, "2", "12kbps", 2}, {MinField, -1, "\b", "0kbps", 0},
        {MinField, -1, "x", "0kbps", 1},   {MinField, -1, "5", "5kbps", 1}, {MinField, 0, "-", "-5kbps", 1},
        {MaxField, -1, "64", "64kbps", 2},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(std::string("typed \"") + e.keys + "\"");
        Type(e.field, e.caret, e.keys);
        EXPECT_EQ(Text(e.field), e.text);
        EXPECT_EQ(Caret(e.field), std::make_pair(e.caretAfter, e.caretAfter));
    }
    // A negative lower limit is stored as 0, an upper limit below the nominal
    // bitrate as the nominal bitrate.
    PressOk();
    // The lower field ended as "-5kbps", stored as 0, and the upper one as "64kbps", raised to
    // 128. Clamping happens on OK, since both texts stood unchanged while typing.
    ExpectRecord(slot_, {FlagCoupling | FlagHardLimit, 128, 40, -1, 0, 128});
    EXPECT_NE(ReadSettings().find("MinBitrate=0\r\nMaxBitrate=128\r\n"), std::string::npos);
}

TEST_F(SettingsDialog, LimitsAboveAndBelowTheModeAreClampedOnOk)
{
    // At 128 kbps, 200 comes down to 128 and 100 goes up to 128. At 48 kbps, 0 is allowed and 40
    // rises to 48. In quality mode there is no nominal bound, so 20 stays and just -7 becomes 0.
    const struct {
        int mode;
        const char* minText;
        const char* maxText;
        int minKbps;
        int maxKbps;
    } cases[] = {
        {6, "200kbps", "100kbps", 128, 128},
        {1, "0kbps", "40kbps", 0, 48},
        {0, "-7kbps", "20kbps", 0, 20},  // quality mode: only the sign rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // From the second round on the dialog loads the file the previous OK wrote. The mode and
        // both limit texts are set afresh each time, so the results do not depend on it.
        ASSERT_NE(Open(true), nullptr);
        ChooseMode(c.mode);
        SetDlgItemTextA(dialog_, MinField, c.minText);
        SetDlgItemTextA(dialog_, MaxField, c.maxText);
        PressOk();
        EXPECT_EQ(slot_->MinBitrate, c.minKbps);
        EXPECT_EQ(slot_->MaxBitrate, c.maxKbps);
        table_.FreeEncoderParam(slot_);
        slot_ = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Read-outs

TEST_F(SettingsDialog, ReadOutsWithoutSelectionAndWhenLibvorbisRefuses)
{
    WriteSettings("[VERevezar]\r\nBitrate=352\r\n");
    ASSERT_NE(Open(true), nullptr);
    EXPECT_EQ(Text(NominalText), "352.000 kbps");
    EXPECT_EQ(Text(LowpassText), "48000 Hz");
    EXPECT_EQ(Position(LowpassSlider), 4800);

    // A mode list without selection counts as 160 kbps.
    SendMessageA(Item(ModeList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // Clearing the selection alone triggers no read-out; the click on the coupling box makes the
    // dialog compute both again.
    Click(Coupling);
    EXPECT_EQ(Text(NominalText), "160.000 kbps");
    EXPECT_EQ(Text(LowpassText), "20100 Hz");

    // A quality below libvorbis's lowest (here reached by widening the
    // slider) is refused: the fallbacks.
    ChooseMode(0);
    // The range has to be widened first, or the slider would clamp the position to 0. Position -10
    // then means quality -20, shown as "-0.20".
    SendMessageA(Item(QualitySlider), TBM_SETRANGEMIN, FALSE, -100);
    SendMessageA(Item(QualitySlider), TBM_SETPOS, TRUE, -10);
    Scroll(QualitySlider, TB_THUMBPOSITION);
    EXPECT_EQ(Text(QualityText), "-0.20");
    EXPECT_EQ(Text(NominalText), "128.000 kbps");
    EXPECT_EQ(Text(LowpassText), "0 Hz");
    EXPECT_EQ(Position(LowpassSlider), 0);
}

// ---------------------------------------------------------------------------
// The procedure's results and closing

TEST_F(SettingsDialog, ProcedureResults)
{
    ASSERT_NE(Open(true), nullptr);
    // The procedure is called directly because a message sent to the window passes through the
    // system's dialog handling, which generally does not hand back the procedure's own return
    // value.
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog_, DWLP_DLGPROC));
    ASSERT_NE(proc, nullptr);
    auto command = [&](int id, int code) {
        return proc(dialog_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
    };
    auto scroll = [&](int id, int code) {
        return proc(dialog_, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(Item(id)));
    };
    EXPECT_EQ(command(ModeList, CBN_SELENDOK), TRUE);
    EXPECT_EQ(command(ModeList, CBN_SELCHANGE), FALSE);
    EXPECT_EQ(command(ModeList, CBN_DROPDOWN), FALSE);
    EXPECT_EQ(command(Coupling, BN_CLICKED), FALSE);
    EXPECT_EQ(command(LowpassOwn, BN_CLICKED), FALSE);
    EXPECT_EQ(command(BitrateLimit, BN_CLICKED), FALSE);
    EXPECT_EQ(command(HardLimit, BN_CLICKED), FALSE);
    EXPECT_EQ(command(MinField, CBN_EDITCHANGE), FALSE);
    EXPECT_EQ(command(MaxField, CBN_SELCHANGE), FALSE);
    EXPECT_EQ(command(MaxField, CBN_KILLFOCUS), FALSE);
    EXPECT_EQ(scroll(QualitySlider, TB_LINEDOWN), FALSE);
    EXPECT_EQ(scroll(LowpassSlider, TB_LINEDOWN), FALSE);
    EXPECT_EQ(proc(dialog_, WM_USER + 1, 0, 0), FALSE);
    EXPECT_EQ(proc(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), TRUE);
    // Cancelling destroys the window inside the call, without any pumping, so this has to be the
    // last use of the procedure.
    EXPECT_FALSE(IsWindow(dialog_));
    ASSERT_EQ(notifications_.size(), 3u);
    EXPECT_EQ(notifications_[2].number, NotifyDestroyed);
}

TEST_F(SettingsDialog, CancelFromEscOrTheCloseBoxWritesNothing)
{
    const std::string file = "; kept as it is\r\n[VERevezar]\r\nBitrate=64\r\nQuality=70\r\n";
    enum How { Escape, CloseBox, CancelCommand };
    for (How how : {Escape, CloseBox, CancelCommand}) {
        SCOPED_TRACE("way " + std::to_string(how));
        WriteSettings(file);
        notifications_.clear();
        ASSERT_NE(Open(true), nullptr);
        // Mode, coupling and limit are changed first, so a cancel that stored anything would alter
        // the file or the record.
        ChooseMode(10);
        Click(Coupling);
        Click(BitrateLimit);
        // These messages are posted so that they pass through the loop in Pump. Esc in particular
        // must be seen there by IsDialogMessageA; sent straight to the combo box it would not
        // become IDCANCEL.
        if (how == Escape)
            PostMessageA(Item(ModeList), WM_KEYDOWN, VK_ESCAPE, 1);
        else if (how == CloseBox)
            PostMessageA(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            PostMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(PumpUntilClosed());
        EXPECT_EQ(ReadSettings(), file);
        // The record keeps the values loaded from the file.
        ExpectRecord(slot_, {FlagCoupling, 64, 70, -1, 48, 352});
        ASSERT_EQ(notifications_.size(), 3u);
        EXPECT_EQ(notifications_[2].number, NotifyDestroyed);
        table_.FreeEncoderParam(slot_);
        slot_ = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Round trip

// The record as the native vssenc --show-settings prints its fields.
std::string RecordLines(const VorbisEncParam& r)
{
    // Collects the names of the set flags, separated by commas. With no flag set it stays empty
    // and the parentheses are left out below.
    std::string names;
    const struct {
        uint32_t bit;
        const char* name;
    } flags[] = {
        {FlagCoupling, "coupling"}, {FlagBitrateLimit, "bitrate limit"}, {FlagHardLimit, "hard limit"}};
    for (const auto& f : flags)
        if (r.Flags & f.bit)
            names += (names.empty() ? "" : ", ") + std::string(f.name);
    // "0x", up to eight digits of a 32-bit value and the null need 11 bytes.
    char hex[16];
    wsprintfA(hex, "0x%X", r.Flags);
    return "Flags:           " + std::string(hex) + (names.empty() ? "" : " (" + names + ")") +
           "\nBitrate:         " + std::to_string(r.Bitrate) +
           "\nQuality:         " + std::to_string(r.Quality) +
           "\nLpfCutOffFreq:   " + std::to_string(r.LpfCutOffFreq) +
           "\nMinBitrate:      " + std::to_string(r.MinBitrate) +
           "\nMaxBitrate:      " + std::to_string(r.MaxBitrate) + "\n";
}

TEST_F(SettingsDialog, SettingsChangedAndConfirmedAreReadBackAsTheSameRecord)
{
    WriteSettings("[VERevezar]\r\nUseChannelCoupling=FALSE\r\n");
    ASSERT_NE(Open(true), nullptr);
    ChooseMode(9);  // 224 kbps
    // The file switched coupling off, so this click turns it on and the flag is expected in the
    // record.
    Click(Coupling);
    Click(BitrateLimit);
    Click(HardLimit);
    // The limit boxes are checked by now, so the fields are enabled as a user would need them. 96
    // lies below the nominal 224 and 320 above it, so neither is clamped.
    Type(MinField, -1, "96");
    PickLimit(MaxField, 11);  // 320 kbps
    // Comes before the slider is moved, because checking this box resets the slider to the
    // library's cut-off. Position 1655 then stands for 16550 Hz.
    Click(LowpassOwn);
    SendMessageA(Item(LowpassSlider), TBM_SETPOS, TRUE, 1655);
    Scroll(LowpassSlider, TB_THUMBPOSITION);
    PressOk();
    const Record want{FlagCoupling | FlagBitrateLimit | FlagHardLimit, 224, 40, 16550, 96, 320};
    ExpectRecord(slot_, want);
    EXPECT_EQ(ReadSettings(), SettingsFile("TRUE", 224, 40, 16550, 96, 320, "TRUE", "TRUE"));

    VorbisEncParam* loaded = nullptr;
    // Loads under the other served format, which must read the same file and give the same record.
    ASSERT_EQ(table_.LoadEncoderParam(FourCC_ATBT, &loaded), 0);
    ExpectRecord(loaded, want);
    // Compares all bytes of the structure, so a difference outside the fields named in
    // ExpectRecord would show as well.
    EXPECT_EQ(std::memcmp(loaded, slot_, sizeof *loaded), 0);

    // For the native build's check: the file and the record read back here.
    const std::string folder = ZUZ_ROUNDTRIP_DIR;
    // The result is not checked, since the folder may exist from an earlier run. Just the last
    // level is created, so its parent must be there.
    CreateDirectoryA(folder.c_str(), nullptr);
    // Binary mode keeps the \r\n line ends as they are. The temporary stream closes at the end of
    // the statement, which completes the file.
    std::ofstream(folder + "/Encoder.cfg", std::ios::binary) << ReadSettings();
    std::ofstream(folder + "/record.txt", std::ios::binary) << RecordLines(*loaded);
    // This record came from LoadEncoderParam and belongs to the test; TearDown releases just the
    // one in slot_.
    table_.FreeEncoderParam(loaded);
}

}  // namespace
