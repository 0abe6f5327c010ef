#include "CreditStore.h"

#include <algorithm>
#include <cstring>
#include <new>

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

CCreditMap::CCreditMap() = default;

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

} // namespace

void CCreditMap::AllocateBlock() {
    auto* block = new Block;
    block->next = blocks_;
    blocks_ = block;
    // Hand the nodes out in their order within the block.
    for (std::size_t i = kNodesPerBlock; i-- > 0;) {
        block->nodes[i].next = freeList_;
        freeList_ = &block->nodes[i];
    }
}

void CCreditMap::IndexAdd(Node* node, std::uint64_t indexHash) {
    // Only keys that are not there yet come here, so the first empty slot is the one.
    const std::size_t mask = indexCapacity_ - 1;
    std::size_t slot = static_cast<std::size_t>(indexHash) & mask;
    while (indexTags_[slot] != 0)
        slot = (slot + 1) & mask;
    indexTags_[slot] = TagOf(indexHash);
    indexNodes_[slot] = node;
}

void CCreditMap::GrowIndex() {
    const std::size_t capacity = indexCapacity_ == 0 ? kFirstIndexCapacity : indexCapacity_ * 2;
    std::unique_ptr<std::uint8_t[]> tags(new std::uint8_t[capacity]{});
    std::unique_ptr<Node*[]> nodes(new Node*[capacity]);
    // Nothing below allocates, so the old index stays valid until the swap. The nodes are
    // visited in memory order, which reads them as one stream.
    indexTags_.swap(tags);
    indexNodes_.swap(nodes);
    indexCapacity_ = capacity;
    ForEachNodeUnordered([this](const Node& node) {
        IndexAdd(const_cast<Node*>(&node), IndexHash(node.value.record_.userHash));
    });
}

CCreditHolder* CCreditMap::Lookup(CCreditKey key) {
    if (indexCapacity_ == 0)
        return nullptr;
    const std::uint64_t indexHash = IndexHash(key.Bytes());
    const std::uint32_t hash = HashKey(key.Bytes()); // checked before the 16 key bytes
    const std::uint8_t tag = TagOf(indexHash);
    const std::size_t mask = indexCapacity_ - 1;
    for (std::size_t slot = static_cast<std::size_t>(indexHash) & mask;; slot = (slot + 1) & mask) {
        const std::uint8_t seen = indexTags_[slot];
        if (seen == 0)
            return nullptr;
        if (seen == tag) {
            Node* node = indexNodes_[slot];
            if (node->hash == hash && node->Key() == key)
                return &node->value;
        }
    }
}

CCreditHolder& CCreditMap::Insert(const CreditRecord& record) {
    const std::uint32_t hash = HashKey(record.userHash);
    auto& page = bucketPages_[BucketOf(hash) / kBucketsPerPage];
    if (!page)
        page.reset(new Node* [kBucketsPerPage] {});
    if (freeList_ == nullptr)
        AllocateBlock();
    if (2 * (count_ + 1) > indexCapacity_)
        GrowIndex();

    // From here on nothing can fail.
    Node* node = freeList_;
    freeList_ = node->next;
    node->hash = hash;
    node->value.record_ = record;

    Node*& head = page[BucketOf(hash) % kBucketsPerPage];
    node->next = head;
    head = node;

    IndexAdd(node, IndexHash(record.userHash));

    ++count_;
    return node->value;
}

bool CCreditMap::StoreOrder(std::vector<const Node*>& order) const {
    order.clear();
    try {
        if (count_ < kCountingSortFrom) {
            // The nodes newest first (blocks come newest first, and a block's nodes were handed
            // out in their order), then sorted by bucket and, within a bucket, by that rank:
            // each chain's order, newest first. The two are packed into one key, so that a
            // plain sort does it without a buffer of its own.
            std::vector<const Node*> newestFirst;
            newestFirst.reserve(count_);
            for (const Block* block = blocks_; block != nullptr; block = block->next) {
                for (std::size_t j = kNodesPerBlock; j-- > 0;) {
                    if (block->nodes[j].hash != 0)
                        newestFirst.push_back(&block->nodes[j]);
                }
            }
            std::vector<std::uint64_t> keys(newestFirst.size());
            for (std::size_t rank = 0; rank < keys.size(); ++rank)
                keys[rank] = std::uint64_t{BucketOf(newestFirst[rank]->hash)} << 32 | rank;
            std::sort(keys.begin(), keys.end());
            order.resize(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                order[i] = newestFirst[static_cast<std::uint32_t>(keys[i])];
            return true;
        }
        // A counting sort by bucket, filled newest first in the same way.
        std::vector<std::uint32_t> next(kBucketCount + 1, 0);
        ForEachNodeUnordered([&next](const Node& node) { ++next[BucketOf(node.hash) + 1]; });
        for (std::uint32_t b = 1; b <= kBucketCount; ++b)
            next[b] += next[b - 1];
        order.resize(count_);
        for (const Block* block = blocks_; block != nullptr; block = block->next) {
            for (std::size_t j = kNodesPerBlock; j-- > 0;) {
                const Node& node = block->nodes[j];
                if (node.hash != 0)
                    order[next[BucketOf(node.hash)]++] = &node;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        order.clear();
        return false;
    }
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
            if (Node* head = page[bucket % kBucketsPerPage])
                return head;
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
    pos = node.next != nullptr ? node.next : FirstInBucketFrom(BucketOf(node.hash) + 1);
    return node;
}

void CCreditMap::RemoveAll() {
    for (auto& page : bucketPages_)
        page.reset();
    count_ = 0;
    freeList_ = nullptr;
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        delete blocks_;
        blocks_ = next;
    }
    indexTags_.reset();
    indexNodes_.reset();
    indexCapacity_ = 0;
}

// ---- CCreditStore ----

CCreditStore::CCreditStore(CAppState& app) : app_(app) {
    static constexpr char kMagic[] = "TallnoxRBK";
    std::memcpy(header.magic.data(), kMagic, sizeof kMagic);
    header.version = 1;
}

CCreditStore::~CCreditStore() {
    Clear();
}

bool CCreditStore::AddOrMerge(const CreditRecord& record, bool& changed) {
    if (CCreditHolder* stored = map_.Lookup(CCreditKey(record.userHash))) {
        bool lowered = false;
        changed = stored->MergeInto(&record, totalsRule_, &lowered);
        if (lowered)
            ++loweredMerges_;
        return false;
    }
    map_.Insert(record);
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
    app_.hasData = false;
}

void CCreditStore::Recount() {
    CreditStats& stats = app_.stats;
    stats.clientCount = 0;
    stats.clientsWithSui = 0;
    stats.clientsWithTip = 0;
    // Counting needs no order; the unordered walk reads the records as one stream.
    ForEachRecordUnordered([&stats](const CreditRecord& record) {
        ++stats.clientCount;
        if (HasSui(record.sui))
            ++stats.clientsWithSui;
        if (record.tip != 0u)
            ++stats.clientsWithTip;
    });
    app_.RefreshInfoView();
    if (stats.clientCount > 0)
        app_.hasData = true;
}
