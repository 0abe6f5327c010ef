#pragma once
// Reading records a few ahead of the one being merged. A merge waits on memory: the record's
// slot in the store's index and the head of its bucket, far apart in tables much larger than
// the cache. Asked for as each record is read, some records before it is merged, that memory
// arrives while the records before it are merged, and the waits overlap instead of adding up.
//
// What the reader meets while reading ahead comes out in its order: every record read before a
// short read or a failing read is handed out first, then the end, or the error raised again, so
// the records before it are merged and counted as when they were read one at a time.

#include "CreditSource.h"
#include "CreditStore.h"
#include "MetReaders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>

// How many records a file can still hold from its position on, at most `count`: what an import
// tells the store to make room for (a count that the file is too short for is no reason to).
inline std::uint64_t RecordsThatFit(const ICreditSource& source, std::uint64_t count,
                                    std::size_t recordSize) {
    const std::uint64_t position = source.GetPosition();
    const std::uint64_t length = source.GetLength();
    return std::min(count, length > position ? (length - position) / recordSize : 0);
}

// `Reader` has MetRead Next(CreditRecord&), as the readers of MetReaders.h do.
template <typename Reader> class CReadAhead {
  public:
    static constexpr std::size_t kAhead = 16;

    // Reads at most `limit` records; after them, Next gives Finished.
    CReadAhead(Reader& reader, const CCreditStore& store, std::uint64_t limit)
        : reader_(reader), store_(store), limit_(limit) {}

    // The next record, where `record` points: in the reader's own memory, kept until the next
    // call. Handed out in place, not copied: a copy read back at once in other pieces than it
    // was written in waits for the copy to be stored, twice a record.
    MetRead Next(const CreditRecord*& record) {
        Fill();
        if (size_ == 0) {
            if (error_) {
                std::exception_ptr error = error_;
                error_ = nullptr;
                std::rethrow_exception(error);
            }
            return end_;
        }
        const Slot& slot = slots_[first_];
        first_ = (first_ + 1) % kAhead;
        --size_;
        // Halfway, a record's slot in the index has come: the record it names is asked for.
        if (size_ > kAhead / 2) {
            const Slot& halfway = slots_[(first_ + kAhead / 2) % kAhead];
            if (halfway.read == MetRead::Record)
                store_.PrefetchMatch(halfway.record.userHash);
        }
        record = &slot.record;
        return slot.read;
    }

  private:
    struct Slot {
        MetRead read = MetRead::Finished;
        CreditRecord record;
    };

    void Fill() {
        while (!ended_ && size_ < kAhead) {
            if (limit_ == 0) {
                ended_ = true;
                break;
            }
            Slot& slot = slots_[(first_ + size_) % kAhead];
            try {
                slot.read = reader_.Next(slot.record);
            } catch (...) {
                error_ = std::current_exception();
                ended_ = true;
                break;
            }
            if (slot.read == MetRead::EndOfFile || slot.read == MetRead::Finished) {
                end_ = slot.read;
                ended_ = true;
                break;
            }
            --limit_;
            if (slot.read == MetRead::Record)
                store_.Prefetch(slot.record.userHash);
            ++size_;
        }
    }

    Reader& reader_;
    const CCreditStore& store_;
    std::uint64_t limit_;
    std::array<Slot, kAhead> slots_{};
    std::size_t first_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
    MetRead end_ = MetRead::Finished; // what comes once the records read are handed out
    std::exception_ptr error_;
};
