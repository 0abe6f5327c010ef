#pragma once
// Realistic credit files for the benchmarks, made on demand and kept between runs.
//
// Every file is generated from a fixed seed, so a data folder made on one machine holds the same
// bytes as one made on another. Records: random user hashes, about 10% of them a user seen
// earlier in the same file (with other totals and lastSeen), 1% empty records, about a third
// with a SUI block, and about a fifth with a TIP where the layout has room for one.

#include <cstdint>
#include <string>

enum class DataKind {
    NewMet, // folder with a new-layout clients.met
    OldMet, // folder with an old-layout clients.met and its trusted.met
    Native, // a .rbk file
};

class CBenchData {
  public:
    // `root` is made when missing; files live below it in a folder named after the generator's
    // version, so a changed generator never mixes with files of an older one.
    explicit CBenchData(std::string root);

    // The folder (with its trailing separator) that holds clients.met, for the two eMule kinds;
    // the file itself for the native kind. Generates it first when it is not there yet.
    std::string Ensure(DataKind kind, std::uint32_t records);

    // A scratch folder on the same file system, for everything the benchmarks write.
    std::string OutputDir() const;

    const std::string& Root() const { return root_; }

  private:
    std::string root_;
};

// Size of a file in bytes; 0 when it does not exist.
std::uint64_t FileSize(const std::string& path);
