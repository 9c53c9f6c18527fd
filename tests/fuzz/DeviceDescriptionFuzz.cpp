// libFuzzer entry for the description reader.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

// Prints the complaint before aborting, because libFuzzer records a crash as a finding; an input
// without a complaint returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string complaint = brisvane::fuzz::CheckDeviceDescription(data, size);
    if (!complaint.empty()) {
        std::fprintf(stderr, "device description: %s\n", complaint.c_str());
        std::abort();
    }
    return 0;
}
