#pragma once
// Peers as a test sets them: which one runs in which folder, and the clock.

#include "PeerAwareness.h"

#include <map>

class ScriptedPeers : public IPeerAwareness {
  public:
    std::map<std::string, Peer> running; // folder (with its separator) -> the peer running there
    std::map<std::string, Peer> uncheckable; // folder -> the peer that cannot be checked there
    // 150 days and 500 s after 1970: every record of CreditFileBytes.h (last seen at 500 s or
    // later) is recent enough for the peers, so only a test's own records are dropped.
    std::int64_t now = kPeerExpirySeconds + 500;

    std::optional<Peer> RunningPeerIn(const std::string& folder) const override {
        const auto it = running.find(folder);
        return it == running.end() ? std::nullopt : std::optional<Peer>(it->second);
    }
    std::optional<Peer> UncheckablePeerIn(const std::string& folder) const override {
        const auto it = uncheckable.find(folder);
        return it == uncheckable.end() ? std::nullopt : std::optional<Peer>(it->second);
    }
    std::int64_t Now() const override { return now; }
};
