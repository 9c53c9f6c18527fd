// libFuzzer entry for the answer reader keeping a body.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string complaint = brisvane::fuzz::CheckAnswerReaderBody(data, size);
    if (!complaint.empty()) {
        std::fprintf(stderr, "answer reader keeping a body: %s\n", complaint.c_str());
        std::abort();
    }
    return 0;
}
