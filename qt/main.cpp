// Tallnox Ratiobooks, the window program.
//
// ratiobooks [FILE.rbk]: opens the file as File > Open does. --help and --version print and exit
// without opening a window (or needing a display).

#include "CreditApp.h"
#include "MainFrame.h"
#include "QtDialogs.h"
#include "Version.h"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

// What the command line asks for, with `app` set up to read it.
struct WindowArguments {
    std::string file;
};

void Describe(CLI::App& app, WindowArguments& args) {
    app.set_version_flag("--version", std::string("ratiobooks ") + kVersionText);
    app.add_option("FILE", args.file, "A Ratiobooks credit file (.rbk) to open");
    app.footer("Every other command is in the window's menu; ratiobooks-cli does the same work "
               "without a window.");
}

// Reads the arguments; a status to exit with when they say to go no further (help, version or
// a mistake), with what was printed.
std::optional<int> Parse(CLI::App& app, int argc, char** argv, bool qtOptionsLeft) {
    if (qtOptionsLeft)
        app.allow_extras(); // Qt's own options, which QApplication takes next
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

int Run(int argc, char** argv) {
    // Help and version before Qt, which would need a display.
    {
        WindowArguments ignored;
        CLI::App early{"Imports, merges, saves and exports eMule client credits.", "ratiobooks"};
        Describe(early, ignored);
        if (const auto status = Parse(early, argc, argv, true))
            return *status;
    }
    QApplication qtApp(argc, argv);
    WindowArguments args;
    CLI::App app{"Imports, merges, saves and exports eMule client credits.", "ratiobooks"};
    Describe(app, args);
    if (const auto status = Parse(app, argc, argv, false))
        return *status;

    CCreditApp* running = nullptr;
    CQtDialogs dialogs(
        [&running]() -> QWidget* { return running ? running->MainWindow() : nullptr; });
    CCreditApp creditApp(dialogs);
    running = &creditApp;
    if (!creditApp.InitInstance())
        return 1;
    if (!args.file.empty())
        creditApp.document.OpenFile(args.file);
    return qtApp.exec();
}

} // namespace

int main(int argc, char** argv) {
    // The command runner handles what a command raises; what is left (memory before the window
    // exists) ends the program with its reason instead of an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "ratiobooks: " << e.what() << '\n';
        return 1;
    }
}
