// LoadNative on any bytes, then a save and a second load of what it kept.

#include "FuzzSupport.h"

namespace {

// What the native reader must keep of `data`: every whole, non-empty record after a valid
// header, merged by key; nothing at all when the header is short or its signature wrong.
bool ModelLoad(const std::uint8_t* data, std::size_t size, fuzz::Model& model) {
    if (size < 24)
        return false;
    static const char kMagic[] = "tallnoxrbk";
    for (std::size_t i = 0; i < 10; ++i) {
        const std::uint8_t c = data[i];
        const std::uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c;
        if (lower != static_cast<std::uint8_t>(kMagic[i]))
            return false;
    }
    if (data[10] != 0)
        return false;
    for (std::size_t off = 24; off + 123 <= size; off += 123) {
        const std::uint8_t* p = data + off;
        fuzz::Rec r = fuzz::Rec::Prefix(p);
        r.tip = fuzz::U32(p + 38);
        r.suiSize = p[42];
        std::memcpy(r.sui.data(), p + 43, 80);
        if (!r.Empty())
            model.Merge(r);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = fuzz::Dir() + "in.rbk";
    const std::string out = fuzz::Dir() + "out.rbk";
    fuzz::WriteFile(in, data, size);

    CAppState app;
    CCreditStore store(app);
    fuzz::Prompts prompts;
    CCreditFiles files(store, prompts);
    fuzz::Prepopulate(store); // a load replaces whatever was there
    app.stats.importNew = 7;

    fuzz::Model model;
    const bool expectOk = ModelLoad(data, size, model);
    const FileOutcome outcome = files.LoadNative(in);
    const bool ok = outcome.Succeeded();
    fuzz::CheckInvariants(store, prompts);
    FUZZ_CHECK(ok == expectOk);
    fuzz::CheckEqual(store, model);
    FUZZ_CHECK(app.stats.importTotal == 0 && app.stats.importNew == 0);
    FUZZ_CHECK(!outcome.EndedEarly() || size < 24);
    if (!ok) {
        FUZZ_CHECK(prompts.warnings.size() == 1);
        FUZZ_CHECK(prompts.warnings[0] ==
                   (size < 24 ? "Error while reading" : "Not a valid Tallnox RBK file"));
        FUZZ_CHECK(!app.hasData);
        FUZZ_CHECK(fuzz::SameStats(app.stats, CreditStats{}));
        return 0;
    }
    FUZZ_CHECK(prompts.warnings.empty()); // a trailing part-record is ignored silently
    fuzz::CheckFileCounters(app.stats, model);
    FUZZ_CHECK(app.hasData == (store.GetCount() > 0));

    // What was loaded survives a save and a second load unchanged.
    FUZZ_CHECK(files.SaveNative(out));
    FUZZ_CHECK(std::filesystem::file_size(out) == 24 + 123 * std::uintmax_t{store.GetCount()});
    FUZZ_CHECK(store.header.recordCount == store.GetCount());
    CAppState app2;
    CCreditStore again(app2);
    CCreditFiles files2(again, prompts);
    FUZZ_CHECK(files2.LoadNative(out));
    fuzz::CheckEqual(again, model);
    FUZZ_CHECK(prompts.warnings.empty());
    FUZZ_CHECK(fuzz::Entries() == (std::set<std::string>{"in.rbk", "out.rbk"}));
    return 0;
}
