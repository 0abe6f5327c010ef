#include "CreditStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

// ---- CCreditHolder ----

namespace {

void SetUploaded(CreditRecord& record, const CreditRecord& from) {
    record.uploadedLow = from.uploadedLow;
    record.uploadedHigh = from.uploadedHigh;
}

void SetDownloaded(CreditRecord& record, const CreditRecord& from) {
    record.downloadedLow = from.downloadedLow;
    record.downloadedHigh = from.downloadedHigh;
}

} // namespace

bool CCreditHolder::MergeInto(const CreditRecord* incoming, TotalsRule rule, bool* lowered) {
    if (incoming == nullptr)
        return false;
    bool taken = false;
    if (HasSui(incoming->sui)) {
        record_.sui = incoming->sui;
        record_.suiSize = incoming->suiSize;
        taken = true;
    }
    if (incoming->tip != 0u) {
        record_.tip = incoming->tip;
        taken = true;
    }
    const bool newer = std::uint32_t{incoming->lastSeen} > std::uint32_t{record_.lastSeen};
    // The totals of the copy the rule does not keep, to tell whether the kept ones are smaller.
    const CreditRecord& other = newer ? record_ : *incoming;
    const std::uint64_t otherUploaded = UploadedTotal(other);
    const std::uint64_t otherDownloaded = DownloadedTotal(other);
    if (newer) {
        record_.lastSeen = incoming->lastSeen;
        taken = true;
    }
    if (rule == TotalsRule::Larger) {
        if (UploadedTotal(*incoming) > UploadedTotal(record_)) {
            SetUploaded(record_, *incoming);
            taken = true;
        }
        if (DownloadedTotal(*incoming) > DownloadedTotal(record_)) {
            SetDownloaded(record_, *incoming);
            taken = true;
        }
    } else if (newer) {
        SetUploaded(record_, *incoming);
        SetDownloaded(record_, *incoming);
    }
    if (lowered != nullptr)
        *lowered =
            UploadedTotal(record_) < otherUploaded || DownloadedTotal(record_) < otherDownloaded;
    record_.userHash = incoming->userHash;
    return taken;
}

// ---- CCreditMap ----

CCreditMap::CCreditMap(IStoreMemory& memory)
    : memory_(memory), bucketOf_(StoreAllocator<std::uint32_t>(memory)) {}

CCreditMap::~CCreditMap() {
    RemoveAll();
}

std::uint32_t CCreditMap::HashKey(const UserHash& key) {
    std::uint32_t h = 1;
    for (std::uint32_t i = 0; i < key.size(); ++i)
        h += (std::uint32_t{key[i]} + 1) * (i * i + 1);
    return h;
}

std::uint64_t CCreditMap::IndexHash(const UserHash& key) {
    // The index needs a hash that spreads well; the chain hash above is far too narrow for it.
    std::uint64_t a, b;
    std::memcpy(&a, key.data(), 8);
    std::memcpy(&b, key.data() + 8, 8);
    std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return x;
}

namespace {

// The slot comes from the low bits of the index hash, the tag from the top seven, so the two
// are independent; the tag's high bit tells a used slot from an empty one.
std::uint8_t TagOf(std::uint64_t indexHash) {
    return static_cast<std::uint8_t>(0x80 | (indexHash >> 57));
}

constexpr std::size_t kFirstIndexCapacity = 64;

// From this many records on, the store order is sorted by counting per bucket, which costs a
// pass over all 100001 buckets; below it a comparison sort of the few nodes is cheaper.
constexpr std::size_t kCountingSortFrom = 4096;

// The most records a node number can name.
constexpr std::size_t kMaxNodes = std::numeric_limits<CCreditMap::NodeId>::max();

// The largest index (a power of two) whose array of node numbers has a size that size_t can
// express: 2^29 slots in a 32-bit program, where 2^30 of them would need 2^32 bytes.
constexpr std::size_t kMaxIndexCapacity =
    std::numeric_limits<std::size_t>::max() / sizeof(CCreditMap::NodeId) / 2 + 1;

} // namespace

void CCreditMap::AllocateBlock() {
    if (count_ >= kMaxNodes)
        throw std::bad_alloc();
    blocks_.reserve(blocks_.size() + 1); // so that adding the block below cannot fail
    const std::size_t nodes = BlockNodes(blocks_.size());
    blocks_.push_back(static_cast<Node*>(memory_.Allocate(nodes * sizeof(Node))));
}

void CCreditMap::IndexAdd(NodeId id, std::uint64_t indexHash) {
    // Only keys that are not there yet come here, so the first empty slot is the one.
    const std::size_t mask = indexCapacity_ - 1;
    std::size_t slot = static_cast<std::size_t>(indexHash) & mask;
    while (indexTags_[slot] != 0)
        slot = (slot + 1) & mask;
    indexTags_[slot] = TagOf(indexHash);
    indexNodes_[slot] = id;
}

void CCreditMap::FreeIndex() noexcept {
    if (indexCapacity_ != 0) {
        memory_.Free(indexTags_, indexCapacity_);
        memory_.Free(indexNodes_, indexCapacity_ * sizeof(NodeId));
    }
    indexTags_ = nullptr;
    indexNodes_ = nullptr;
    indexCapacity_ = 0;
}

void CCreditMap::RebuildIndex(std::size_t capacity) {
    if (capacity > kMaxIndexCapacity)
        throw std::bad_alloc();
    auto* tags = static_cast<std::uint8_t*>(memory_.Allocate(capacity));
    NodeId* nodes = nullptr;
    try {
        nodes = static_cast<NodeId*>(memory_.Allocate(capacity * sizeof(NodeId)));
    } catch (...) {
        memory_.Free(tags, capacity);
        throw;
    }
    std::memset(tags, 0, capacity);
    // Nothing below allocates, so the old index stays valid until it is replaced. The nodes are
    // visited in memory order, which reads them as one stream.
    FreeIndex();
    indexTags_ = tags;
    indexNodes_ = nodes;
    indexCapacity_ = capacity;
    NodeId id = 0;
    ForEachNodeUnordered(
        [this, &id](const Node& node) { IndexAdd(id++, IndexHash(node.value.record_.userHash)); });
}

void CCreditMap::Reserve(std::uint64_t wanted) noexcept {
    const auto records = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kMaxNodes));
    if (records == 0)
        return;
    std::size_t capacity = indexCapacity_ == 0 ? kFirstIndexCapacity : indexCapacity_;
    while (capacity / 2 < records && capacity < kMaxIndexCapacity)
        capacity *= 2;
    try {
        bucketOf_.reserve(std::min(records, bucketOf_.max_size()));
        if (capacity > indexCapacity_)
            RebuildIndex(capacity);
    } catch (const std::bad_alloc&) {
        // Both grow record by record instead, as they always may.
    }
}

void CCreditMap::Prefetch(const UserHash& key) const {
    if (indexCapacity_ != 0) {
        const std::size_t slot = static_cast<std::size_t>(IndexHash(key)) & (indexCapacity_ - 1);
        __builtin_prefetch(indexTags_ + slot);
        __builtin_prefetch(indexNodes_ + slot);
    }
    const std::uint32_t bucket = BucketOf(HashKey(key));
    if (const auto& page = bucketPages_[bucket / kBucketsPerPage])
        __builtin_prefetch(&page[bucket % kBucketsPerPage]);
}

void CCreditMap::PrefetchMatch(const UserHash& key) const {
    if (indexCapacity_ == 0)
        return;
    const std::uint64_t indexHash = IndexHash(key);
    const std::uint8_t tag = TagOf(indexHash);
    const std::size_t mask = indexCapacity_ - 1;
    // The first few slots of the probe, which is as far as nearly every look-up goes.
    std::size_t slot = static_cast<std::size_t>(indexHash) & mask;
    for (int i = 0; i < 4 && indexTags_[slot] != 0; ++i, slot = (slot + 1) & mask) {
        if (indexTags_[slot] == tag) {
            __builtin_prefetch(Locate(indexNodes_[slot]));
            return;
        }
    }
}

CCreditHolder* CCreditMap::Lookup(CCreditKey key) {
    if (indexCapacity_ == 0)
        return nullptr;
    const std::uint64_t indexHash = IndexHash(key.Bytes());
    const std::uint8_t tag = TagOf(indexHash);
    const std::size_t mask = indexCapacity_ - 1;
    for (std::size_t slot = static_cast<std::size_t>(indexHash) & mask;; slot = (slot + 1) & mask) {
        const std::uint8_t seen = indexTags_[slot];
        if (seen == 0)
            return nullptr;
        if (seen == tag) {
            Node* node = Locate(indexNodes_[slot]);
            if (node->Key() == key)
                return &node->value;
        }
    }
}

CCreditHolder& CCreditMap::Insert(const CreditRecord& record) {
    const std::uint32_t bucket = BucketOf(HashKey(record.userHash));
    const std::uint32_t pageNumber = bucket / kBucketsPerPage;
    auto& page = bucketPages_[pageNumber];
    if (!page) {
        page.reset(new Link[kBucketsPerPage]{});
        pagesPresent_[pageNumber / 64] |= std::uint64_t{1} << pageNumber % 64;
    }
    if (count_ == NodeCapacity())
        AllocateBlock();
    if (2 * (count_ + 1) > indexCapacity_)
        RebuildIndex(indexCapacity_ == 0 ? kFirstIndexCapacity : indexCapacity_ * 2);
    if (bucketOf_.size() == bucketOf_.capacity())
        bucketOf_.reserve(std::max<std::size_t>(kFirstIndexCapacity, 2 * bucketOf_.capacity()));

    // From here on nothing can fail.
    ForgetOrder();
    bucketOf_.push_back(bucket);
    const auto id = static_cast<NodeId>(count_);
    Node* node = Locate(id);
    Link& head = page[bucket % kBucketsPerPage];
    ::new (static_cast<void*>(node)) Node{head, CCreditHolder(record)};
    head = id + 1;
    IndexAdd(id, IndexHash(record.userHash));
    ++count_;
    return node->value;
}
void CCreditMap::ForgetOrder() noexcept {
    if (!orderKept_)
        return;
    orderKept_ = false;
    std::vector<NodeId>().swap(order_); // its memory is better used by the records coming
}

bool CCreditMap::MakeOrder() const {
    order_.clear();
    try {
        if (count_ < kCountingSortFrom) {
            // Sorted by bucket and, within a bucket, newest first: each chain's order. Both are
            // packed into one key, so that a plain sort does it without a buffer of its own.
            std::vector<std::uint64_t> keys(count_);
            for (NodeId id = 0; id < count_; ++id)
                keys[id] = std::uint64_t{bucketOf_[id]} << 32 | ~id;
            std::sort(keys.begin(), keys.end());
            order_.resize(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                order_[i] = ~static_cast<NodeId>(keys[i]);
            return true;
        }
        // A counting sort by bucket, filled newest first.
        std::vector<std::uint32_t> next(kBucketCount + 1, 0);
        for (const std::uint32_t bucket : bucketOf_)
            ++next[bucket + 1];
        for (std::uint32_t b = 1; b <= kBucketCount; ++b)
            next[b] += next[b - 1];
        order_.resize(count_);
        for (std::size_t i = count_; i-- > 0;)
            order_[next[bucketOf_[i]]++] = static_cast<NodeId>(i);
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<NodeId>().swap(order_);
        return false;
    }
}

const std::vector<CCreditMap::NodeId>* CCreditMap::StoreOrder() const {
    if (!orderKept_)
        orderKept_ = MakeOrder();
    return orderKept_ ? &order_ : nullptr;
}

CCreditMap::Position CCreditMap::FirstInBucketFrom(std::uint32_t bucket) const {
    while (bucket < kBucketCount) {
        const auto& page = bucketPages_[bucket / kBucketsPerPage];
        if (!page) {
            bucket = (bucket / kBucketsPerPage + 1) * kBucketsPerPage;
            continue;
        }
        const std::uint32_t pageEnd =
            std::min((bucket / kBucketsPerPage + 1) * kBucketsPerPage, kBucketCount);
        for (; bucket < pageEnd; ++bucket) {
            if (const Link head = page[bucket % kBucketsPerPage])
                return Locate(head - 1);
        }
    }
    return nullptr;
}

CCreditMap::Position CCreditMap::Start() const {
    if (count_ == 0)
        return nullptr;
    return FirstInBucketFrom(0);
}

const CCreditMap::Node& CCreditMap::Next(Position& pos) const {
    const Node& node = *pos;
    pos = node.next != 0 ? Locate(node.next - 1)
                         : FirstInBucketFrom(BucketOf(HashKey(node.value.record_.userHash)) + 1);
    return node;
}

void CCreditMap::RemoveAll() {
    for (std::size_t word = 0; word < pagesPresent_.size(); ++word) {
        for (std::uint64_t bits = std::exchange(pagesPresent_[word], 0); bits != 0;
             bits &= bits - 1)
            bucketPages_[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))].reset();
    }
    for (std::size_t b = 0; b < blocks_.size(); ++b)
        memory_.Free(blocks_[b], BlockNodes(b) * sizeof(Node));
    // The list of blocks goes too: an emptied store holds as little as a new one.
    std::vector<Node*>().swap(blocks_);
    count_ = 0;
    decltype(bucketOf_)(bucketOf_.get_allocator()).swap(bucketOf_);
    FreeIndex();
    orderKept_ = false;
    std::vector<NodeId>().swap(order_);
}

void CCreditMap::Compact(const std::vector<bool>& marks) noexcept {
    const std::size_t before = count_;
    NodeId kept = 0;
    for (NodeId id = 0; id < before; ++id) {
        if (marks[id])
            continue;
        if (kept != id) {
            Locate(kept)->value.record_ = Locate(id)->value.record_;
            bucketOf_[kept] = bucketOf_[id];
        }
        ++kept;
    }
    if (kept == 0) {
        RemoveAll();
        return;
    }
    count_ = kept;
    bucketOf_.erase(bucketOf_.begin() + kept, bucketOf_.end());
    ForgetOrder();
    // Blocks past the last node in use go back; a block is never partly freed.
    while (!blocks_.empty()) {
        const std::size_t last = blocks_.size() - 1;
        const std::size_t capacityWithout = NodeCapacity() - BlockNodes(last);
        if (capacityWithout < count_)
            break;
        memory_.Free(blocks_[last], BlockNodes(last) * sizeof(Node));
        blocks_.pop_back();
    }
    for (auto& page : bucketPages_) {
        if (page)
            std::fill_n(page.get(), kBucketsPerPage, Link{0});
    }
    std::memset(indexTags_, 0, indexCapacity_);
    // Linked again in order of insertion, each at the head of its chain: newest first, as
    // Insert links them.
    for (NodeId id = 0; id < count_; ++id) {
        Node* node = Locate(id);
        const UserHash& key = node->value.record_.userHash;
        const std::uint32_t bucket = bucketOf_[id];
        Link& head = bucketPages_[bucket / kBucketsPerPage][bucket % kBucketsPerPage];
        node->next = head;
        head = id + 1;
        IndexAdd(id, IndexHash(key));
    }
}

// ---- CCreditStore ----

CCreditStore::CCreditStore(CAppState& app, IStoreMemory& memory) : app_(app), map_(memory) {
    static constexpr char kMagic[] = "TallnoxRBK";
    std::memcpy(header.magic.data(), kMagic, sizeof kMagic);
    header.version = 1;
}

CCreditStore::~CCreditStore() {
    Clear();
}

bool CCreditStore::AddOrMerge(const CreditRecord& record, bool& changed) {
    if (CCreditHolder* stored = map_.Lookup(CCreditKey(record.userHash))) {
        const CreditRecord& kept = stored->Record();
        const bool hadSui = HasSui(kept.sui);
        const bool hadTip = kept.tip != 0u;
        bool lowered = false;
        changed = stored->MergeInto(&record, totalsRule_, &lowered);
        if (lowered)
            ++loweredMerges_;
        // A merge may give a record a SUI block or a TIP, never take one away.
        withSui_ += HasSui(kept.sui) && !hadSui ? 1 : 0;
        withTip_ += kept.tip != 0u && !hadTip ? 1 : 0;
        return false;
    }
    map_.Insert(record);
    withSui_ += HasSui(record.sui) ? 1 : 0;
    withTip_ += record.tip != 0u ? 1 : 0;
    changed = false;
    return true;
}

const CreditRecord* CCreditStore::Find(const UserHash& hash) const {
    // The look-up changes nothing; the map offers it on a mutable map only.
    const CCreditHolder* holder = const_cast<CCreditMap&>(map_).Lookup(CCreditKey(hash));
    return holder != nullptr ? &holder->Record() : nullptr;
}

void CCreditStore::Clear() {
    map_.RemoveAll();
    withSui_ = 0;
    withTip_ = 0;
    app_.hasData = false;
}

void CCreditStore::AfterRemoval() {
    if (map_.Count() == 0)
        Clear();
    CountSuiAndTip();
    Recount();
}

// What the removed records held is gone with them: the records left are counted again.
void CCreditStore::CountSuiAndTip() {
    withSui_ = 0;
    withTip_ = 0;
    // Counting needs no order; the unordered walk reads the records as one stream.
    ForEachRecordUnordered([this](const CreditRecord& record) {
        withSui_ += HasSui(record.sui) ? 1 : 0;
        withTip_ += record.tip != 0u ? 1 : 0;
    });
}

void CCreditStore::Recount() {
    CreditStats& stats = app_.stats;
    stats.clientCount = GetCount();
    stats.clientsWithSui = static_cast<std::uint32_t>(withSui_);
    stats.clientsWithTip = static_cast<std::uint32_t>(withTip_);
    app_.RefreshInfoView();
    if (stats.clientCount > 0)
        app_.hasData = true;
}
