/*
 * Makes the benchmarks' input files on demand and reuses them on later runs. CBenchData::Ensure
 * picks the path by kind and record count and calls a generator only when the file is missing or
 * empty. The generator draws records one by one from a seeded RecordSource and lays them out
 * through a BulkWriter, whose Finish must be called for the file to appear under its final name.
 * The bytes depend on the order of the random draws, so reordering, adding or dropping one changes
 * the records that follow.
 */
#include "BenchData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Ensure reuses a non-empty file without looking inside, so any change to the generated bytes
// needs a new value here; otherwise old files go on being measured.
constexpr const char* kGeneratorVersion = "v1";

// splitmix64: fixed and identical everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // `n` must not be zero. The remainder slightly favours small results, which does not matter
    // for an `n` this far below 2^64.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

  private:
    std::uint64_t state_;
};

// The zero defaults matter: an empty record is an untouched Fields, and a record without a SUI
// still has its 80 zero bytes written.
struct Fields {
    std::uint8_t hash[16] = {};
    std::uint64_t uploaded = 0;
    std::uint64_t downloaded = 0;
    std::uint32_t lastSeen = 0;
    std::uint32_t tip = 0;
    std::uint8_t suiSize = 0;
    std::uint8_t sui[80] = {};
};

// The generator makes its records and writes its files field by field, on purpose without the
// core's record conversions or the test builders: the input of a measurement must not depend on
// the code being measured.
class RecordSource {
  public:
    // Hashes lie end to end, 16 bytes each, and a record adds at most one, so this reserve spares
    // the vector from growing: 16 MB for 1000000 records.
    RecordSource(std::uint64_t seed, std::uint32_t records) : random_(seed) {
        seen_.reserve(static_cast<std::size_t>(records) * 16);
    }

    Fields Next() {
        Fields f;
        // One roll decides the kind: 0 to 9 is empty (1%), 10 to 109 repeats an earlier hash
        // (10%), the rest get a new one. While no hash has been seen, a repeat becomes a new one
        // too.
        const std::uint32_t roll = random_.Below(1000);
        if (roll < 10)
            return f; // empty
        if (roll < 110 && !seen_.empty()) {
            const std::size_t users = seen_.size() / 16;
            std::memcpy(f.hash, &seen_[random_.Below(static_cast<std::uint32_t>(users)) * 16], 16);
        } else {
            const std::uint64_t a = random_.Next(), b = random_.Next();
            std::memcpy(f.hash, &a, 8);
            std::memcpy(f.hash + 8, &b, 8);
            seen_.insert(seen_.end(), f.hash, f.hash + 16);
        }
        // Totals of every magnitude from bytes to terabytes.
        f.uploaded = random_.Next() >> (20 + random_.Below(44));
        // The shift of 20 to 63 leaves between 44 bits and 1, so a total stays below 2^44, about
        // 17.6 TB. The value is drawn before the shift count, an order C++17 guarantees.
        f.downloaded = random_.Next() >> (20 + random_.Below(44));
        f.lastSeen = 1050000000u + random_.Below(150000000u);
        if (random_.Below(3) == 0) {
            f.suiSize = 76; // an RSA public key as eMule stores it
            for (int i = 0; i < 76; i += 8) {
                const std::uint64_t v = random_.Next();
                // 76 is no multiple of 8: the tenth draw, at i = 72, gives just 4 bytes, and the
                // last 4 of the 80 stay zero.
                std::memcpy(f.sui + i, &v, static_cast<std::size_t>(std::min(8, 76 - i)));
            }
        }
        if (random_.Below(5) == 0)
            f.tip = static_cast<std::uint32_t>(random_.Next());
        return f;
    }

  private:
    Random random_;
    std::vector<std::uint8_t> seen_;
};

// Writes through a large buffer into a temporary file that takes the final name only when it
// is complete, so an interrupted run never leaves a half-made file behind.
class BulkWriter {
  public:
    // temp_ is built from the member path_, which is declared and set first; the parameter has
    // been moved from by then.
    explicit BulkWriter(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw std::runtime_error("cannot create " + temp_ + ": " + std::strerror(errno));
        buffer_.reserve(kChunk);
    }
    // A descriptor still open here means Finish did not get through, as when an exception unwinds,
    // so the partial file is removed.
    ~BulkWriter() {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
        }
    }

    // U8, U16 and U32 append without checking the size; Raw alone drains along the way. A file
    // written by U32 only, such as trusted.met, stays in memory until Finish.
    void U8(std::uint8_t v) { buffer_.push_back(v); }
    void U16(std::uint16_t v) { Le(v, 2); }
    void U32(std::uint32_t v) { Le(v, 4); }
    void Raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        buffer_.insert(buffer_.end(), b, b + n);
        if (buffer_.size() >= kChunk)
            Drain();
    }
    // Writes 38 bytes, with the low halves of both totals before lastSeen and the high halves
    // after it. An upload of 5000000000 is stored as low 705032704 and high 1.
    void Prefix(const Fields& f) {
        Raw(f.hash, 16);
        U32(static_cast<std::uint32_t>(f.uploaded));
        U32(static_cast<std::uint32_t>(f.downloaded));
        U32(f.lastSeen);
        U32(static_cast<std::uint32_t>(f.uploaded >> 32));
        U32(static_cast<std::uint32_t>(f.downloaded >> 32));
        U16(0);
    }

    void Finish() {
        Drain();
        // Synced and closed before the rename, so the final name does not appear ahead of the
        // data.
        if (::fsync(fd_) != 0 || ::close(fd_) != 0)
            throw std::runtime_error("cannot finish " + temp_ + ": " + std::strerror(errno));
        fd_ = -1;
        if (::rename(temp_.c_str(), path_.c_str()) != 0)
            throw std::runtime_error("cannot rename " + temp_ + ": " + std::strerror(errno));
    }

  private:
    static constexpr std::size_t kChunk = 4 << 20;

    // Lowest byte first whatever the machine's own order: 0x0102 in two bytes becomes 02 01.
    void Le(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Drain() {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            // write may take fewer bytes than offered, so the loop goes on from `done`; an
            // interrupted call is retried, and a result of 0 counts as an error rather than
            // looping forever.
            const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw std::runtime_error("cannot write " + temp_ + ": " + std::strerror(errno));
            done += static_cast<std::size_t>(put);
        }
        buffer_.clear();
    }

    std::string path_, temp_;
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
};

// Kind and count both enter the seed, so files of different sizes do not simply share their first
// records. The + 1 keeps the first kind, whose value is 0, from cancelling the factor.
std::uint64_t SeedOf(DataKind kind, std::uint32_t records) {
    return 0x42656E6368ull * (static_cast<std::uint64_t>(kind) + 1) + records;
}

void GenerateNewMet(const std::string& path, std::uint32_t records) {
    RecordSource source(SeedOf(DataKind::NewMet, records), records);
    BulkWriter out(path);
    out.U8(0x12);
    out.U32(records);
    for (std::uint32_t i = 0; i < records; ++i) {
        const Fields f = source.Next();
        out.Prefix(f);
        out.U8(f.suiSize);
        out.Raw(f.sui, 80);
    }
    out.Finish();
}

void GenerateOldMet(const std::string& dir, std::uint32_t records) {
    RecordSource source(SeedOf(DataKind::OldMet, records), records);
    BulkWriter met(dir + "clients.met");
    BulkWriter trusted(dir + "trusted.met");
    met.U8(0x11);
    met.U32(records);
    for (std::uint32_t i = 0; i < records; ++i) {
        const Fields f = source.Next();
        met.Prefix(f);
        // A TIP belongs to the clients.met record at the same position, with no key to match them,
        // so empty records must write their zero as well. The SUI is drawn but has no place in
        // this layout.
        trusted.U32(f.tip);
    }
    // trusted.met first: a clients.met in place means the pair is complete.
    trusted.Finish();
    met.Finish();
}

void GenerateNative(const std::string& path, std::uint32_t records) {
    RecordSource source(SeedOf(DataKind::Native, records), records);
    BulkWriter out(path);
    // The ten letters are padded with zeros to 16 bytes, all of which are written.
    const char magic[16] = "TallnoxRBK";
    out.Raw(magic, 16);
    out.U32(1);
    out.U32(records);
    for (std::uint32_t i = 0; i < records; ++i) {
        const Fields f = source.Next();
        out.Prefix(f);
        out.U32(f.tip);
        out.U8(f.suiSize);
        out.Raw(f.sui, 80);
    }
    out.Finish();
}

} // namespace

// A failed stat and an empty file both give 0, which is why Ensure generates again in either case.
std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

CBenchData::CBenchData(std::string root) : root_(std::move(root)) {
    std::filesystem::create_directories(std::filesystem::path(root_) / kGeneratorVersion);
    std::filesystem::create_directories(OutputDir());
}

std::string CBenchData::OutputDir() const {
    return root_ + "/out/";
}

std::string CBenchData::Ensure(DataKind kind, std::uint32_t records) {
    const std::string base = root_ + "/" + kGeneratorVersion + "/";
    const std::string n = std::to_string(records);
    switch (kind) {
    case DataKind::NewMet: {
        const std::string dir = base + "new-" + n + "/";
        std::filesystem::create_directories(dir);
        if (FileSize(dir + "clients.met") == 0) {
            std::fprintf(stderr, "generating %sclients.met\n", dir.c_str());
            GenerateNewMet(dir + "clients.met", records);
        }
        return dir;
    }
    case DataKind::OldMet: {
        const std::string dir = base + "old-" + n + "/";
        std::filesystem::create_directories(dir);
        // Only clients.met is checked; the order of the two Finish calls in GenerateOldMet lets it
        // stand for the pair.
        if (FileSize(dir + "clients.met") == 0) {
            std::fprintf(stderr, "generating %sclients.met and trusted.met\n", dir.c_str());
            GenerateOldMet(dir, records);
        }
        return dir;
    }
    case DataKind::Native: {
        const std::string path = base + "credits-" + n + ".rbk";
        if (FileSize(path) == 0) {
            std::fprintf(stderr, "generating %s\n", path.c_str());
            GenerateNative(path, records);
        }
        return path;
    }
    }
    throw std::logic_error("unknown data kind");
}
