// The system's network, counting every connection attempt with its host
// and time, so that "nothing was sent" holds for every address, not just the
// fake television's. Safe to read from another thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/Sockets.h"
#include "support/faketv/FakeTv.h"

namespace brisvane::test {

class CountingNetwork final : public Network {
public:
    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        return real_->OpenSearchSocket(interfaceAddress);
    }
    std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        {
            const std::lock_guard lock(mutex_);
            attempts_.push_back({std::string(host), RealClock::now()});
        }
        return real_->StartConnect(host, port, connectMs);
    }

    struct Attempt {
        std::string Host;
        RealClock::time_point At;
    };
    [[nodiscard]] std::vector<Attempt> Attempts() const
    {
        const std::lock_guard lock(mutex_);
        return attempts_;
    }
    [[nodiscard]] std::size_t Connects() const
    {
        const std::lock_guard lock(mutex_);
        return attempts_.size();
    }

private:
    std::unique_ptr<Network> real_ = MakeSystemNetwork();
    mutable std::mutex mutex_;
    std::vector<Attempt> attempts_;
};

} // namespace brisvane::test
