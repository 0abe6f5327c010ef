#pragma once
// What info and dump print: the window's report of the counters, and every record of the store
// in store order, each as text for people or as JSON for scripts.

#include "CreditStats.h"
#include "CreditStore.h"
#include "PeerAwareness.h"
#include "UtcTime.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>

// What eMule and aMule would make of the merged collection and of each input, shown after the
// counters.
struct PeerForecast {
    // The collection exported in the new layout and loaded now, one entry per peer.
    std::vector<PeerDrops> exportDrops;
    ExportSui exportSui;
    // Each clients.met input as given, loaded now as it is.
    struct Input {
        std::string name;
        std::vector<PeerDrops> drops;
    };
    std::vector<Input> inputs;
};

// After the counters: `lowered`, the records whose merge kept smaller totals than the other
// copy had, over every input; then the forecast.
void WriteInfoText(std::ostream& out, const CreditStats& stats, std::uint32_t lowered,
                   const PeerForecast& forecast = {});
nlohmann::ordered_json InfoJson(const CreditStats& stats, std::uint32_t lowered,
                                const PeerForecast& forecast = {});

// The records given, in their order.
void WriteDumpText(std::ostream& out, std::span<const CreditRecord* const> records);
// One JSON array, one record per line, so that a large store is never held as JSON at once.
void WriteDumpJson(std::ostream& out, std::span<const CreditRecord* const> records);
nlohmann::ordered_json RecordJson(const CreditRecord& record);
