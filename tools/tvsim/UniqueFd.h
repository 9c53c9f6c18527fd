// Move-only owner of a POSIX file descriptor (socket or pipe end).
#pragma once

#include <unistd.h>

#include "base/UniqueHandle.h"

namespace tvsim {

struct FdTraits {
    using Handle = int;
    static constexpr int Invalid() noexcept { return -1; }
    static void Close(int fd) noexcept { ::close(fd); }
};

using UniqueFd = brisvane::UniqueHandle<FdTraits>;

} // namespace tvsim
