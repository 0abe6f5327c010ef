#include "CreditStore.h"

#include <cstring>
#include <new>

// ---- CCreditHolder ----

bool CCreditHolder::MergeInto(const CreditRecord* incoming) {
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
    if (std::uint32_t{incoming->lastSeen} > std::uint32_t{record_.lastSeen}) {
        record_.lastSeen = incoming->lastSeen;
        record_.uploadedLow = incoming->uploadedLow;
        record_.downloadedLow = incoming->downloadedLow;
        record_.uploadedHigh = incoming->uploadedHigh;
        record_.downloadedHigh = incoming->downloadedHigh;
        taken = true;
    }
    record_.userHash = incoming->userHash;
    return taken;
}

// ---- CCreditMap ----

struct CCreditMap::Block {
    Block* next = nullptr;
    Node nodes[kNodesPerBlock];
};

CCreditMap::CCreditMap() { AllocateBuckets(); }

CCreditMap::~CCreditMap() { RemoveAll(); }

std::uint32_t CCreditMap::HashKey(const UserHash& key) {
    std::uint32_t h = 1;
    for (std::uint32_t i = 0; i < key.size(); ++i)
        h += (std::uint32_t{key[i]} + 1) * (i * i + 1);
    return h;
}

std::size_t CCreditMap::IndexSlot(const UserHash& key, std::size_t capacity) {
    // The index needs a hash that spreads well; the chain hash above is far too narrow for it.
    std::uint64_t a, b;
    std::memcpy(&a, key.data(), 8);
    std::memcpy(&b, key.data() + 8, 8);
    std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<std::size_t>(x) & (capacity - 1);
}

void CCreditMap::AllocateBuckets() { buckets_.reset(new Node* [kBucketCount] {}); }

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

void CCreditMap::GrowIndex() {
    std::size_t capacity = indexCapacity_ == 0 ? 1024 : indexCapacity_ * 2;
    std::unique_ptr<Node*[]> index(new Node* [capacity] {});
    // Nothing below allocates, so the old index stays valid until the swap.
    for (Position pos = Start(); pos != nullptr;) {
        Node& node = const_cast<Node&>(Next(pos));
        std::size_t slot = IndexSlot(node.value.record_.userHash, capacity);
        node.indexNext = index[slot];
        index[slot] = &node;
    }
    index_ = std::move(index);
    indexCapacity_ = capacity;
}

CCreditHolder* CCreditMap::Lookup(const UserHash& key) {
    if (!buckets_ || indexCapacity_ == 0)
        return nullptr;
    const std::uint32_t hash = HashKey(key);
    for (Node* node = index_[IndexSlot(key, indexCapacity_)]; node != nullptr;
         node = node->indexNext) {
        if (node->hash == hash && node->value.record_.userHash == key)
            return &node->value;
    }
    return nullptr;
}

CCreditHolder& CCreditMap::Insert(const CreditRecord& record) {
    if (!buckets_)
        AllocateBuckets();
    if (freeList_ == nullptr)
        AllocateBlock();
    if (count_ + 1 > indexCapacity_)
        GrowIndex();

    // From here on nothing can fail.
    Node* node = freeList_;
    freeList_ = node->next;
    node->hash = HashKey(record.userHash);
    node->value.record_ = record;

    Node*& head = buckets_[BucketOf(node->hash)];
    node->next = head;
    head = node;

    Node*& slot = index_[IndexSlot(record.userHash, indexCapacity_)];
    node->indexNext = slot;
    slot = node;

    ++count_;
    return node->value;
}

CCreditMap::Position CCreditMap::FirstInBucketFrom(std::uint32_t bucket) const {
    for (; bucket < kBucketCount; ++bucket) {
        if (buckets_[bucket] != nullptr)
            return buckets_[bucket];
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
    buckets_.reset();
    count_ = 0;
    freeList_ = nullptr;
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        delete blocks_;
        blocks_ = next;
    }
    index_.reset();
    indexCapacity_ = 0;
}

// ---- CCreditStore ----

CCreditStore::CCreditStore(CAppState& app) : app_(app) {
    static constexpr char kMagic[] = "TallnoxRBK";
    std::memcpy(header.magic.data(), kMagic, sizeof kMagic);
    header.version = 1;
}

CCreditStore::~CCreditStore() { Clear(); }

bool CCreditStore::AddOrMerge(const CreditRecord& record, bool& changed) {
    if (CCreditHolder* stored = map_.Lookup(record.userHash)) {
        changed = stored->MergeInto(&record);
        return false;
    }
    map_.Insert(record);
    changed = false;
    return true;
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
    ForEachRecord([&stats](const CreditRecord& record) {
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
