#include "WindowImport.h"

#include "CommandIds.h"
#include "CreditApp.h"
#include "Floors.h"
#include "MainFrame.h"
#include "ScriptedAppDialogs.h"

#include <QApplication>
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

double CWindowImport::Import(const std::string& directory) {
    auto fresh = std::make_unique<CCreditApp>(parts_->dialogs);
    CCreditApp& app = *fresh;
    if (!app.InitInstance(startDirectory_))
        throw std::runtime_error("the main window could not be created");
    QApplication::processEvents();

    parts_->dialogs.Clear();
    parts_->dialogs.ChooseFile(directory + "clients.met");
    parts_->dialogs.AnswerYes();
    const double seconds = Seconds([&] { app.MainWindow()->RunCommand(CommandId::kImportFile); });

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
    fresh.reset();
    QApplication::processEvents();
    return seconds;
}
