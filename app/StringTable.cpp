/*
 * Resolves an id to its text from two places: the export rows of ExportFormats.h first, then the
 * constant table here. FindResString does the search and keeps a missing id apart from an empty
 * text; LoadResString turns a miss into the empty text, and CommandPrompt cuts that result down to
 * its status-bar part. The results are strings of their own, so a caller may change them without
 * touching the tables.
 */
#include "StringTable.h"

#include "CommandIds.h"
#include "ExportFormats.h"
#include "Version.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Keyed by the named ids: a dialog's or window's text by StringId, a command's by its CommandId.
// Command strings hold the status-bar prompt; a line break would start a tooltip text. The
// Export menu's commands are not here: their prompts are their rows' (ExportFormats.h).
constexpr auto kTable = std::to_array<std::pair<unsigned, const char*>>({
    {StringId::kMainTitle, "Tallnox Ratiobooks V" RATIOBOOKS_VERSION},
    {StringId::kOpenTitle, "Open a Tallnox RatiobookFile"},
    {StringId::kSaveTitle, "Save a Tallnox RatiobookFile"},
    {StringId::kImportTitle, "Import a eMule clients.met"},
    {CommandId::kImportDirectory, "Imports clients.met and trusted.met from a selected directory"},
    {CommandId::kImportFile, "Imports data from a clients.met file"},
    {StringId::kAppName, "Tallnox Ratiobooks"},
    {StringId::kIdleMessage, "Tallnox Ratiobook V" RATIOBOOKS_VERSION " ready..."},
    {CommandId::kFileNew, "Create a new Tallnox empty rbk-file \nNew"},
    {CommandId::kFileOpen, "Open an existing Tallnox rbk-file\nOpen"},
    {CommandId::kFileSave, "Save the active Tallnox rbk-file\nSave"},
    {CommandId::kFileSaveAs, "Save the active Tallnox rbk-file with a new name\nSave As"},
    {CommandId::kShowClients, "Show every client of the collection\nClients"},
    {CommandId::kAppAbout, "Show the program's version and authors\nAbout"},
    {CommandId::kAppExit, "Quit the application\nExit"},
    {CommandId::kNextPane, "Switch to the next window pane\nNext Pane"},
    {CommandId::kPrevPane, "Switch back to the previous window pane\nPrevious Pane"},
    {StringId::kCapsLock, "CAP"},
    {StringId::kNumLock, "NUM"},
    {StringId::kScrollLock, "SCRL"},
});

} // namespace

std::optional<std::string> FindResString(unsigned id) {
    if (const ExportFormat* format = ExportFormatOf(id))
        return std::string(format->prompt);
    // Window texts and commands share one range of numbers, so ids must differ across StringId and
    // CommandId: an export command wins over an entry here, and of two entries with the same id
    // the first hides the second.
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it == kTable.end())
        return std::nullopt;
    return std::string(it->second);
}

std::string LoadResString(unsigned id) {
    return FindResString(id).value_or(std::string());
}

// "Open an existing Tallnox rbk-file\nOpen" becomes "Open an existing Tallnox rbk-file". A text
// without a line break is returned whole, and an unknown id gives the empty text.
std::string CommandPrompt(unsigned commandId) {
    std::string text = LoadResString(commandId);
    const auto lineBreak = text.find('\n');
    if (lineBreak != std::string::npos)
        text.erase(lineBreak);
    return text;
}
