/*
 * Takes both figures from Linux's /proc; one whose source cannot be opened stays 0.
 */
#include "ProcessFigures.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brisvane::soak {

ProcessFigures MeasureProcess()
{
    ProcessFigures figures;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (statm >> size >> resident) {
        // statm counts in pages: 1,000 resident pages of 4,096 bytes give 4,096,000.
        figures.PrivateBytes = resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    std::error_code error;
    // The listing's own descriptor and the still open statm are counted too, the same excess at
    // each reading, so growth is unaffected.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++figures.Handles;
    }
    return figures;
}

void KeepAHandle()
{
    [[maybe_unused]] const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace brisvane::soak
