#pragma once
// The clients view's table, in no toolkit's terms: one row per record of the store, with the
// columns below, sorted by any of them, narrowed by a part of the user hash and to the records
// the peers will drop. It is a model over the store, not a copy of it: it keeps one reference
// per record and an order of row numbers, and makes each cell's text when it is asked for, so a
// view of millions of records draws only the rows on screen. The records must not change under
// it: after anything changes the store (an import, Open, New, a removal), call Reload.

#include "CreditStore.h"
#include "PeerAwareness.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ClientColumn {
    Hash, // the user hash, in hex
    Uploaded,
    Downloaded,
    Score,       // the factor the user's own eMule gives the client (EMuleScoreRatio)
    LastSeen,    // local date and days ago
    SecureIdent, // none, or the key size
    Tip,
    Verdict, // what the peers will do with the record
};
inline constexpr std::size_t kClientColumnCount = 8;

struct ClientColumnInfo {
    ClientColumn column;
    const char* heading; // the view's column heading
    const char* key;     // the name `dump --sort` takes
    bool alignRight;     // a number, lined up on the right; texts read from the left
};

// The columns from left to right.
std::span<const ClientColumnInfo, kClientColumnCount> ClientColumns();
// The column named `key` (ClientColumnInfo::key), or nothing.
std::optional<ClientColumn> ClientColumnByKey(std::string_view key);

// A text as wide as the column's widest likely cell, to size the column by without reading the
// rows: there may be millions.
std::string WidestCellText(ClientColumn column);

// The view's own texts, the same in both windows.
namespace ClientsViewText {
inline constexpr const char* kTitle = "Clients";
inline constexpr const char* kSearchCue = "Search a user hash";
inline constexpr const char* kDroppedOnly = "Only those eMule and aMule will drop";
inline constexpr const char* kRemoveSelected = "Remove selected";
inline constexpr const char* kRemoveDropped = "Remove all they will drop";
} // namespace ClientsViewText

// "0 B", "1023 B", "1.00 KiB", "1.50 MiB", ... up to EiB, two decimals from KiB on.
std::string ReadableBytes(std::uint64_t bytes);
// "1234567 bytes" ("1 byte" for one).
std::string ExactBytes(std::uint64_t bytes);
// The factor as eMule shows it: one decimal ("1.0" to "10.0").
std::string ScoreText(float score);
// How long ago `lastSeen` was at `now`: "today", "1 day ago", "12 days ago"; "in the future"
// for a time after `now`; "never" for 0.
std::string DaysAgoText(std::uint32_t lastSeen, std::int64_t now);
// "none", or the size byte as "76 bytes".
std::string SecureIdentText(const CreditRecord& record);
// The verdict column's text.
const char* VerdictText(PeerVerdict verdict);
// "12 of 100 clients" ("1 of 1 client").
std::string ShownOfTotalText(std::size_t shown, std::size_t total);

// The question before removing records: "Remove 3 clients from the collection ?", and before
// removing those the peers drop: "Remove the 2 clients that eMule and aMule would drop from the
// collection ?" (said of one client in the singular).
std::string RemoveClientsQuestion(std::size_t clients);
std::string RemoveDroppedQuestion(std::size_t clients);

// Orders `rows` (numbers into `keys`, each once) by their keys, ascending or descending,
// stably: rows with equal keys keep their order. A radix sort of each key beside its row's
// place, so millions of rows sort in a few passes over memory. It works in the memory of
// `keys`, which it leaves in no particular order, and of `work` (at least as long as `rows`),
// which the caller keeps between sorts so that the next finds it ready instead of asking the
// system for fresh pages. `before`, when given, is the ascending order of two rows, which
// agrees with their keys and may tell apart rows whose keys are equal: those are then ordered
// by it (reversed when descending). The passes over memory are split into `parts` pieces that
// run at once, each on a thread of its own (SortParts tells how many are worth it).
void SortRowsByKey(std::vector<std::uint32_t>& rows, std::span<std::uint64_t> keys,
                   std::span<std::uint64_t> work, bool descending,
                   const std::function<bool(std::uint32_t, std::uint32_t)>& before, unsigned parts);
// How many threads a sort of `rows` rows is worth: one for fewer than 65536, where starting
// threads costs more than they save, and up to four of the processor's from there on (the
// passes wait on memory, which more threads do not make faster).
unsigned SortParts(std::size_t rows);

class CClientTable {
  public:
    // `now` (seconds since 1970) is the moment the verdicts and the days ago are told for.
    CClientTable(const CCreditStore& store, std::int64_t now);

    // Takes the store's records again, in store order, then sorts and narrows them as set.
    void Reload();
    void SetNow(std::int64_t now);
    std::int64_t Now() const { return now_; }

    std::size_t TotalCount() const { return records_.size(); }
    std::size_t ShownCount() const { return Shown().size(); }
    // The record of the shown row `row` (0 for the top one).
    const CreditRecord& RecordAt(std::size_t row) const { return *records_[Shown()[row]]; }

    std::string CellText(std::size_t row, ClientColumn column) const;
    // The exact bytes for the two totals, the UTC time for last seen; empty for the others.
    std::string ToolTip(std::size_t row, ClientColumn column) const;

    // Sorts every row (shown or not) by `column`, stably: rows with equal values keep the
    // order they had, so sorting by one column and then another orders by both.
    void Sort(ClientColumn column, bool descending);
    // The last sort, or nothing while the rows are in store order.
    std::optional<ClientColumn> SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }

    // Shows only the rows whose user hash, as hexadecimal text, holds `text` (in any letter
    // case; spaces ignored). Empty shows every row; text with other than hexadecimal digits
    // shows none.
    void SetSearch(std::string_view text);
    // Shows only the records the peers will drop (PeersDrop), or every row again.
    void SetDroppedOnly(bool droppedOnly);
    bool DroppedOnly() const { return droppedOnly_; }

    // The user hashes of the shown rows given, to remove them.
    std::vector<UserHash> HashesAt(std::span<const std::size_t> rows) const;

    // The records of the shown rows given, each by a number that stays its own across sorts,
    // searches and the filter until the next Reload: a view finds its selection again by them.
    std::vector<std::uint32_t> RecordsAt(std::span<const std::size_t> rows) const;
    // The shown rows of those records now, in the order given; kNotShown for one not shown.
    std::vector<std::size_t> RowsOf(std::span<const std::uint32_t> records) const;
    static constexpr std::size_t kNotShown = static_cast<std::size_t>(-1);

  private:
    void Narrow();
    // The shown rows: all of them, in their order, unless the search or the filter narrows.
    const std::vector<std::uint32_t>& Shown() const { return narrowed_ ? shown_ : order_; }
    bool Passes(const CreditRecord& record) const;

    const CCreditStore& store_;
    std::int64_t now_;
    // By rank of insertion, which is the order they lie in memory: a sort reads its keys from
    // them as one stream.
    std::vector<const CreditRecord*> records_;
    std::vector<std::uint32_t> order_; // every row, sorted: numbers into records_
    std::vector<std::uint32_t> shown_;         // the rows of order_ that pass, in its order
    bool narrowed_ = false;                    // whether shown_ holds the shown rows
    std::optional<ClientColumn> sortColumn_;
    bool descending_ = false;
    std::string search_; // lower-case hexadecimal digits
    bool searchImpossible_ = false;
    bool droppedOnly_ = false;
    // The memory of the last sort, for the next, from the store's memory: its large blocks
    // come with few page faults.
    using SortMemory = std::vector<std::uint64_t, StoreAllocator<std::uint64_t>>;
    SortMemory keys_;
    SortMemory sortWork_;
};
