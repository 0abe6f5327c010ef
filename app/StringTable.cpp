#include "StringTable.h"

#include "Version.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Command strings hold the status-bar prompt; a line break would start a tooltip text.
constexpr std::array<std::pair<unsigned, const char*>, 25> kTable{{
    {128, "Tallnox Ratiobooks V" RATIOBOOKS_VERSION},
    {129, "Open a Tallnox RatiobookFile"},
    {130, "Save a Tallnox RatiobookFile"},
    {131, "Import a eMule clients.met"},
    {132, "Imports clients.met and trusted.met from a selected directory"},
    {133, "Imports data from a clients.met file"},
    {134, "Exports data to a eMule0.29b clients.met"},
    {135, "Exports data to a old eMule clients.met"},
    {136, "Exports data to a lovelace trusted.met"},
    {138, "Export to a eMule0.29b clients.met"},
    {139, "Export to a old eMule clients.met"},
    {140, "Export to a lovelace trusted.met"},
    {57344, "Tallnox Ratiobooks"},
    {57345, "Tallnox Ratiobook V" RATIOBOOKS_VERSION " ready..."},
    {57600, "Create a new Tallnox empty rbk-file \nNew"},
    {57601, "Open an existing Tallnox rbk-file\nOpen"},
    {57603, "Save the active Tallnox rbk-file\nSave"},
    {57604, "Save the active Tallnox rbk-file with a new name\nSave As"},
    {57664, "Show the program's version and authors\nAbout"},
    {57665, "Quit the application\nExit"},
    {57680, "Switch to the next window pane\nNext Pane"},
    {57681, "Switch back to the previous window pane\nPrevious Pane"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
}};

} // namespace

std::optional<std::string> FindResString(unsigned id) {
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it == kTable.end())
        return std::nullopt;
    return std::string(it->second);
}

std::string LoadResString(unsigned id) {
    return FindResString(id).value_or(std::string());
}

std::string CommandPrompt(unsigned commandId) {
    std::string text = LoadResString(commandId);
    const auto lineBreak = text.find('\n');
    if (lineBreak != std::string::npos)
        text.erase(lineBreak);
    return text;
}
