#include "CommandTable.h"

#include "ByteFile.h"
#include "CommandIds.h"
#include "CreditDocument.h"
#include "StringTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <utility>

namespace {

enum Menu { kFile, kImport, kExport, kView, kHelp };
// "&View" and not a longer title: five titles still leave the logo room in a window its screen
// keeps narrow.
constexpr auto kMenuTitles =
    std::to_array<const char*>({"&File", "&Import", "Export", "&View", "&Help"});

constexpr KeyChord Ctrl(char letter) {
    return {static_cast<unsigned>(letter), true, false};
}
constexpr KeyChord kNoKey{};
constexpr KeyChord kF6{kKeyF6, false, false};
constexpr KeyChord kShiftF6{kKeyF6, false, true};

using Doc = CCreditDocument;
using Place = CommandPlace;
using Rule = EnableRule;
namespace Id = CommandId;

// The Export menu: one item per row of the export table, in its order.
template <std::size_t I> void RunExport(Doc& document) {
    document.Export(kExportFormats[I]);
}
template <std::size_t... I>
constexpr std::array<Command, sizeof...(I)> ExportCommands(std::index_sequence<I...>) {
    return {{{kExportFormats[I].commandId, Place::Menu, kExport, false, kExportFormats[I].menuText,
              kNoKey, kExportFormats[I].commandId, Rule::HasData, &RunExport<I>}...}};
}

template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<Command, A + B + C> Joined(const std::array<Command, A>& a,
                                                const std::array<Command, B>& b,
                                                const std::array<Command, C>& c) {
    std::array<Command, A + B + C> all{};
    auto end = std::copy(a.begin(), a.end(), all.begin());
    end = std::copy(b.begin(), b.end(), end);
    std::copy(c.begin(), c.end(), end);
    return all;
}

// Each entry: number, place, menu, separator above, menu text, key, prompt string, enable rule,
// handler. Menu order is table order. The prompt of a command is its own string, except for the
// logo, whose prompt is the import dialog's title.
constexpr auto kFileAndImportCommands = std::to_array<Command>({
    {Id::kFileNew, Place::Menu, kFile, false, "&New\tCtrl+N", Ctrl('N'), Id::kFileNew, Rule::Always,
     [](Doc& d) { d.OnFileNew(); }},
    {Id::kFileOpen, Place::Menu, kFile, false, "&Open...\tCtrl+O", Ctrl('O'), Id::kFileOpen,
     Rule::Always, [](Doc& d) { d.OnFileOpen(); }},
    {Id::kFileSave, Place::Menu, kFile, false, "&Save\tCtrl+S", Ctrl('S'), Id::kFileSave,
     Rule::HasDataAndFileName, [](Doc& d) { d.OnFileSave(); }},
    {Id::kFileSaveAs, Place::Menu, kFile, false, "Save &As...", kNoKey, Id::kFileSaveAs,
     Rule::HasData, [](Doc& d) { d.OnFileSaveAs(); }},
    // Ctrl+X is Exit, not a clipboard command.
    {Id::kAppExit, Place::Menu, kFile, true, "E&xit\tCtrl+X", Ctrl('X'), Id::kAppExit, Rule::Always,
     [](Doc& d) { d.OnAppExit(); }},
    {Id::kImportDirectory, Place::Menu, kImport, false, "Import from directory...", kNoKey,
     Id::kImportDirectory, Rule::Never, [](Doc& d) { d.OnImportDirectory(); }},
    {Id::kImportFile, Place::Menu, kImport, false, "Import from file", kNoKey, Id::kImportFile,
     Rule::Always, [](Doc& d) { d.OnImportFile(); }},
});
// Then the Export menu (ExportCommands), then these.
constexpr auto kViewHelpAndKeyCommands = std::to_array<Command>({
    // Always enabled: the view follows the collection, so it may be opened before anything is
    // imported and stays open across New.
    {Id::kShowClients, Place::Menu, kView, false, "&Clients...\tCtrl+L", Ctrl('L'),
     Id::kShowClients, Rule::Always, [](Doc& d) { d.OnShowClients(); }},
    {Id::kAppAbout, Place::Menu, kHelp, false, "&About Tallnox Ratiobooks...", kNoKey,
     Id::kAppAbout, Rule::Always, [](Doc& d) { d.OnAppAbout(); }},
    {Id::kLogo, Place::Logo, 0, false, "", kNoKey, StringId::kImportTitle, Rule::Always,
     [](Doc& d) { d.OnAppAbout(); }},
    // Nothing handles the pane keys: they do nothing.
    {Id::kNextPane, Place::KeyOnly, 0, false, "", kF6, Id::kNextPane, Rule::Always, nullptr},
    {Id::kPrevPane, Place::KeyOnly, 0, false, "", kShiftF6, Id::kPrevPane, Rule::Always, nullptr},
});

constexpr auto kCommands = Joined(kFileAndImportCommands,
                                  ExportCommands(std::make_index_sequence<kExportFormats.size()>()),
                                  kViewHelpAndKeyCommands);

std::string Lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string DescribeFileError(const FileError& error) {
    return "The command stopped: " + Lowercase(error.Operation()) + " the file\n" + error.Path() +
           "\nfailed: " + error.Cause() + ".";
}

// Runs `work`; an error that escapes it is reported in a box of the program's own, and the
// program carries on.
template <typename Work> void RunReporting(CCreditDocument& document, Work&& work) {
    IAppDialogs& dialogs = document.Dialogs();
    const std::string caption = LoadResString(StringId::kAppName);
    try {
        work();
    } catch (const FileError& error) {
        dialogs.ShowMessage(PromptOwner::MainWindow, DescribeFileError(error), caption,
                            BoxIcon::Critical);
    } catch (const std::bad_alloc&) {
        dialogs.ShowMessage(PromptOwner::MainWindow,
                            "Out of memory: the command could not be finished.", caption,
                            BoxIcon::Warning);
    } catch (const std::exception& error) {
        dialogs.ShowMessage(PromptOwner::MainWindow,
                            std::string("The command stopped: ") + error.what(), caption,
                            BoxIcon::Critical);
    }
}

} // namespace

std::span<const char* const> MenuTitles() {
    return kMenuTitles;
}

std::span<const Command> Commands() {
    return kCommands;
}

const Command* FindCommand(unsigned commandId) {
    const auto commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [commandId](const Command& c) { return c.id == commandId; });
    return it == commands.end() ? nullptr : &*it;
}

bool IsEnabled(EnableRule rule, const CAppState& state) {
    switch (rule) {
    case EnableRule::Always:
        return true;
    case EnableRule::Never:
        return false;
    case EnableRule::HasData:
        return state.hasData;
    case EnableRule::HasDataAndFileName:
        return state.hasData && state.hasFileName;
    }
    return false;
}

bool IsCommandEnabled(unsigned commandId, const CAppState& state) {
    const Command* command = FindCommand(commandId);
    return command != nullptr && IsEnabled(command->rule, state);
}

std::string PromptOf(const Command& command) {
    return CommandPrompt(command.promptId);
}

bool RunCommand(CCreditDocument& document, unsigned commandId) {
    const Command* command = FindCommand(commandId);
    // A disabled command does nothing, from its menu item or from its shortcut key.
    if (command == nullptr || !IsEnabled(command->rule, document.app))
        return false;
    if (command->handler != nullptr)
        RunReporting(document, [&] { command->handler(document); });
    return true;
}

bool QueryClose(CCreditDocument& document) {
    bool mayClose = false;
    // An error that escapes the save keeps the window open, with the data.
    RunReporting(document, [&] { mayClose = document.QueryClose(); });
    return mayClose;
}

std::string MenuLabel(const Command& command) {
    const std::string text = command.menuText;
    return text.substr(0, text.find('\t'));
}

std::string CommandName(const Command& command) {
    const Command* named = &command;
    if (command.place == CommandPlace::Logo)
        named = FindCommand(CommandId::kAppAbout);
    std::string name = MenuLabel(*named);
    // "&&" stands for one ampersand; a single one only marks the mnemonic.
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '&' && i + 1 < name.size())
            ++i;
        plain += name[i];
    }
    return plain;
}
