/*
 * Picks records out of a store for dump and tests single records for prune. A sorted dump goes
 * through a CClientTable, an unsorted one walks the store; both return plain pointers, which own
 * nothing.
 */
#include "ClientListing.h"

#include "PeerAwareness.h"

#include <algorithm>

std::vector<const CreditRecord*> DumpRecords(const CCreditStore& store, const DumpOrder& order,
                                             std::int64_t now) {
    std::vector<const CreditRecord*> records;
    if (order.sort) {
        CClientTable table(store, now);
        table.Sort(*order.sort, order.reverse);
        // Without a limit every shown row is taken, and a limit above the row count is cut down to
        // it.
        const std::size_t n = std::min(table.ShownCount(), order.limit.value_or(table.ShownCount()));
        records.reserve(n);
        for (std::size_t row = 0; row < n; ++row)
            records.push_back(&table.RecordAt(row));
        return records;
    }
    records.reserve(store.GetCount());
    store.ForEachRecord([&records](const CreditRecord& record) { records.push_back(&record); });
    // Reversed before the cut, so the limit counts from the new top: of 1 to 5, a limit of 2
    // leaves 5 and 4.
    if (order.reverse)
        std::reverse(records.begin(), records.end());
    if (order.limit && *order.limit < records.size())
        records.resize(*order.limit);
    return records;
}

std::vector<std::string> SortKeys() {
    std::vector<std::string> keys;
    for (const ClientColumnInfo& column : ClientColumns())
        keys.emplace_back(column.key);
    return keys;
}

// One matching rule that is switched on is enough; with none on, nothing is removed.
bool PruneRule::Removes(const CreditRecord& record, std::int64_t now) const {
    return (expired && ExpiredAt(record, now)) || (noTransfers && HasNoTransfer(record)) ||
           (damaged && !PeersTakeSui(record));
}
