// Any bytes handed to the readers in memory, as standard input is read: chiefly a new-layout
// clients.met (0x12), whose trusted.met beside it must never be read; an old-layout one (0x11)
// takes its TIP values from that trusted.met; anything else is merged as a native file.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ImportCase c;
    c.clients.assign(data, data + size);
    c.trustedExists = true;
    for (std::uint32_t i = 1; i <= 8; ++i) {
        const std::uint8_t tip[4] = {static_cast<std::uint8_t>(i), 0, 0, 0x7F};
        c.trusted.insert(c.trusted.end(), tip, tip + 4);
    }
    fuzz::RunMergeInMemory(c);
    return 0;
}
