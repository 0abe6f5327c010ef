// ratiobooks-bench: how fast and how lean import, load, save and export are, and how their cost
// grows with the number of records. Every time is the median of several runs and is set against
// a floor (what the system itself needs to read or write the same bytes) measured in the same
// run, so the measurements stay comparable on a busy machine.
//
//   ratiobooks-bench [--data DIR] [--runs N] [--results FILE] [--before FILE] [--cli PATH]
//                    [--quick] [--only NAME,...]
//
// NAME is one of the measurements (CBench::kMeasurements). --before names the results of an
// earlier tree, whose ratios are shown beside these; --cli another ratiobooks-cli to measure.

#include "BenchData.h"
#include "ClientTable.h"
#include "CreditCollection.h"
#include "Floors.h"
#include "SystemMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef RATIOBOOKS_BENCH_WINDOW
#include "WindowImport.h"
#endif

extern char** environ;

namespace {

// Answers Yes to every question; any warning means the benchmark measured the wrong thing.
class BenchPrompts : public IUserPrompts {
  public:
    void ShowWarning(PromptOwner, const std::string& text, const std::string&) override {
        throw std::runtime_error("unexpected warning: " + text);
    }
    bool AskYesNo(PromptOwner, Question, const std::string&, const std::string&) override {
        return true;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
};

// A collection with its user, made and thrown away outside the measurements.
struct Document : CPromptedCollection<BenchPrompts> {
    Document() : CPromptedCollection(SystemStoreMemory()) {}
};

struct Options {
    std::string data = RATIOBOOKS_BENCH_DEFAULT_DATA;
    // Enough that a busy machine does not move a median across its target.
    int runs = 11;
    bool quick = false;
    std::string results;
    std::string before;
    std::string cli;
    std::set<std::string> only;
    std::string self;
};

struct Sizes {
    std::uint32_t small = 100000;
    std::uint32_t medium = 1000000;
    std::uint32_t large = 4000000;
};

// One line of the results: a measured value against its floor (or reference), and the target
// for their ratio (or for the value itself when there is no floor).
struct Measurement {
    std::string name; // the row's label in the results
    std::string what;
    std::string measured; // as shown
    std::string floor;    // as shown; empty when the value stands alone
    double ratio = 0;     // measured / floor, or the value itself
    std::string ratioUnit = "x";
    double target = 0;
    std::string note;
    bool HasTarget() const { return target > 0; }
    bool Met() const { return !HasTarget() || ratio <= target; }
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Ms(double seconds) {
    return Format("%.1f ms", seconds * 1e3);
}
std::string Us(double seconds) {
    return Format("%.3f us", seconds * 1e6);
}

void Print(const Measurement& f) {
    const std::string target = f.HasTarget() ? "(target <= " + Format("%.2f", f.target) + " " +
                                                   f.ratioUnit + ") " + (f.Met() ? "met" : "MISSED")
                                             : "(no target)";
    std::printf("%-14s %-62s %12s  floor %12s  = %7.2f %-5s %s\n", f.name.c_str(), f.what.c_str(),
                f.measured.c_str(), f.floor.empty() ? "-" : f.floor.c_str(), f.ratio,
                f.ratioUnit.c_str(), target.c_str());
    std::fflush(stdout);
}

// ---- Measurements ----

double ImportSeconds(const std::string& directory, std::uint32_t* stored = nullptr) {
    auto doc = std::make_unique<Document>();
    bool ok = false;
    const double seconds =
        Seconds([&] { ok = doc->files.ImportMet("clients.met", directory).Succeeded(); });
    if (!ok)
        throw std::runtime_error("import failed: " + directory);
    if (stored != nullptr)
        *stored = doc->store.GetCount();
    return seconds;
}

double LoadSeconds(const std::string& path) {
    auto doc = std::make_unique<Document>();
    bool ok = false;
    const double seconds = Seconds([&] { ok = doc->files.LoadNative(path).Succeeded(); });
    if (!ok)
        throw std::runtime_error("load failed: " + path);
    return seconds;
}

// Alternates the subject and its floor, so that both see the same load on the machine. The
// ratio is the median of the ratios of each pair: a pair that a burst of other work slowed
// down moves it less than it moves either median of times.
struct Paired {
    double subject;
    double floor;
    double ratio;
};
Paired MeasurePaired(int runs, const std::function<double()>& subject,
                     const std::function<double()>& floor) {
    std::vector<double> s, f, r;
    for (int i = 0; i < runs; ++i) {
        f.push_back(floor());
        s.push_back(subject());
        r.push_back(s.back() / f.back());
    }
    return {Median(s), Median(f), Median(r)};
}

double RunProcess(const std::vector<std::string>& argv, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    const double seconds = Seconds([&] {
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            throw std::runtime_error("cannot start " + argv[0]);
        ::waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed; see " + logPath);
    return seconds;
}

// Peak resident memory of this process, in bytes.
std::uint64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Runs in a fresh process: the peak before and after building the store from one import.
int MemoryChild(const std::string& directory) {
    const std::uint64_t before = PeakResident();
    Document doc;
    if (!doc.files.ImportMet("clients.met", directory))
        return 1;
    const std::uint64_t after = PeakResident();
    std::printf("%llu %llu %u\n", static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(after), doc.store.GetCount());
    return 0;
}

// Runs in a fresh process: one import, as the first after start-up, which has to take all its
// memory from the system.
int ImportChild(const std::string& directory) {
    std::printf("%.9f\n", ImportSeconds(directory));
    return 0;
}

double ImportInFreshProcess(const Options& options, const std::string& directory) {
    const std::string log = CBenchData(options.data).OutputDir() + "import-child.txt";
    RunProcess({options.self, "--import-child", directory}, log);
    std::ifstream in(log);
    double seconds = 0;
    in >> seconds;
    if (!in || seconds <= 0)
        throw std::runtime_error("the import child reported nothing; see " + log);
    return seconds;
}

struct MemoryPeak {
    std::uint64_t before = 0, after = 0;
    std::uint32_t stored = 0;
};
MemoryPeak MeasureMemory(const Options& options, const std::string& directory) {
    const std::string log = CBenchData(options.data).OutputDir() + "memory.txt";
    RunProcess({options.self, "--memory-child", directory}, log);
    MemoryPeak m;
    std::ifstream in(log);
    unsigned long long before = 0, after = 0;
    in >> before >> after >> m.stored;
    m.before = before;
    m.after = after;
    if (!in || m.stored == 0)
        throw std::runtime_error("the memory child reported nothing; see " + log);
    return m;
}

// ---- Report ----

std::string CpuModel() {
    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The ratio of every row of an earlier results file, by the row's name, and the line that
// dates it.
struct Before {
    std::map<std::string, std::string> ratios;
    std::string date;
};
Before ReadBefore(const std::string& path) {
    Before before;
    if (path.empty())
        return before;
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("- Date: ", 0) == 0)
            before.date = line.substr(8);
        if (line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(Trim(cell));
        if (cells.size() >= 5 && cells[0] != "Name")
            before.ratios[cells[0]] = cells[4];
    }
    return before;
}

void WriteResults(const Options& options, const Sizes& sizes,
                  const std::vector<Measurement>& measurements,
                  const std::vector<std::string>& notes) {
    const Before before = ReadBefore(options.before); // before the file is rewritten: it may be it
    std::ofstream out(options.results);
    out << "# Benchmark results\n\n";
    out << "Made by `make bench` (bench/BenchMain.cpp). Every floor is measured in the same run, "
           "alternating with what it is set against, "
        << options.runs
        << " times each; a time shown is the median of its runs, and a ratio the median of the "
           "ratios of the pairs, so the ratios hold on a busy machine even when the times do "
           "not.\n\n";
    out << "- Date: " << Today() << "\n";
    out << "- Machine: " << std::thread::hardware_concurrency() << " cores, " << CpuModel() << "\n";
    out << "- Build: " << RATIOBOOKS_BENCH_BUILD_TYPE << ", GCC " << __VERSION__ << "\n";
    out << "- Data: " << sizes.small << ", " << sizes.medium << " and " << sizes.large
        << " records per file (about 10% repeated users, 1% empty records, a third with a SUI "
           "block, a fifth with a TIP)\n\n";
    if (!before.date.empty())
        out << "Before: the ratios of the tree as it was, measured " << before.date
            << " on the same machine and data.\n\n";
    out << "| Name | Measurement | Measured | Floor / reference | Ratio | "
        << (before.date.empty() ? "" : "Before | ") << "Target | |\n";
    out << "|---|---|---|---|---|---|---|" << (before.date.empty() ? "" : "---|") << "\n";
    for (const Measurement& f : measurements) {
        const auto was = before.ratios.find(f.name);
        out << "| " << f.name << " | " << f.what << " | " << f.measured << " | "
            << (f.floor.empty() ? "-" : f.floor) << " | " << Format("%.2f", f.ratio) << " "
            << f.ratioUnit << " | "
            << (before.date.empty()          ? ""
                : was == before.ratios.end() ? "- | "
                                             : was->second + " | ")
            << (f.HasTarget() ? "<= " + Format("%.2f", f.target) + " " + f.ratioUnit : "-") << " | "
            << (!f.HasTarget() ? ""
                : f.Met()      ? "met"
                               : "**missed**")
            << " |\n";
    }
    if (!notes.empty()) {
        out << "\n";
        for (const auto& n : notes)
            out << "- " << n << "\n";
    }
}

// ---- The measurements ----

class CBench {
  public:
    CBench(Options options, int& argc, char** argv)
        : options_(std::move(options)), data_(options_.data), argc_(argc), argv_(argv) {
        if (options_.quick)
            sizes_ = {20000, 200000, 800000};
    }

    // Every measurement by the name --only knows it by, in the order they run.
    struct Named {
        const char* name;
        void (CBench::*run)();
    };
    static const Named kMeasurements[10];

    void Run() {
        for (const Named& m : kMeasurements) {
            if (options_.only.empty() || options_.only.count(m.name) != 0)
                (this->*m.run)();
        }
        if (!options_.results.empty())
            WriteResults(options_, sizes_, measurements_, notes_);
    }

    bool AllMet() const {
        return std::all_of(measurements_.begin(), measurements_.end(),
                           [](const Measurement& m) { return m.Met(); });
    }

  private:
    void Add(Measurement m) {
        Print(m);
        measurements_.push_back(std::move(m));
    }
    std::string N(std::uint32_t n) const {
        return n % 1000000 == 0 ? std::to_string(n / 1000000) + "M"
                                : std::to_string(n / 1000) + "k";
    }

    void MeasureMemoryPerRecord() {
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        const MemoryPeak m = MeasureMemory(options_, dir);
        const double perRecord = static_cast<double>(m.after - m.before) / m.stored;
        Measurement f;
        f.name = "memory";
        f.what =
            "peak resident memory per stored record, " + N(sizes_.medium) + " new-layout import";
        f.measured = Format("%.1f MB", (m.after - m.before) / 1e6) + " for " +
                     std::to_string(m.stored) + " records";
        f.ratio = perRecord;
        f.ratioUnit = "B";
        f.target = 160;
        Add(f);
    }

    void MeasureImport() {
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        const std::string met = dir + "clients.met";
        ReadFloor(met); // into the page cache
        const Paired p = MeasurePaired(
            options_.runs, [&] { return ImportSeconds(dir); }, [&] { return ReadFloor(met); });
        Add({"import", "core import, new-layout clients.met, " + N(sizes_.medium) + " records",
             Ms(p.subject), Ms(p.floor) + " read, " + Throughput(FileSize(met), p.floor), p.ratio,
             "x", 10.0, ""});

        // The old layout reads two files and pairs them record by record.
        const std::string oldDir = data_.Ensure(DataKind::OldMet, sizes_.medium);
        ReadFloor(oldDir + "clients.met");
        ReadFloor(oldDir + "trusted.met");
        const Paired q = MeasurePaired(
            options_.runs, [&] { return ImportSeconds(oldDir); },
            [&] { return ReadFloor(oldDir + "clients.met") + ReadFloor(oldDir + "trusted.met"); });
        notes_.push_back(
            "The read floor reads each file as the file layer does, 64 KB at a time into one "
            "reused buffer, and loads every byte once; its throughput stands beside it. Runs "
            "before 2026-12-22 05:50 read the whole file into fresh memory and summed it byte by "
            "byte (about 0.8 GB/s), which put that floor some ten times higher and made every "
            "import and load ratio look that much better.");
        notes_.push_back("import-old has no target of its own: old-layout records are 38 bytes, "
                         "so its read floor is a third of the new layout's while the store does "
                         "the same work per record.");
        const std::uint64_t oldBytes =
            FileSize(oldDir + "clients.met") + FileSize(oldDir + "trusted.met");
        Add({"import-old", "core import, old-layout clients.met + trusted.met, " + N(sizes_.medium),
             Ms(q.subject), Ms(q.floor) + " read, " + Throughput(oldBytes, q.floor), q.ratio, "x",
             0, ""});
    }

    void MeasureLoad() {
        const std::string rbk = data_.Ensure(DataKind::Native, sizes_.medium);
        ReadFloor(rbk);
        const Paired p = MeasurePaired(
            options_.runs, [&] { return LoadSeconds(rbk); }, [&] { return ReadFloor(rbk); });
        Add({"load", "LoadNative, " + N(sizes_.medium) + "-record .rbk", Ms(p.subject),
             Ms(p.floor) + " read, " + Throughput(FileSize(rbk), p.floor), p.ratio, "x", 10.0, ""});
    }

    void MeasureWriters() {
        const std::string rbk = data_.Ensure(DataKind::Native, sizes_.medium);
        Document doc;
        if (!doc.files.LoadNative(rbk))
            throw std::runtime_error("load failed: " + rbk);
        const std::string out = data_.OutputDir();

        struct Writer {
            const char* row;
            const char* name;
            const char* file;
            std::function<void(const std::string&)> write;
        };
        const Writer writers[] = {
            {"save", "SaveNative", "credits.rbk",
             [&](const std::string& p) {
                 if (!doc.files.SaveNative(p))
                     throw std::runtime_error("save failed");
             }},
            {"export-new", "ExportNewMet", "clients29b.met",
             [&](const std::string& p) { doc.files.ExportNewMet(p); }},
            {"export-old", "ExportOldMet", "clients28.met",
             [&](const std::string& p) { doc.files.ExportOldMet(p); }},
            {"export-trusted", "ExportTrusted", "trusted.met",
             [&](const std::string& p) { doc.files.ExportTrusted(p); }},
        };
        for (const Writer& w : writers) {
            const std::string target = out + w.file;
            w.write(target); // the target exists from here on, as for the floor below
            const std::uint64_t size = FileSize(target);
            WriteFloor(out, std::string("floor-") + w.file, size);
            const Paired p = MeasurePaired(
                options_.runs, [&] { return Seconds([&] { w.write(target); }); },
                [&] { return WriteFloor(out, std::string("floor-") + w.file, size); });
            Add({w.row,
                 std::string(w.name) + ", " + std::to_string(doc.store.GetCount()) + " records, " +
                     Format("%.1f MB", size / 1e6),
                 Ms(p.subject), Ms(p.floor) + " write, " + Throughput(size, p.floor), p.ratio, "x",
                 2.0, ""});
        }
        notes_.push_back("The writers above run one after another on one unchanged store, which "
                         "sorts its order once for all of them; export-pair below pays the sort.");

        // The usual pair, an old-layout clients.met and its trusted.met, from a store just
        // loaded, so that the first of them sorts the store order and the second reuses it.
        const std::string pairMet = out + "pair-clients.met";
        const std::string pairTrusted = out + "pair-trusted.met";
        auto exportPair = [&] {
            auto fresh = std::make_unique<Document>();
            if (!fresh->files.LoadNative(rbk))
                throw std::runtime_error("load failed: " + rbk);
            return Seconds([&] {
                if (!fresh->files.ExportOldMet(pairMet) || !fresh->files.ExportTrusted(pairTrusted))
                    throw std::runtime_error("export failed");
            });
        };
        exportPair();
        const std::uint64_t metSize = FileSize(pairMet), trustedSize = FileSize(pairTrusted);
        auto pairFloor = [&] {
            return WriteFloor(out, "floor-pair-clients.met", metSize) +
                   WriteFloor(out, "floor-pair-trusted.met", trustedSize);
        };
        const Paired p = MeasurePaired(options_.runs, exportPair, pairFloor);
        Add({"export-pair",
             "ExportOldMet then ExportTrusted of a store just loaded, " +
                 Format("%.1f MB", (metSize + trustedSize) / 1e6),
             Ms(p.subject), Ms(p.floor) + " write, " + Throughput(metSize + trustedSize, p.floor),
             p.ratio, "x", 0, ""});
    }

    void MeasureGrowth() {
        struct Point {
            std::uint32_t records;
            std::string dir;
            std::vector<double> fresh;  // per record, each run in a fresh process
            std::vector<double> reused; // per record, runs one after the other in this process
        };
        std::vector<Point> points;
        for (std::uint32_t n : {sizes_.small, sizes_.medium, sizes_.large}) {
            points.push_back({n, data_.Ensure(DataKind::NewMet, n), {}, {}});
            ReadFloor(points.back().dir + "clients.met");
        }
        // Round by round, every size once, so that all of them see the same load on the
        // machine; the ratio is the median of each round's ratio.
        std::vector<double> freshRatio, reusedRatio;
        for (int i = 0; i < options_.runs; ++i) {
            for (Point& p : points) {
                // More than a stored record costs (148 bytes), for the import's buffers too.
                BackFreeMemory(std::size_t{p.records} * 200);
                p.fresh.push_back(ImportInFreshProcess(options_, p.dir) / p.records);
                p.reused.push_back(ImportSeconds(p.dir) / p.records);
            }
            freshRatio.push_back(points.back().fresh.back() / points.front().fresh.back());
            reusedRatio.push_back(points.back().reused.back() / points.front().reused.back());
        }
        std::string curve, reusedCurve;
        for (const Point& p : points) {
            std::printf("     import of %s: %s per record in a fresh process, %s after earlier "
                        "runs\n",
                        N(p.records).c_str(), Us(Median(p.fresh)).c_str(),
                        Us(Median(p.reused)).c_str());
            curve += (curve.empty() ? "" : ", ") + N(p.records) + ": " + Us(Median(p.fresh));
            reusedCurve +=
                (reusedCurve.empty() ? "" : ", ") + N(p.records) + ": " + Us(Median(p.reused));
        }
        const Point& small = points.front();
        const Point& large = points.back();
        notes_.push_back(
            "growth, core import time per record, each run in a fresh process: " + curve +
            ". The same imports run one after another in one process: " + reusedCurve +
            ". Just before each fresh process the bench touches and frees 200 bytes a record "
            "(BackFreeMemory), as it does before each run of the clients-window rows.");
        Add({"growth",
             "core import time per record, " + N(large.records) + " against " + N(small.records) +
                 ", fresh process per run",
             Us(Median(large.fresh)), Us(Median(small.fresh)), Median(freshRatio), "x", 1.2, ""});
        Add({"growth-reused", "the same, runs one after another in one process",
             Us(Median(large.reused)), Us(Median(small.reused)), Median(reusedRatio), "x", 0, ""});
    }

    void MeasureCliMerge() {
#ifdef RATIOBOOKS_BENCH_CLI
        const std::string cli = options_.cli.empty() ? RATIOBOOKS_BENCH_CLI : options_.cli;
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        const std::string input = dir + "clients.met";
        const std::string out = data_.OutputDir();
        const std::string target = out + "merged.rbk";
        const std::string log = out + "cli.log";
        const std::vector<std::string> command = {cli, "merge", "-o", target, input};
        RunProcess(command, log);
        const std::uint64_t size = FileSize(target);
        // What the shell does with the same bytes at the least: cat reads the input, dd writes
        // a file of the output's size and forces it to disk; both as processes of their own.
        const std::vector<std::string> cat = {"/bin/cat", input};
        const std::vector<std::string> dd = {
            "/bin/dd", "if=" + target, "of=" + out + "floor-merged.rbk", "bs=1M", "conv=fsync"};
        auto floor = [&] { return RunProcess(cat, "/dev/null") + RunProcess(dd, log); };
        floor();
        const Paired p = MeasurePaired(
            options_.runs, [&] { return RunProcess(command, log); }, floor);
        Add({"cli",
             "ratiobooks-cli merge -o OUT.rbk " + N(sizes_.medium) + " clients.met (process)",
             Ms(p.subject),
             Ms(p.floor) + " cat + dd fsync, " + Throughput(FileSize(input) + size, p.floor),
             p.ratio, "x", 2.0, ""});
#else
        notes_.push_back("cli skipped: ratiobooks-cli is not part of this build.");
#endif
    }

    // The clients view's table on the imported store: its opening (one reference per record in
    // store order) and a sort by a column, each against the import of the same file.
    void MeasureClientsView() {
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        ReadFloor(dir + "clients.met");
        Document doc;
        if (!doc.files.ImportMet("clients.met", dir).Succeeded())
            throw std::runtime_error("import failed: " + dir);
        const std::int64_t now = SystemPeers().Now();
        const Paired open = MeasurePaired(
            options_.runs, [&] { return Seconds([&] { CClientTable table(doc.store, now); }); },
            [&] { return ImportSeconds(dir); });
        Add({"clients-open", "clients table opened on " + N(sizes_.medium) + " records",
             Ms(open.subject), Ms(open.floor) + " import", open.ratio, "x", 0.25, ""});
        // A sort by every column on one table, as clicks on its headings come one after the
        // other; the first sort of a table just opened, which also takes the memory every later
        // sort reuses, on its own row.
        CClientTable table(doc.store, now);
        for (const ClientColumnInfo& info : ClientColumns()) {
            const Paired p = MeasurePaired(
                options_.runs, [&] { return Seconds([&] { table.Sort(info.column, true); }); },
                [&] { return ImportSeconds(dir); });
            Add({std::string("clients-sort-") + info.key,
                 std::string("clients table sorted by ") + info.key + ", descending, " +
                     N(sizes_.medium) + " records",
                 Ms(p.subject), Ms(p.floor) + " import", p.ratio, "x", 0.25, ""});
        }
        std::unique_ptr<CClientTable> fresh;
        const Paired first = MeasurePaired(
            options_.runs,
            [&] {
                fresh = std::make_unique<CClientTable>(doc.store, now);
                return Seconds([&] { fresh->Sort(ClientColumn::Hash, true); });
            },
            [&] { return ImportSeconds(dir); });
        Add({"clients-sort-first",
             "the first sort (by hash) of a clients table just opened, " + N(sizes_.medium) +
                 " records",
             Ms(first.subject), Ms(first.floor) + " import", first.ratio, "x", 0.25, ""});
    }

    void MeasureWindowImport() {
#ifdef RATIOBOOKS_BENCH_WINDOW
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        ReadFloor(dir + "clients.met");
        CWindowImport& window = Window();
        const Paired p = MeasurePaired(
            options_.runs, [&] { return window.Import(dir); }, [&] { return ImportSeconds(dir); });
        Add({"window",
             "window import (offscreen, report per record), " + N(sizes_.medium) + " new-layout",
             Ms(p.subject), Ms(p.floor) + " core", p.ratio, "x", 1.25, ""});
#else
        notes_.push_back("window skipped: the window program is not part of this build.");
#endif
    }

    // The clients table on 4M records against 1M, per record: opening it, sorting it by the
    // downloaded total and by the user hash, and a search by two hex digits, all together.
    void MeasureClientsGrowth() {
        struct Point {
            std::uint32_t records;
            std::unique_ptr<Document> doc;
            std::vector<double> perRecord;
        };
        std::vector<Point> points;
        for (std::uint32_t n : {sizes_.medium, sizes_.large}) {
            const std::string dir = data_.Ensure(DataKind::NewMet, n);
            auto doc = std::make_unique<Document>();
            if (!doc->files.ImportMet("clients.met", dir).Succeeded())
                throw std::runtime_error("import failed: " + dir);
            points.push_back({doc->store.GetCount(), std::move(doc), {}});
        }
        const std::int64_t now = SystemPeers().Now();
        std::vector<double> ratio;
        for (int i = 0; i < options_.runs; ++i) {
            for (Point& p : points) {
                const double seconds = Seconds([&] {
                    CClientTable table(p.doc->store, now);
                    table.Sort(ClientColumn::Downloaded, true);
                    table.Sort(ClientColumn::Hash, false);
                    table.SetSearch("ab");
                });
                p.perRecord.push_back(seconds / p.records);
            }
            ratio.push_back(points.back().perRecord.back() / points.front().perRecord.back());
        }
        const Point& medium = points.front();
        const Point& large = points.back();
        Add({"clients-growth",
             "clients table opened, sorted twice and searched, per record, " + N(sizes_.large) +
                 " against " + N(sizes_.medium),
             Us(Median(large.perRecord)) + " (" + Ms(Median(large.perRecord) * large.records) + ")",
             Us(Median(medium.perRecord)) + " (" + Ms(Median(medium.perRecord) * medium.records) +
                 ")",
             Median(ratio), "x", 1.2, ""});
    }

    // The clients view through the real window: opened on the imported file until its list is
    // painted, and sorted by a heading until painted again, each against the core import.
    void MeasureClientsWindow() {
#ifdef RATIOBOOKS_BENCH_WINDOW
        const std::string dir = data_.Ensure(DataKind::NewMet, sizes_.medium);
        ReadFloor(dir + "clients.met");
        CWindowImport& window = Window();
        constexpr auto kSortColumn = static_cast<int>(ClientColumn::Downloaded);
        std::vector<double> open, sort, floor, openRatio, sortRatio, pictureRatio, withPicture;
        int rows = 0;
        for (int i = 0; i < options_.runs; ++i) {
            // Each run's two documents, their views and the sort take fresh memory.
            BackFreeMemory(std::size_t{sizes_.medium} * 400);
            floor.push_back(ImportSeconds(dir));
            const CWindowImport::ClientsView view = window.OpenClients(dir, kSortColumn);
            rows = view.rows;
            open.push_back(view.open);
            sort.push_back(view.sort);
            openRatio.push_back(view.open / floor.back());
            withPicture.push_back(view.openWithPicture);
            pictureRatio.push_back(view.openWithPicture / floor.back());
            sortRatio.push_back(view.sort / floor.back());
        }
        if (rows != static_cast<int>(window.StoredRecords()))
            throw std::runtime_error("the clients view did not show every record");
        Add({"clients-window",
             "clients view opened (offscreen, until its list is painted), " + N(sizes_.medium) +
                 " records",
             Ms(Median(open)), Ms(Median(floor)) + " import", Median(openRatio), "x", 0.25, ""});
        // The picture of the collection is worked out after the list's first paint.
        Add({"clients-window-picture",
             "the same until the picture of the collection above the list is painted too, " +
                 N(sizes_.medium) + " records",
             Ms(Median(withPicture)), Ms(Median(floor)) + " import", Median(pictureRatio), "x", 0,
             ""});
        Add({"clients-window-sort",
             std::string("clients view sorted by its ") +
                 ClientColumns()[static_cast<std::size_t>(kSortColumn)].heading +
                 " heading until painted, " + N(sizes_.medium) + " records",
             Ms(Median(sort)), Ms(Median(floor)) + " import", Median(sortRatio), "x", 0.25, ""});
#else
        notes_.push_back("clients-window skipped: the window program is not part of this build.");
#endif
    }

#ifdef RATIOBOOKS_BENCH_WINDOW
    // The Qt application, made once per process by the first measurement that needs it.
    CWindowImport& Window() {
        if (!window_)
            window_ = std::make_unique<CWindowImport>(argc_, argv_, data_.OutputDir());
        return *window_;
    }
    std::unique_ptr<CWindowImport> window_;
#endif

    Options options_;
    CBenchData data_;
    int& argc_;
    char** argv_;
    Sizes sizes_;
    std::vector<Measurement> measurements_;
    std::vector<std::string> notes_;
};

const CBench::Named CBench::kMeasurements[10] = {
    {"memory", &CBench::MeasureMemoryPerRecord},
    {"import", &CBench::MeasureImport},
    {"load", &CBench::MeasureLoad},
    {"writers", &CBench::MeasureWriters},
    {"growth", &CBench::MeasureGrowth},
    {"cli", &CBench::MeasureCliMerge},
    {"clients", &CBench::MeasureClientsView},
    {"clients-growth", &CBench::MeasureClientsGrowth},
    // Last: these bring up Qt in this process.
    {"window", &CBench::MeasureWindowImport},
    {"clients-window", &CBench::MeasureClientsWindow},
};

// The names of a comma-separated list; empty when one of them names no measurement.
std::set<std::string> ParseList(const std::string& text) {
    std::set<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (std::none_of(std::begin(CBench::kMeasurements), std::end(CBench::kMeasurements),
                         [&](const CBench::Named& m) { return item == m.name; }))
            return {};
        out.insert(item);
    }
    return out;
}

int Usage() {
    std::fprintf(stderr, "usage: ratiobooks-bench [--data DIR] [--runs N] [--results FILE] "
                         "[--before FILE] [--cli PATH] [--quick] [--only NAME,...]\nNAME:");
    for (const CBench::Named& m : CBench::kMeasurements)
        std::fprintf(stderr, " %s", m.name);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--import-child") == 0)
        return ImportChild(argv[2]);

    Options options;
    options.self = "/proc/self/exe";
    char resolved[4096];
    const ssize_t len = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (len > 0)
        options.self.assign(resolved, static_cast<std::size_t>(len));
    if (const char* env = std::getenv("RATIOBOOKS_BENCH_DATA"))
        options.data = env;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--data" && hasValue)
            options.data = argv[++i];
        else if (arg == "--runs" && hasValue)
            options.runs = std::max(5, std::atoi(argv[++i]));
        else if (arg == "--results" && hasValue)
            options.results = argv[++i];
        else if (arg == "--before" && hasValue)
            options.before = argv[++i];
        else if (arg == "--cli" && hasValue)
            options.cli = argv[++i];
        else if (arg == "--only" && hasValue) {
            options.only = ParseList(argv[++i]);
            if (options.only.empty())
                return Usage();
        } else if (arg == "--quick")
            options.quick = true;
        else
            return Usage();
    }
    try {
        CBench bench(options, argc, argv);
        bench.Run();
        return bench.AllMet() ? 0 : 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ratiobooks-bench: %s\n", e.what());
        return 1;
    }
}
