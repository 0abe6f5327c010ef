/*
 * Turns environment values into candidate folders, keeps the ones that exist, and reads the credit
 * files of one chosen folder into a report. The search collects aMule and eMule candidates in two
 * separate lists, which are filtered and merged only at the end, so the helpers may add empty or
 * repeated paths freely. The report is a separate step: it takes one found place, asks the given
 * awareness object for the clock and the running peer, and runs each file through a throwaway
 * collection that answers its own prompts.
 */
#include "PeerFolders.h"

#include "ByteFile.h"
#include "CreditCollection.h"
#include "FilePaths.h"

#include <algorithm>

namespace {

// `base` joined with each name in turn, with one separator between them and one at the end;
// empty when `base` is.
std::string Folder(std::string base, std::initializer_list<const char*> names) {
    // Without this, an unset variable would give a path made of the names alone, unrelated to the
    // user's folders.
    if (base.empty())
        return {};
    for (const char* name : names)
        base = WithTrailingSeparator(std::move(base)) + name;
    // With no names this only adds the separator: "/home/u/.wine" becomes "/home/u/.wine/", so two
    // spellings of one prefix compare equal.
    return WithTrailingSeparator(std::move(base));
}

// eMule's folders below a Windows user profile and below the program folders of one system;
// `programFolders` hold emule.exe in eMule's shared mode.
void AddEMuleFolders(std::vector<std::string>& eMule, const std::string& localAppData,
                     const std::vector<std::string>& programFolders) {
    eMule.push_back(Folder(localAppData, {"eMule", "config"}));
    for (const std::string& programs : programFolders)
        eMule.push_back(Folder(programs, {"eMule", "config"}));
}

#ifndef _WIN32
// The eMule (and aMule for Windows) folders inside one Wine prefix, for each of its users.
void AddWinePrefix(const std::string& prefix, std::vector<std::string>& aMule,
                   std::vector<std::string>& eMule) {
    const std::string driveC = Folder(prefix, {"drive_c"});
    const std::string users = Folder(driveC, {"users"});
    // The names come in no fixed order; sorting them keeps the resulting list the same from run to
    // run.
    std::vector<std::string> names = PeerSystem::SubfolderNames(users);
    std::sort(names.begin(), names.end());
    for (const std::string& user : names) {
        const std::string profile = Folder(users, {user.c_str()});
        // Windows Vista and later; then XP's layout, which older Wine versions made.
        AddEMuleFolders(eMule, Folder(profile, {"AppData", "Local"}), {});
        AddEMuleFolders(eMule, Folder(profile, {"Local Settings", "Application Data"}), {});
        aMule.push_back(Folder(profile, {"AppData", "Roaming", "aMule"}));
    }
    // Program folders belong to the prefix, not to a user, so they are added once, outside the
    // loop. The empty first argument adds an empty candidate, which FindPeerFolders drops.
    AddEMuleFolders(eMule, {},
                    {Folder(driveC, {"Program Files"}), Folder(driveC, {"Program Files (x86)"})});
}
#endif

// Reads nothing from a person: takes every clients.met as it is, without its trusted.met.
class CQuietPrompts : public IUserPrompts {
  public:
    void ShowWarning(PromptOwner, const std::string&, const std::string&) override {}
    // Only the ImportFormat question gets a yes; any other is declined without waiting for input.
    bool AskYesNo(PromptOwner, Question question, const std::string&, const std::string&) override {
        return question == Question::ImportFormat;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
};

std::optional<MetLayout> LayoutOf(const std::string& path) {
    try {
        CByteFile file;
        if (!file.Open(path, CByteFile::Mode::Read))
            return std::nullopt;
        unsigned char version = 0;
        const bool read = file.Read(&version, 1) == 1;
        file.Close();
        if (read && version == 0x11)
            return MetLayout::Old;
        if (read && version == 0x12)
            return MetLayout::New;
    } catch (const FileError&) {
    }
    // Reached when the file is empty, starts with another byte or throws while being read.
    return std::nullopt;
}

// For an absent file the result stays at its default, Done, so callers must look at `present`
// first.
PeerCreditFile ReadCreditFile(const std::string& path, Peer peer, std::int64_t now) {
    PeerCreditFile file;
    file.path = path;
    file.present = PathExists(path);
    if (!file.present)
        return file;
    CPromptedCollection<CQuietPrompts> credits;
    // The peer loads the file as it is, record by record, not as the store merges it.
    CInputLoads loads(now);
    // The import reports to `loads` through this pointer, so it is set before ImportMetFrom, and
    // `loads` must live until that call returns.
    credits.files.ObserveRecords(&loads);
    FileOutcome outcome;
    try {
        outcome = credits.files.ImportMetFrom(path, {});
    } catch (const FileError& e) {
        // A file that throws becomes an outcome, so the folder's other file still gets its report.
        outcome = FileOutcome::OfError(e);
    }
    file.result = outcome.result;
    file.cause = outcome.cause;
    file.records = credits.app.stats.importRead;
    file.counted = credits.app.stats.importTotal;
    file.layout = LayoutOf(path);
    // One file was imported, so the first input is the one wanted; front() needs the list not to
    // be empty. Otherwise the drop counts stay zero, which then means not worked out, not that
    // nothing would be dropped.
    if (outcome.Succeeded() && file.layout && !loads.inputs.empty())
        file.drops = loads.inputs.front().load.Result(peer);
    else
        file.drops.peer = peer;
    return file;
}

} // namespace

std::vector<PeerFolder> FindPeerFolders(const EnvironmentLookup& environment) {
    std::vector<std::string> aMule;
    std::vector<std::string> eMule;
#ifdef _WIN32
    aMule.push_back(Folder(environment("APPDATA"), {"aMule"}));
    // Two of these variables can name the same folder; the repeat is removed when the candidates
    // are filtered.
    AddEMuleFolders(eMule, environment("LOCALAPPDATA"),
                    {environment("ProgramFiles"), environment("ProgramW6432"),
                     environment("ProgramFiles(x86)")});
#else
    const std::string home = environment("HOME");
    aMule.push_back(Folder(home, {".aMule"}));
    std::vector<std::string> prefixes;
    for (const std::string& prefix :
         {Folder(environment("WINEPREFIX"), {}), Folder(home, {".wine"})}) {
        // WINEPREFIX may point at ~/.wine itself; skipping the repeat avoids walking its users
        // twice.
        if (prefix.empty() || std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end())
            continue;
        prefixes.push_back(prefix);
        AddWinePrefix(prefix, aMule, eMule);
    }
#endif
    std::vector<PeerFolder> found;
    const auto add = [&](Peer peer, const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            const PeerFolder place{peer, folder};
            // The empty test comes first, so the disk is never asked about an unset path.
            if (!folder.empty() && PeerSystem::IsFolder(folder) &&
                std::find(found.begin(), found.end(), place) == found.end())
                found.push_back(place);
        }
    };
    add(Peer::AMule, aMule);
    add(Peer::EMule, eMule);
    return found;
}

std::vector<PeerFolder> FindPeerFolders() {
    return FindPeerFolders(PeerSystem::EnvironmentValue);
}

PeerFolderReport ReportPeerFolder(const PeerFolder& place, const IPeerAwareness& peers) {
    PeerFolderReport report;
    report.place = place;
    report.running = peers.RunningPeerIn(place.folder);
    // Read once, so both files are judged for expiry at the same moment.
    const std::int64_t now = peers.Now();
    report.clientsMet = ReadCreditFile(place.folder + "clients.met", place.peer, now);
    report.backup = ReadCreditFile(place.folder + "clients.met.bak", place.peer, now);
    return report;
}
