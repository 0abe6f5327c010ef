// Export of the store as eMule files, every record in store order: a new-layout clients.met
// (0x12), an old-layout clients.met (0x11), or a trusted.met (one u32 TIP per record).

#include "CreditFiles.h"
#include "WholeFileWriter.h"
#include "Messages.h"
#include "PeerAwareness.h"

#include <array>

namespace {

template <typename Layout, typename Convert>
FileOutcome ExportMet(const CCreditStore& store, IUserPrompts& prompts, const std::string& path,
                      u8 version, Convert convert) {
    return WriteWholeFile(prompts, path, PromptOwner::MainWindow, [&](CByteFile& file) {
        file.Write(&version, 1);
        const LeU32 count = store.GetCount();
        file.Write(&count, sizeof count);
        store.ForEachRecord([&](const CreditRecord& record) {
            Layout out;
            convert(&out, &record);
            file.Write(&out, sizeof out);
        });
    });
}

} // namespace

FileOutcome CCreditFiles::ExportNewMet(const std::string& path) {
    // A SUI size above 80 would make aMule throw the whole file away and eMule overrun its key
    // buffer, so such a record goes without its SUI; the collection keeps it as read.
    return ExportMet<NewMetRecord>(
        store_, prompts_, path, 0x12, [](NewMetRecord* out, const CreditRecord* record) {
            if (PeersTakeSui(*record)) {
                ToNewMet(out, record);
                return;
            }
            const CreditRecord exported = AsExported(*record, MetLayout::New);
            ToNewMet(out, &exported);
        });
}

FileOutcome CCreditFiles::ExportOldMet(const std::string& path) {
    return ExportMet<OldMetRecord>(store_, prompts_, path, 0x11, ToOldMet);
}

FileOutcome CCreditFiles::ExportTrusted(const std::string& path) {
    return WriteWholeFile(prompts_, path, PromptOwner::None, [&](CByteFile& file) {
        // Four bytes a record are handed over a block at a time: a call for each would cost
        // more than the record itself.
        std::array<LeU32, 16384> block;
        std::size_t filled = 0;
        store_.ForEachRecord([&](const CreditRecord& record) {
            block[filled++] = record.tip; // also when it is 0
            if (filled == block.size()) {
                file.Write(block.data(), sizeof block);
                filled = 0;
            }
        });
        if (filled > 0)
            file.Write(block.data(), filled * sizeof block[0]);
    });
}
