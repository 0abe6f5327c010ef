#include "MainFrame.h"

#include "ClientsWindow.h"
#include "CommandIds.h"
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
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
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

// The status bar draws its message this far from its left and right edges together.
constexpr int kMessageMargins = 6 + 12;

// The smallest font the report and the menu titles shrink to on a small screen.
constexpr double kSmallestPoints = 5.0;

// Menus whose greyed items the arrow keys reach too, so that their prompts can be read; choosing
// one still does nothing.
class CMenuStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

CLogoItem::CLogoItem(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("logoItem"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus); // reached by the mouse, as a menu-bar item
}

QSize CLogoItem::sizeHint() const {
    // The picture is loaded for every request and not kept: it is small and rarely drawn.
    CTransparentBitmap logo;
    logo.Load(QString::fromLatin1(kLogoResource));
    const int width = logo.IsNull() ? kWidth : logo.Width();
    return {std::min(width, maximumWidth()), logo.IsNull() ? 18 : logo.Height()};
}

void CLogoItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture for the pixels of what is painted on, the screen's or a grab's: how many
    // device pixels a pixel of the item takes.
    const double scale = std::max(devicePixelRatioF(), painter.deviceTransform().m11());
    CTransparentBitmap logo;
    if (!logo.Load(QString::fromLatin1(kLogoResource), scale))
        return;
    // Where the screen keeps the window narrower than the menu bar wants, the picture shrinks
    // to the room the menu titles leave.
    if (width() < logo.Width()) {
        const double factor = static_cast<double>(width()) / logo.Width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(factor, factor);
        logo.DrawTransparent(painter, 0, static_cast<int>(height() / factor) - logo.Height(),
                             kLogoTransparent);
        return;
    }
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

    infoView = new CInfoView(document_.app, this);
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
    auto* menuStyle = new CMenuStyle;
    menuStyle->setParent(this);
    std::vector<QMenu*> menus;
    for (const char* title : MenuTitles()) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(title));
        menu->setStyle(menuStyle);
        // The rules are evaluated each time a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
        menus.push_back(menu);
    }
    for (const Command& command : Commands()) {
        const unsigned id = command.id;
        if (command.place == CommandPlace::Logo) {
            logoItem = new CLogoItem(bar);
            logoItem->setStatusTip(Text(PromptOf(command)));
            logoItem->setAccessibleName(Text(CommandName(command)));
            connect(logoItem, &CLogoItem::clicked, this, [this, id] { RunCommand(id); });
            bar->setCornerWidget(logoItem, Qt::TopRightCorner);
            continue;
        }
        if (command.place != CommandPlace::Menu)
            continue;
        QMenu* menu = menus.at(static_cast<std::size_t>(command.menu));
        if (command.separatorBefore)
            menu->addSeparator();
        // The shortcut after the tab is shown as the action's own, so that assistive technology
        // reads the item's name and its key apart. The keys themselves are the shortcuts of
        // CreateShortcuts, which go through the enable rules; the action's answers only while
        // its menu is open.
        const std::string label = MenuLabel(command);
        QAction* action = menu->addAction(QString::fromLatin1(label));
        if (label != command.menuText) {
            action->setShortcut(QtKeyOf(command.key));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        action->setStatusTip(Text(PromptOf(command)));
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        actions_[id] = action;
    }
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
}

void CMainFrame::ShowClients() {
    if (clientsWindow == nullptr) {
        clientsWindow = new CClientsWindow(document_, this);
        connect(clientsWindow, &CClientsWindow::StoreChanged, this,
                &CMainFrame::UpdateCommandStates);
    }
    clientsWindow->show();
    clientsWindow->raise();
    clientsWindow->activateWindow();
}

void CMainFrame::CreateStatusBar() {
    // QMainWindow's own accessor, statusBar(), is the one way to the bar afterwards.
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setSizeGripEnabled(false);
    // The idle text is a normal item: a command's prompt covers it while shown and it comes
    // back when the prompt is cleared.
    idleLabel_ = new QLabel(Text(LoadResString(StringId::kIdleMessage)), bar);
    // It may get less than its text needs, in a window its screen keeps narrow, rather than
    // push the lock-key panes out of the window.
    idleLabel_->setMinimumWidth(1);
    bar->addWidget(idleLabel_, 1);
    for (int pane = 0; pane < 3; ++pane) {
        auto* label = new QLabel(bar);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(
                                   Text(LoadResString(StringId::kLockKeyPanes[pane]))) +
                               10);
        label->setAccessibleName(QString::fromLatin1(StringId::kLockKeyNames[pane]));
        bar->addPermanentWidget(label);
        indicators_[pane] = label;
    }
    setStatusBar(bar);
    // A prompt takes the whole bar: the lock-key panes step aside while it shows.
    connect(bar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        for (QLabel* label : indicators_)
            label->setVisible(message.isEmpty());
        if (message.isEmpty())
            statusBar()->setToolTip(QString());
    });
}

int CMainFrame::WidestPromptWidth() const {
    int widest = 0;
    for (const Command& command : Commands())
        widest = std::max(widest,
                          statusBar()->fontMetrics().horizontalAdvance(Text(PromptOf(command))));
    return widest + kMessageMargins;
}

// Shown whole; only in a window that its screen keeps narrower is it cut, with a "..." and the
// whole text as the bar's tooltip.
void CMainFrame::ShowPrompt(const QString& prompt) {
    if (prompt.isEmpty()) {
        statusBar()->clearMessage();
        return;
    }
    const QString shown = statusBar()->fontMetrics().elidedText(
        prompt, Qt::ElideRight, std::max(0, statusBar()->width() - kMessageMargins));
    statusBar()->setToolTip(shown == prompt ? QString() : prompt);
    statusBar()->showMessage(shown);
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ShowPrompt(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// The outer size is 480 x 320 at the reference font and grows with the font, and the inside is
// never smaller than what the menu bar, the report and the status bar need to show everything,
// every prompt included. On a screen too small for that, the window takes the screen's free area
// and the report's font shrinks until its rows fit. Qt sizes the inside of a window; the frame
// the window system adds is known only once the window is shown, so the size is set again then.
void CMainFrame::FitOuterSize() {
    QMargins frame;
    if (const QWindow* window = windowHandle())
        frame = window->frameMargins();
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const FontScale scale = ScaleFromReference(font());
    const QSize inside = QSize(scale.Width(kOuterWidth), scale.Height(kOuterHeight)) - frameSize;
    QSize available(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* screen = this->screen())
        available = screen->availableGeometry().size() - frameSize;

    logoItem->setMaximumWidth(QWIDGETSIZE_MAX);
    menuBar()->setFont(QFont());
    idleLabel_->setText(Text(LoadResString(StringId::kIdleMessage)));
    idleLabel_->setToolTip(QString());
    const QSize bar = menuBar()->sizeHint();
    const QSize status = statusBar()->sizeHint();
    const int bars = bar.height() + status.height();
    // The report in the window's font, then smaller while it does not fit.
    infoView->listCtrl->setFont(QFont());
    infoView->FitColumnsToFont();
    QSize report = infoView->NeededSize();
    for (double points = font().pointSizeF() - 0.5;
         points >= kSmallestPoints &&
         (report.width() > available.width() || report.height() + bars > available.height());
         points -= 0.5) {
        QFont smaller;
        smaller.setPointSizeF(points);
        infoView->listCtrl->setFont(smaller);
        infoView->FitColumnsToFont();
        report = infoView->NeededSize();
    }
    const QSize needed(
        std::max({bar.width(), report.width(), status.width(), WidestPromptWidth()}),
        bars + report.height());
    const QSize size = inside.expandedTo(needed).boundedTo(available);
    // What does not fit a window its screen keeps narrower: the menu titles take a smaller font
    // while they alone are wider than the window, the logo shrinks to the room they leave, and
    // the idle text ends in "..." with its whole text as a tooltip, so the lock-key panes stay
    // in view.
    const int logoWidth = logoItem->sizeHint().width();
    int titles = bar.width() - logoWidth;
    for (double points = font().pointSizeF() - 0.5;
         points >= kSmallestPoints && titles > size.width(); points -= 0.5) {
        QFont smaller;
        smaller.setPointSizeF(points);
        menuBar()->setFont(smaller);
        titles = menuBar()->sizeHint().width() - logoWidth;
    }
    logoItem->setMaximumWidth(std::max(0, size.width() - titles));
    FitIdleText();
    setFixedSize(size);
    // The bar places its corner widget by its size hint, read again on a resize.
    QResizeEvent relayout(menuBar()->size(), menuBar()->size());
    QCoreApplication::sendEvent(menuBar(), &relayout);
}

// The idle text in the room its label has, ending in "..." with the whole text as a tooltip
// where that is too little.
void CMainFrame::FitIdleText() {
    const QString idle = Text(LoadResString(StringId::kIdleMessage));
    const QString shown = idleLabel_->fontMetrics().elidedText(
        idle, Qt::ElideRight, idleLabel_->contentsRect().width());
    idleLabel_->setText(shown);
    idleLabel_->setToolTip(shown == idle ? QString() : idle);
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
        RunCommand(CommandId::kShowClients);
        return true;
    }
    if (watched == idleLabel_ && event->type() == QEvent::Resize)
        FitIdleText();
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

QString CMainFrame::IndicatorText(int pane) const {
    return pane >= 0 && pane < 3 ? indicators_[pane]->text() : QString();
}

QString CMainFrame::StatusText() const {
    const QString message = statusBar()->currentMessage();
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
        action->setEnabled(IsCommandEnabled(id, document_.app));
}

void CMainFrame::RunCommand(unsigned commandId) {
    // Open, New and an import change the records the clients view shows; it shows none while
    // they run. A view the command itself makes is made from the records as they are.
    const bool viewBefore = clientsWindow != nullptr;
    if (viewBefore)
        clientsWindow->BeforeStoreChange();
    ::RunCommand(document_, commandId);
    if (viewBefore)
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

void CMainFrame::RequestClose() {
    close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (::QueryClose(document_))
        event->accept();
    else
        event->ignore();
    UpdateCommandStates(); // a save on the way may have changed what is enabled
}
