// The main window itself: its size and style, the menu bar, shortcut keys and status prompts
// built from the command table, the lock-key panes, the report's columns and its refresh
// during a long import, and the logo drawn with its grey left out.

#include "CommandIds.h"
#include "CommandTable.h"
#include "CreditFileBytes.h"
#include "DpiScale.h"
#include "ReportRows.h"
#include "ResourceIds.h"
#include "StringTable.h"
#include "TransparentBitmap.h"
#include "WindowFixture.h"
#include "WindowsText.h"

#include <commctrl.h>
#include <cstdlib>
#include <oleacc.h>
#include <set>
#include <tuple>
#include <vector>

using S = CreditStats;
namespace Id = CommandId;

namespace {

// Reads an item by its place in the menu. The buffer starts zeroed, so an item without text, such
// as a separator, gives an empty string; a text beyond 127 characters would be cut.
std::string MenuText(HMENU menu, int position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
    return Utf8FromUtf16(text);
}

// The texts a person reads, as the program has always had them.
const std::pair<unsigned, const char*> kMenuTexts[] = {
    {Id::kFileNew, "&New\tCtrl+N"},
    {Id::kFileOpen, "&Open...\tCtrl+O"},
    {Id::kFileSave, "&Save\tCtrl+S"},
    {Id::kFileSaveAs, "Save &As..."},
    {Id::kAppExit, "E&xit\tCtrl+X"},
    {Id::kImportDirectory, "Import from directory..."},
    {Id::kImportFile, "Import from file"},
    {Id::kExportNewMet, "Export to new eMule0.29b clients.met"},
    {Id::kExportOldMet, "Export to old eMule clients.met"},
    {Id::kExportTrusted, "Export to trusted.met"},
    {Id::kShowClients, "&Clients...\tCtrl+L"},
    {Id::kAppAbout, "&About Tallnox Ratiobooks..."},
};

// The commands whose prompt the status bar shows while they are highlighted.
const unsigned kPromptedCommands[] = {
    Id::kFileNew,      Id::kFileOpen,      Id::kFileSave, // Save is greyed right after start-up
    Id::kFileSaveAs,   Id::kAppExit,       Id::kImportDirectory, Id::kImportFile, Id::kExportNewMet,
    Id::kExportOldMet, Id::kExportTrusted, Id::kShowClients,     Id::kLogo,
};

class MainFrameTest : public WindowTest {};

// A canvas of blue that the main window has drawn its logo item on, as the menu bar would ask it
// to; freed with its drawing contexts when it goes.
class CLogoCanvas {
  public:
    // Paints the canvas blue, then sends the window the WM_DRAWITEM that a menu bar would send for
    // the logo. The item's rectangle is the whole canvas, so the logo is drawn without the window
    // being on the screen.
    CLogoCanvas(HWND window, int width, int height) {
        HDC screen = GetDC(nullptr);
        target_ = CreateCompatibleDC(screen);
        // Made from the screen's context, not from target_: a new memory context holds a one-pixel
        // monochrome bitmap, and a bitmap compatible with that would have no colours.
        canvas_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(target_, canvas_);
        const RECT all{0, 0, width, height};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(target_, &all, blue);
        DeleteObject(blue);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemID = Id::kLogo;
        draw.hDC = target_;
        draw.rcItem = all;
        // A window that handles WM_DRAWITEM answers with TRUE. The tests assert this through
        // Drawn() before they look at pixels, which would otherwise be plain blue.
        drawn_ = SendMessageW(window, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)) != 0;
    }
    ~CLogoCanvas() {
        // The order matters: a bitmap cannot be deleted while it is selected into a context, so
        // the old one goes back in first.
        SelectObject(target_, old_);
        DeleteObject(canvas_);
        DeleteDC(target_);
    }
    // A copy would hold the same handles and free them a second time.
    CLogoCanvas(const CLogoCanvas&) = delete;
    CLogoCanvas& operator=(const CLogoCanvas&) = delete;

    bool Drawn() const { return drawn_; }
    HDC Target() const { return target_; }

  private:
    HDC target_ = nullptr;
    HBITMAP canvas_ = nullptr;
    HGDIOBJ old_ = nullptr;
    bool drawn_ = false;
};

} // namespace

// GetWindowRect measures the outer edge, caption and borders included, so the area inside is
// smaller. The size is the one at 96 DPI, to which the DPI test further down returns.
TEST_F(MainFrameTest, IsAFixedSizeWindowOf480By320WithoutSizingBoxes) {
    RECT outer{};
    GetWindowRect(Window(), &outer);
    EXPECT_EQ(outer.right - outer.left, 480);
    EXPECT_EQ(outer.bottom - outer.top, 320);
    const LONG_PTR style = GetWindowLongPtrW(Window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ(GetWindowLongPtrW(Window(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
}

TEST_F(MainFrameTest, MenuBarHoldsTheCommandTableAndTheLogoAtItsRightEnd) {
    HMENU bar = Frame().MenuBar();
    const auto titles = MenuTitles();
    // One more than the titles, for the logo. As an ASSERT it also keeps the positions used below
    // within the bar.
    ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(titles.size()) + 1);
    for (int menu = 0; menu < static_cast<int>(titles.size()); ++menu) {
        EXPECT_EQ(MenuText(bar, menu), titles[menu]);
        HMENU popup = GetSubMenu(bar, menu);
        ASSERT_NE(popup, nullptr);
        // The items in table order, with a separator where the table asks for one.
        std::vector<std::pair<unsigned, std::string>> expected, shown;
        for (const Command& command : Commands()) {
            if (command.place != CommandPlace::Menu || command.menu != menu)
                continue;
            // A separator is expected as id 0 with empty text, which is what GetMenuItemID and
            // MenuText give for one.
            if (command.separatorBefore)
                expected.emplace_back(0, "");
            expected.emplace_back(command.id, command.menuText);
        }
        for (int position = 0; position < GetMenuItemCount(popup); ++position)
            shown.emplace_back(GetMenuItemID(popup, position), MenuText(popup, position));
        EXPECT_EQ(shown, expected);
    }
    // The loop above compares the menu with the command table and would miss a wrong text in the
    // table itself; here the texts are compared with literals. MF_BYCOMMAND searches the popups
    // under the bar as well.
    for (const auto& [id, text] : kMenuTexts) {
        wchar_t shown[128] = {};
        GetMenuStringW(bar, id, shown, 128, MF_BYCOMMAND);
        EXPECT_EQ(Utf8FromUtf16(shown), text);
    }

    MENUITEMINFOW logo{};
    logo.cbSize = sizeof logo;
    logo.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    // TRUE means that the item is looked up by position: the last one on the bar must be the logo.
    ASSERT_TRUE(GetMenuItemInfoW(bar, GetMenuItemCount(bar) - 1, TRUE, &logo));
    EXPECT_EQ(logo.wID, Id::kLogo);
    EXPECT_NE(logo.fType & MFT_OWNERDRAW, 0u);
    EXPECT_NE(logo.fType & MFT_RIGHTJUSTIFY, 0u);
    EXPECT_EQ(logo.fState & MFS_GRAYED, 0u);
}

TEST_F(MainFrameTest, ShortcutKeysAreTheCommandTablesAndDoNotFlashTheMenu) {
    HACCEL table = Frame().Accelerators();
    // With no buffer the call only returns the number of entries, which sizes the vector for the
    // second call.
    const int count = CopyAcceleratorTableW(table, nullptr, 0);
    std::vector<ACCEL> keys(static_cast<std::size_t>(count));
    CopyAcceleratorTableW(table, keys.data(), count);
    // A set, because the order of the entries in the accelerator table does not matter here.
    std::set<std::tuple<int, int, unsigned>> shown;
    for (const ACCEL& key : keys) {
        // FVIRTKEY makes the entry match the key and not a typed character. FNOINVERT keeps the
        // menu title from lighting up when the shortcut is used.
        EXPECT_EQ(key.fVirt & (FVIRTKEY | FNOINVERT), FVIRTKEY | FNOINVERT);
        shown.emplace(key.key, key.fVirt & (FCONTROL | FSHIFT | FALT), key.cmd);
    }
    const std::set<std::tuple<int, int, unsigned>> expected = {
        {'N', FCONTROL, Id::kFileNew},     {'O', FCONTROL, Id::kFileOpen},
        {'S', FCONTROL, Id::kFileSave},    {'X', FCONTROL, Id::kAppExit},
        {VK_F6, 0, Id::kNextPane},         {VK_F6, FSHIFT, Id::kPrevPane},
        {'L', FCONTROL, Id::kShowClients},
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(MainFrameTest, TheHighlightedItemsPromptShowsGreyedOrNotAndTheIdleTextAfter) {
    HMENU bar = Frame().MenuBar();
    for (const unsigned id : kPromptedCommands) {
        SCOPED_TRACE(id);
        // Builds the flags Windows would send for the item in its present state. Save, for
        // instance, is greyed after start-up, and its prompt must show all the same.
        const UINT flags = IsCommandEnabled(id, app->document.app) ? 0 : MF_GRAYED;
        // The logo sits on the bar itself, while the other commands sit in the popup their table
        // entry names.
        HMENU holder = id == Id::kLogo ? bar : GetSubMenu(bar, FindCommand(id)->menu);
        SendMessageW(Window(), WM_MENUSELECT, MAKEWPARAM(id, flags),
                     reinterpret_cast<LPARAM>(holder));
        EXPECT_EQ(Frame().StatusText(0), CommandPrompt(id));
    }
    // Flags of 0xFFFF together with a null menu are how Windows reports that the menu has closed.
    SendMessageW(Window(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(Frame().StatusText(0), kIdleText);
    // A menu title or a separator under the cursor is no command.
    SendMessageW(Window(), WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP | MF_HILITE),
                 reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(Frame().StatusText(0), kIdleText);
}

TEST_F(MainFrameTest, LockKeyPanesFollowTheKeyboard) {
    const struct {
        int key;
        int pane;
        const char* text;
    } kPanes[] = {{VK_CAPITAL, 1, "CAP"}, {VK_NUMLOCK, 2, "NUM"}, {VK_SCROLL, 3, "SCRL"}};
    // The key states belong to the calling thread. They are saved here and put back at the end, so
    // that the toggles made below do not reach later tests.
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    for (const auto& pane : kPanes) {
        SCOPED_TRACE(pane.text);
        // Starts with all keys off on each round, which is why the inner loop may expect the two
        // other panes to be empty.
        BYTE keys[256] = {};
        keys[pane.key] = 1; // toggled on
        SetKeyboardState(keys);
        // Asked for directly, because SetKeyboardState changes the table without sending the
        // window a key message.
        Frame().UpdateIndicators();
        for (int other = 1; other <= 3; ++other)
            EXPECT_EQ(Frame().StatusText(other), other == pane.pane ? pane.text : "");
        keys[pane.key] = 0;
        SetKeyboardState(keys);
        Frame().UpdateIndicators();
        EXPECT_EQ(Frame().StatusText(pane.pane), "");
    }
    SetKeyboardState(saved);
}

namespace {

// How many pixels `window` draws of its inside, on white.
int InkedPixels(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    HDC screen = GetDC(nullptr);
    HDC canvas = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, area.right, area.bottom);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(canvas, picture);
    FillRect(canvas, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // WM_PRINTCLIENT makes the window draw into the canvas instead of onto the screen, so the
    // count does not depend on the window being visible or uncovered.
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas), PRF_CLIENT);
    int inked = 0;
    for (int y = 0; y < area.bottom; ++y)
        for (int x = 0; x < area.right; ++x)
            inked += GetPixel(canvas, x, y) != RGB(255, 255, 255) ? 1 : 0;
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(canvas, old);
    DeleteObject(picture);
    DeleteDC(canvas);
    return inked;
}

// The name assistive technology reads for `window`, through its standard accessible object.
std::string AccessibleName(HWND window) {
    IAccessible* accessible = nullptr;
    // The interface's identity from the header: the import library's IID_IAccessible is a
    // thunk, not the identity.
    if (AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible)) != S_OK)
        return {};
    // An accessible object can also answer for its children; CHILDID_SELF asks for the name of the
    // window itself.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string read;
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr)
        read = Utf8FromUtf16(std::wstring(name, SysStringLen(name)));
    // Runs on the failing path too, where name may still be null: SysFreeString accepts that.
    SysFreeString(name);
    accessible->Release();
    return read;
}

} // namespace

TEST_F(MainFrameTest, TheLockKeyPanesCarryNamesAndShowTheirKeyWhileItIsOn) {
    const int kKeys[3] = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    HWND bar = Frame().StatusBar();
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    for (int pane = 0; pane < 3; ++pane) {
        const std::string name = StringId::kLockKeyNames[pane];
        SCOPED_TRACE(name);
        // Finds the pane by its window text, which is the same text that assistive technology is
        // expected to read as its name.
        HWND window = FindWindowExW(bar, nullptr, WC_STATICW, Widen(name).c_str());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(AccessibleName(window), name);
        // Within its part of the bar.
        RECT part{}, placed{};
        SendMessageW(bar, SB_GETRECT, static_cast<WPARAM>(pane + 1),
                     reinterpret_cast<LPARAM>(&part));
        GetWindowRect(window, &placed);
        // The window's rectangle comes in screen coordinates and the bar's part in the bar's own.
        // A RECT is converted as two points.
        MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&placed), 2);
        RECT within{};
        // The intersection equals `placed` exactly when `placed` lies wholly inside the part. An
        // empty rectangle could pass that comparison too, hence the separate check for emptiness.
        IntersectRect(&within, &placed, &part);
        EXPECT_TRUE(EqualRect(&within, &placed));
        EXPECT_FALSE(IsRectEmpty(&placed));
        // Its key's label while the key is on, nothing while it is off.
        for (const bool on : {true, false}) {
            BYTE keys[256] = {};
            keys[kKeys[pane]] = on ? 1 : 0;
            SetKeyboardState(keys);
            Frame().UpdateIndicators();
            EXPECT_EQ(InkedPixels(window) > 0, on);
        }
        // A prompt covers the panes; they come back with the idle text.
        Frame().ShowPrompt(CommandPrompt(CommandId::kFileNew));
        // Looks at the pane's own style bit. IsWindowVisible would also ask for visible parents,
        // and this test does not show the main window.
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE, 0);
        Frame().ShowPrompt({});
        EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE, 0);
    }
    SetKeyboardState(saved);
}

TEST_F(MainFrameTest, ReportHasItsColumnsAndSixteenLabelledRows) {
    HWND list = Frame().InfoView().Handle();
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_REPORT, 0);
    EXPECT_NE(GetWindowLongPtrW(list, GWL_STYLE) & LVS_NOSORTHEADER, 0);
    EXPECT_EQ(ListView_GetExtendedListViewStyle(list), static_cast<DWORD>(LVS_EX_FULLROWSELECT));
    const char* const kHeadings[] = {"Description", "Value", ""};
    const int kFormats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_LEFT};
    for (int column = 0; column < 3; ++column) {
        wchar_t heading[64] = {};
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT | LVCF_FMT;
        info.pszText = heading;
        info.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(list, column, &info));
        EXPECT_EQ(Utf8FromUtf16(heading), kHeadings[column]);
        EXPECT_EQ(info.fmt & LVCFMT_JUSTIFYMASK, kFormats[column]);
    }
    RECT client{};
    GetClientRect(list, &client);
    // The value column is as wide as its widest value, which needs more than 120 pixels.
    EXPECT_EQ(ListView_GetColumnWidth(list, 0), 120);
    EXPECT_GT(ListView_GetColumnWidth(list, 1), 120);
    // The third column takes what the other two leave. In a list 460 pixels wide with a value
    // column of 150 it would get 460 - 120 - 150 = 190.
    EXPECT_EQ(ListView_GetColumnWidth(list, 2),
              client.right - 120 - ListView_GetColumnWidth(list, 1));

    const auto rows = ReportRows();
    ASSERT_EQ(Frame().InfoView().RowCount(), 16);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(Frame().InfoView().CellText(row, 0), rows[row].label);
        EXPECT_EQ(Frame().InfoView().CellText(row, 2), rows[row].trailer);
    }
    EXPECT_EQ(Frame().InfoView().CellText(RowNamed("New Clients"), 2), "New Clients");
    EXPECT_EQ(Frame().InfoView().CellText(RowNamed("Credit File Info"), 1), "");
}

namespace {
// What the import wrote into the "New Clients" value cell while it ran.
struct CellWatch {
    // Static, because a window procedure is a plain function without an object. While Proc is
    // installed, `original` must hold the procedure it replaced.
    static inline WNDPROC original = nullptr;
    static inline std::vector<std::string> written;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == LVM_SETITEMTEXTW &&
            static_cast<std::size_t>(wParam) == ReportRowOf(&S::importNew).value()) {
            // The item and its text belong to the sender and are good only during the message, so
            // the text is copied out at once.
            const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
            if (item->iSubItem == CInfoView::kValueColumn && item->pszText != nullptr)
                written.push_back(Utf8FromUtf16(item->pszText));
        }
        // Passes every message on, including those recorded, so the list behaves as before.
        // CallWindowProcW is needed because the stored value may be a handle and not a callable
        // address.
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
};
} // namespace

TEST_F(MainFrameTest, ALongImportIsShownWhileItRunsButNotForEveryRecord) {
    constexpr std::uint32_t kRecords = 50000;
    WriteBytes(folder / "big.met", NewMetBytes(SampleRecords(kRecords)));
    // Shown without taking the focus, because what is tested is the painting of a window on the
    // screen.
    ShowWindow(Window(), SW_SHOWNOACTIVATE);
    Pump();
    HWND list = Frame().InfoView().Handle();
    // Every few milliseconds instead of every 100, so that even a fast machine shows some.
    Frame().InfoView().SetRefreshInterval(std::chrono::milliseconds(2));
    // The vector is static and would still hold the writes of an earlier run.
    CellWatch::written.clear();
    CellWatch::original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CellWatch::Proc)));

    dialogs.ChooseFile(folder / "big.met");
    dialogs.AnswerYes();
    // Straight into the command, without the message loop: what was written by now, the import
    // wrote while it ran (and painted at once, as far as the window is not covered).
    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(Id::kImportFile, 0), 0);
    // Copied before Pump runs, so that a write made by the message loop after the import cannot
    // pass for one made during it.
    const std::vector<std::string> duringImport = CellWatch::written;
    // Puts the list's own procedure back, so the recording ends here.
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CellWatch::original));

    // Looks for a value strictly between the first and the last, such as "12000": "0" and "50000"
    // could be written without showing any progress.
    const auto part = std::find_if(duringImport.begin(), duringImport.end(), [](const auto& v) {
        return v != "0" && v != std::to_string(kRecords);
    });
    EXPECT_NE(part, duringImport.end()) << duringImport.size() << " writes, none in between";
    // Not once per record.
    EXPECT_LT(duringImport.size(), kRecords / 20);
    Pump();
    EXPECT_EQ(Value(&S::importNew), std::to_string(kRecords));
}

TEST_F(MainFrameTest, LogoIsMeasuredAsItsPictureAndDrawnWithItsGreyLeftOut) {
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemID = Id::kLogo;
    // Filled in as the height of the bar. The window is to answer with the logo's width and leave
    // this alone.
    measure.itemHeight = 19;
    ASSERT_TRUE(SendMessageW(Window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)));
    EXPECT_EQ(measure.itemWidth, 240u);
    EXPECT_EQ(measure.itemHeight, 19u); // the bar's height stays

    // Drawn onto blue, in an item taller than the picture: on its bottom edge.
    constexpr int kWidth = 240, kHeight = 24;
    const CLogoCanvas canvas(Window(), kWidth, kHeight);
    ASSERT_TRUE(canvas.Drawn());
    HDC target = canvas.Target();

    CTransparentBitmap logo;
    ASSERT_TRUE(logo.Load(GetModuleHandleW(nullptr), IDB_LOGO));
    HDC picture = CreateCompatibleDC(target);
    const HGDIOBJ oldPicture = SelectObject(picture, logo.Handle());
    int grey = 0, drawn = 0;
    for (int y = 0; y < logo.Height(); ++y) {
        for (int x = 0; x < logo.Width(); ++x) {
            const COLORREF source = GetPixel(picture, x, y);
            // The item is 24 rows high and the picture stands on its bottom edge: were the picture
            // 19 rows high, its row 0 would appear in row 24 - 19 + 0 = 5 of the canvas.
            const COLORREF shown = GetPixel(target, x, kHeight - logo.Height() + y);
            // Grey pixels must leave the blue below untouched, and the others must arrive
            // unchanged. The ASSERTs stop at the first wrong pixel instead of reporting thousands.
            if (source == CMainFrame::kLogoTransparent) {
                ++grey;
                ASSERT_EQ(shown, RGB(0, 0, 255)) << x << "," << y;
            } else {
                ++drawn;
                ASSERT_EQ(shown, source) << x << "," << y;
            }
        }
    }
    // A picture all grey, or without grey, would leave one of the two branches above untested.
    EXPECT_GT(grey, 0);
    EXPECT_GT(drawn, 0);
    // Above the picture nothing was touched.
    EXPECT_EQ(GetPixel(target, 10, 2), RGB(0, 0, 255));
    SelectObject(picture, oldPicture);
    DeleteDC(picture);
}

TEST_F(MainFrameTest, MovedToAMonitorOfAnotherDpiTheWindowAndItsPartsGrowWithTheFont) {
    const auto logoWidth = [this] {
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_MENU;
        measure.itemID = Id::kLogo;
        SendMessageW(Window(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
        return measure.itemWidth;
    };
    HWND list = Frame().InfoView().Handle();
    // The suggested rectangle measures 720 by 480, one and a half times the normal window, as 144
    // is to 96.
    const RECT suggested{100, 80, 820, 560};
    SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(Frame().Dpi(), 144u);
    RECT outer{};
    GetWindowRect(Window(), &outer);
    // The position must be the suggested one. The size is only held to a lower bound, 624 by 416
    // pixels, because it follows the font, which does not grow by exactly one half.
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 80);
    // In the font's own units the window keeps its size: about half as large again.
    EXPECT_GT(outer.right - outer.left, 480 * 13 / 10);
    EXPECT_GT(outer.bottom - outer.top, 320 * 13 / 10);
    EXPECT_GT(ListView_GetColumnWidth(list, 0), 120 * 13 / 10);
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_EQ(ListView_GetColumnWidth(list, 2),
              client.right - ListView_GetColumnWidth(list, 0) - ListView_GetColumnWidth(list, 1));
    // 240 * 144 / 96 = 360.
    EXPECT_EQ(logoWidth(), 360u);

    // The same 720 by 480 rectangle is suggested again, yet the window must come back to 480 by
    // 320: its size follows the DPI and not the suggestion.
    SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(Window(), &outer);
    EXPECT_EQ(outer.right - outer.left, 480);
    EXPECT_EQ(outer.bottom - outer.top, 320);
    EXPECT_EQ(logoWidth(), 240u);
}

namespace {

// The window on a monitor of `dpi`, as Windows tells it when the window moves there.
void MoveToDpi(HWND window, UINT dpi) {
    // Offers the present rectangle as the suggested one, so a change of size has to come from the
    // window's own reckoning.
    RECT placed{};
    GetWindowRect(window, &placed);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&placed));
}

// Measures in the font the control uses at this moment, so the result follows a DPI change. The
// leading :: calls the global function that takes a font, not this one.
int TextWidth(HWND control, const std::string& text) {
    return ::TextWidth(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), text);
}

// Whether `shown` is `whole`, or its start ending in "...".
bool IsWholeOrCut(const std::string& shown, const std::string& whole) {
    if (shown == whole)
        return true;
    // "Save the f..." passes for "Save the file", as its first 10 characters agree. More than
    // three characters are required, so a bare "..." does not count as a cut text.
    return shown.size() > 3 && shown.substr(shown.size() - 3) == "..." &&
           whole.substr(0, shown.size() - 3) == shown.substr(0, shown.size() - 3);
}

// The tooltip `owner` has over its status bar: the one that follows the pointer, or the one
// placed where the window puts it (tracking).
HWND TipOf(HWND owner, bool tracking) {
    // Tooltips are top-level windows and not children, so the search runs over the desktop's
    // windows, each time going on from the last one found.
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip != nullptr;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The owner sorts out the tooltips of other windows, and the tracking flag of the first
        // tool tells the window's two kinds apart. A tooltip without a tool is passed over.
        if (GetWindow(tip, GW_OWNER) == owner &&
            SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)) != 0 &&
            ((tool.uFlags & TTF_TRACK) != 0) == tracking)
            return tip;
    }
    return nullptr;
}

// The text of the tooltip's one tool, and where over its window the tool is.
std::string TipText(HWND tip, RECT* area = nullptr) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Besides the rectangle this fills in the window and id that identify the tool, which
    // TTM_GETTEXTW needs to find its text. The buffer is attached only afterwards.
    SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool));
    if (area != nullptr)
        *area = tool.rect;
    wchar_t text[256] = {};
    tool.lpszText = text;
    SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return Utf8FromUtf16(text);
}

// The monitors' DPIs the window is tried at: 100 %, 150 %, 200 %, 300 % and 500 %, the largest
// Windows offers, where the monitor keeps the window smaller than its font asks.
class DpiTest : public WindowTest, public ::testing::WithParamInterface<UINT> {
  protected:
    // The window starts as in the other tests and is then told of the new DPI, so the tests on
    // this fixture look at a window that has changed over, not at one created there.
    void SetUp() override {
        WindowTest::SetUp();
        MoveToDpi(Window(), GetParam());
    }
    // The primary monitor's area without the taskbar, asked for afresh on every call.
    RECT Work() const {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }
    // Reaching the full width of the work area is taken as the sign that the monitor, and not the
    // font, set the window's width.
    bool CappedInWidth() {
        RECT outer{};
        GetWindowRect(Window(), &outer);
        return outer.right - outer.left >= Work().right - Work().left;
    }
};

} // namespace

TEST_P(DpiTest, TheValueColumnHoldsTheWidestValue) {
    // The second pair is the widest: "4294967295 / 4294967294" has two numbers of ten digits, the
    // most that 32 bits allow. Both pairs read fewer than the total, so that the part after the
    // slash is shown.
    const std::pair<std::uint32_t, std::uint32_t> counts[] = {{4000000000u, 1000000u},
                                                              {UINT32_MAX, UINT32_MAX - 1}};
    HWND list = Frame().InfoView().Handle();
    for (const auto& [total, read] : counts) {
        SCOPED_TRACE(total);
        // The counters are set directly, because no file of this size could be imported here.
        // UpdateValues then brings them into the list.
        app->document.app.stats.importTotal = total;
        app->document.app.stats.importRead = read;
        Frame().InfoView().UpdateValues();
        const std::string shown = Value(&S::importTotal);
        EXPECT_EQ(shown, std::to_string(total) + " / " + std::to_string(read));
        // The list pads a cell's text by 6 pixels on either side.
        EXPECT_GE(ListView_GetColumnWidth(list, CInfoView::kValueColumn),
                  ListView_GetStringWidth(list, Widen(shown).c_str()) + 12);
    }
}

TEST_P(DpiTest, EveryPromptShowsWholeOverTheLockKeyPanes) {
    HWND bar = FindWindowExW(Window(), nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(bar, nullptr);
    HMENU menuBar = Frame().MenuBar();
    for (const Command& command : Commands()) {
        if (command.place != CommandPlace::Menu)
            continue;
        SCOPED_TRACE(command.id);
        // Stands for the pointer resting on the item: the window receives the same message as from
        // a real menu.
        SendMessageW(Window(), WM_MENUSELECT, MAKEWPARAM(command.id, 0),
                     reinterpret_cast<LPARAM>(GetSubMenu(menuBar, command.menu)));
        // The room the message has: the whole bar in its simple mode, else its first pane.
        RECT room{};
        if (SendMessageW(bar, SB_ISSIMPLE, 0, 0) != 0)
            GetClientRect(bar, &room);
        else
            SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
        const std::string prompt = PromptOf(command);
        const std::string shown = Frame().StatusText(0);
        // The tooltip that the window places itself, not the one that follows the pointer.
        HWND tip = TipOf(Window(), true);
        ASSERT_NE(tip, nullptr);
        // A cut prompt is accepted only on a window as wide as the work area. On a narrower
        // window, the whole prompt must fit and the tooltip must stay hidden.
        if (CappedInWidth() && shown != prompt) {
            // Cut where the monitor keeps the window narrower: visibly, and to the bar; the
            // whole prompt shows above the bar, on the monitor.
            EXPECT_TRUE(IsWholeOrCut(shown, prompt));
            // The 8 pixels are room that the text must have beyond its own width.
            EXPECT_GE(room.right - room.left, TextWidth(bar, shown) + 8);
            EXPECT_TRUE(IsWindowVisible(tip));
            EXPECT_EQ(TipText(tip), prompt);
            RECT shownAt{}, barAt{};
            GetWindowRect(tip, &shownAt);
            GetWindowRect(bar, &barAt);
            // Both rectangles are in screen coordinates, where y grows downwards: the tooltip must
            // end at or above the bar's top edge.
            EXPECT_LE(shownAt.bottom, barAt.top);
            EXPECT_GE(shownAt.left, Work().left);
            EXPECT_LE(shownAt.right, Work().right);
        } else {
            EXPECT_EQ(shown, prompt);
            EXPECT_GE(room.right - room.left, TextWidth(bar, prompt) + 8);
            EXPECT_FALSE(IsWindowVisible(tip));
        }
    }
    // Closes the menu, after which the idle text, the lock-key panes and a hidden tooltip must be
    // back.
    SendMessageW(Window(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_TRUE(IsWholeOrCut(Frame().StatusText(0), kIdleText));
    EXPECT_EQ(SendMessageW(bar, SB_ISSIMPLE, 0, 0), 0) << "the lock-key panes are back";
    EXPECT_FALSE(IsWindowVisible(TipOf(Window(), true)));
}

TEST_P(DpiTest, TheIdleTextShowsWholeBesideTheLockKeyPanesOrCutWithItsWholeTextAsATooltip) {
    HWND bar = Frame().StatusBar();
    RECT room{};
    SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    const std::string shown = Frame().StatusText(0);
    HWND tip = TipOf(Window(), false);
    ASSERT_NE(tip, nullptr);
    RECT tipArea{};
    const std::string tipText = TipText(tip, &tipArea);
    EXPECT_GE(room.right - room.left, TextWidth(bar, shown) + 8);
    if (CappedInWidth() && shown != kIdleText) {
        EXPECT_TRUE(IsWholeOrCut(shown, kIdleText));
        // Under the pointer, over the text it completes.
        EXPECT_EQ(tipText, kIdleText);
        // The tool's area must be exactly the message pane, so that the tooltip does not come up
        // over the lock-key panes.
        EXPECT_TRUE(EqualRect(&tipArea, &room));
    } else {
        EXPECT_EQ(shown, kIdleText);
        // With the whole text in the pane the tooltip keeps its tool but has no text, and Windows
        // shows no tooltip for an empty one.
        EXPECT_EQ(tipText, "");
    }
}

TEST_P(DpiTest, TheWindowStaysWithinTheMonitorsFreeArea) {
    RECT outer{};
    GetWindowRect(Window(), &outer);
    const RECT work = Work();
    EXPECT_GE(outer.left, work.left);
    EXPECT_GE(outer.top, work.top);
    EXPECT_LE(outer.right, work.right);
    EXPECT_LE(outer.bottom, work.bottom);
    // Only a window its monitor keeps smaller has a smaller report font than its own.
    HWND list = Frame().InfoView().Handle();
    HWND bar = FindWindowExW(Window(), nullptr, STATUSCLASSNAMEW, nullptr);
    // Compares the fonts really in use: the status bar keeps the window's own font, while the
    // report may have to take a smaller one.
    LOGFONTW report{}, own{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), sizeof report,
               &report);
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)), sizeof own, &own);
    const bool capped = outer.right - outer.left == work.right - work.left ||
                        outer.bottom - outer.top == work.bottom - work.top;
    // lfHeight is negative when it gives the character height, so sizes are compared by absolute
    // value. In an uncapped window the two must agree, sign included.
    if (capped)
        EXPECT_LT(std::abs(report.lfHeight), std::abs(own.lfHeight));
    else
        EXPECT_EQ(report.lfHeight, own.lfHeight);
}

// Up to 300 %: at 500 % on the 1024 x 768 test screen (a pairing Windows does not offer) the
// bar has no room beside the titles and puts the logo on a row of its own.
class MenuRowDpiTest : public DpiTest {};

TEST_P(MenuRowDpiTest, TheMenuTitlesAndTheLogoShareOneRowWithoutCoveringEachOther) {
    // The bar is shown before it is measured, since the item rectangles asked for below are
    // positions in a bar that has been laid out.
    ShowWindow(Window(), SW_SHOWNOACTIVATE);
    Pump();
    HMENU bar = Frame().MenuBar();
    const int count = GetMenuItemCount(bar);
    ASSERT_EQ(count, static_cast<int>(MenuTitles().size()) + 1);
    RECT logo{};
    ASSERT_TRUE(GetMenuItemRect(Window(), bar, static_cast<UINT>(count - 1), &logo));
    RECT outer{};
    GetWindowRect(Window(), &outer);
    EXPECT_LE(logo.right, outer.right);
    // Stops one short of the count: the last item is the logo, with which the others are compared.
    for (int position = 0; position + 1 < count; ++position) {
        SCOPED_TRACE(MenuText(bar, position));
        RECT title{};
        ASSERT_TRUE(GetMenuItemRect(Window(), bar, static_cast<UINT>(position), &title));
        // An item that had wrapped onto another row would have a different top edge, and the
        // comparison of left and right would then say nothing about overlap.
        EXPECT_EQ(title.top, logo.top) << "one row";
        EXPECT_LE(title.right, logo.left);
    }
}

// The four DpiTest cases run once per value, twenty runs in all. The menu row test has a fixture
// of its own so that it can leave out 480.
INSTANTIATE_TEST_SUITE_P(Monitors, DpiTest, ::testing::Values(96u, 144u, 192u, 288u, 480u));
INSTANTIATE_TEST_SUITE_P(Monitors, MenuRowDpiTest, ::testing::Values(96u, 144u, 192u, 288u));

TEST_F(MainFrameTest, AShortcutSetToMaximisedStillShowsTheWindowInItsOwnSize) {
    // The show command a shortcut hands to the program may ask for a maximised window. This window
    // must become visible but keep its fixed size.
    app->Show(SW_SHOWMAXIMIZED);
    Frame().quitOnDestroy = false;
    Pump();
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_FALSE(IsZoomed(Window()));
    RECT outer{};
    GetWindowRect(Window(), &outer);
    EXPECT_EQ(outer.right - outer.left, 480);
    EXPECT_EQ(outer.bottom - outer.top, 320);
}

TEST_F(MainFrameTest, TheReportAndTheLogoCarryNamesForAssistiveTechnology) {
    wchar_t name[64] = {};
    // Checked twice: here as the text stored in the list window, then as the name that its
    // accessible object hands out.
    GetWindowTextW(Frame().InfoView().Handle(), name, 64);
    EXPECT_EQ(Utf8FromUtf16(name), kReportName);
    EXPECT_EQ(AccessibleName(Frame().InfoView().Handle()), kReportName);

    HMENU bar = Frame().MenuBar();
    MENUITEMINFOW logo{};
    logo.cbSize = sizeof logo;
    logo.fMask = MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoW(bar, GetMenuItemCount(bar) - 1, TRUE, &logo));
    // An owner-drawn item has no text to read out. By convention its item data points to an
    // MSAAMENUINFO, whose signature tells assistive technology that a name follows.
    const auto* named = reinterpret_cast<const MSAAMENUINFO*>(logo.dwItemData);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->dwMSAASignature, static_cast<DWORD>(MSAA_MENU_SIG));
    // The name is taken with its stored length, so a wrong cchWText shows up as a wrong text.
    EXPECT_EQ(Utf8FromUtf16(std::wstring(named->pszWText, named->cchWText)),
              "About Tallnox Ratiobooks...");
}

TEST_F(MainFrameTest, AtTwiceAndThreeTimesTheDpiTheLogoIsItsLargerPicturePixelForPixel) {
    // At 192 DPI the logo must be 240 * 192 / 96 = 480 pixels wide and at 288 DPI 720, each from a
    // picture of its own and not by stretching the small one.
    const std::pair<UINT, int> kCases[] = {{192, IDB_LOGO_2X}, {288, IDB_LOGO_3X}};
    for (const auto& [dpi, picture] : kCases) {
        SCOPED_TRACE(dpi);
        MoveToDpi(Window(), dpi);
        CTransparentBitmap larger;
        ASSERT_TRUE(larger.Load(GetModuleHandleW(nullptr), picture));
        ASSERT_EQ(larger.Width(), 240 * static_cast<int>(dpi) / 96);

        // The canvas has exactly the picture's size, so the pixels are compared at the same
        // coordinates, without the offset needed for a taller item.
        const CLogoCanvas canvas(Window(), larger.Width(), larger.Height());
        ASSERT_TRUE(canvas.Drawn());
        HDC target = canvas.Target();

        HDC source = CreateCompatibleDC(target);
        const HGDIOBJ oldSource = SelectObject(source, larger.Handle());
        int drawn = 0;
        for (int y = 0; y < larger.Height(); ++y) {
            for (int x = 0; x < larger.Width(); ++x) {
                const COLORREF pixel = GetPixel(source, x, y);
                const COLORREF shown = GetPixel(target, x, y);
                if (pixel == CMainFrame::kLogoTransparent) {
                    ASSERT_EQ(shown, RGB(0, 0, 255)) << x << "," << y;
                } else {
                    ASSERT_EQ(shown, pixel) << x << "," << y;
                    ++drawn;
                }
            }
        }
        // Guards against a picture that is nearly all grey, with which the comparison above would
        // prove little.
        EXPECT_GT(drawn, 1000);
        SelectObject(source, oldSource);
        DeleteDC(source);
    }
}
