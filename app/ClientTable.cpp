#include "ClientTable.h"

#include "UtcTime.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr std::array<ClientColumnInfo, kClientColumnCount> kColumns{{
    {ClientColumn::Hash, "User hash", "hash", false},
    {ClientColumn::Uploaded, "Uploaded", "uploaded", true},
    {ClientColumn::Downloaded, "Downloaded", "downloaded", true},
    {ClientColumn::Score, "Score", "score", true},
    {ClientColumn::LastSeen, "Last seen", "lastseen", false},
    {ClientColumn::SecureIdent, "SUI", "sui", false},
    {ClientColumn::Tip, "TIP", "tip", true},
    {ClientColumn::Verdict, "eMule and aMule", "verdict", false},
}};

constexpr std::int64_t kSecondsPerDay = 86400;

// Eight bytes of a user hash from `first` on, as one number that sorts as the bytes do.
std::uint64_t EightBytesAt(const UserHash& hash, std::size_t first) {
    std::uint64_t key = 0;
    for (std::size_t i = first; i < first + 8; ++i)
        key = key << 8 | hash[i];
    return key;
}

// The value a column sorts by, as one unsigned number in the column's order. The user hash
// sorts by its first eight bytes here and by the rest where those are equal.
std::uint64_t SortKey(const CreditRecord& r, ClientColumn column, std::int64_t now) {
    switch (column) {
    case ClientColumn::Hash:
        return EightBytesAt(r.userHash, 0);
    case ClientColumn::Uploaded:
        return UploadedTotal(r);
    case ClientColumn::Downloaded:
        return DownloadedTotal(r);
    case ClientColumn::Score:
        // A positive float's bits grow with its value.
        return std::bit_cast<std::uint32_t>(EMuleScoreRatio(UploadedTotal(r), DownloadedTotal(r)));
    case ClientColumn::LastSeen:
        return r.lastSeen;
    case ClientColumn::SecureIdent:
        return HasSui(r.sui) ? 1u + r.suiSize : 0u;
    case ClientColumn::Tip:
        return r.tip;
    case ClientColumn::Verdict:
        return static_cast<std::uint64_t>(RecordVerdict(r, now));
    }
    return 0;
}

} // namespace

std::span<const ClientColumnInfo, kClientColumnCount> ClientColumns() {
    return kColumns;
}

std::optional<ClientColumn> ClientColumnByKey(std::string_view key) {
    for (const ClientColumnInfo& info : kColumns) {
        if (key == info.key)
            return info.column;
    }
    return std::nullopt;
}

std::string WidestCellText(ClientColumn column) {
    switch (column) {
    case ClientColumn::Hash:
        return std::string(32, '0');
    case ClientColumn::Uploaded:
    case ClientColumn::Downloaded:
        return "1023.99 MiB";
    case ClientColumn::Score:
        return "10.0";
    case ClientColumn::LastSeen:
        return "2027-12-31 (" + DaysAgoText(1, std::int64_t{99999} * kSecondsPerDay) + ")";
    case ClientColumn::SecureIdent:
        return "80 bytes";
    case ClientColumn::Tip:
        return "4294967295";
    case ClientColumn::Verdict:
        return VerdictText(PeerVerdict::CreditReset);
    }
    return {};
}

std::string ReadableBytes(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %s", value, kUnits[unit]);
    return text;
}

std::string ExactBytes(std::uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string ScoreText(float score) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(score));
    return text;
}

std::string DaysAgoText(std::uint32_t lastSeen, std::int64_t now) {
    if (lastSeen == 0)
        return "never";
    if (lastSeen > now)
        return "in the future";
    const std::int64_t days = (now - lastSeen) / kSecondsPerDay;
    if (days == 0)
        return "today";
    return std::to_string(days) + (days == 1 ? " day ago" : " days ago");
}

std::string SecureIdentText(const CreditRecord& record) {
    if (!HasSui(record.sui))
        return "none";
    return std::to_string(unsigned{record.suiSize}) + " bytes";
}

const char* VerdictText(PeerVerdict verdict) {
    switch (verdict) {
    case PeerVerdict::Kept:
        return "kept";
    case PeerVerdict::Expired:
        return "dropped: not seen for 150 days";
    case PeerVerdict::NoTransfer:
        return "dropped: no transfers";
    case PeerVerdict::DamagedSui:
        return "damaged SUI size";
    case PeerVerdict::CreditReset:
        return "credit reset at the next identification: no SUI";
    }
    return "";
}

std::string ShownOfTotalText(std::size_t shown, std::size_t total) {
    return std::to_string(shown) + " of " + std::to_string(total) +
           (total == 1 ? " client" : " clients");
}

std::string RemoveClientsQuestion(std::size_t clients) {
    return "Remove " + std::to_string(clients) + (clients == 1 ? " client" : " clients") +
           " from the collection ?";
}

std::string RemoveDroppedQuestion(std::size_t clients) {
    return "Remove the " + std::to_string(clients) + (clients == 1 ? " client" : " clients") +
           " that eMule and aMule would drop from the collection ?";
}

CClientTable::CClientTable(const CCreditStore& store, std::int64_t now)
    : store_(store), now_(now) {
    Reload();
}

void CClientTable::Reload() {
    records_.clear();
    records_.reserve(store_.GetCount());
    store_.ForEachRecordUnordered(
        [this](const CreditRecord& record) { records_.push_back(&record); });
    order_ = store_.StoreOrderRanks();
    if (sortColumn_)
        Sort(*sortColumn_, descending_);
    else
        Narrow();
}

void CClientTable::SetNow(std::int64_t now) {
    now_ = now;
    if (sortColumn_ == ClientColumn::Verdict)
        Sort(*sortColumn_, descending_);
    else
        Narrow();
}

std::string CClientTable::CellText(std::size_t row, ClientColumn column) const {
    const CreditRecord& r = RecordAt(row);
    switch (column) {
    case ClientColumn::Hash:
        return HexOf(r.userHash.data(), r.userHash.size());
    case ClientColumn::Uploaded:
        return ReadableBytes(UploadedTotal(r));
    case ClientColumn::Downloaded:
        return ReadableBytes(DownloadedTotal(r));
    case ClientColumn::Score:
        return ScoreText(EMuleScoreRatio(UploadedTotal(r), DownloadedTotal(r)));
    case ClientColumn::LastSeen:
        return r.lastSeen == 0 ? DaysAgoText(r.lastSeen, now_)
                               : LocalDateOf(r.lastSeen) + " (" + DaysAgoText(r.lastSeen, now_) +
                                     ")";
    case ClientColumn::SecureIdent:
        return SecureIdentText(r);
    case ClientColumn::Tip:
        return std::to_string(std::uint32_t{r.tip});
    case ClientColumn::Verdict:
        return VerdictText(RecordVerdict(r, now_));
    }
    return {};
}

std::string CClientTable::ToolTip(std::size_t row, ClientColumn column) const {
    const CreditRecord& r = RecordAt(row);
    switch (column) {
    case ClientColumn::Uploaded:
        return ExactBytes(UploadedTotal(r));
    case ClientColumn::Downloaded:
        return ExactBytes(DownloadedTotal(r));
    case ClientColumn::LastSeen:
        return UtcTimeOf(r.lastSeen);
    default:
        return {};
    }
}

namespace {

struct SortEntry {
    std::uint64_t key;
    std::uint32_t place; // the row's place before the sort
};

// A least-significant-digit radix sort, which is stable: entries with equal keys keep their
// order. The counts of every digit are taken in one pass first, and a digit that every key
// shares costs no pass, so small totals and times sort in few passes.
void RadixSort(std::vector<SortEntry>& entries) {
    constexpr unsigned kBits = 16;
    constexpr unsigned kDigits = 64 / kBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    constexpr std::uint64_t kMask = kBuckets - 1;
    std::vector<std::uint32_t> counts(kDigits * kBuckets, 0);
    for (const SortEntry& e : entries)
        for (unsigned d = 0; d < kDigits; ++d)
            ++counts[d * kBuckets + ((e.key >> (d * kBits)) & kMask)];
    std::vector<SortEntry> scratch;
    for (unsigned d = 0; d < kDigits; ++d) {
        std::uint32_t* count = counts.data() + d * kBuckets;
        const unsigned shift = d * kBits;
        if (count[(entries.front().key >> shift) & kMask] == entries.size())
            continue;
        std::uint32_t next = 0;
        for (std::size_t b = 0; b < kBuckets; ++b)
            next += std::exchange(count[b], next);
        scratch.resize(entries.size());
        for (const SortEntry& e : entries)
            scratch[count[(e.key >> shift) & kMask]++] = e;
        entries.swap(scratch);
    }
}

} // namespace

void CClientTable::Sort(ClientColumn column, bool descending) {
    // The keys are read once, in memory order as one stream, then placed beside the rows'
    // current places and sorted as numbers, never through a record that lies anywhere.
    std::vector<std::uint64_t> keys(records_.size());
    for (std::size_t j = 0; j < records_.size(); ++j)
        keys[j] = SortKey(*records_[j], column, now_);
    // Measured from the smallest key up (or from the largest down), so that the digits above
    // the keys' range are the same for all and cost the radix sort no pass.
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const std::uint64_t base = keys.empty() ? 0 : descending ? *high : *low;
    std::vector<SortEntry> entries(order_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i) {
        const std::uint64_t key = keys[order_[i]];
        entries[i] = {descending ? base - key : key - base, i};
    }
    if (!entries.empty())
        RadixSort(entries);
    if (column == ClientColumn::Hash) {
        // Hashes whose first eight bytes are equal are ordered by the other eight.
        const auto lowHalf = [this](const SortEntry& e) {
            return EightBytesAt(records_[order_[e.place]]->userHash, 8);
        };
        for (std::size_t first = 0; first < entries.size();) {
            std::size_t last = first + 1;
            while (last < entries.size() && entries[last].key == entries[first].key)
                ++last;
            if (last - first > 1)
                std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                 entries.begin() + static_cast<std::ptrdiff_t>(last),
                                 [&](const SortEntry& a, const SortEntry& b) {
                                     return descending ? lowHalf(a) > lowHalf(b)
                                                       : lowHalf(a) < lowHalf(b);
                                 });
            first = last;
        }
    }
    std::vector<std::uint32_t> sorted(order_.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        sorted[i] = order_[entries[i].place];
    order_.swap(sorted);
    sortColumn_ = column;
    descending_ = descending;
    Narrow();
}

void CClientTable::SetSearch(std::string_view text) {
    search_.clear();
    searchImpossible_ = false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u))
            continue;
        if (!std::isxdigit(u))
            searchImpossible_ = true;
        search_ += static_cast<char>(std::tolower(u));
    }
    Narrow();
}

void CClientTable::SetDroppedOnly(bool droppedOnly) {
    droppedOnly_ = droppedOnly;
    Narrow();
}

bool CClientTable::Passes(const CreditRecord& record) const {
    if (searchImpossible_)
        return false;
    if (droppedOnly_ && !PeersDrop(RecordVerdict(record, now_)))
        return false;
    if (search_.empty())
        return true;
    char hex[2 * sizeof(UserHash)];
    HexInto(hex, record.userHash.data(), record.userHash.size());
    return std::string_view(hex, sizeof hex).find(search_) != std::string_view::npos;
}

void CClientTable::Narrow() {
    shown_.clear();
    if (!droppedOnly_ && search_.empty() && !searchImpossible_) {
        shown_ = order_;
        return;
    }
    for (std::uint32_t index : order_) {
        if (Passes(*records_[index]))
            shown_.push_back(index);
    }
}

std::vector<UserHash> CClientTable::HashesAt(std::span<const std::size_t> rows) const {
    std::vector<UserHash> hashes;
    hashes.reserve(rows.size());
    for (std::size_t row : rows)
        hashes.push_back(RecordAt(row).userHash);
    return hashes;
}
