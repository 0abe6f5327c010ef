#pragma once
// What dump and prune choose of the merged store: dump's records in store order or sorted by a
// column of the clients view, and the records prune removes by the peers' rules.

#include "ClientTable.h"
#include "CreditStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DumpOrder {
    std::optional<ClientColumn> sort; // store order when none
    bool reverse = false;             // the sort (or the store order) the other way round
    std::optional<std::size_t> limit; // at most this many, from the top
};

// The records dump prints, told at `now` for the columns that depend on it.
std::vector<const CreditRecord*> DumpRecords(const CCreditStore& store, const DumpOrder& order,
                                             std::int64_t now);

// The names --sort takes, as the clients view's columns name them.
std::vector<std::string> SortKeys();

struct PruneRule {
    bool expired = false;     // last seen more than 150 days ago: the peers drop it on loading
    bool noTransfers = false; // nothing uploaded or downloaded: the peers drop it on saving
    bool damaged = false;     // a SUI size above 80, which the peers cannot take

    bool Any() const { return expired || noTransfers || damaged; }
    bool Removes(const CreditRecord& record, std::int64_t now) const;
};
