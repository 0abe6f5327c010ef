#pragma once
// The program's one window: a fixed-size frame with the menu bar and its logo, the report and a
// status bar. Every command, from a menu, a shortcut key or the logo, goes through RunCommand,
// which checks the command's enable rule and reports what the lower layers leave unhandled.

#include <QMainWindow>
#include <map>
#include <string>

class CCreditApp;
class CInfoView;
class IShellDialogs;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class CAppState;

// The logo at the right end of the menu bar; a click opens the About box.
class CLogoItem : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 240; // the picture's width
    explicit CLogoItem(QWidget* parent);
    QSize sizeHint() const override;

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Whether a command may run in the given document state.
bool IsCommandEnabled(unsigned commandId, const CAppState& state);

class CMainFrame : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kOuterWidth = 480;
    static constexpr int kOuterHeight = 320;

    explicit CMainFrame(CCreditApp& app);
    ~CMainFrame() override;

    // Builds the menus, the shortcut keys, the report and the status bar. False on failure.
    bool Create();

    // Runs one command, if its rule allows it now. Errors that escape the command are reported
    // here, and the program carries on.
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

    // The file commands.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    // The import and export commands.
    void OnImportDirectory();
    void OnImportFile();
    void OnExportNewMet();
    void OnExportOldMet();
    void OnExportTrusted();

    QStatusBar* statusBar = nullptr; // hides QMainWindow's accessor of the same bar
    CInfoView* infoView = nullptr;
    CLogoItem* logoItem = nullptr;
    // The caption as it stood when the window was created.
    std::string baseTitle;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    bool OnCmdMsg(unsigned commandId);
    void Dispatch(unsigned commandId);
    void CreateMenus();
    void CreateShortcuts();
    void CreateStatusBar();
    void FitOuterSize();
    void PromptUnsaved();
    void SetTitleFor(const std::string& fileName);
    void ShowAndActivate();
    void Export(unsigned titleId, const char* fileName, const char* filter,
                void (*write)(CCreditApp&, const std::string&));

    CCreditApp& app_;
    IShellDialogs& dialogs_;
    std::map<unsigned, QAction*> actions_;
    QLabel* idleLabel_ = nullptr;
    QLabel* indicators_[3] = {};
};
