// libFuzzer entry for the rules of tvsim's page server.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string complaint = brisvane::fuzz::CheckPageRequest(data, size);
    if (!complaint.empty()) {
        std::fprintf(stderr, "page request: %s\n", complaint.c_str());
        std::abort();
    }
    return 0;
}
