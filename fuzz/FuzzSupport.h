#pragma once
// Shared by the fuzz targets: a scratch folder, a scripted user, the store invariants, and a
// plain model of what a reader must make of a file, written from the file formats alone, so
// that every run is checked against an independent answer and not only for crashes.

#include "CreditCollection.h"
#include "UserPrompts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Where the scratch folders go: RATIOBOOKS_FUZZ_DIR, else /dev/shm, a file system in memory
// where the file layer's syncs cost nothing, else the temporary folder.
inline std::filesystem::path ScratchRoot() {
    if (const char* chosen = std::getenv("RATIOBOOKS_FUZZ_DIR"))
        return chosen;
    if (::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// One folder per fuzzing process, removed when the process ends normally.
inline const std::string& Dir() {
    // A plain array outlives every static object, so the exit handler may still read it.
    static char made[4096];
    static const std::string dir = [] {
        std::string pattern = (ScratchRoot() / "rbk-fuzz-XXXXXX").string();
        FUZZ_CHECK(pattern.size() < sizeof made && ::mkdtemp(pattern.data()) != nullptr);
        std::memcpy(made, pattern.c_str(), pattern.size() + 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern + "/";
    }();
    return dir;
}

// A file of the scratch folder that every run writes anew. It stays open from run to run, is
// overwritten in place and cut only when it shrinks, which on tmpfs costs less than emptying it
// first and giving every page back; only the file layer opens it by its name.
class ScratchFile {
  public:
    explicit ScratchFile(const char* name) : path_(Dir() + name) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    bool Exists() const { return fd_ >= 0; }

    void Write(std::span<const std::uint8_t> bytes) {
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            FUZZ_CHECK(fd_ >= 0);
            size_ = 0;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            FUZZ_CHECK(put > 0);
            done += static_cast<std::size_t>(put);
        }
        if (bytes.size() < size_)
            FUZZ_CHECK(::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0);
        size_ = bytes.size();
    }
    void Remove() {
        if (fd_ < 0)
            return;
        FUZZ_CHECK(::unlink(path_.c_str()) == 0 && ::close(fd_) == 0);
        fd_ = -1;
    }

  private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// Compares bytes by word loads. Comparing them with memcmp, as std::array and std::vector do,
// would have the fuzzer trace every comparison the checks make, which teaches it nothing about
// the input and costs much of each run.
inline bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
template <std::size_t N>
bool SameBytes(const std::array<std::uint8_t, N>& a, const std::array<std::uint8_t, N>& b) {
    return SameBytes(a.data(), b.data(), N);
}

inline bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           SameBytes(reinterpret_cast<const std::uint8_t*>(a.data()),
                     reinterpret_cast<const std::uint8_t*>(b.data()), a.size());
}

// The texts a run must show, in order, where they are known before it: each is then checked as
// it comes, and none is kept.
struct ExpectedTexts {
    std::span<const std::string> warnings;
    std::span<const std::string* const> questions;
};

class Prompts : public IUserPrompts {
  public:
    std::array<bool, 2> answers{true, true}; // the first answers; then always Yes
    const ExpectedTexts* expect = nullptr;   // else every text is kept below
    std::vector<std::string> warnings;
    std::vector<std::string> questions;
    std::size_t warned = 0, asked = 0;
    int busyDepth = 0;

    void ShowWarning(PromptOwner, const std::string& text, const std::string& caption) override {
        static const std::string kCaption = "File Error";
        FUZZ_CHECK(SameText(caption, kCaption));
        if (expect != nullptr)
            FUZZ_CHECK(warned < expect->warnings.size() &&
                       SameText(text, expect->warnings[warned]));
        else
            warnings.push_back(text);
        ++warned;
    }
    bool AskYesNo(PromptOwner, Question, const std::string& text,
                  const std::string& caption) override {
        static const std::string kCaption = "Import ?";
        FUZZ_CHECK(SameText(caption, kCaption));
        if (expect != nullptr)
            FUZZ_CHECK(asked < expect->questions.size() &&
                       SameText(text, *expect->questions[asked]));
        else
            questions.push_back(text);
        const bool a = asked < answers.size() ? answers[asked] : true;
        ++asked;
        return a;
    }
    void BeginBusy() override { ++busyDepth; }
    void EndBusy() override { --busyDepth; }
};

// ---- the model ----

inline std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

struct Rec {
    std::array<std::uint8_t, 16> hash{};
    std::uint32_t upLow = 0, downLow = 0, lastSeen = 0, upHigh = 0, downHigh = 0;
    std::uint16_t reserved = 0;
    std::uint32_t tip = 0;
    std::uint8_t suiSize = 0;
    std::array<std::uint8_t, 80> sui{};

    bool HasSui() const {
        for (auto b : sui)
            if (b != 0)
                return true;
        return false;
    }
    bool Empty() const {
        if (upLow || upHigh || downLow || downHigh || HasSui())
            return false;
        for (auto b : hash)
            if (b != 0)
                return false;
        return true;
    }
    // The 38 bytes every layout starts with.
    static Rec Prefix(const std::uint8_t* p) {
        Rec r;
        std::memcpy(r.hash.data(), p, 16);
        r.upLow = U32(p + 16);
        r.downLow = U32(p + 20);
        r.lastSeen = U32(p + 24);
        r.upHigh = U32(p + 28);
        r.downHigh = U32(p + 32);
        r.reserved = static_cast<std::uint16_t>(p[36] | p[37] << 8);
        return r;
    }
    static Rec Of(const CreditRecord& c) {
        Rec r;
        r.hash = c.userHash;
        r.upLow = c.uploadedLow;
        r.downLow = c.downloadedLow;
        r.lastSeen = c.lastSeen;
        r.upHigh = c.uploadedHigh;
        r.downHigh = c.downloadedHigh;
        r.reserved = c.reserved;
        r.tip = c.tip;
        r.suiSize = c.suiSize;
        r.sui = c.sui;
        return r;
    }
    bool operator==(const Rec& o) const {
        return SameBytes(hash, o.hash) && upLow == o.upLow && downLow == o.downLow &&
               lastSeen == o.lastSeen && upHigh == o.upHigh && downHigh == o.downHigh &&
               reserved == o.reserved && tip == o.tip && suiSize == o.suiSize &&
               SameBytes(sui, o.sui);
    }
};

// Orders user hashes by two word loads, for the reason SameBytes gives.
struct HashLess {
    static std::uint64_t Word(const std::array<std::uint8_t, 16>& h, std::size_t at) {
        std::uint64_t w;
        std::memcpy(&w, h.data() + at, sizeof w);
        return w;
    }
    bool operator()(const std::array<std::uint8_t, 16>& a,
                    const std::array<std::uint8_t, 16>& b) const {
        const std::uint64_t a0 = Word(a, 0), b0 = Word(b, 0);
        return a0 != b0 ? a0 < b0 : Word(a, 8) < Word(b, 8);
    }
};

// The records as a reader must leave them, in key order, each key once: a flat array, sorted
// once per merge, so that a run allocates a few blocks for it and not one per record.
struct Model {
    std::vector<Rec> records;
    std::uint32_t importNew = 0, importUpdated = 0;

    const Rec* Find(const std::array<std::uint8_t, 16>& key) const {
        const auto it =
            std::lower_bound(records.begin(), records.end(), key,
                             [](const Rec& r, const auto& k) { return HashLess()(r.hash, k); });
        return it != records.end() && SameBytes(it->hash, key) ? &*it : nullptr;
    }

    // Merges `read` in the order read: a key not held yet is added, a held one takes what the
    // merge rule gives it from each record of its key in turn.
    void MergeAll(const std::vector<Rec>& read) {
        // Kept from run to run, so that a run allocates nothing for them once they are large
        // enough.
        static std::vector<std::uint32_t> order;
        static std::vector<Rec> merged;
        order.resize(read.size());
        std::iota(order.begin(), order.end(), 0u);
        // By key; the records of one key in the order read.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const HashLess less;
            return less(read[a].hash, read[b].hash) || (!less(read[b].hash, read[a].hash) && a < b);
        });
        const auto byKey = [](const Rec& a, const Rec& b) { return HashLess()(a.hash, b.hash); };
        merged.clear();
        merged.reserve(records.size() + read.size());
        auto held = records.begin();
        for (std::size_t i = 0; i < order.size();) {
            const Rec& first = read[order[i]];
            while (held != records.end() && byKey(*held, first))
                merged.push_back(*held++);
            if (held != records.end() && SameBytes(held->hash, first.hash)) {
                merged.push_back(*held++);
            } else {
                merged.push_back(first);
                ++importNew;
                ++i;
            }
            for (; i < order.size() && SameBytes(merged.back().hash, read[order[i]].hash); ++i)
                importUpdated += Take(merged.back(), read[order[i]]) ? 1 : 0;
        }
        merged.insert(merged.end(), held, records.end());
        records.assign(merged.begin(), merged.end());
    }

  private:
    // The merge rule: what a stored record `s` takes of one read with its key; whether anything.
    static bool Take(Rec& s, const Rec& in) {
        bool taken = false;
        if (in.HasSui()) {
            s.sui = in.sui;
            s.suiSize = in.suiSize;
            taken = true;
        }
        if (in.tip != 0) {
            s.tip = in.tip;
            taken = true;
        }
        if (in.lastSeen > s.lastSeen) {
            s.lastSeen = in.lastSeen;
            s.upLow = in.upLow;
            s.downLow = in.downLow;
            s.upHigh = in.upHigh;
            s.downHigh = in.downHigh;
            taken = true;
        }
        return taken;
    }
};

inline Model ModelOf(const CCreditStore& store) {
    Model m;
    m.records.reserve(store.GetCount());
    store.ForEachRecord([&](const CreditRecord& r) { m.records.push_back(Rec::Of(r)); });
    std::sort(m.records.begin(), m.records.end(),
              [](const Rec& a, const Rec& b) { return HashLess()(a.hash, b.hash); });
    return m;
}

// ---- invariants ----

// What every run must leave behind, whatever the file held.
inline void CheckInvariants(const CCreditStore& store, const Prompts& prompts) {
    std::uint32_t lastBucket = 0;
    // Kept from run to run: no allocation once it is large enough.
    static std::vector<UserHash> keys;
    keys.clear();
    store.ForEachRecord([&](const CreditRecord& r) {
        FUZZ_CHECK(!IsEmptyRecord(&r)); // no empty record is ever stored
        keys.push_back(r.userHash);
        const std::uint32_t bucket = CCreditMap::BucketOf(CCreditMap::HashKey(r.userHash));
        FUZZ_CHECK(bucket >= lastBucket); // the walk climbs the buckets
        lastBucket = bucket;
    });
    FUZZ_CHECK(keys.size() == store.GetCount());
    std::sort(keys.begin(), keys.end(), HashLess());
    FUZZ_CHECK(
        std::adjacent_find(keys.begin(), keys.end(), [](const UserHash& a, const UserHash& b) {
            return SameBytes(a, b);
        }) == keys.end()); // each key once
    const CreditStats& s = store.App().stats;
    FUZZ_CHECK(std::uint64_t{s.importEmpty} + s.importNew + s.importUpdated <= s.importRead);
    FUZZ_CHECK(s.importRead <= s.importTotal);
    FUZZ_CHECK(prompts.busyDepth == 0);
}

// The store holds exactly the model's records.
inline void CheckEqual(const CCreditStore& store, const Model& model) {
    FUZZ_CHECK(store.GetCount() == model.records.size());
    store.ForEachRecord([&](const CreditRecord& r) {
        const Rec* held = model.Find(r.userHash);
        FUZZ_CHECK(held != nullptr);
        FUZZ_CHECK(Rec::Of(r) == *held);
    });
}

inline bool SameStats(const CreditStats& a, const CreditStats& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A few records already in the store, so that imports also merge and not only add. Their keys
// are the ones the seed files use first.
inline void Prepopulate(CCreditStore& store) {
    for (std::uint8_t k = 1; k <= 4; ++k) {
        CreditRecord r{};
        r.userHash[0] = k;
        r.userHash[15] = 0xA5;
        r.uploadedLow = k;
        r.lastSeen = 1000;
        if (k % 2 == 0)
            r.sui.fill(k);
        r.suiSize = k;
        bool changed;
        store.AddOrMerge(r, changed);
    }
    store.Recount();
}

// ---- what a native reader must do ----

// What the native reader must keep of `data`, merged into `model`: every whole, non-empty
// record after a valid header, merged by key; nothing at all when the header is short or its
// signature wrong (false).
// Whether the bytes start with the native signature: "TallnoxRBK" in any letter case, then a
// zero.
inline bool ModelHasSignature(const std::uint8_t* data, std::size_t size) {
    if (size < 11)
        return false;
    static const char kMagic[] = "tallnoxrbk";
    for (std::size_t i = 0; i < 10; ++i) {
        const std::uint8_t c = data[i];
        const std::uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c;
        if (lower != static_cast<std::uint8_t>(kMagic[i]))
            return false;
    }
    return data[10] == 0;
}

inline bool ModelNative(const std::uint8_t* data, std::size_t size, Model& model) {
    if (size < 24 || !ModelHasSignature(data, size))
        return false;
    static std::vector<Rec> read; // kept from run to run, as MergeAll's own
    read.clear();
    for (std::size_t off = 24; off + 123 <= size; off += 123) {
        const std::uint8_t* p = data + off;
        Rec r = Rec::Prefix(p);
        r.tip = U32(p + 38);
        r.suiSize = p[42];
        std::memcpy(r.sui.data(), p + 43, 80);
        if (!r.Empty())
            read.push_back(r);
    }
    model.MergeAll(read);
    return true;
}

// The warning of a native reader that keeps nothing of `size` bytes.
inline std::string NativeRefusal(std::size_t size) {
    return size < 24 ? "Error while reading" : "Not a valid Tallnox RBK file";
}

// ---- what an import must do ----

struct ImportCase {
    std::vector<std::uint8_t> clients;
    bool trustedExists = false;
    std::vector<std::uint8_t> trusted;
    bool acceptFormat = true;
    bool acceptTrusted = true;
};

struct ImportOutcome {
    bool ok = false;
    bool endedEarly = false;
    std::vector<std::string> warnings;
    std::array<const std::string*, 2> questions{}; // the texts themselves stay where they are made
    std::size_t questionCount = 0;
    CreditStats stats;
    Model model;
};

// The file counters as a recount of `model` sets them.
inline void Recount(CreditStats& s, const Model& model) {
    s.clientCount = static_cast<std::uint32_t>(model.records.size());
    s.clientsWithSui = s.clientsWithTip = 0;
    for (const Rec& r : model.records) {
        s.clientsWithSui += r.HasSui() ? 1 : 0;
        s.clientsWithTip += r.tip != 0 ? 1 : 0;
    }
}

// `before` is the store and counters as they were; `path` the import path as the import builds it.
inline ImportOutcome ModelImport(const ImportCase& c, const std::string& path, Model before,
                                 const CreditStats& statsBefore) {
    static const std::string kOldQuestion =
        "Old eMule (prior to 0.29b) credit format\nDo you want to import it ?";
    static const std::string kNewQuestion =
        "New eMule (at least 0.29b) credit format\nDo you want to import it ?";
    static const std::string kTrustedQuestion =
        "There is also a trusted.met\nDo you want to import it too ?";
    ImportOutcome o;
    o.model = std::move(before);
    o.stats = statsBefore;
    const auto& f = c.clients;
    if (f.empty() || (f[0] != 0x11 && f[0] != 0x12)) {
        o.warnings.push_back("Unknown Format:\n" + path + " ");
        return o;
    }
    const bool oldLayout = f[0] == 0x11;
    o.questions[o.questionCount++] = oldLayout ? &kOldQuestion : &kNewQuestion;
    if (!c.acceptFormat)
        return o;
    bool useTrusted = false;
    if (oldLayout && c.trustedExists) {
        o.questions[o.questionCount++] = &kTrustedQuestion;
        useTrusted = c.acceptTrusted;
    }
    o.ok = true;
    CreditStats& s = o.stats;
    s.importTotal = s.importRead = s.importWithSui = s.importWithTip = s.importEmpty = 0;
    s.importNew = s.importUpdated = 0;
    o.model.importNew = o.model.importUpdated = 0;
    static std::vector<Rec> read; // kept from run to run, as MergeAll's own
    read.clear();
    if (f.size() >= 5) {
        s.importTotal = U32(f.data() + 1);
        const std::size_t recordSize = oldLayout ? 38 : 119;
        for (std::uint32_t i = 0; i < s.importTotal; ++i) {
            const std::size_t off = 5 + std::size_t{i} * recordSize;
            if (off + recordSize > f.size()) {
                o.warnings.push_back("Error while reading");
                break;
            }
            const std::uint8_t* p = f.data() + off;
            Rec r = Rec::Prefix(p);
            if (oldLayout) {
                if (useTrusted && 4 * std::size_t{i} + 4 <= c.trusted.size())
                    r.tip = U32(c.trusted.data() + 4 * std::size_t{i});
                if (r.Empty()) {
                    ++s.importEmpty;
                } else {
                    s.importWithTip += r.tip != 0 ? 1 : 0;
                    read.push_back(r);
                }
            } else {
                r.suiSize = p[38];
                std::memcpy(r.sui.data(), p + 39, 80);
                if (r.Empty()) {
                    ++s.importEmpty;
                } else {
                    s.importWithSui += r.HasSui() ? 1 : 0;
                    read.push_back(r);
                }
            }
            s.importRead = i + 1;
        }
    } else {
        o.warnings.push_back("Error while reading");
    }
    o.model.MergeAll(read);
    s.importNew = o.model.importNew;
    s.importUpdated = o.model.importUpdated;
    o.endedEarly = !o.warnings.empty();
    Recount(s, o.model);
    return o;
}

// A merge of bytes in memory that do not start as a clients.met does: read as a native file,
// merged into what the store held, the import counters left alone.
inline ImportOutcome ModelNativeMerge(const ImportCase& c, Model before,
                                      const CreditStats& statsBefore) {
    ImportOutcome o;
    o.model = std::move(before);
    o.stats = statsBefore;
    o.ok = ModelNative(c.clients.data(), c.clients.size(), o.model);
    o.endedEarly = c.clients.size() < 24;
    if (!o.ok) {
        o.warnings.push_back(NativeRefusal(c.clients.size()));
        return o;
    }
    Recount(o.stats, o.model);
    return o;
}

// Writes the trusted.met of the case beside where the clients.met goes, or removes it. It is
// often the same from run to run, and then left alone.
inline void PlaceTrusted(const ImportCase& c) {
    static ScratchFile trusted("trusted.met");
    static std::vector<std::uint8_t> onDisk;
    if (!c.trustedExists) {
        trusted.Remove();
        return;
    }
    if (!trusted.Exists() || onDisk.size() != c.trusted.size() ||
        !SameBytes(onDisk.data(), c.trusted.data(), onDisk.size())) {
        trusted.Write(c.trusted);
        onDisk = c.trusted;
    }
}

// Runs the case on a store that already holds a few records, through `run` (which reads the
// clients.met bytes one way or another), and holds the result to what `model` expects.
template <typename Run, typename Expect>
inline void CheckImportRun(const ImportCase& c, Run&& run, Expect&& model) {
    Prompts prompts;
    prompts.answers = {c.acceptFormat, c.acceptTrusted};
    CCreditCollection credits(prompts);
    Prepopulate(credits.store);
    credits.app.stats.importTotal = 9; // what an earlier import left on display
    credits.app.stats.importRead = 9;
    credits.app.stats.importEmpty = 3;
    const ImportOutcome want = model(ModelOf(credits.store), credits.app.stats);
    const ExpectedTexts texts{want.warnings, {want.questions.data(), want.questionCount}};
    prompts.expect = &texts;

    const FileOutcome outcome = run(credits.files);
    const bool ok = outcome.Succeeded();
    CheckInvariants(credits.store, prompts);
    FUZZ_CHECK(ok == want.ok);
    FUZZ_CHECK(prompts.warned == want.warnings.size());
    FUZZ_CHECK(prompts.asked == want.questionCount);
    FUZZ_CHECK(SameStats(credits.app.stats, want.stats));
    CheckEqual(credits.store, want.model);
    FUZZ_CHECK(credits.app.hasData); // it held records before, and an import never removes one
    FUZZ_CHECK(outcome.EndedEarly() == want.endedEarly);
}

// Writes the case's files and imports them from disk.
inline void RunImport(const ImportCase& c) {
    static ScratchFile clients("clients.met");
    clients.Write(c.clients);
    PlaceTrusted(c);
    CheckImportRun(
        c, [&](CCreditFiles& files) { return files.ImportMet("clients.met", Dir()); },
        [&](Model before, const CreditStats& stats) {
            return ModelImport(c, clients.Path(), std::move(before), stats);
        });
}

// Hands the case's clients.met bytes to the readers in memory, as standard input is read, with
// no trusted.met: a clients.met is imported, anything else is merged as a native file.
inline void RunMergeInMemory(const ImportCase& c) {
    FUZZ_CHECK(!c.trustedExists);
    // Named as the command line names standard input: a name of no kind, so that the bytes alone
    // decide (a name ending in .met would make any bytes a clients.met).
    const std::string name = "standard input";
    const bool clientsMet = !c.clients.empty() && (c.clients[0] == 0x11 || c.clients[0] == 0x12);
    CheckImportRun(
        c, [&](CCreditFiles& files) { return files.MergeInput(c.clients, name, ""); },
        [&](Model before, const CreditStats& stats) {
            return clientsMet ? ModelImport(c, name, std::move(before), stats)
                              : ModelNativeMerge(c, std::move(before), stats);
        });
}

} // namespace fuzz
