// ImportMet on any clients.met bytes, chiefly the new layout (0x12). A trusted.met lies beside
// it, which the new layout must never read.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ImportCase c;
    c.clients.assign(data, data + size);
    c.trustedExists = true;
    for (std::uint32_t i = 1; i <= 8; ++i) {
        const std::uint8_t tip[4] = {static_cast<std::uint8_t>(i), 0, 0, 0x7F};
        c.trusted.insert(c.trusted.end(), tip, tip + 4);
    }
    fuzz::RunImport(c);
    return 0;
}
