// libFuzzer entry for the find session.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string complaint = brisvane::fuzz::CheckFindSession(data, size);
    if (!complaint.empty()) {
        std::fprintf(stderr, "find session: %s\n", complaint.c_str());
        // libFuzzer learns of a broken rule only through a crash, so aborting is what makes it
        // keep the input.
        std::abort();
    }
    return 0;
}
