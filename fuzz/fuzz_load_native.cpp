// Any bytes merged as a native file, handed to the reader in memory, then what a save writes of
// the store, read back into a new one; no file is opened.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);

    CAppState app;
    CCreditStore store(app);
    fuzz::Prompts prompts;
    CCreditFiles files(store, prompts);
    fuzz::Prepopulate(store);  // a merge keeps whatever was there
    app.stats.importTotal = 9; // what an earlier import left on display
    app.stats.importRead = 9;
    app.stats.importNew = 7;
    const CreditStats statsBefore = app.stats;

    fuzz::Model model = fuzz::ModelOf(store);
    const bool expectOk = fuzz::ModelNative(data, size, model);
    const FileOutcome outcome = files.MergeInput(bytes, "in.rbk", "");
    const bool ok = outcome.Succeeded();
    fuzz::CheckInvariants(store, prompts);
    FUZZ_CHECK(ok == expectOk);
    fuzz::CheckEqual(store, model);
    FUZZ_CHECK(outcome.EndedEarly() == (size < 24));
    if (!ok) {
        FUZZ_CHECK(prompts.warnings == std::vector<std::string>{fuzz::NativeRefusal(size)});
        FUZZ_CHECK(fuzz::SameStats(app.stats, statsBefore)); // nothing was read
        return 0;
    }
    FUZZ_CHECK(prompts.warnings.empty()); // a trailing part-record is ignored silently
    CreditStats expected = statsBefore;   // the import counters are not a native file's
    fuzz::Recount(expected, model);
    FUZZ_CHECK(fuzz::SameStats(app.stats, expected));
    FUZZ_CHECK(app.hasData == (store.GetCount() > 0));

    // What was merged survives a save and a load unchanged.
    const std::vector<std::uint8_t> saved = files.NativeBytes();
    FUZZ_CHECK(saved.size() == 24 + 123 * std::size_t{store.GetCount()});
    FUZZ_CHECK(store.header.recordCount == store.GetCount());
    CAppState app2;
    CCreditStore again(app2);
    CCreditFiles files2(again, prompts);
    FUZZ_CHECK(files2.MergeInput(saved, "out.rbk", "").Succeeded());
    fuzz::CheckEqual(again, model);
    FUZZ_CHECK(prompts.warnings.empty());
    FUZZ_CHECK(app2.stats.importTotal == 0 && app2.stats.importNew == 0);
    return 0;
}
