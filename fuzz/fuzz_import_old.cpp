// ImportMet of an old-layout clients.met (0x11) with a trusted.met beside it, both from the
// input: one flag byte, the trusted.met length (u16, little-endian), the trusted.met bytes, and
// the rest is the clients.met.
//
// Flags: bit 0 no trusted.met at all, bit 1 answer No to the trusted.met question, bit 2 answer
// No to the first question.

#include "FuzzSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return -1; // not in the input format; keep it out of the corpus
    const std::uint8_t flags = data[0];
    const std::size_t trustedSize = std::min<std::size_t>(data[1] | data[2] << 8, size - 3);
    static fuzz::ImportCase c; // kept from run to run, so that its buffers are reused
    c.trustedExists = (flags & 1) == 0;
    c.acceptTrusted = (flags & 2) == 0;
    c.acceptFormat = (flags & 4) == 0;
    c.trusted.assign(data + 3, data + 3 + trustedSize);
    c.clients.assign(data + 3 + trustedSize, data + size);
    fuzz::RunImport(c);
    return 0;
}
