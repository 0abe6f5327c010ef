// ratiobooks.exe: the Windows window program.

#include "CreditApp.h"
#include "Win32Dialogs.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    CCreditApp* app = nullptr;
    CWin32Dialogs dialogs(instance, [&app]() { return app ? app->MainWindowHandle() : nullptr; });
    CCreditApp application(instance, dialogs);
    app = &application;
    if (!application.InitInstance(CurrentDirectory()))
        return 1;
    if (CMainFrame* frame = application.MainWindow())
        frame->isBusy = [&dialogs] { return dialogs.IsBusy(); };
    application.Show(showCommand);
    return application.Run();
}
