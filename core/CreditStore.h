#pragma once
// The one collection of credit records, keyed by user hash.
//
// Records live in a chained hash table of 100001 buckets that never grows. Its walk order
// (ascending bucket, newest first within a bucket) is the record order of every file the tool
// writes, so the chains are the source of truth for order. Look-ups go through a second, growing
// index over the same nodes, so that finding a key stays cheap however long the chains get.

#include "AppState.h"
#include "CreditRecord.h"
#include "StoreMemory.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// A key refers to the 16 user-hash bytes of a record; it does not copy them.
class CCreditKey {
  public:
    explicit CCreditKey(const UserHash& hash) : bytes_(&hash) {}
    const UserHash& Bytes() const { return *bytes_; }
    friend bool operator==(const CCreditKey& a, const CCreditKey& b) {
        return *a.bytes_ == *b.bytes_;
    }

  private:
    const UserHash* bytes_;
};

// Which transfer totals a merge of two copies of one record keeps.
enum class TotalsRule {
    // Those of the copy seen more recently. eMule and aMule cut a client's totals to 1 byte when
    // it first proves its identity, so a newer copy with smaller totals can be deliberate.
    Newer,
    // The larger uploaded and the larger downloaded total of the two, for restoring a backup
    // over a file that lost its credits.
    Larger,
};

// The stored value: one credit record, and the merge rule that folds an incoming record into it.
class CCreditHolder {
  public:
    CCreditHolder() = default;
    explicit CCreditHolder(const CreditRecord& record) : record_(record) {}
    CCreditHolder(const CCreditHolder&) = delete;
    CCreditHolder& operator=(const CCreditHolder&) = delete;

    // Takes the SUI block, the TIP and (with a strictly newer lastSeen) the totals of `incoming`,
    // each on its own; with TotalsRule::Larger the totals are the larger of the two instead. True
    // when anything was taken, even when the stored bytes were equal. `lowered`, when given, is
    // set to whether the kept totals are smaller than the other copy's (either of the two).
    bool MergeInto(const CreditRecord* incoming, TotalsRule rule = TotalsRule::Newer,
                   bool* lowered = nullptr);

    const CreditRecord& Record() const { return record_; }

  private:
    friend class CCreditMap;
    CreditRecord record_{};
};

class CCreditMap {
  public:
    static constexpr std::uint32_t kBucketCount = 100001;
    // The bucket array comes in pages, each allocated when a key first lands in it, so a store
    // of a few records costs a few pages instead of 100001 cleared heads, and a walk skips
    // a page that holds nothing at once.
    static constexpr std::uint32_t kBucketsPerPage = 128;
    static constexpr std::uint32_t kBucketPages =
        (kBucketCount + kBucketsPerPage - 1) / kBucketsPerPage;

    // A node's number is its rank of insertion: the n-th node inserted since the map was last
    // emptied is node n - 1, and it never moves. Links between nodes are numbers plus one, so
    // that 0, what a fresh page of buckets holds, is the end of a chain.
    using NodeId = std::uint32_t;
    using Link = std::uint32_t;

    struct Node {
        Link next; // chain of its bucket, newest first
        CCreditHolder value;

        CCreditKey Key() const { return CCreditKey(value.record_.userHash); }
    };
    using Position = const Node*;
    // Two cache lines: a look-up reads the first, which holds the key.
    static_assert(sizeof(Node) == 128);

    // Nodes come in small blocks while the store is small, so that a store of a few records
    // costs little, and from then on in blocks of 2 MiB, which the system can back with one
    // huge page each.
    static constexpr std::size_t kNodesPerBlock = 10;
    static constexpr std::size_t kSmallBlocks = 1638;
    static constexpr std::size_t kSmallNodes = kNodesPerBlock * kSmallBlocks;
    static constexpr std::size_t kLargeBlockNodes = 16384;
    static constexpr std::size_t kBucketPageBytes = kBucketsPerPage * sizeof(Link);

    explicit CCreditMap(IStoreMemory& memory);
    ~CCreditMap();
    CCreditMap(const CCreditMap&) = delete;
    CCreditMap& operator=(const CCreditMap&) = delete;

    // h = 1 + sum over i of (k[i] + 1) * (i*i + 1); it lies between 1257 and 321537.
    static std::uint32_t HashKey(const UserHash& key);
    static std::uint32_t BucketOf(std::uint32_t hash) { return hash % kBucketCount; }

    // The holder of the record with this key, or null.
    CCreditHolder* Lookup(CCreditKey key);

    // Adds a record whose key is not present. Every allocation happens before anything changes,
    // so when memory runs out the map is exactly as it was and the error propagates.
    CCreditHolder& Insert(const CreditRecord& record);

    // Makes the look-up index large enough for `records` records in all, so that filling the
    // map up to there never rebuilds it. Only a hint: without the memory for it, nothing
    // changes and the index grows as it fills, as it does past that number.
    void Reserve(std::uint64_t records) noexcept;

    // Asks the processor for the memory that a look-up or insertion of `key` will touch first
    // (its slot in the index and its bucket), so that it arrives while other work is done.
    void Prefetch(const UserHash& key) const;
    // Later, once that memory has come: asks for the record that the look-up of `key` will
    // compare with, if the index names one.
    void PrefetchMatch(const UserHash& key) const;

    std::size_t Count() const { return count_; }
    IStoreMemory& Memory() const { return memory_; }

    // Walk in store order: Next gives the node at `pos` and advances; null marks the end.
    Position Start() const;
    const Node& Next(Position& pos) const;

    // The nodes in store order, for a walk that touches every record: the chains hop all over
    // memory, one dependent load per node, while a list lets the walk fetch records ahead. It is
    // made once and kept until the next insertion (merging never moves a record), so that the
    // exports of an unchanged store sort it only once. Null when there was no memory for the
    // list; walk the chains then.
    const std::vector<NodeId>* StoreOrder() const;
    const Node& NodeAt(NodeId id) const { return *Locate(id); }

    // Every node in use, in order of insertion, for work that does not depend on the store
    // order. Allocates nothing.
    template <typename Visit> void ForEachNodeUnordered(Visit&& visit) const {
        std::size_t left = count_;
        for (std::size_t b = 0; left > 0; ++b) {
            const std::size_t n = std::min(left, BlockNodes(b));
            for (const Node* node = blocks_[b]; node != blocks_[b] + n; ++node)
                visit(*node);
            left -= n;
        }
    }

    // Frees every node, block, bucket page, the index and the kept order.
    void RemoveAll();

    // Removes the nodes whose records `doomed` (which must not throw) marks. The others keep
    // their rank of insertion, and the walk order depends only on the keys present and that
    // rank, so they are walked in the same order as before. When memory runs out for the marks,
    // nothing is removed and the error propagates. Returns how many were removed.
    template <typename Doomed> std::size_t RemoveIf(Doomed&& doomed) {
        std::vector<bool> marks(count_);
        NodeId id = 0;
        std::size_t marked = 0;
        ForEachNodeUnordered([&](const Node& node) {
            if (doomed(node.value.record_)) {
                marks[id] = true;
                ++marked;
            }
            ++id;
        });
        if (marked != 0)
            Compact(marks);
        return marked;
    }

  private:
    static std::size_t BlockNodes(std::size_t block) {
        return block < kSmallBlocks ? kNodesPerBlock : kLargeBlockNodes;
    }
    std::size_t NodeCapacity() const {
        const std::size_t b = blocks_.size();
        return b <= kSmallBlocks ? b * kNodesPerBlock
                                 : kSmallNodes + (b - kSmallBlocks) * kLargeBlockNodes;
    }
    Node* Locate(NodeId id) const {
        if (id < kSmallNodes)
            return blocks_[id / kNodesPerBlock] + id % kNodesPerBlock;
        const std::size_t large = id - kSmallNodes;
        return blocks_[kSmallBlocks + large / kLargeBlockNodes] + large % kLargeBlockNodes;
    }
    void AllocateBlock();
    // Closes the gaps of the marked nodes and links the rest again; allocates nothing.
    void Compact(const std::vector<bool>& marks) noexcept;
    void RebuildIndex(std::size_t capacity);
    void IndexAdd(NodeId id, std::uint64_t indexHash);
    void FreeIndex() noexcept;
    void ForgetOrder() noexcept;
    bool MakeOrder() const;
    Position FirstInBucketFrom(std::uint32_t bucket) const;
    static std::uint64_t IndexHash(const UserHash& key);

    IStoreMemory& memory_;
    std::unique_ptr<Link[]> bucketPages_[kBucketPages]; // each absent until touched
    // A bit for each page present, so that emptying a store of a few records frees its few
    // pages without a look at all 782.
    std::array<std::uint64_t, (kBucketPages + 63) / 64> pagesPresent_{};
    std::size_t count_ = 0;
    // Every block in order, so node n lives in the block that Locate computes; a block's
    // nodes are handed out in their order, and the next block is allocated only when every node
    // before it is in use.
    std::vector<Node*> blocks_;
    // The look-up index: open addressing over a power-of-two table, at most half full. Each
    // slot has a one-byte tag (0 = empty, else the top bits of the key's index hash) kept apart
    // from the node numbers, so a key that is not there is usually found absent in a small
    // array that stays in cache, without touching any node.
    std::uint8_t* indexTags_ = nullptr;
    NodeId* indexNodes_ = nullptr;
    std::size_t indexCapacity_ = 0;
    // The bucket of every node, by node number: making the store order then reads this array
    // instead of every node's key, a stream of 16 times the memory. Room for the next node is
    // made before anything else changes.
    std::vector<std::uint32_t, StoreAllocator<std::uint32_t>> bucketOf_;
    // The store order, valid while orderKept_.
    mutable std::vector<NodeId> order_;
    mutable bool orderKept_ = false;
};

class CCreditStore {
  public:
    // `memory` serves the store's nodes and index; it must outlive the store.
    explicit CCreditStore(CAppState& app, IStoreMemory& memory = IStoreMemory::Heap());
    virtual ~CCreditStore();
    CCreditStore(const CCreditStore&) = delete;
    CCreditStore& operator=(const CCreditStore&) = delete;

    // Adds `record` as new (returns true) or merges it into the stored record of the same user
    // hash (returns false; `changed` tells whether the merge took anything). Callers skip empty
    // records first. When memory runs out, the store keeps what it held and gains nothing.
    bool AddOrMerge(const CreditRecord& record, bool& changed);

    // Frees every record and clears hasData.
    void Clear();

    // Removes every record that `chosen` (which must not throw) picks; the others keep their
    // walk order. The file counters are recounted; when nothing is left, hasData is cleared as
    // Clear clears it. Returns how many records went.
    template <typename Chosen> std::size_t Remove(Chosen&& chosen) {
        const std::size_t removed = map_.RemoveIf(chosen);
        if (removed != 0)
            AfterRemoval();
        return removed;
    }

    // The rule for the totals of the merges to come; TotalsRule::Newer unless set.
    void SetTotalsRule(TotalsRule rule) { totalsRule_ = rule; }
    // How many merges so far kept totals smaller than the other copy's (a running count, which
    // Clear does not reset: a reader takes the difference over what it merged).
    std::uint64_t LoweredMerges() const { return loweredMerges_; }

    // The stored record with this user hash, or null.
    const CreditRecord* Find(const UserHash& hash) const;

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(map_.Count()); }

    // Before records are added in bulk: room in the look-up index for `moreRecords` more than
    // the store holds, and the memory of a record that is about to come asked for ahead.
    void Reserve(std::uint64_t moreRecords) noexcept { map_.Reserve(map_.Count() + moreRecords); }
    void Prefetch(const UserHash& key) const { map_.Prefetch(key); }
    void PrefetchMatch(const UserHash& key) const { map_.PrefetchMatch(key); }

    // Walk in store order.
    CCreditMap::Position GetStartPosition() const { return map_.Start(); }
    const CreditRecord& GetNext(CCreditMap::Position& pos) const {
        return map_.Next(pos).value.Record();
    }
    template <typename Visit> void ForEachRecord(Visit&& visit) const {
        if (const std::vector<CCreditMap::NodeId>* order = map_.StoreOrder()) {
            // The records lie in memory in the order they came, not in walk order: ask for those
            // ahead so that their loads overlap instead of waiting one after the other. A visit
            // may take a few nanoseconds (a trusted.met's four bytes), so far enough ahead that
            // many loads are on their way at once.
            constexpr std::size_t kAhead = 64;
            const std::size_t n = order->size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kAhead < n) {
                    const char* ahead =
                        reinterpret_cast<const char*>(&map_.NodeAt((*order)[i + kAhead]));
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                visit(map_.NodeAt((*order)[i]).value.Record());
            }
            return;
        }
        for (auto pos = GetStartPosition(); pos != nullptr;)
            visit(GetNext(pos));
    }

    // The records in store order as their ranks of insertion (the n-th record added since the
    // store was last emptied has rank n - 1), the order ForEachRecordUnordered gives them in: a
    // view that keeps its records by rank reads them as one stream and still knows the store
    // order. Throws std::bad_alloc without the memory for the list.
    std::vector<std::uint32_t> StoreOrderRanks() const {
        const std::vector<CCreditMap::NodeId>* order = map_.StoreOrder();
        if (order == nullptr)
            throw std::bad_alloc();
        return *order;
    }

    // Every record once, in no particular order; for counting. Allocates nothing.
    template <typename Visit> void ForEachRecordUnordered(Visit&& visit) const {
        map_.ForEachNodeUnordered(
            [&visit](const CCreditMap::Node& node) { visit(node.value.Record()); });
    }

    // Sets the three file counters to what the store holds, refreshes the view, and sets
    // hasData when the store holds records (it never clears it).
    void Recount();

    CAppState& App() const { return app_; }
    // The memory that serves the records, for arrays as large as the store that go with it.
    IStoreMemory& Memory() const { return map_.Memory(); }

    // The native file's header: "TallnoxRBK", version 1; the native writer sets recordCount.
    NativeHeader header{};

  private:
    void AfterRemoval();
    void CountSuiAndTip();

    CAppState& app_;
    CCreditMap map_;
    TotalsRule totalsRule_ = TotalsRule::Newer;
    std::uint64_t loweredMerges_ = 0;
    // The records holding a SUI block and a TIP, kept as records come and change, so that the
    // counters after an import of millions need not read every record again.
    std::size_t withSui_ = 0;
    std::size_t withTip_ = 0;
};
