// Tallnox Ratiobooks, the window program.

#include <QApplication>

#include "CreditApp.h"
#include "ShellDialogs.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // Declared before app so that it is destroyed after it, locals going in reverse order.
    CQtShellDialogs dialogs;
    CCreditApp app(dialogs);
    if (!app.InitInstance())
        return 1;
    return qtApp.exec();
}
