// Any bytes merged as a native file, handed to the reader in memory, then what a save writes of
// the store, read back into a new one; no file is opened.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);

    fuzz::Prompts prompts;
    CCreditCollection credits(prompts);
    fuzz::Prepopulate(credits.store);  // a merge keeps whatever was there
    credits.app.stats.importTotal = 9; // what an earlier import left on display
    credits.app.stats.importRead = 9;
    credits.app.stats.importNew = 7;
    const CreditStats statsBefore = credits.app.stats;

    fuzz::Model model = fuzz::ModelOf(credits.store);
    const bool expectOk = fuzz::ModelNative(data, size, model);
    const FileOutcome outcome = credits.files.MergeInput(bytes, "in.rbk", "");
    const bool ok = outcome.Succeeded();
    fuzz::CheckInvariants(credits.store, prompts);
    FUZZ_CHECK(ok == expectOk);
    fuzz::CheckEqual(credits.store, model);
    FUZZ_CHECK(outcome.EndedEarly() == (size < 24));
    if (!ok) {
        FUZZ_CHECK(prompts.warnings == std::vector<std::string>{fuzz::NativeRefusal(size)});
        FUZZ_CHECK(fuzz::SameStats(credits.app.stats, statsBefore)); // nothing was read
        return 0;
    }
    FUZZ_CHECK(prompts.warnings.empty()); // a trailing part-record is ignored silently
    CreditStats expected = statsBefore;   // the import counters are not a native file's
    fuzz::Recount(expected, model);
    FUZZ_CHECK(fuzz::SameStats(credits.app.stats, expected));
    FUZZ_CHECK(credits.app.hasData == (credits.store.GetCount() > 0));

    // What was merged survives a save and a load unchanged.
    const std::vector<std::uint8_t> saved = credits.files.NativeBytes();
    FUZZ_CHECK(saved.size() == 24 + 123 * std::size_t{credits.store.GetCount()});
    FUZZ_CHECK(credits.store.header.recordCount == credits.store.GetCount());
    CCreditCollection again(prompts);
    FUZZ_CHECK(again.files.MergeInput(saved, "out.rbk", "").Succeeded());
    fuzz::CheckEqual(again.store, model);
    FUZZ_CHECK(prompts.warnings.empty());
    FUZZ_CHECK(again.app.stats.importTotal == 0 && again.app.stats.importNew == 0);
    return 0;
}
