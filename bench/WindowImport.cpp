#include "WindowImport.h"

#include "ClientsWindow.h"
#include "CollectionPictureView.h"
#include "CommandIds.h"
#include "CreditApp.h"
#include "Floors.h"
#include "MainFrame.h"
#include "ScriptedAppDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <stdexcept>

struct CWindowImport::Parts {
    Parts(int& argc, char** argv) : qt(argc, argv) {}
    QApplication qt;
    ScriptedAppDialogs dialogs;
};

CWindowImport::CWindowImport(int& argc, char** argv, const std::string& startDirectory)
    : startDirectory_(startDirectory) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    parts_ = std::make_unique<Parts>(argc, argv);
}

CWindowImport::~CWindowImport() = default;

std::unique_ptr<CCreditApp> CWindowImport::Imported(const std::string& directory, double& seconds) {
    auto fresh = std::make_unique<CCreditApp>(parts_->dialogs);
    CCreditApp& app = *fresh;
    if (!app.InitInstance(startDirectory_))
        throw std::runtime_error("the main window could not be created");
    QApplication::processEvents();

    parts_->dialogs.Clear();
    parts_->dialogs.ChooseFile(directory + "clients.met");
    parts_->dialogs.AnswerYes();
    seconds = Seconds([&] { app.MainWindow()->RunCommand(CommandId::kImportFile); });

    // Whatever the command left to paint is painted outside the measurement.
    QApplication::processEvents();
    // The one message the import may show is its note of the clients it left with less
    // credit (the data repeats users, some with smaller totals in their newer copy).
    const std::string lowered = std::to_string(app.store.LoweredMerges()) + " clients ";
    for (const AppBox& box : parts_->dialogs.Boxes(AppBox::Kind::Message)) {
        const bool loweredNote = box.caption == "Import" && app.store.LoweredMerges() > 0 &&
                                 box.text.rfind(lowered, 0) == 0;
        if (!loweredNote)
            throw std::runtime_error("the window import showed: " + box.text);
    }
    if (parts_->dialogs.PendingAnswers() != 0)
        throw std::runtime_error("the window import did not ask what it should");
    stored_ = app.store.GetCount();
    return fresh;
}

double CWindowImport::Import(const std::string& directory) {
    double seconds = 0;
    auto fresh = Imported(directory, seconds);
    fresh.reset();
    QApplication::processEvents();
    return seconds;
}

namespace {

// Tells when the list of the clients view has been painted, watching every widget of the
// application: the view may not exist yet when the watch begins.
class CPaintWatch : public QObject {
  public:
    CPaintWatch() { QApplication::instance()->installEventFilter(this); }
    ~CPaintWatch() override { QApplication::instance()->removeEventFilter(this); }

    // Runs the events until the list has been painted since the last call.
    void Wait() { WaitFor(painted_); }
    // ... until the picture has been painted with nothing left to work out.
    void WaitForPicture() { WaitFor(picturePainted_); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched->parent() != nullptr &&
            watched->parent()->objectName() == QLatin1String("clientsTable"))
            painted_ = true;
        // Its paint event goes on to it after the filter, in the same dispatch: one that comes
        // with the picture worked out draws it.
        if (auto* picture = qobject_cast<CCollectionPictureView*>(watched))
            picturePainted_ = !picture->PictureDue();
        return false;
    }

  private:
    static void WaitFor(bool& flag) {
        QElapsedTimer waited;
        waited.start();
        while (!flag) {
            if (waited.elapsed() > 60000)
                throw std::runtime_error("the clients view was not painted");
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        flag = false;
    }

    bool painted_ = false;
    bool picturePainted_ = false;
};

} // namespace

CWindowImport::ClientsView CWindowImport::OpenClients(const std::string& directory,
                                                      int sortColumn) {
    double importSeconds = 0;
    auto fresh = Imported(directory, importSeconds);
    CMainFrame& frame = *fresh->MainWindow();
    ClientsView view;
    CPaintWatch painted;
    QElapsedTimer sincePicked;
    view.open = Seconds([&] {
        sincePicked.start();
        frame.CommandAction(CommandId::kShowClients)->trigger();
        painted.Wait();
    });
    painted.WaitForPicture();
    view.openWithPicture = static_cast<double>(sincePicked.nsecsElapsed()) / 1e9;
    QTableView& table = *frame.clientsWindow->tableView;
    view.rows = table.model()->rowCount();
    view.sort = Seconds([&] {
        // What a click on the heading does (QTableView::sortByColumn would sort twice).
        table.horizontalHeader()->setSortIndicator(sortColumn, Qt::DescendingOrder);
        painted.Wait();
    });
    fresh.reset();
    QApplication::processEvents();
    return view;
}
