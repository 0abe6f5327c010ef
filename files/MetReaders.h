#pragma once
// The parts of a clients.met import: a record reader per layout, the reader of trusted.met's
// TIP values, and the merge that counts what each record did to the store. The import
// (MetImport.cpp) picks the reader by the version byte and runs the same loop over either.

#include "AppState.h"
#include "CreditSource.h"
#include "CreditStore.h"

#include <cstdint>

inline constexpr u8 kOldMetVersion = 0x11; // eMule before 0.29b, 38-byte records
inline constexpr u8 kNewMetVersion = 0x12; // eMule 0.29b and later, 119-byte records

// What one read of a record found. EndOfFile: the file ended inside the record (a short read);
// Finished: every record there was to read has been read. The record read is converted into the
// caller's, empty or not.
enum class MetRead { Record, Empty, EndOfFile, Finished };

// trusted.met: one u32 TIP value per record of the old-layout file beside it, by position.
class CTrustedReader {
  public:
    // `source` may be null: no trusted.met, every TIP value is 0.
    explicit CTrustedReader(ICreditSource* source) : source_(source) {}
    // The next value while 4 bytes remain, else 0 (a rest of 1 to 3 bytes is never read).
    std::uint32_t NextTip();

  private:
    ICreditSource* source_;
};

// Old layout: every record is converted at once and takes the next TIP value, empty or not, so
// that the k-th value stays with the k-th record; emptiness is judged on the converted record.
class COldMetReader {
  public:
    COldMetReader(ICreditSource& source, CTrustedReader& trusted)
        : source_(source), trusted_(trusted) {}
    MetRead Next(CreditRecord& record);

  private:
    ICreditSource& source_;
    CTrustedReader& trusted_;
    OldMetRecord raw_;
};

// New layout: emptiness is judged on the raw record, and only a non-empty one is converted.
class CNewMetReader {
  public:
    explicit CNewMetReader(ICreditSource& source) : source_(source) {}
    MetRead Next(CreditRecord& record);

  private:
    ICreditSource& source_;
    NewMetRecord raw_;
};

// Merges the records of one import into the store and counts them in the import counters.
class CImportMerge {
  public:
    CImportMerge(CCreditStore& store, CreditStats& stats) : store_(store), stats_(stats) {}
    void TakeEmpty() { ++stats_.importEmpty; }
    // A non-empty record: its SUI block or TIP value is counted, then it is added or merged.
    void Take(const CreditRecord& record);

  private:
    CCreditStore& store_;
    CreditStats& stats_;
};
