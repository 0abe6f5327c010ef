// Tallnox Ratiobooks, the window program.

#include "CreditApp.h"
#include "ShellDialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    CQtShellDialogs dialogs;
    CCreditApp app(dialogs);
    if (!app.InitInstance())
        return 1;
    return qtApp.exec();
}
