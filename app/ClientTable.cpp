#include "ClientTable.h"

#include "UtcTime.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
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
// Always inlined into the loop of KeysOf, which each column has a copy of: the column is then
// told once, not for every record.
[[gnu::always_inline]] inline std::uint64_t SortKey(const CreditRecord& r, ClientColumn column,
                                                    std::int64_t now) {
    switch (column) {
    case ClientColumn::Hash:
        return EightBytesAt(r.userHash, 0);
    case ClientColumn::Uploaded:
        return UploadedTotal(r);
    case ClientColumn::Downloaded:
        return DownloadedTotal(r);
    case ClientColumn::Score:
        break; // ScoreKeysOf, many records at a time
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

template <ClientColumn column>
void KeysOf(std::span<const CreditRecord* const> records, std::int64_t now,
            std::span<std::uint64_t> keys) {
    for (std::size_t j = 0; j < records.size(); ++j)
        keys[j] = SortKey(*records[j], column, now);
}

// The score's keys: the totals of a block of records gathered, their factors worked out
// together, then each factor's bits (a positive float's bits grow with its value).
void ScoreKeysOf(std::span<const CreditRecord* const> records, std::span<std::uint64_t> keys) {
    constexpr std::size_t kBlock = 256;
    std::uint64_t uploaded[kBlock], downloaded[kBlock];
    float scores[kBlock];
    for (std::size_t first = 0; first < records.size(); first += kBlock) {
        const std::size_t n = std::min(kBlock, records.size() - first);
        for (std::size_t i = 0; i < n; ++i) {
            uploaded[i] = UploadedTotal(*records[first + i]);
            downloaded[i] = DownloadedTotal(*records[first + i]);
        }
        EMuleScoreRatios({uploaded, n}, {downloaded, n}, {scores, n});
        for (std::size_t i = 0; i < n; ++i)
            keys[first + i] = std::bit_cast<std::uint32_t>(scores[i]);
    }
}

// The sort keys of `records` by `column`, into `keys` (one for each).
void KeysOf(std::span<const CreditRecord* const> records, ClientColumn column, std::int64_t now,
            std::span<std::uint64_t> keys) {
    switch (column) {
    case ClientColumn::Hash:
        return KeysOf<ClientColumn::Hash>(records, now, keys);
    case ClientColumn::Uploaded:
        return KeysOf<ClientColumn::Uploaded>(records, now, keys);
    case ClientColumn::Downloaded:
        return KeysOf<ClientColumn::Downloaded>(records, now, keys);
    case ClientColumn::Score:
        return ScoreKeysOf(records, keys);
    case ClientColumn::LastSeen:
        return KeysOf<ClientColumn::LastSeen>(records, now, keys);
    case ClientColumn::SecureIdent:
        return KeysOf<ClientColumn::SecureIdent>(records, now, keys);
    case ClientColumn::Tip:
        return KeysOf<ClientColumn::Tip>(records, now, keys);
    case ClientColumn::Verdict:
        return KeysOf<ClientColumn::Verdict>(records, now, keys);
    }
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
    : store_(store), now_(now), keys_(StoreAllocator<std::uint64_t>(store.Memory())),
      sortWork_(StoreAllocator<std::uint64_t>(store.Memory())) {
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

// Below this many values a bucket is sorted by rank: counting digits costs more.
constexpr std::size_t kRankSortBelow = 32;

// Puts the n distinct values of `from` (fewer than kRankSortBelow) in order into `to`, each at
// its rank, the number of values below it: n * n comparisons, but none that branches, where
// an insertion sort mispredicts about once a value, and most buckets are this small.
void RankSort(const std::uint64_t* from, std::uint64_t* to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t rank = 0;
        for (std::size_t j = 0; j < n; ++j)
            rank += from[j] < from[i] ? 1 : 0;
        to[rank] = from[i];
    }
}

// Sorts the distinct `values` by their bits below `high`, a most-significant-digit radix sort
// that moves them between `from` and `to` (the same span of the scratch array, or of the
// values); `inScratch` tells which of the two holds them now. The bits below `low` need no
// sorting: every bucket keeps the order the values came in, which is already theirs there.
// A digit as wide as the bucket needs, so that a large bucket is split at once and a small one
// costs few counts; a digit every value shares moves nothing.
void MsdRadixSort(std::uint64_t* values, std::uint64_t* scratch, std::size_t n, unsigned high,
                  unsigned low, bool inScratch) {
    std::uint64_t* from = inScratch ? scratch : values;
    std::array<std::uint32_t, 256> fewBuckets;
    std::vector<std::uint32_t> manyBuckets;
    while (high > low && n >= kRankSortBelow) {
        const unsigned width =
            std::min({16u, high - low, static_cast<unsigned>(std::bit_width(n)) - 3u});
        const unsigned shift = high - width;
        const std::size_t buckets = std::size_t{1} << width;
        const std::uint64_t mask = buckets - 1;
        std::uint32_t* ends = fewBuckets.data();
        if (buckets > fewBuckets.size()) {
            manyBuckets.resize(buckets);
            ends = manyBuckets.data();
        }
        std::fill_n(ends, buckets, 0u);
        for (std::size_t i = 0; i < n; ++i)
            ++ends[(from[i] >> shift) & mask];
        high = shift;
        if (std::find(ends, ends + buckets, n) != ends + buckets)
            continue; // one bucket holds them all
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < buckets; ++b)
            start += std::exchange(ends[b], start);
        std::uint64_t* to = inScratch ? values : scratch;
        for (std::size_t i = 0; i < n; ++i)
            to[ends[(from[i] >> shift) & mask]++] = from[i];
        // Each bucket now ends where the next begins.
        start = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            if (ends[b] > start)
                MsdRadixSort(values + start, scratch + start, ends[b] - start, high, low,
                             !inScratch);
            start = ends[b];
        }
        return;
    }
    // A bucket already in order (as after a sort by the same column) is left as it is.
    if (high > low && !std::is_sorted(from, from + n)) {
        // The sort writes elsewhere than it reads.
        std::uint64_t copy[kRankSortBelow];
        if (!inScratch) {
            std::copy(values, values + n, copy);
            from = copy;
        }
        RankSort(from, values, n);
    } else if (inScratch) {
        std::copy(from, from + n, values);
    }
}

// Piece `part` of [0, n) cut into `parts` pieces of nearly one size.
std::pair<std::size_t, std::size_t> PieceOf(std::size_t n, unsigned parts, unsigned part) {
    const auto at = [&](unsigned p) {
        return static_cast<std::size_t>(std::uint64_t{n} * p / parts);
    };
    return {at(part), at(part + 1)};
}

// Runs work(part) for every part in 0 .. parts - 1 at once, each but the first on a thread of
// its own, and returns when all are done; what one of them threw is thrown here. A part that no
// thread could be started for runs here: the work is the same, only slower.
template <typename Work> void RunInParts(unsigned parts, const Work& work) {
    std::vector<std::exception_ptr> thrown(parts);
    const auto run = [&](unsigned part) {
        try {
            work(part);
        } catch (...) {
            thrown[part] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads; // each is joined as they go
        unsigned started = 1;
        try {
            threads.reserve(parts - 1);
            for (; started < parts; ++started)
                threads.emplace_back(run, started);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        for (unsigned part = started; part < parts; ++part)
            run(part);
        run(0);
    }
    for (const std::exception_ptr& e : thrown) {
        if (e)
            std::rethrow_exception(e);
    }
}

// MsdRadixSort of the values in `values`, its first split made by `parts` threads at once: each
// counts, then moves, its own piece of the values (in the order of the pieces, so the move is
// stable), and the buckets are then sorted on their own, each thread those that begin in its
// piece.
void MsdRadixSortInParts(std::uint64_t* values, std::uint64_t* scratch, std::size_t n,
                         unsigned high, unsigned low, unsigned parts) {
    while (parts > 1 && high > low && n >= kRankSortBelow) {
        const unsigned width =
            std::min({16u, high - low, static_cast<unsigned>(std::bit_width(n)) - 3u});
        const unsigned shift = high - width;
        const std::size_t buckets = std::size_t{1} << width;
        const std::uint64_t mask = buckets - 1;
        // Each piece's count of each bucket, then where its next value of that bucket goes.
        std::vector<std::uint32_t> next(parts * buckets, 0);
        RunInParts(parts, [&](unsigned part) {
            std::uint32_t* counts = &next[part * buckets];
            const auto [begin, end] = PieceOf(n, parts, part);
            for (std::size_t i = begin; i < end; ++i)
                ++counts[(values[i] >> shift) & mask];
        });
        high = shift;
        // Where each bucket begins, and the one after the last ends.
        std::vector<std::uint32_t> starts(buckets + 1);
        std::uint32_t start = 0;
        bool oneHoldsAll = false;
        for (std::size_t b = 0; b < buckets; ++b) {
            starts[b] = start;
            for (unsigned part = 0; part < parts; ++part)
                start += std::exchange(next[part * buckets + b], start);
            oneHoldsAll = oneHoldsAll || start - starts[b] == n;
        }
        starts[buckets] = start;
        if (oneHoldsAll)
            continue;
        RunInParts(parts, [&](unsigned part) {
            std::uint32_t* to = &next[part * buckets];
            const auto [begin, end] = PieceOf(n, parts, part);
            for (std::size_t i = begin; i < end; ++i)
                scratch[to[(values[i] >> shift) & mask]++] = values[i];
        });
        RunInParts(parts, [&](unsigned part) {
            const auto [begin, end] = PieceOf(n, parts, part);
            for (auto b = static_cast<std::size_t>(
                     std::lower_bound(starts.begin(), starts.end() - 1, begin) - starts.begin());
                 b < buckets && starts[b] < end; ++b) {
                if (starts[b + 1] > starts[b])
                    MsdRadixSort(values + starts[b], scratch + starts[b], starts[b + 1] - starts[b],
                                 high, low, true);
            }
        });
        return;
    }
    MsdRadixSort(values, scratch, n, high, low, false);
}

} // namespace

unsigned SortParts(std::size_t rows) {
    if (rows < 65536)
        return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void SortRowsByKey(std::vector<std::uint32_t>& rows, std::span<std::uint64_t> keys,
                   std::span<std::uint64_t> work, bool descending,
                   const std::function<bool(std::uint32_t, std::uint32_t)>& before,
                   unsigned parts) {
    const std::size_t n = rows.size();
    if (n < 2)
        return;
    parts = std::clamp(parts, 1u, static_cast<unsigned>(std::min<std::size_t>(n, 64)));
    // Each row becomes one number: bits of its key, measured from the smallest (or down from
    // the largest) so that no bit above the keys' range is spent, over the row's place before
    // the sort. Equal keys then order by place, which keeps the sort stable, and the numbers
    // sort as plain numbers. The range is a pass of its own: in the loop that makes the keys,
    // it would wait on each record's load and keep the next loads from being asked for.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(parts);
    RunInParts(parts, [&](unsigned part) {
        const auto [begin, end] = PieceOf(keys.size(), parts, part);
        const auto [low, high] = std::minmax_element(keys.begin() + begin, keys.begin() + end);
        ranges[part] = low == keys.begin() + end ? std::pair(~std::uint64_t{0}, std::uint64_t{0})
                                                 : std::pair(*low, *high);
    });
    std::uint64_t low = ~std::uint64_t{0}, high = 0;
    for (const auto& [partLow, partHigh] : ranges) {
        low = std::min(low, partLow);
        high = std::max(high, partHigh);
    }
    const std::uint64_t base = descending ? high : low;
    const auto relative = [&](std::uint64_t key) { return descending ? base - key : key - base; };
    const unsigned keyBits = static_cast<unsigned>(std::bit_width(high - low));
    if (keyBits == 0 && !before)
        return; // every key is the same: the rows stay as they are
    const unsigned placeBits = static_cast<unsigned>(std::bit_width(n - 1));
    const std::uint64_t placeMask = (std::uint64_t{1} << placeBits) - 1;
    std::uint64_t* const values = work.data();
    // The walks that make the numbers and reorder the rows read one array in the order of
    // another, from anywhere in it: each asks for what it reads some way ahead, so that many of
    // those loads are under way at once.
    constexpr std::size_t kAhead = 64;
    // Makes the numbers of the rows from `bits` bits of their keys from `shift` up.
    const auto number = [&](unsigned shift, unsigned bits) {
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        RunInParts(parts, [&](unsigned part) {
            const auto [begin, end] = PieceOf(n, parts, part);
            for (std::size_t i = begin; i < end; ++i) {
                if (i + kAhead < end)
                    __builtin_prefetch(&keys[rows[i + kAhead]]);
                values[i] = (((relative(keys[rows[i]]) >> shift) & mask) << placeBits) | i;
            }
        });
    };
    // When key and place do not fit in 64 bits together, the key's lowest bits go first, in a
    // sort of their own that the sort by the others keeps (as a least-significant-digit radix
    // sort would). With `before`, it orders the rows that the bits kept do not tell apart
    // instead, which for keys spread evenly (hashes) are few.
    const unsigned dropped = keyBits + placeBits > 64 ? keyBits + placeBits - 64 : 0;
    for (unsigned shift = 0; shift < dropped && !before; shift += 16) {
        // A stable counting sort of the rows by those bits, 16 at a time; the counts read the
        // keys as they lie, since every key has its row.
        const unsigned bits = std::min(16u, dropped - shift);
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        const auto digit = [&](std::uint64_t key) { return (relative(key) >> shift) & mask; };
        std::vector<std::uint32_t> next(std::size_t{1} << bits, 0);
        for (const std::uint64_t key : keys)
            ++next[digit(key)];
        std::uint32_t start = 0;
        for (std::uint32_t& count : next)
            start += std::exchange(count, start);
        for (const std::uint32_t row : rows)
            values[next[digit(keys[row])]++] = row;
        std::copy(values, values + n, rows.begin());
    }
    number(dropped, keyBits - dropped);
    // The keys are not read again: their memory is the sort's scratch.
    MsdRadixSortInParts(values, keys.data(), n, keyBits - dropped + placeBits, placeBits, parts);
    const auto ordered = [&](std::uint64_t a, std::uint64_t b) {
        const std::uint32_t rowA = rows[a & placeMask], rowB = rows[b & placeMask];
        if (descending ? before(rowB, rowA) : before(rowA, rowB))
            return true;
        if (descending ? before(rowA, rowB) : before(rowB, rowA))
            return false;
        return (a & placeMask) < (b & placeMask);
    };
    // The rows in the order of their numbers, made in the numbers' memory first: no other
    // memory for them. With `before`, a run of numbers whose bits kept are equal is put in its
    // order by it as the walk comes to it: no walk of its own to find them. A piece of the walk
    // begins where those bits change, so that one thread orders each run.
    const auto keptBits = [&](std::size_t i) { return values[i] >> placeBits; };
    std::vector<std::size_t> cuts(parts + 1, n);
    cuts[0] = 0;
    for (unsigned part = 1; part < parts; ++part) {
        std::size_t cut = std::max(PieceOf(n, parts, part).first, cuts[part - 1]);
        while (before && cut > 0 && cut < n && keptBits(cut) == keptBits(cut - 1))
            ++cut;
        cuts[part] = cut;
    }
    RunInParts(parts, [&](unsigned part) {
        const std::size_t begin = cuts[part], end = cuts[part + 1];
        std::size_t ordersFrom = begin; // numbers before this one are in their order
        for (std::size_t i = begin; i < end; ++i) {
            if (before && i >= ordersFrom) {
                std::size_t last = i + 1;
                while (last < end && keptBits(last) == keptBits(i))
                    ++last;
                if (last - i > 1)
                    std::sort(values + i, values + last, ordered);
                ordersFrom = last;
            }
            if (i + kAhead < end)
                __builtin_prefetch(&rows[values[i + kAhead] & placeMask]);
            values[i] = rows[values[i] & placeMask];
        }
    });
    std::copy(values, values + n, rows.begin());
}

void CClientTable::Sort(ClientColumn column, bool descending) {
    // The keys are read once, in memory order as one stream, then sorted as numbers beside the
    // rows' places, never through a record that lies anywhere.
    const std::size_t n = records_.size();
    keys_.resize(n);
    sortWork_.resize(n);
    const unsigned parts = SortParts(n);
    RunInParts(parts, [&](unsigned part) {
        const auto [begin, end] = PieceOf(n, parts, part);
        KeysOf(std::span(records_).subspan(begin, end - begin), column, now_,
               std::span(keys_).subspan(begin, end - begin));
    });
    // The key holds the first eight bytes of a hash; the whole hash orders those it leaves
    // equal.
    const auto hashBefore = [this](std::uint32_t a, std::uint32_t b) {
        return records_[a]->userHash < records_[b]->userHash;
    };
    SortRowsByKey(order_, keys_, sortWork_, descending,
                  column == ClientColumn::Hash
                      ? std::function<bool(std::uint32_t, std::uint32_t)>(hashBefore)
                      : nullptr,
                  parts);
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
    narrowed_ = droppedOnly_ || !search_.empty() || searchImpossible_;
    if (!narrowed_)
        return;
    // Each record is tested in memory order, as one stream, and the rows then taken in their
    // order: testing them in row order would fetch every record from anywhere.
    std::vector<std::uint8_t> passes(records_.size());
    for (std::size_t j = 0; j < records_.size(); ++j)
        passes[j] = Passes(*records_[j]) ? 1 : 0;
    for (std::uint32_t index : order_) {
        if (passes[index] != 0)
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

std::vector<std::uint32_t> CClientTable::RecordsAt(std::span<const std::size_t> rows) const {
    std::vector<std::uint32_t> records;
    records.reserve(rows.size());
    for (std::size_t row : rows)
        records.push_back(Shown()[row]);
    return records;
}

std::vector<std::size_t> CClientTable::RowsOf(std::span<const std::uint32_t> records) const {
    std::vector<std::size_t> rows(records.size(), kNotShown);
    if (records.empty())
        return rows;
    const std::vector<std::uint32_t>& shown = Shown();
    // A few (a view's current row, a small selection) are each looked for from the top, which
    // stops where it is found; a record asked for again (a current row that is also selected,
    // a row kept once for each column) is not looked for again. More are found by a map from
    // each record to its row, which costs 4 bytes a record.
    constexpr std::size_t kFew = 8;
    if (records.size() <= kFew) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto earlier = std::find(records.begin(), records.begin() + i, records[i]);
            if (earlier != records.begin() + i) {
                rows[i] = rows[static_cast<std::size_t>(earlier - records.begin())];
                continue;
            }
            const auto at = std::find(shown.begin(), shown.end(), records[i]);
            if (at != shown.end())
                rows[i] = static_cast<std::size_t>(at - shown.begin());
        }
        return rows;
    }
    constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
    std::vector<std::uint32_t> rowOfRecord(records_.size(), kNone);
    for (std::size_t row = 0; row < shown.size(); ++row)
        rowOfRecord[shown[row]] = static_cast<std::uint32_t>(row);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (rowOfRecord[records[i]] != kNone)
            rows[i] = rowOfRecord[records[i]];
    }
    return rows;
}
