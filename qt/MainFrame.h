#pragma once
// The program's one window: a fixed-size frame with the menu bar and its logo, the report and a
// status bar. Its menus, shortcut keys and prompts are built from the command table, and every
// command, from a menu, a key or the logo, runs through the table's RunCommand on the document.

#include "CreditDocument.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <map>
#include <string>

class CClientsWindow;
class CInfoView;
class QAction;
class QLabel;
class QMenu;

// The logo at the right end of the menu bar; a click opens the About box. A button to assistive
// technology, named as the About item.
class CLogoItem : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kWidth = 240; // the picture's width
    explicit CLogoItem(QWidget* parent);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class CMainFrame : public QMainWindow, public IDocumentFrame {
    Q_OBJECT
  public:
    // The outer size at the reference font; it grows with the font (FitOuterSize).
    static constexpr int kOuterWidth = 480;
    static constexpr int kOuterHeight = 320;

    explicit CMainFrame(CCreditDocument& document);
    ~CMainFrame() override;

    // Builds the menus, the shortcut keys, the report and the status bar. False on failure.
    bool Create();

    // Runs one command, if its rule allows it now, then greys or enables the menu items again.
    void RunCommand(unsigned commandId);

    // Greys or enables every menu item by its rule.
    void UpdateCommandStates();
    QAction* CommandAction(unsigned commandId) const;
    QMenu* Menu(int index) const;

    // The message pane's text as the user sees it now.
    QString StatusText() const;
    // The Caps, Num and Scroll Lock panes.
    QString IndicatorText(int pane) const;
    void UpdateIndicators();

    // What the document asks of its window.
    void SetWindowTitle(const std::string& title) override;
    void ShowAndActivate() override;
    void RequestClose() override;

    // The clients view, made the first time it is opened (View > Clients, Ctrl+L, or a
    // double-click on the report); it follows every command that changes the collection.
    void ShowClients() override;
    CClientsWindow* clientsWindow = nullptr;

    CInfoView* infoView = nullptr;
    CLogoItem* logoItem = nullptr;

    // The message pane shows `prompt` (a command's prompt), or its idle text when empty.
    void ShowPrompt(const QString& prompt);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Every way of closing the window (Exit, Ctrl+X, Alt+F4, the close box) asks about unsaved
    // data first.
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateMenus();
    void CreateShortcuts();
    void CreateStatusBar();
    void FitOuterSize();
    int WidestPromptWidth() const;
    void FitIdleText();

    CCreditDocument& document_;
    std::map<unsigned, QAction*> actions_;
    QLabel* idleLabel_ = nullptr;
    QLabel* indicators_[3] = {};
};
