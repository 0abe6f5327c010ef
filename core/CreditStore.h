#pragma once
// The one collection of credit records, keyed by user hash.
//
// Records live in a chained hash table of 100001 buckets that never grows. Its walk order
// (ascending bucket, newest first within a bucket) is the record order of every file the tool
// writes, so the chains are the source of truth for order. Look-ups go through a second, growing
// index over the same nodes, so that finding a key stays cheap however long the chains get.

#include "AppState.h"
#include "CreditRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    static constexpr std::size_t kNodesPerBlock = 10;
    // The bucket array comes in pages, each allocated when a key first lands in it, so a store
    // of a few records costs a few pages instead of 100001 cleared pointers, and a walk skips
    // a page that holds nothing at once.
    static constexpr std::uint32_t kBucketsPerPage = 128;
    static constexpr std::uint32_t kBucketPages =
        (kBucketCount + kBucketsPerPage - 1) / kBucketsPerPage;

    struct Node {
        Node* next = nullptr; // chain of its bucket, newest first; free list when unused
        // Full hash of the key, not reduced by the bucket count. Every key hashes to at least
        // 1257, so 0 marks a node that has not been handed out yet.
        std::uint32_t hash = 0;
        CCreditHolder value;

        CCreditKey Key() const { return CCreditKey(value.record_.userHash); }
    };
    using Position = const Node*;

    // Nodes are handed out in their order within a block, and a block is only allocated when
    // every node before it is in use, so the blocks hold the nodes in the order of insertion.
    struct Block {
        Block* next = nullptr; // the block allocated before this one
        Node nodes[kNodesPerBlock];
    };

    CCreditMap();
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

    std::size_t Count() const { return count_; }

    // Walk in store order: Next gives the node at `pos` and advances; null marks the end.
    Position Start() const;
    const Node& Next(Position& pos) const;

    // The nodes in store order, for a walk that touches every record: the chains hop all over
    // memory, one dependent load per node, while a list lets the walk fetch records ahead.
    // False, with `order` empty, when there was no memory for the list; walk the chains then.
    bool StoreOrder(std::vector<const Node*>& order) const;

    // Every node in use, in no particular order (newest block first), for work that does not
    // depend on the order. Allocates nothing.
    template <typename Visit> void ForEachNodeUnordered(Visit&& visit) const {
        for (const Block* block = blocks_; block != nullptr; block = block->next) {
            for (const Node& node : block->nodes) {
                if (node.hash != 0)
                    visit(node);
            }
        }
    }

    // Frees every node, block, bucket page and the index.
    void RemoveAll();

  private:
    void AllocateBlock();
    void GrowIndex();
    void IndexAdd(Node* node, std::uint64_t indexHash);
    Position FirstInBucketFrom(std::uint32_t bucket) const;
    static std::uint64_t IndexHash(const UserHash& key);

    std::unique_ptr<Node*[]> bucketPages_[kBucketPages]; // each absent until touched
    std::size_t count_ = 0;
    Node* freeList_ = nullptr;
    Block* blocks_ = nullptr; // newest first
    // The look-up index: open addressing over a power-of-two table, at most half full. Each
    // slot has a one-byte tag (0 = empty, else the top bits of the key's index hash) kept apart
    // from the node pointers, so a key that is not there is usually found absent in a small
    // array that stays in cache, without touching any node.
    std::unique_ptr<std::uint8_t[]> indexTags_;
    std::unique_ptr<Node*[]> indexNodes_;
    std::size_t indexCapacity_ = 0;
};

class CCreditStore {
  public:
    explicit CCreditStore(CAppState& app);
    virtual ~CCreditStore();
    CCreditStore(const CCreditStore&) = delete;
    CCreditStore& operator=(const CCreditStore&) = delete;

    // Adds `record` as new (returns true) or merges it into the stored record of the same user
    // hash (returns false; `changed` tells whether the merge took anything). Callers skip empty
    // records first. When memory runs out, the store keeps what it held and gains nothing.
    bool AddOrMerge(const CreditRecord& record, bool& changed);

    // Frees every record and clears hasData.
    void Clear();

    // The rule for the totals of the merges to come; TotalsRule::Newer unless set.
    void SetTotalsRule(TotalsRule rule) { totalsRule_ = rule; }
    // How many merges so far kept totals smaller than the other copy's (a running count, which
    // Clear does not reset: a reader takes the difference over what it merged).
    std::uint64_t LoweredMerges() const { return loweredMerges_; }

    // The stored record with this user hash, or null.
    const CreditRecord* Find(const UserHash& hash) const;

    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(map_.Count()); }

    // Walk in store order.
    CCreditMap::Position GetStartPosition() const { return map_.Start(); }
    const CreditRecord& GetNext(CCreditMap::Position& pos) const {
        return map_.Next(pos).value.Record();
    }
    template <typename Visit> void ForEachRecord(Visit&& visit) const {
        std::vector<const CCreditMap::Node*> order;
        if (map_.StoreOrder(order)) {
            // The records lie in memory in the order they came, not in walk order: ask for a
            // few ahead so that their loads overlap instead of waiting one after the other.
            constexpr std::size_t kAhead = 8;
            const std::size_t n = order.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kAhead < n) {
                    const char* ahead = reinterpret_cast<const char*>(order[i + kAhead]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                    __builtin_prefetch(ahead + 128);
                }
                visit(order[i]->value.Record());
            }
            return;
        }
        for (auto pos = GetStartPosition(); pos != nullptr;)
            visit(GetNext(pos));
    }

    // Every record once, in no particular order; for counting. Allocates nothing.
    template <typename Visit> void ForEachRecordUnordered(Visit&& visit) const {
        map_.ForEachNodeUnordered(
            [&visit](const CCreditMap::Node& node) { visit(node.value.Record()); });
    }

    // Recomputes the three file counters from the store, refreshes the view, and sets hasData
    // when the store holds records (it never clears it).
    void Recount();

    CAppState& App() const { return app_; }

    // The native file's header: "TallnoxRBK", version 1; the native writer sets recordCount.
    NativeHeader header{};

  private:
    CAppState& app_;
    CCreditMap map_;
    TotalsRule totalsRule_ = TotalsRule::Newer;
    std::uint64_t loweredMerges_ = 0;
};
