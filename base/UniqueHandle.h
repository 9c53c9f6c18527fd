// One move-only owner for every kind of system handle. A kind is described by
// traits, so this header needs no system header itself:
//
//     struct FdTraits {
//         using Handle = int;
//         static constexpr int Invalid() noexcept { return -1; }
//         static void Close(int fd) noexcept { ::close(fd); }
//     };
//     using UniqueFd = brisvane::UniqueHandle<FdTraits>;
//
// Copies are impossible (a copy would close the handle twice); a destructor
// never throws.
#pragma once

#include <utility>

namespace brisvane {

template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    [[nodiscard]] Handle get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return handle_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Takes `handle` and then closes what was owned before (if anything), as
    // std::unique_ptr does: a close that looks back at this owner finds the new
    // handle, and resetting to the handle already owned closes nothing.
    void reset(Handle handle = Traits::Invalid()) noexcept
    {
        const Handle old = std::exchange(handle_, handle);
        if (old != handle && old != Traits::Invalid()) Traits::Close(old);
    }
    // Gives the handle up without closing it.
    [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

private:
    Handle handle_ = Traits::Invalid();
};

} // namespace brisvane
