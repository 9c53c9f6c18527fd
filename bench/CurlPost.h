// The reference a developer would reach for: libcurl posting the same body with
// the same headers, on a new connection each time.
#pragma once

#include <memory>
#include <string>

namespace brisvane::bench {

// The version of the libcurl in use.
std::string CurlVersion();

class CurlPost {
public:
    CurlPost(const std::string& host, const std::string& path, std::string body);
    ~CurlPost();
    CurlPost(const CurlPost&) = delete;
    CurlPost& operator=(const CurlPost&) = delete;

    // One POST; true on a 2xx answer.
    bool Post();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace brisvane::bench
