#include "MainFrame.h"

#include "ClientsWindow.h"
#include "CommandTable.h"
#include "FontScale.h"
#include "InfoView.h"
#include "LockKeys.h"
#include "Pictures.h"
#include "ProgramIcon.h"
#include "StringTable.h"
#include "TransparentBitmap.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

namespace {

constexpr QRgb kLogoTransparent = 0xC0C0C0;

QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

// The table's virtual-key codes in Qt's terms: letters are the same codes, F1 is 0x70.
QKeySequence QtKeyOf(const KeyChord& chord) {
    constexpr unsigned kKeyF1 = 0x70;
    int key = static_cast<int>(chord.key);
    if (chord.key >= kKeyF1 && chord.key < kKeyF1 + 24)
        key = Qt::Key_F1 + static_cast<int>(chord.key - kKeyF1);
    Qt::KeyboardModifiers modifiers;
    if (chord.ctrl)
        modifiers |= Qt::ControlModifier;
    if (chord.shift)
        modifiers |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

} // namespace

// ---------------------------------------------------------------------------------------------

CLogoItem::CLogoItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("logoItem"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize CLogoItem::sizeHint() const {
    // The picture is loaded for every request and not kept: it is small and rarely drawn.
    CTransparentBitmap logo;
    logo.Load(QString::fromLatin1(kLogoResource));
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

void CLogoItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    event->accept();
}

// ---------------------------------------------------------------------------------------------

CMainFrame::CMainFrame(CCreditDocument& document)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      document_(document) {
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
}

bool CMainFrame::Create() {
    setWindowTitle(Text(document_.baseTitle));
    setWindowIcon(ProgramIcon());

    CreateMenus();
    CreateShortcuts();

    infoView = new CInfoView(document_.appState, this);
    infoView->setObjectName(QStringLiteral("infoView"));
    setCentralWidget(infoView);

    CreateStatusBar();

    infoView->SetupRows();
    infoView->UpdateValues();

    UpdateCommandStates();
    UpdateIndicators();
    qApp->installEventFilter(this);
    FitOuterSize();
    return true;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    std::vector<QMenu*> menus;
    for (const char* title : MenuTitles()) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(title));
        // The rules are evaluated each time a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar->clearMessage(); });
        menus.push_back(menu);
    }
    for (const Command& command : Commands()) {
        const unsigned id = command.id;
        if (command.place == CommandPlace::Logo) {
            logoItem = new CLogoItem(bar);
            logoItem->setStatusTip(Text(PromptOf(command)));
            connect(logoItem, &CLogoItem::clicked, this, [this, id] { RunCommand(id); });
            bar->setCornerWidget(logoItem, Qt::TopRightCorner);
            continue;
        }
        if (command.place != CommandPlace::Menu)
            continue;
        QMenu* menu = menus.at(static_cast<std::size_t>(command.menu));
        if (command.separatorBefore)
            menu->addSeparator();
        // The text carries its shortcut after the tab; the keys themselves are the shortcuts of
        // CreateShortcuts, which go through the enable rules.
        QAction* action = menu->addAction(QString::fromLatin1(command.menuText));
        action->setStatusTip(Text(PromptOf(command)));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        actions_[id] = action;
    }
    // The clients view is the window's own, beside the commands of the document.
    QMenu* clients = bar->addMenu(QStringLiteral("&View"));
    showClientsAction = clients->addAction(QStringLiteral("&Clients...\tCtrl+L"));
    showClientsAction->setStatusTip(
        QStringLiteral("List every client with its credit and what eMule and aMule will do"));
    connect(showClientsAction, &QAction::triggered, this, &CMainFrame::ShowClients);
    connect(clients, &QMenu::aboutToHide, this, [this] { statusBar->clearMessage(); });
}

void CMainFrame::CreateShortcuts() {
    for (const Command& command : Commands()) {
        if (command.key.key == 0)
            continue;
        auto* shortcut = new QShortcut(QtKeyOf(command.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        const unsigned id = command.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { RunCommand(id); });
    }
    auto* clients = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_L), this);
    clients->setContext(Qt::WindowShortcut);
    connect(clients, &QShortcut::activated, this, &CMainFrame::ShowClients);
}

void CMainFrame::ShowClients() {
    if (clientsWindow == nullptr) {
        clientsWindow = new CClientsWindow(document_, this);
        connect(clientsWindow, &CClientsWindow::storeChanged, this,
                &CMainFrame::UpdateCommandStates);
    }
    clientsWindow->show();
    clientsWindow->raise();
    clientsWindow->activateWindow();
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
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(
                                   Text(LoadResString(StringId::kLockKeyPanes[pane]))) +
                               10);
        statusBar->addPermanentWidget(label);
        indicators_[pane] = label;
    }
    setStatusBar(statusBar);
}

// The outer size is 480 x 320 at the reference font and grows with the font, and the inside is
// never smaller than what the menu bar, the report and the status bar need to show everything.
// Qt sizes the inside of a window; the frame the window system adds is known only once the
// window is shown, so the fixed size is set again then.
void CMainFrame::FitOuterSize() {
    QMargins frame;
    if (const QWindow* window = windowHandle())
        frame = window->frameMargins();
    const FontScale scale = ScaleFromReference(font());
    const QSize outer(scale.Width(kOuterWidth), scale.Height(kOuterHeight));
    QSize inside(outer.width() - frame.left() - frame.right(),
                 outer.height() - frame.top() - frame.bottom());

    const QSize bar = menuBar()->sizeHint();
    const QSize report = infoView->NeededSize();
    const QSize status = statusBar->sizeHint();
    const QSize needed(std::max({bar.width(), report.width(), status.width()}),
                       bar.height() + report.height() + status.height());
    setFixedSize(inside.expandedTo(needed));
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FitOuterSize();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange && infoView != nullptr) {
        infoView->FitColumnsToFont();
        FitOuterSize();
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FitOuterSize();
        UpdateIndicators();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && infoView != nullptr &&
        watched == infoView->listCtrl->viewport()) {
        ShowClients();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        // Qt shows no status tip for a greyed item; the prompt says what the command would do,
        // so the pane shows it for every item under the pointer.
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu != nullptr && menuBar()->actions().contains(menu->menuAction()))
            ShowPromptOf(menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    }
    if (event->type() == QEvent::KeyRelease) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            UpdateIndicators();
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateIndicators() {
    const LockKeyState keys = ReadLockKeys();
    const std::optional<bool> states[3] = {keys.caps, keys.num, keys.scroll};
    for (int pane = 0; pane < 3; ++pane) {
        const bool on = states[pane].value_or(false);
        indicators_[pane]->setText(on ? Text(LoadResString(StringId::kLockKeyPanes[pane]))
                                      : QString());
    }
}

void CMainFrame::ShowPromptOf(QAction* action) {
    if (action == nullptr || action->isSeparator())
        statusBar->clearMessage();
    else if (!action->isEnabled()) // an enabled item's prompt is shown by Qt itself
        statusBar->showMessage(action->statusTip());
}

QString CMainFrame::IndicatorText(int pane) const {
    return pane >= 0 && pane < 3 ? indicators_[pane]->text() : QString();
}

QString CMainFrame::StatusText() const {
    const QString message = statusBar->currentMessage();
    return message.isEmpty() ? idleLabel_->text() : message;
}

QAction* CMainFrame::CommandAction(unsigned commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* CMainFrame::Menu(int index) const {
    const auto menus = menuBar()->actions();
    return index >= 0 && index < menus.size() ? menus[index]->menu() : nullptr;
}

void CMainFrame::UpdateCommandStates() {
    for (const auto& [id, action] : actions_)
        action->setEnabled(IsCommandEnabled(id, document_.appState));
}

void CMainFrame::RunCommand(unsigned commandId) {
    // Open, New and an import change the records the clients view shows; it shows none while
    // they run.
    if (clientsWindow != nullptr)
        clientsWindow->BeforeStoreChange();
    ::RunCommand(document_, commandId);
    if (clientsWindow != nullptr)
        clientsWindow->AfterStoreChange();
    UpdateCommandStates();
}

// ---------------------------------------------------------------------------------------------

void CMainFrame::SetWindowTitle(const std::string& title) {
    setWindowTitle(Text(title));
}

void CMainFrame::ShowAndActivate() {
    show();
    raise();
    activateWindow();
}

void CMainFrame::CloseWindow() {
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (::QueryClose(document_))
        event->accept();
    else
        event->ignore();
    UpdateCommandStates(); // a save on the way may have changed what is enabled
}
