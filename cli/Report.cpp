/*
 * Prints the counters with the peers' forecast, and the records, each as text or as JSON. The
 * counters are driven by tables, ReportRows for the text and StatCounters for the JSON, while the
 * merge and forecast parts are written out by hand in both. WriteDumpJson builds each record
 * through RecordJson, but WriteDumpText lists the same fields itself, so a field added to one has
 * to be added to the other.
 */
#include "Report.h"

#include "ReportRows.h"

#include <algorithm>
#include <iomanip>

namespace {

// setw pads but never cuts, so a longer label would push its value out of line. The longest one
// spelled out here, "No SUI, with credit", has 19 characters.
constexpr std::size_t kLabelWidth = 20;
constexpr std::size_t kValueWidth = 12; // wide enough for any one counter

bool AllZero(const SuiBlock& sui) {
    return !HasSui(sui);
}

} // namespace

// The window's report rows as text: headings and rules as they are, a value row as its name in
// the first column and its value right-aligned in the second. The value column widens as a
// whole when one value ("4000000000 / 12") is longer than it, so that every value lines up.
// Spacer rows stand for the one blank line between the two halves.
void WriteInfoText(std::ostream& out, const CreditStats& s, std::uint32_t lowered,
                   const PeerForecast& forecast) {
    const auto rows = ReportRows();
    std::size_t valueWidth = kValueWidth;
    // The width has to be known before the first row is printed. A value of "4000000000 / 12" has
    // 15 characters and widens the column from 12 to 15.
    for (const ReportRow& row : rows)
        valueWidth = std::max(valueWidth, RowValueText(row, s).size());
    // Uses the width found above, so the rows after the counters line up with them; a 32-bit value
    // has at most 10 digits and fits.
    const auto valueRow = [&](const std::string& label, std::uint32_t value) {
        out << std::left << std::setw(static_cast<int>(kLabelWidth)) << label << std::right
            << std::setw(static_cast<int>(valueWidth)) << value << '\n';
    };

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows[i];
        if (row.value != RowValue::None) {
            out << std::left << std::setw(static_cast<int>(kLabelWidth)) << row.Name() << std::right
                << std::setw(static_cast<int>(valueWidth)) << RowValueText(row, s) << '\n';
        } else if (*row.label != '\0') {
            out << row.label << '\n';
        } else if (i + 1 < rows.size() && rows[i + 1].section != row.section) {
            // A spacer counts only where the next row belongs to another section; elsewhere, and
            // as the last row, it prints nothing.
            out << '\n';
        }
    }
    out << "\nMerge\n" << kReportRule << '\n';
    valueRow("Lowered Clients", lowered);
    // What eMule and aMule would drop, and why: of an export of the collection (whose records
    // are each user's one), and of each input as it is (where a user may come twice).
    const auto dropRows = [&](const std::vector<PeerDrops>& drops, bool ofInput) {
        for (const PeerDrops& d : drops) {
            valueRow(std::string(PeerName(d.peer)) + " would drop", d.Dropped());
            // When the peer would lose the whole list, one row with the number of records replaces
            // the reasons that apply record by record.
            if (d.listLoss == ListLoss::OversizedSui) {
                valueRow("  SUI size over 80", d.records);
            } else if (d.listLoss == ListLoss::UnreadLayout) {
                valueRow("  old layout", d.records);
            } else {
                valueRow("  not seen 150 days", d.expired);
                valueRow("  no transfers", d.noTransfer);
                if (ofInput)
                    valueRow("  duplicates", d.duplicates);
            }
        }
    };
    // The default forecast has no export drops; that leaves out the SUI part too, whatever
    // exportSui holds.
    if (!forecast.exportDrops.empty()) {
        out << "\nPeers Would Drop\n" << kReportRule << '\n';
        dropRows(forecast.exportDrops, false);
        out << "\nSecure Identification\n" << kReportRule << '\n';
        valueRow("SUI size over 80", forecast.exportSui.cleared);
        valueRow("No SUI, with credit", forecast.exportSui.withoutSui);
        if (forecast.exportSui.withoutSui > 0)
            out << PeerMessages::NoSuiSentence(forecast.exportSui.withoutSui) << '\n';
    }
    for (const PeerForecast::Input& input : forecast.inputs) {
        out << "\nPeers Would Drop from " << input.name << '\n' << kReportRule << '\n';
        dropRows(input.drops, true);
    }
}

namespace {

// Keyed by peer name, so a second entry for the same peer would replace the first. Unlike the
// text, it gives the counts for each reason even when wholeList names a loss of the whole list.
nlohmann::ordered_json DropsJson(const std::vector<PeerDrops>& drops) {
    nlohmann::ordered_json peers = nlohmann::ordered_json::object();
    for (const PeerDrops& d : drops) {
        nlohmann::ordered_json peer;
        peer["dropped"] = d.Dropped();
        peer["expired"] = d.expired;
        peer["noTransfer"] = d.noTransfer;
        peer["duplicates"] = d.duplicates;
        if (d.listLoss == ListLoss::OversizedSui)
            peer["wholeList"] = "oversizedSui";
        else if (d.listLoss == ListLoss::UnreadLayout)
            peer["wholeList"] = "unreadLayout";
        else
            peer["wholeList"] = nullptr; // the peer goes record by record
        peers[PeerName(d.peer)] = peer;
    }
    return peers;
}

} // namespace

nlohmann::ordered_json InfoJson(const CreditStats& s, std::uint32_t lowered,
                                const PeerForecast& forecast) {
    nlohmann::ordered_json info;
    // Both sections are created first, which fixes their order and keeps them present even if no
    // counter falls into one.
    info["creditFileInfo"] = nlohmann::ordered_json::object();
    info["importInfo"] = nlohmann::ordered_json::object();
    for (const StatCounter& counter : StatCounters()) {
        const char* section =
            counter.section == ReportSection::CreditFile ? "creditFileInfo" : "importInfo";
        info[section][counter.key] = s.*counter.member;
    }
    info["merge"] = {{"loweredClients", lowered}};
    if (!forecast.exportDrops.empty()) {
        info["peerDrops"] = DropsJson(forecast.exportDrops);
        info["secureIdent"] = {{"suiSizeOver80", forecast.exportSui.cleared},
                               {"withoutSui", forecast.exportSui.withoutSui}};
    }
    // Without inputs the key is missing, not an empty array.
    if (!forecast.inputs.empty()) {
        info["inputs"] = nlohmann::ordered_json::array();
        for (const PeerForecast::Input& input : forecast.inputs)
            info["inputs"].push_back({{"input", input.name}, {"peerDrops", DropsJson(input.drops)}});
    }
    return info;
}

void WriteDumpText(std::ostream& out, std::span<const CreditRecord* const> records) {
    for (const CreditRecord* record : records) {
        const CreditRecord& r = *record;
        // The braced conversions print plain numbers and do not compile if they would narrow; a
        // one-byte field streamed as it is would come out as a character.
        out << "userHash=" << HexOf(r.userHash.data(), r.userHash.size())
            << " uploaded=" << UploadedTotal(r) << " downloaded=" << DownloadedTotal(r)
            << " lastSeen=" << std::uint32_t{r.lastSeen} << " lastSeenUtc=" << UtcTimeOf(r.lastSeen)
            << " reserved=" << std::uint16_t{r.reserved} << " tip=" << std::uint32_t{r.tip}
            << " suiSize=" << unsigned{r.suiSize}
            << " sui=" << (AllZero(r.sui) ? std::string("none") : HexOf(r.sui.data(), r.sui.size()))
            << '\n';
    }
}

void WriteDumpJson(std::ostream& out, std::span<const CreditRecord* const> records) {
    out << '[';
    // Written before each record and changed after the first, so no comma trails: two records give
    // "[", two lines joined by a comma, then "]", and none give "[]".
    const char* separator = "\n";
    for (const CreditRecord* record : records) {
        out << separator << RecordJson(*record).dump();
        separator = ",\n";
    }
    out << (records.empty() ? "]\n" : "\n]\n");
}

nlohmann::ordered_json RecordJson(const CreditRecord& r) {
    nlohmann::ordered_json sui = nullptr; // an all-zero block is no SUI block
    if (!AllZero(r.sui))
        sui = HexOf(r.sui.data(), r.sui.size());
    // Each inner pair starts with a string, so the list becomes an object; "sui" is present even
    // when null.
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
