/*
 * Turns what was found in each peer folder into a block of text or a JSON object. Both printers go
 * through the folders in the order given and pass clients.met and its backup to one helper,
 * Summary for text and FileJson for JSON. StateOf and Summary each switch over the read result, so
 * a new FileResult that needs its own wording has to be added to both.
 */
#include "PeersReport.h"

#include <string>

namespace {

std::string Records(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// One word for scripts: what became of reading the file.
const char* StateOf(const PeerCreditFile& file) {
    // A missing file is settled first, so its result is not looked at.
    if (!file.present)
        return "absent";
    switch (file.result) {
    case FileResult::Done:
        return "read";
    // Both kinds of early end share one word here; Summary tells them apart.
    case FileResult::EndedInRecords:
    case FileResult::EndedInCount:
        return "damaged";
    case FileResult::UnknownFormat:
        return "unknown-format";
    default:
        return "unreadable";
    }
}

// How many records the file holds and what its peer would drop, in one line.
std::string Summary(const PeerCreditFile& file) {
    const std::string drops = std::string(PeerName(file.drops.peer)) + " would drop " +
                              std::to_string(file.drops.Dropped());
    // The layout may be empty, and an empty one compares unequal to Old, so an unknown layout adds
    // no note.
    const std::string layout = file.layout == MetLayout::Old ? " (old layout)" : "";
    if (!file.present)
        return "none";
    switch (file.result) {
    case FileResult::Done:
        return Records(file.records) + layout + ", " + drops;
    case FileResult::EndedInRecords:
        // With 5 records read and 9 counted this gives "ends after 5 of the 9 records its count
        // promises".
        return "damaged: ends after " + std::to_string(file.records) + " of the " +
               Records(file.counted) + " its count promises" + layout + ", " + drops;
    case FileResult::EndedInCount:
        return "damaged: ends inside its record count";
    case FileResult::UnknownFormat:
        return "not a clients.met";
    default:
        return "cannot be read" + (file.cause.empty() ? std::string() : ": " + file.cause);
    }
}

nlohmann::ordered_json FileJson(const PeerCreditFile& file) {
    nlohmann::ordered_json json;
    json["path"] = file.path;
    json["state"] = StateOf(file);
    if (file.present && file.result != FileResult::Done && !file.cause.empty())
        json["cause"] = file.cause;
    // The key is left out while the layout is unknown; the counts below are written even for an
    // absent file.
    if (file.layout)
        json["layout"] = *file.layout == MetLayout::Old ? "old" : "new";
    json["records"] = file.records;
    json["recordsCounted"] = file.counted;
    json["wouldDrop"] = file.drops.Dropped();
    json["wouldDropExpired"] = file.drops.expired;
    json["wouldDropNoTransfer"] = file.drops.noTransfer;
    json["wouldDropDuplicates"] = file.drops.duplicates;
    return json;
}

} // namespace

void WritePeersText(std::ostream& out, const std::vector<PeerFolderReport>& folders) {
    if (folders.empty()) {
        out << "No configuration folder of eMule or aMule found\n";
        return;
    }
    bool first = true;
    for (const PeerFolderReport& f : folders) {
        if (!first)
            out << '\n';
        first = false;
        out << PeerName(f.place.peer) << ' ' << f.place.folder << '\n';
        // Tests whether running holds a value, not what that value is.
        out << "  running          " << (f.running ? "yes" : "no") << '\n';
        out << "  clients.met      " << Summary(f.clientsMet) << '\n';
        out << "  clients.met.bak  " << Summary(f.backup) << '\n';
    }
}

nlohmann::ordered_json PeersJson(const std::vector<PeerFolderReport>& folders) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PeerFolderReport& f : folders) {
        nlohmann::ordered_json json;
        json["peer"] = PeerName(f.place.peer);
        json["folder"] = f.place.folder;
        json["running"] = f.running.has_value();
        json["clientsMet"] = FileJson(f.clientsMet);
        json["clientsMetBak"] = FileJson(f.backup);
        list.push_back(std::move(json));
    }
    // The nested braces make an object with one key; without folders it holds an empty array.
    return {{"folders", list}};
}
