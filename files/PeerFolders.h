#pragma once
// Where eMule and aMule keep their configuration folders (with clients.met) on this machine, and
// what such a folder holds now.
//
// aMule keeps ~/.aMule on Linux and %APPDATA%\aMule on Windows. eMule keeps its config folder
// under %LOCALAPPDATA%\eMule in its per-user mode, or beside emule.exe (Program Files) in its
// shared mode; on Linux the same folders are looked for inside Wine prefixes ($WINEPREFIX and
// ~/.wine), for every user of the prefix. Only folders that exist are found.

#include "FileOutcome.h"
#include "PeerAwareness.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PeerFolder {
    Peer peer = Peer::EMule;
    std::string folder; // ends in its separator
    friend bool operator==(const PeerFolder&, const PeerFolder&) = default;
};

// The value of an environment variable, empty when it is not set.
using EnvironmentLookup = std::function<std::string(const std::string& name)>;

// The configuration folders that exist, in a fixed order (aMule's first) and each once.
std::vector<PeerFolder> FindPeerFolders(const EnvironmentLookup& environment);
// The same from this process's environment.
std::vector<PeerFolder> FindPeerFolders();

// One credit file of a peer's folder: clients.met, or the clients.met.bak the peer keeps of it.
struct PeerCreditFile {
    std::string path;
    bool present = false;
    // Done, EndedInRecords or EndedInCount for a file that was read (the last two: damaged, it
    // ends inside its records or its count), else what kept it from being read.
    FileResult result = FileResult::Done;
    std::string cause;            // the system's words when it would not open the file
    std::uint32_t records = 0;    // records read, empty ones included
    std::uint32_t counted = 0;    // records its count promises
    std::optional<MetLayout> layout;
    // What the folder's peer would drop of it if it loaded the file now (PeerAwareness.h).
    PeerDrops drops;
};

struct PeerFolderReport {
    PeerFolder place;
    std::optional<Peer> running; // the peer running with this folder as its configuration
    PeerCreditFile clientsMet;
    PeerCreditFile backup; // clients.met.bak
};

// Reads the folder's credit files (without taking their trusted.met) and asks whether its peer
// runs there. Writes nothing.
PeerFolderReport ReportPeerFolder(const PeerFolder& place, const IPeerAwareness& peers);

// The platform's part: folders, their subfolders and the environment.
namespace PeerSystem {
bool IsFolder(const std::string& path);
// The names of the folders inside `folder` (which ends in its separator), in no fixed order.
std::vector<std::string> SubfolderNames(const std::string& folder);
std::string EnvironmentValue(const std::string& name);
} // namespace PeerSystem
