// The real boxes and dialogs of the Windows program: the common file dialogs placed in the
// middle of the screen, the About box from the resources, and message boxes with their texts.

#include "CommandIds.h"
#include "FileDialogWin32.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "TempDir.h"
#include "Win32Dialogs.h"
#include "WindowFixture.h"
#include "WindowsText.h"

#include <commdlg.h>
#include <dlgs.h>
#include <filesystem>

namespace {

// Reads at most 511 characters. The buffer starts zeroed and GetWindowTextW leaves it empty for a
// null window, so a control that GetDlgItem cannot find reads as an empty string.
std::string TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return Utf8FromUtf16(text);
}

// The folder travels inside the initial file name, as "folder\*.rbk". The tests rely on that: the
// dialog must open in the folder and keep the pattern as its name.
FileDialogOptions RbkOptions(const TempDir& folder, bool open) {
    FileDialogOptions options;
    options.openDialog = open;
    options.title = open ? LoadResString(StringId::kOpenTitle) : LoadResString(StringId::kSaveTitle);
    options.initialFileName = folder.Path() + "\\*.rbk";
    options.defaultExtension = "*.rbk";
    options.filter = "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||";
    options.flags = DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly |
                    (open ? DialogFlag::kFileMustExist : 0u);
    return options;
}

} // namespace

TEST(FileDialogTexts, FiltersExtensionsAndFlagsInTheSystemsForm) {
    // The length 39 is given because the text has nulls inside and a plain literal would end at
    // the first one: 9+1, 5+1, 15+1 and 3 characters, then the four closing nulls.
    EXPECT_EQ(SystemFilter("A (*.rbk)|*.rbk|All Files (*.*)|*.*||"),
              std::wstring(L"A (*.rbk)\0*.rbk\0All Files (*.*)\0*.*\0\0\0\0", 39));
    // The system wants the extension without a dot. "*.*" names no extension, so it must become
    // empty and not a literal star.
    const struct {
        const char* given;
        const wchar_t* system;
    } kExtensions[] = {{"*.rbk", L"rbk"}, {"*.met", L"met"}, {".txt", L"txt"}, {"*.*", L""}};
    for (const auto& c : kExtensions)
        EXPECT_EQ(SystemDefaultExtension(c.given), c.system) << c.given;
    const DWORD flags = SystemDialogFlags(DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly);
    // OFN_OVERWRITEPROMPT is in the mask though it was not requested, so the comparison also
    // proves that an unrequested flag stays off.
    EXPECT_EQ(flags & (OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
              static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY));
    EXPECT_NE(flags & OFN_NOCHANGEDIR, 0u); // the working folder stays where it was
    EXPECT_NE(flags & OFN_DONTADDTORECENT, 0u);
}

// Gives each test the real dialogs on top of the window fixture. The base SetUp runs first, and
// the lambda asks for Window() when a dialog needs its owner, not when the object is built.
class RealDialogsTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        real =
            std::make_unique<CWin32Dialogs>(GetModuleHandleW(nullptr), [this] { return Window(); });
    }
    std::unique_ptr<CWin32Dialogs> real;
};

TEST_F(RealDialogsTest, FileDialogIsCentredOnTheScreenWithTheMainWindowDisabled) {
    ShowWindow(Window(), SW_SHOWNOACTIVATE);
    RECT placed{};
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in beforehand.
    monitor.cbSize = sizeof monitor;
    bool ownerDisabled = false;
    std::string title;
    // ChooseFile does not return while the dialog is open, so all that concerns the open dialog is
    // recorded here by reference and checked after the call.
    real->onDialogShown = [&](HWND dialog) {
        GetWindowRect(dialog, &placed);
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        // Must be read while the dialog is up, because the owner is enabled again once it ends, as
        // the later check on the same window expects.
        ownerDisabled = !IsWindowEnabled(Window());
        title = TextOf(dialog);
        // Posted and not sent, so this callback returns before the dialog handles Cancel and
        // closes.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    const auto chosen = real->ChooseFile(RbkOptions(folder, true));
    EXPECT_FALSE(chosen.has_value());
    EXPECT_EQ(title, LoadResString(StringId::kOpenTitle));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(Window()));
    const RECT& area = monitor.rcWork;
    // Guards the checks below: had the callback not run, both rectangles would still be all zeros
    // and the centres would agree, 0 with 0.
    ASSERT_GT(placed.right - placed.left, 0);
    // One pixel of slack covers the integer halving. An 801 wide dialog on a work area from 0 to
    // 1920 may lie from 559 to 1360, whose middle comes out as 959 and not 960.
    EXPECT_NEAR((placed.left + placed.right) / 2, (area.left + area.right) / 2, 1);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, (area.top + area.bottom) / 2, 1);
    EXPECT_GE(placed.left, area.left);
    EXPECT_GE(placed.top, area.top);
}

// Callbacks are named functions, not lambdas: a 32-bit callback must be CALLBACK (stdcall).
BOOL CALLBACK KeepPlacesList(HWND child, LPARAM result) {
    // EnumChildWindows also visits nested children, so the list is found even when it is not a
    // direct child of the dialog. TRUE carries on with the next window.
    if (GetDlgCtrlID(child) != kFilePlacesId)
        return TRUE;
    *reinterpret_cast<HWND*>(result) = child;
    // FALSE ends the enumeration, so the first match is the one kept.
    return FALSE;
}

// The list below the dialog, found among its windows.
HWND PlacesList(HWND dialog) {
    // Stays null when no child has the id; the caller has to check for that.
    HWND found = nullptr;
    EnumChildWindows(dialog, KeepPlacesList, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What a timer of the dialog saw once the place was opened: the dialog's folder and name.
std::wstring g_folderAfterPlace;
// These are globals because a timer procedure is a plain function with no parameter for the test's
// own data. The test clears both before it opens the dialog.
std::wstring g_nameAfterPlace;

// Runs once, since it kills its timer first; a timer left alone would fire again. Its Cancel is
// what ends the dialog on the successful path, so Run does not return before this has run.
void CALLBACK SeeFolderAfterPlace(HWND shown, UINT, UINT_PTR id, DWORD) {
    KillTimer(shown, id);
    wchar_t seen[MAX_PATH] = {};
    SendMessageW(shown, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(seen));
    g_folderAfterPlace = seen;
    // The buffer is reused, which is fine because the folder has already been copied out.
    SendMessageW(shown, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(seen));
    g_nameAfterPlace = seen;
    PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(RealDialogsTest, ThePeersFoldersAreListedBelowTheDialogAndOpenWithOnePick) {
    // The place ends with a backslash while the dialog reports its folder without one, hence the
    // backslash added in the comparison at the end.
    const std::string place = folder.Path() + "\\aMule\\";
    // The folder has to exist before the dialog is asked to go there.
    std::filesystem::create_directories(std::filesystem::path(Widen(place)));
    g_folderAfterPlace.clear();
    g_nameAfterPlace.clear();
    std::wstring firstFolder;
    std::wstring entry;
    const CFileDialogWin32::Observer observer = [&](HWND dialog) {
        wchar_t text[MAX_PATH] = {};
        SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(text));
        firstFolder = text;
        HWND list = PlacesList(dialog);
        // Without the list no timer would be set and the dialog would wait for a user. Cancelling
        // lets Run return, and the empty entry then fails the test.
        if (list == nullptr) {
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
        entry = text;
        // Picked as a user picks it: the list's selection changes and its window says so.
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the notification is sent by hand to
        // the list's parent, with the id in the low word and the code in the high word.
        SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(kFilePlacesId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        // The dialog gets 200 ms in its own message loop to change folder; reading at once could
        // still show the first one.
        SetTimer(dialog, 1, 200, SeeFolderAfterPlace);
    };
    // Run is called directly, so the test can pass its own list of places and does not depend on
    // the peers installed on the machine.
    const auto chosen = CFileDialogWin32::Run(RbkOptions(folder, true), Window(), observer,
                                              {{Peer::AMule, place}});
    EXPECT_FALSE(chosen.has_value());
    // It opened where it was asked to; the place took it to aMule's folder, the name kept.
    EXPECT_EQ(Utf8FromUtf16(firstFolder), folder.Path());
    EXPECT_EQ(Utf8FromUtf16(entry), "aMule   " + place);
    EXPECT_EQ(Utf8FromUtf16(g_folderAfterPlace) + "\\", place);
    EXPECT_EQ(Utf8FromUtf16(g_nameAfterPlace), "*.rbk");
}

TEST_F(RealDialogsTest, SaveDialogAddsTheDefaultExtensionToATypedNameOfAnyScript) {
    real->onDialogShown = [](HWND dialog) {
        // The name field is a combo box or an edit field, as the system builds the dialog.
        SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(L"b\u00FCcher"));
        SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(L"b\u00FCcher"));
        // Has the form of a real click on the OK button: id and notification in wParam, the
        // button's handle in lParam.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    };
    const auto chosen = real->ChooseFile(RbkOptions(folder, false));
    // An ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(chosen.has_value());
    // Names outside the ANSI code page come back whole, as UTF-8.
    EXPECT_EQ(chosen->pathName, folder.Path() + "\\b\xC3\xBC"
                                                "cher.rbk");
    // The typed name had no extension, so ".rbk" comes from the default. The literal is split
    // because the "c" of "cher" would otherwise be read as another hex digit of \xBC.
    EXPECT_EQ(chosen->fileName, "b\xC3\xBC"
                                "cher.rbk");
    // The dialog left the process's folder where it was.
    EXPECT_NE(std::filesystem::current_path(), std::filesystem::path(Widen(folder.Path())));
}

TEST_F(RealDialogsTest, AboutBoxShowsTheVersionAndClosesWithOk) {
    std::string caption, version, notice;
    HWND owner = nullptr;
    // The texts and the owner are copied while the box exists; its window handles are of no use
    // after ShowAbout returns.
    real->onDialogShown = [&](HWND dialog) {
        caption = TextOf(dialog);
        version = TextOf(GetDlgItem(dialog, IDC_ABOUT_VERSION));
        notice = TextOf(GetDlgItem(dialog, IDC_ABOUT_NOTICE));
        owner = GetWindow(dialog, GW_OWNER);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    };
    real->ShowAbout(PromptOwner::MainWindow);
    EXPECT_EQ(caption, "About Tallnox Ratiobooks");
    EXPECT_EQ(version, AboutBoxText().versionLine);
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(owner, Window());
}

namespace {
// Answers the next message box of this thread with `button`, noting its caption and text.
struct BoxAnswer {
    // The state is static because the hook and timer procedures are plain functions without an
    // object. Only one BoxAnswer may therefore live at a time.
    static inline HHOOK hook = nullptr;
    static inline int button = IDOK;
    static inline std::string caption, text;
    static inline HWND owner = nullptr;
    static inline int defaultButton = 0; // the button Enter presses
    static void CALLBACK Answer(HWND box, UINT, UINT_PTR timer, DWORD) {
        KillTimer(box, timer);
        caption = TextOf(box);
        text = TextOf(GetDlgItem(box, 0xFFFF));
        owner = GetWindow(box, GW_OWNER);
        // GetDlgItem gives null for a button the box lacks, so the same loop serves boxes with
        // different buttons. With no match defaultButton stays 0.
        for (const int id : {IDOK, IDYES, IDNO}) {
            // This local hides the static `button` inside the loop only; the message posted after
            // the loop uses the static one, the chosen answer.
            HWND button = GetDlgItem(box, id);
            if (button != nullptr &&
                (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                defaultButton = id;
        }
        PostMessageW(box, WM_COMMAND, button, 0);
    }
    // Sees each activation on this thread, and the class name check leaves out windows that are
    // not dialogs. Setting timer 1 again on the same box replaces it, so repeated activations
    // before it fires add no second answer.
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        wchar_t className[16] = {};
        if (code == HCBT_ACTIVATE &&
            GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16) > 0 &&
            std::wstring(className) == L"#32770") {
            // Read once the box has its texts and runs its own loop.
            SetTimer(reinterpret_cast<HWND>(wParam), 1, 10, Answer);
        }
        // Passing the call on matters, since a nonzero result from a CBT hook would stop the
        // window from being activated.
        return CallNextHookEx(hook, code, wParam, lParam);
    }
    // Clears what the previous box left before the hook goes in, so a test cannot pass on old
    // values. The hook covers the current thread only, so the box must be opened on the thread
    // that made this object.
    explicit BoxAnswer(int answer) {
        button = answer;
        caption.clear();
        text.clear();
        owner = nullptr;
        defaultButton = 0;
        hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
    }
    ~BoxAnswer() { UnhookWindowsHookEx(hook); }
};
} // namespace

TEST_F(RealDialogsTest, QuestionsAcceptOnlyYesAndBoxesShowTheirTextOwnedByTheMainWindow) {
    {
        // Each box has its own block, so the hook is removed before the next answer is set up.
        BoxAnswer answer(IDYES);
        EXPECT_TRUE(real->AskYesNo(PromptOwner::MainWindow, Question::SaveChanges, kUnsavedQuestion,
                                   kBaseTitle));
        EXPECT_EQ(BoxAnswer::caption, kBaseTitle);
        EXPECT_EQ(BoxAnswer::text, kUnsavedQuestion);
        EXPECT_EQ(BoxAnswer::owner, Window());
    }
    {
        BoxAnswer answer(IDNO);
        EXPECT_FALSE(real->AskYesNo(PromptOwner::MainWindow, Question::SaveChanges,
                                    kUnsavedQuestion, kBaseTitle));
    }
    {
        BoxAnswer answer(IDOK);
        real->ShowMessage(PromptOwner::None, "Not a valid Tallnox RBK file", "File Error",
                          BoxIcon::Warning);
        EXPECT_EQ(BoxAnswer::caption, "File Error");
        EXPECT_EQ(BoxAnswer::text, "Not a valid Tallnox RBK file");
        // PromptOwner::None must give a box with no owner at all, not one that falls back to the
        // main window.
        EXPECT_EQ(BoxAnswer::owner, nullptr);
    }
    EXPECT_EQ(MessageBoxIconStyle(BoxIcon::Warning), static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(MessageBoxIconStyle(BoxIcon::Question), static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(MessageBoxIconStyle(BoxIcon::Critical), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(MessageBoxIconStyle(BoxIcon::Information), static_cast<UINT>(MB_ICONINFORMATION));
}

// After a box, of its own or owned by the main window, the main window is the active one again:
// its caption is not left grey and its keys work without a click.
TEST_F(RealDialogsTest, TheMainWindowIsActiveAgainAfterEveryBox) {
    ShowWindow(Window(), SW_SHOW);
    SetForegroundWindow(Window());
    Pump();
    // The starting point for the checks below: if the window could not become active here, they
    // would say nothing about the boxes.
    ASSERT_EQ(GetActiveWindow(), Window());
    for (const PromptOwner owner : {PromptOwner::None, PromptOwner::MainWindow}) {
        SCOPED_TRACE(owner == PromptOwner::None ? "no owner" : "owned by the main window");
        {
            BoxAnswer answer(IDOK);
            real->ShowMessage(owner, "Failed to open for reading to", "File Error",
                              BoxIcon::Warning);
            EXPECT_EQ(BoxAnswer::owner, owner == PromptOwner::None ? nullptr : Window());
        }
        // Lets the activation messages that follow the closed box be handled before the state is
        // read.
        Pump();
        EXPECT_EQ(GetActiveWindow(), Window());
        // The active window is per thread and the foreground window is system-wide, so both are
        // checked.
        EXPECT_EQ(GetForegroundWindow(), Window());
        {
            BoxAnswer answer(IDNO);
            real->AskYesNo(owner, Question::ImportFormat, "Do you want to import it ?", "Import ?");
        }
        Pump();
        EXPECT_EQ(GetActiveWindow(), Window());
        EXPECT_EQ(GetForegroundWindow(), Window());
    }
}

// Enter presses No where Yes may cost a file, Yes for the other questions.
TEST_F(RealDialogsTest, QuestionsThatMayCostAFileDefaultToNo) {
    const std::pair<Question, int> cases[] = {
        {Question::SaveChanges, IDYES},
        {Question::ImportFormat, IDYES},
        {Question::ExportOverRunningPeer, IDNO},
        {Question::ExportOldLayoutForAMule, IDNO},
        {Question::ReplaceOtherKind, IDNO},
        {Question::ReplaceRicherClientsMet, IDNO},
        {Question::RemoveClients, IDNO},
    };
    for (const auto& [question, expected] : cases) {
        // The answer is always No, whatever the default is, so AskYesNo returns false even where
        // Enter would press Yes. The default is read from the button styles instead.
        BoxAnswer answer(IDNO);
        EXPECT_FALSE(real->AskYesNo(PromptOwner::MainWindow, question, "Export anyway?", "Export"));
        // Text and title are the same for each case, so a different default can come only from the
        // question. The streamed number tells which case failed.
        EXPECT_EQ(BoxAnswer::defaultButton, expected) << static_cast<int>(question);
    }
}
