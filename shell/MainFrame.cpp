/*
 * Builds the fixed-size main window and turns menu items, shortcut keys and logo clicks into
 * commands on the document. All three routes meet in RunCommand, which checks IsCommandEnabled,
 * hands the id to Dispatch and then refreshes the menu items; Dispatch tries the frame's handlers,
 * then the application's, and reports exceptions in a message box. The handlers share the flags
 * hasData, isSaved and hasFileName, and two paths: nativeFilePath, where the .rbk dialogs start,
 * and savedFilePath, which Save writes. Create has to run before any command, since it makes the
 * widgets the rest relies on.
 */
#include "MainFrame.h"

#include "ByteFile.h"
#include "CommandIds.h"
#include "CreditApp.h"
#include "FileDialog.h"
#include "InfoView.h"
#include "LockKeys.h"
#include "ShellDialogs.h"
#include "Pictures.h"
#include "StringTable.h"
#include "TransparentBitmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QWindow>
#include <new>

namespace {

// Each filter is a run of label and pattern pairs split by "|" and closed by "||".
constexpr const char* kRbkFilter = "Tallnox RatiobooksFile (*.rbk)|*.rbk|All Files (*.*)|*.*||";
constexpr const char* kClientsFilter = "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||";
constexpr const char* kTrustedFilter = "lovelace trusted.met (*.met)|*.met|All Files (*.*)|*.*||";
constexpr const char* kUnsavedQuestion = "Data still not saved\nDo you want to save it ?";
constexpr std::uint32_t kDialogFlags = DialogFlag::kPathMustExist | DialogFlag::kHideReadOnly;
constexpr QRgb kLogoTransparent = 0xC0C0C0;

// Strings outside Qt are bytes in the local encoding. Create turns the window title back with
// toLocal8Bit, so the two conversions have to match.
QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

struct MenuItem {
    unsigned id; // 0 for a separator
    const char* text;
};

struct MenuSpec {
    const char* title;
    std::vector<MenuItem> items;
};

// Built on the first call and kept, so the returned reference stays valid. In a text, "&" marks
// the mnemonic letter and the part after the tab is drawn as the shortcut. A new item also needs a
// case in this frame's OnCmdMsg or the application's, or choosing it does nothing.
const std::vector<MenuSpec>& MenuBarSpec() {
    static const std::vector<MenuSpec> menus = {
        {"&File",
         {{CommandId::kFileNew, "&New\tCtrl+N"},
          {CommandId::kFileOpen, "&Open...\tCtrl+O"},
          {CommandId::kFileSave, "&Save\tCtrl+S"},
          {CommandId::kFileSaveAs, "Save &As..."},
          {0, nullptr},
          {CommandId::kAppExit, "E&xit\tCtrl+X"}}},
        {"&Import",
         {{CommandId::kImportDirectory, "Import from directory..."},
          {CommandId::kImportFile, "Import from file"}}},
        {"Export",
         {{CommandId::kExportNewMet, "Export to new eMule0.29b clients.met"},
          {CommandId::kExportOldMet, "Export to old eMule clients.met"},
          {CommandId::kExportTrusted, "Export to trusted.met"}}},
        {"&Help", {{CommandId::kAppAbout, "&About Tallnox Ratiobooks..."}}},
    };
    return menus;
}

struct Accelerator {
    QKeyCombination key;
    unsigned id;
};

const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, CommandId::kFileNew},
    {Qt::CTRL | Qt::Key_O, CommandId::kFileOpen},
    {Qt::CTRL | Qt::Key_S, CommandId::kFileSave},
    {Qt::CTRL | Qt::Key_X, CommandId::kAppExit}, // Exit, not a clipboard command
    {QKeyCombination(Qt::Key_F6), CommandId::kNextPane},
    {Qt::SHIFT | Qt::Key_F6, CommandId::kPrevPane},
};

const char* const kIndicatorTexts[3] = {"CAP", "NUM", "SCRL"};

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 are where char is signed.
std::string Lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The operation is lowercased because it lands in mid-sentence: "Read" would come out as "The
// command stopped: read the file", followed by the path and the cause on their own lines.
std::string DescribeFileError(const FileError& error) {
    return "The command stopped: " + Lowercase(error.Operation()) + " the file\n" + error.Path() +
           "\nfailed: " + error.Cause() + ".";
}

} // namespace

// ---------------------------------------------------------------------------------------------

CLogoItem::CLogoItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logoItem"));
    setStatusTip(Text(CommandPrompt(CommandId::kLogo)));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize CLogoItem::sizeHint() const {
    // The picture is loaded for every request and not kept: it is small and rarely drawn.
    CTransparentBitmap logo;
    logo.Load(QString::fromLatin1(kLogoResource));
    // If the picture cannot be loaded, the item still asks for kWidth by 18 pixels, so it keeps a
    // place in the menu bar that can be clicked.
    return {logo.IsNull() ? kWidth : logo.Width(), logo.IsNull() ? 18 : logo.Height()};
}

void CLogoItem::paintEvent(QPaintEvent*) {
    CTransparentBitmap logo;
    if (!logo.Load(QString::fromLatin1(kLogoResource)))
        return;
    QPainter painter(this);
    // The picture sits on the bottom edge of the item.
    logo.DrawTransparent(painter, 0, height() - logo.Height(), kLogoTransparent);
}

// The click counts on press, not on release. Presses of other buttons are accepted too, so they do
// not travel on to the menu bar underneath.
void CLogoItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    event->accept();
}

// ---------------------------------------------------------------------------------------------

bool IsCommandEnabled(unsigned commandId, const CAppState& state) {
    // Save needs a file name as well as data because it writes without asking for a path. An id
    // without a case is enabled, so a new command that depends on data has to be listed here.
    switch (commandId) {
    case CommandId::kFileSave:
        return state.hasData && state.hasFileName;
    case CommandId::kFileSaveAs:
    case CommandId::kExportNewMet:
    case CommandId::kExportOldMet:
    case CommandId::kExportTrusted:
        return state.hasData;
    case CommandId::kImportDirectory:
        return false;
    default:
        return true;
    }
}

// CustomizeWindowHint turns off the default decorations, leaving the title, system menu and close
// button named here. There is no maximize button, in keeping with the fixed size.
CMainFrame::CMainFrame(CCreditApp& app)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      app_(app), dialogs_(app.Dialogs()) {
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create() {
    setWindowTitle(Text(LoadResString(StringId::kMainTitle)));
    setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));

    CreateMenus();
    CreateShortcuts();

    // The view attaches itself to the application state as it is built, so from here on a refresh
    // of the state reaches it.
    infoView = new CInfoView(app_.appState, this);
    infoView->setObjectName(QStringLiteral("infoView"));
    setCentralWidget(infoView);

    CreateStatusBar();

    infoView->SetupRows();
    infoView->UpdateValues();

    // Taken while the title is still bare. Later titles are built from this copy, so opening a.rbk
    // and then b.rbk gives "title - b.rbk" and the names do not pile up.
    baseTitle = windowTitle().toLocal8Bit().toStdString();
    UpdateCommandStates();
    UpdateIndicators();
    // A key release goes to whichever widget has the focus, so the filter sits on the application
    // object; the frame's own handlers would miss many of them. It is installed after the status
    // bar exists because it writes to the indicator labels.
    qApp->installEventFilter(this);
    FitOuterSize();
    return true;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    for (const MenuSpec& spec : MenuBarSpec()) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(spec.title));
        for (const MenuItem& item : spec.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            // The text carries its shortcut after the tab; the keys themselves are the
            // shortcuts of CreateShortcuts, which go through the enable rules.
            QAction* action = menu->addAction(QString::fromLatin1(item.text));
            action->setStatusTip(Text(CommandPrompt(item.id)));
            action->setData(item.id);
            // The lambda outlives this loop, so it captures a copy of the id and not a reference
            // to the item.
            const unsigned id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
            // The map holds one action for each id. A second menu item with the same id would
            // replace the first here, and the first would no longer be enabled or disabled with
            // the state.
            actions_[item.id] = action;
        }
        // The rules are evaluated each time a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        // Removing the last prompt as the menu closes lets the idle text show again.
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar->clearMessage(); });
    }
    logoItem = new CLogoItem(bar);
    // The logo takes the same route as a menu item. The frame has no case for kLogo, so it ends in
    // the application's OnCmdMsg, which opens the About box.
    connect(logoItem, &CLogoItem::clicked, this, [this] { RunCommand(CommandId::kLogo); });
    bar->setCornerWidget(logoItem, Qt::TopRightCorner);
}

void CMainFrame::CreateShortcuts() {
    for (const Accelerator& accelerator : kAccelerators) {
        auto* shortcut = new QShortcut(QKeySequence(accelerator.key), this);
        // The keys work only while this window is the active one, so pressing Ctrl+N in an open
        // dialog does not start a New.
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = accelerator.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { RunCommand(id); });
    }
}

void CMainFrame::CreateStatusBar() {
    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(false);
    // The idle text is a normal item: a command's prompt covers it while shown and it comes
    // back when the prompt is cleared.
    idleLabel_ = new QLabel(Text(LoadResString(StringId::kIdleMessage)), statusBar);
    statusBar->addWidget(idleLabel_, 1);
    for (int pane = 0; pane < 3; ++pane) {
        auto* label = new QLabel(statusBar);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The width is reserved for the full text plus 10 pixels even while the label is blank, so
        // the panes do not shift when a lock key is switched.
        label->setMinimumWidth(
            label->fontMetrics().horizontalAdvance(QString::fromLatin1(kIndicatorTexts[pane])) +
            10);
        statusBar->addPermanentWidget(label);
        indicators_[pane] = label;
    }
    setStatusBar(statusBar);
}

// Qt sizes the inside of a window; the frame the window system adds is known only once the
// window is shown, so the fixed size is set again then.
void CMainFrame::FitOuterSize() {
    QMargins frame;
    if (const QWindow* window = windowHandle())
        frame = window->frameMargins();
    // With a frame of 4 pixels at the left, right and bottom and 30 at the top, the inside is made
    // 8 narrower and 34 lower than the outer size. Before there is a native window the margins are
    // zero and the inside gets the full outer size.
    setFixedSize(kOuterWidth - frame.left() - frame.right(),
                 kOuterHeight - frame.top() - frame.bottom());
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitOuterSize();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The lock keys may have been switched while another program had the keyboard, and no release
    // was seen here, so they are read again on activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FitOuterSize();
        UpdateIndicators();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            UpdateIndicators();
    }
    // The base call returns false, so the watched key still reaches its target.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateIndicators() {
    const LockKeyState keys = ReadLockKeys();
    // The order has to match kIndicatorTexts, since both are indexed by pane.
    const std::optional<bool> states[3] = {keys.caps, keys.num, keys.scroll};
    for (int pane = 0; pane < 3; ++pane) {
        // A state the system cannot tell is shown like a key that is off: the pane stays blank.
        const bool on = states[pane].value_or(false);
        indicators_[pane]->setText(on ? QString::fromLatin1(kIndicatorTexts[pane]) : QString());
    }
}

QString CMainFrame::IndicatorText(int pane) const {
    return pane >= 0 && pane < 3 ? indicators_[pane]->text() : QString();
}

// A temporary message covers the idle label, so the message counts as the visible text while there
// is one.
QString CMainFrame::StatusText() const {
    const QString message = statusBar->currentMessage();
    return message.isEmpty() ? idleLabel_->text() : message;
}

// Null for a command without a menu item, such as kLogo or kNextPane.
QAction* CMainFrame::CommandAction(unsigned commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

// The index follows MenuBarSpec: 0 is File, 1 Import, 2 Export and 3 Help. Any other index gives
// null.
QMenu* CMainFrame::Menu(int index) const {
    const auto menus = menuBar()->actions();
    return index >= 0 && index < menus.size() ? menus[index]->menu() : nullptr;
}

void CMainFrame::UpdateCommandStates() {
    for (const auto& [id, action] : actions_)
        action->setEnabled(IsCommandEnabled(id, app_.appState));
}

// ---------------------------------------------------------------------------------------------

void CMainFrame::RunCommand(unsigned commandId) {
    // A disabled command does nothing, from its menu item or from its shortcut key.
    if (!IsCommandEnabled(commandId, app_.appState))
        return;
    Dispatch(commandId);
    // The command may have changed hasData or hasFileName, so the items are brought up to date
    // without waiting for a menu to open.
    UpdateCommandStates();
}

void CMainFrame::Dispatch(unsigned commandId) {
    const std::string caption = LoadResString(StringId::kAppName);
    // Commands start from Qt signals, and an exception must not travel back through Qt's event
    // loop, so it is caught here. bad_alloc is itself a std::exception, so its handler has to come
    // before the general one.
    try {
        // The frame's own commands first, then the application's.
        if (!OnCmdMsg(commandId))
            app_.OnCmdMsg(commandId);
    } catch (const FileError& error) {
        dialogs_.ShowMessage(this, DescribeFileError(error), caption, BoxIcon::Critical);
    } catch (const std::bad_alloc&) {
        dialogs_.ShowMessage(this, "Out of memory: the command could not be finished.", caption,
                             BoxIcon::Warning);
    } catch (const std::exception& error) {
        dialogs_.ShowMessage(this, std::string("The command stopped: ") + error.what(), caption,
                             BoxIcon::Critical);
    }
}

// True means the id belongs to the frame, even if the user cancelled the dialog it opened. False
// makes Dispatch offer it to the application.
bool CMainFrame::OnCmdMsg(unsigned commandId) {
    switch (commandId) {
    case CommandId::kFileNew:
        OnFileNew();
        return true;
    case CommandId::kFileOpen:
        OnFileOpen();
        return true;
    case CommandId::kFileSave:
        OnFileSave();
        return true;
    case CommandId::kFileSaveAs:
        OnFileSaveAs();
        return true;
    case CommandId::kImportDirectory:
        OnImportDirectory();
        return true;
    case CommandId::kImportFile:
        OnImportFile();
        return true;
    case CommandId::kExportNewMet:
        OnExportNewMet();
        return true;
    case CommandId::kExportOldMet:
        OnExportOldMet();
        return true;
    case CommandId::kExportTrusted:
        OnExportTrusted();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

void CMainFrame::PromptUnsaved() {
    CAppState& state = app_.appState;
    // With no data there is nothing to lose, so the question is skipped even though isSaved is
    // false, as it is right after start-up.
    if (state.isSaved || !state.hasData)
        return;
    // A cancelled or failed save does not stop the command that asked.
    if (dialogs_.AskYesNo(this, kUnsavedQuestion, baseTitle))
        OnFileSaveAs();
}

void CMainFrame::SetTitleFor(const std::string& fileName) {
    setWindowTitle(Text(baseTitle + " - " + fileName));
}

void CMainFrame::ShowAndActivate() {
    show();
    raise();
    activateWindow();
}

void CMainFrame::OnFileNew() {
    // The question has to come before Clear, while there is still data to save.
    PromptUnsaved();
    app_.store.Clear();
    app_.appState.isSaved = false;
    // savedFilePath keeps its old value, but without this flag Save is disabled, so the old file
    // is not written until an Open or Save As succeeds.
    app_.appState.hasFileName = false;
    app_.ResetStats(true);
    app_.RefreshInfoView();
    setWindowTitle(Text(baseTitle));
}

void CMainFrame::OnFileOpen() {
    PromptUnsaved();
    // Built after PromptUnsaved because a Save As made there can change nativeFilePath, and this
    // dialog should start from the new path.
    AFCFileDialog dialog(dialogs_, true, "*.rbk", app_.nativeFilePath, kDialogFlags, kRbkFilter,
                         this);
    dialog.flags |= DialogFlag::kFileMustExist;
    dialog.title = LoadResString(StringId::kOpenTitle);
    if (dialog.DoModal() != kIdOk)
        return;
    // Remembered before the load, so the next dialog starts here even if loading fails.
    // savedFilePath follows only on success: if b.rbk fails to load while a.rbk is the named file,
    // Save still targets a.rbk.
    app_.nativeFilePath = dialog.GetPathName();
    if (app_.files.LoadNative(app_.nativeFilePath).Succeeded()) {
        app_.appState.hasFileName = true;
        app_.savedFilePath = app_.nativeFilePath;
        SetTitleFor(dialog.GetFileName());
    }
    app_.appState.isSaved = false;
}

// Save is enabled only with hasFileName set, and both places that set it also set savedFilePath,
// so there is a path to write. If saving fails, isSaved becomes false and the next New or Open
// asks again.
void CMainFrame::OnFileSave() {
    // Always the file the title names, whatever path a failed dialog left behind.
    app_.appState.isSaved = app_.files.SaveNative(app_.savedFilePath).Succeeded();
}

void CMainFrame::OnFileSaveAs() {
    AFCFileDialog dialog(dialogs_, false, "*.rbk", app_.nativeFilePath, kDialogFlags, kRbkFilter,
                         this);
    dialog.title = LoadResString(StringId::kSaveTitle);
    // Cancelling leaves the flags, paths and title as they were. PromptUnsaved also calls this
    // method, and its caller carries on whatever happens here.
    if (dialog.DoModal() == kIdOk) {
        app_.nativeFilePath = dialog.GetPathName();
        app_.appState.isSaved = app_.files.SaveNative(app_.nativeFilePath).Succeeded();
        // The flag, the path and the title change together, so the file Save writes is always the
        // one the title names.
        if (app_.appState.isSaved) {
            app_.appState.hasFileName = true;
            app_.savedFilePath = app_.nativeFilePath;
            SetTitleFor(dialog.GetFileName());
        }
    }
    ShowAndActivate();
}

// Always disabled: there is nothing to do.
void CMainFrame::OnImportDirectory() {}

void CMainFrame::OnImportFile() {
    AFCFileDialog dialog(dialogs_, true, "*.met", app_.startDirectory + "/*.met", kDialogFlags,
                         kClientsFilter, this);
    dialog.flags |= DialogFlag::kFileMustExist;
    dialog.title = LoadResString(StringId::kImportTitle);
    if (dialog.DoModal() != kIdOk)
        return;
    const std::string pathName = dialog.GetPathName();
    // The file name has to be the tail of the path, because the folder is found by length:
    // "/home/u/clients.met" has 19 characters, less 11 for "clients.met" leaves the 8 of
    // "/home/u/".
    const std::string fileName = dialog.GetFileName();
    // The folder keeps its separator at the end; the import looks for trusted.met there.
    const std::string directory = pathName.substr(0, pathName.size() - fileName.size());
    app_.files.ImportMet(fileName, directory);
    app_.appState.isSaved = false;
}

// Shared by the three exports, which differ in title, suggested name, filter and writer.
// `fileName` starts with "/" because it is appended directly to startDirectory: "/home/u" gives
// "/home/u/clients.met". `write` is a plain function pointer, so the lambdas passed in cannot
// capture anything and receive the application as an argument. isSaved and nativeFilePath are left
// alone here: an export does not count as saving the document.
void CMainFrame::Export(unsigned titleId, const char* fileName, const char* filter,
                        void (*write)(CCreditApp&, const std::string&)) {
    AFCFileDialog dialog(dialogs_, false, "*.met", app_.startDirectory + fileName, kDialogFlags,
                         filter, this);
    dialog.title = LoadResString(titleId);
    if (dialog.DoModal() == kIdOk)
        write(app_, dialog.GetPathName());
    // Reached after a cancelled dialog too, so the window comes back to the front either way.
    ShowAndActivate();
}

void CMainFrame::OnExportNewMet() {
    Export(StringId::kExportNewTitle, "/clients29b.met", kClientsFilter,
           [](CCreditApp& app, const std::string& path) { app.files.ExportNewMet(path); });
}

void CMainFrame::OnExportOldMet() {
    Export(StringId::kExportOldTitle, "/clients.met", kClientsFilter,
           [](CCreditApp& app, const std::string& path) { app.files.ExportOldMet(path); });
}

void CMainFrame::OnExportTrusted() {
    // The suggested name is the one OnImportFile's import looks for in the folder of the chosen
    // file.
    Export(StringId::kExportTrustedTitle, "/trusted.met", kTrustedFilter,
           [](CCreditApp& app, const std::string& path) { app.files.ExportTrusted(path); });
}
