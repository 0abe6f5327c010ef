#pragma once
// What `peers` prints: each configuration folder of eMule and aMule found on this machine, whether
// its peer runs there, and what its clients.met and clients.met.bak hold; as text for people or
// as JSON for scripts.

#include "PeerFolders.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

void WritePeersText(std::ostream& out, const std::vector<PeerFolderReport>& folders);
nlohmann::ordered_json PeersJson(const std::vector<PeerFolderReport>& folders);
