#include "MetReaders.h"

std::uint32_t CTrustedReader::NextTip() {
    if (source_ == nullptr || source_->GetPosition() + 4 > source_->GetLength())
        return 0;
    LeU32 tip;
    return source_->Read(&tip, sizeof tip) == sizeof tip ? std::uint32_t{tip} : 0u;
}

MetRead COldMetReader::Next(CreditRecord& record) {
    if (source_.Read(&raw_, sizeof raw_) < sizeof raw_)
        return MetRead::EndOfFile;
    FromOldMet(&record, &raw_);
    record.tip = trusted_.NextTip();
    // The test does not look at the TIP value: a record that is empty but for it stays empty.
    return IsEmptyRecord(&record) ? MetRead::Empty : MetRead::Record;
}

MetRead CNewMetReader::Next(CreditRecord& record) {
    if (source_.Read(&raw_, sizeof raw_) < sizeof raw_)
        return MetRead::EndOfFile;
    // Converted either way, for whoever watches the records as read; the merge takes only a
    // record that is not empty.
    FromNewMet(&record, &raw_);
    return IsEmptyRecord(&raw_) ? MetRead::Empty : MetRead::Record;
}

void CImportMerge::Take(const CreditRecord& record) {
    // Only the new layout carries an SUI block and only the old one a TIP value.
    if (HasSui(record.sui))
        ++stats_.importWithSui;
    if (record.tip != 0u)
        ++stats_.importWithTip;
    bool changed = false;
    if (store_.AddOrMerge(record, changed))
        ++stats_.importNew;
    else if (changed)
        ++stats_.importUpdated;
}
