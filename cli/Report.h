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
#include <string>

// After the counters: `lowered`, the records whose merge kept smaller totals than the other
// copy had, over every input; `drops`, what each peer would drop of the store if it loaded it
// now.
void WriteInfoText(std::ostream& out, const CreditStats& stats, std::uint32_t lowered,
                   const std::vector<PeerDrops>& drops);
nlohmann::ordered_json InfoJson(const CreditStats& stats, std::uint32_t lowered,
                                const std::vector<PeerDrops>& drops);

void WriteDumpText(std::ostream& out, const CCreditStore& store);
// One JSON array, one record per line, so that a large store is never held as JSON at once.
void WriteDumpJson(std::ostream& out, const CCreditStore& store);
nlohmann::ordered_json RecordJson(const CreditRecord& record);

std::string HexOf(const u8* bytes, std::size_t size);
