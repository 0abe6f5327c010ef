#pragma once
// Peers as a test sets them: which one runs in which folder, and the clock.

#include "PeerAwareness.h"

#include <map>

class ScriptedPeers : public IPeerAwareness {
  public:
    std::map<std::string, Peer> running; // folder (with its separator) -> the peer running there
    std::int64_t now = 1'800'000'000;

    std::optional<Peer> RunningPeerIn(const std::string& folder) const override {
        const auto it = running.find(folder);
        return it == running.end() ? std::nullopt : std::optional<Peer>(it->second);
    }
    std::int64_t Now() const override { return now; }
};
