#include "Report.h"

#include <chrono>
#include <cstdio>
#include <iomanip>

namespace {

constexpr int kLabelWidth = 20;
constexpr int kValueWidth = 12;
const char* const kRule = "---------------------------";

void Row(std::ostream& out, const char* label, const std::string& value) {
    out << std::left << std::setw(kLabelWidth) << label << std::right << std::setw(kValueWidth)
        << value << '\n';
}

void Row(std::ostream& out, const char* label, std::uint32_t value) {
    Row(out, label, std::to_string(value));
}

// The number of records in the file, and while they differ also the number read: "100 / 57".
std::string ClientsText(const CreditStats& s) {
    if (s.importTotal == s.importRead)
        return std::to_string(s.importTotal);
    return std::to_string(s.importTotal) + " / " + std::to_string(s.importRead);
}

bool AllZero(const SuiBlock& sui) {
    return !HasSui(sui);
}

} // namespace

void WriteInfoText(std::ostream& out, const CreditStats& s) {
    out << "Credit File Info\n" << kRule << '\n';
    Row(out, "Number of Clients", s.clientCount);
    Row(out, "Clients with SUI", s.clientsWithSui);
    Row(out, "Clients with TIP", s.clientsWithTip);
    out << "\nImport Info\n" << kRule << '\n';
    Row(out, "Clients", ClientsText(s));
    Row(out, "Clients with SUI", s.importWithSui);
    Row(out, "Clients with TIP", s.importWithTip);
    Row(out, "Empty Clients", s.importEmpty);
    Row(out, "New Clients", s.importNew);
    Row(out, "Updated Clients", s.importUpdated);
}

nlohmann::ordered_json InfoJson(const CreditStats& s) {
    nlohmann::ordered_json info;
    info["creditFileInfo"] = {
        {"clientCount", s.clientCount},
        {"clientsWithSui", s.clientsWithSui},
        {"clientsWithTip", s.clientsWithTip},
    };
    info["importInfo"] = {
        {"importTotal", s.importTotal},     {"importRead", s.importRead},
        {"importWithSui", s.importWithSui}, {"importWithTip", s.importWithTip},
        {"importEmpty", s.importEmpty},     {"importNew", s.importNew},
        {"importUpdated", s.importUpdated},
    };
    return info;
}

void WriteDumpText(std::ostream& out, const CCreditStore& store) {
    store.ForEachRecord([&out](const CreditRecord& r) {
        out << "userHash=" << HexOf(r.userHash.data(), r.userHash.size())
            << " uploaded=" << UploadedTotal(r) << " downloaded=" << DownloadedTotal(r)
            << " lastSeen=" << std::uint32_t{r.lastSeen} << " lastSeenUtc=" << UtcTimeOf(r.lastSeen)
            << " reserved=" << std::uint16_t{r.reserved} << " tip=" << std::uint32_t{r.tip}
            << " suiSize=" << unsigned{r.suiSize}
            << " sui=" << (AllZero(r.sui) ? std::string("none") : HexOf(r.sui.data(), r.sui.size()))
            << '\n';
    });
}

void WriteDumpJson(std::ostream& out, const CCreditStore& store) {
    out << '[';
    const char* separator = "\n";
    store.ForEachRecord([&](const CreditRecord& record) {
        out << separator << RecordJson(record).dump();
        separator = ",\n";
    });
    out << (store.GetCount() == 0 ? "]\n" : "\n]\n");
}

nlohmann::ordered_json RecordJson(const CreditRecord& r) {
    nlohmann::ordered_json sui = nullptr; // an all-zero block is no SUI block
    if (!AllZero(r.sui))
        sui = HexOf(r.sui.data(), r.sui.size());
    return {
        {"userHash", HexOf(r.userHash.data(), r.userHash.size())},
        {"uploaded", UploadedTotal(r)},
        {"downloaded", DownloadedTotal(r)},
        {"lastSeen", std::uint32_t{r.lastSeen}},
        {"lastSeenUtc", UtcTimeOf(r.lastSeen)},
        {"reserved", std::uint16_t{r.reserved}},
        {"tip", std::uint32_t{r.tip}},
        {"suiSize", unsigned{r.suiSize}},
        {"sui", sui},
    };
}

std::string HexOf(const u8* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// By the calendar of the standard library, not the C library's gmtime, whose form and range
// differ between systems.
std::string UtcTimeOf(std::uint32_t secondsSinceEpoch) {
    using namespace std::chrono;
    const sys_seconds time{seconds{secondsSinceEpoch}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    const int n = std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()));
    return std::string(text, static_cast<std::size_t>(n));
}
