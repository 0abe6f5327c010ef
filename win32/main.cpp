// ratiobooks.exe: the Windows window program. Started with a file (as Explorer starts it for a
// .rbk file), it opens that file as File > Open does.

#include "Console.h"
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
    CConsoleArguments arguments(0, nullptr); // the wide command line, in UTF-8
    if (arguments.Count() > 1)
        application.document.OpenFile(arguments.Values()[1]);
    return application.Run();
}
