// Any bytes handed to the readers in memory, as standard input is read, with no trusted.met:
// chiefly a new-layout clients.met (0x12); an old-layout one (0x11) is read without TIP values
// (fuzz_import_old reads it with its trusted.met, from files); anything else is merged as a
// native file. No file is opened.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ImportCase c; // kept from run to run, so that its buffers are reused
    c.clients.assign(data, data + size);
    fuzz::RunMergeInMemory(c);
    return 0;
}
