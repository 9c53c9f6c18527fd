// The HTTP side of the television: reads one request from bytes that arrive
// in pieces, with bounded sizes, and builds the answer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvsim {

struct HttpRequest {
    std::string Method;
    std::string Path;
    std::string Version;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // First header of that name (compared without regard to case), or null.
    const std::string* Header(std::string_view name) const;
};

class RequestReader {
public:
    static constexpr std::size_t MaxHead = 8192;
    static constexpr std::size_t MaxBody = 65536;

    enum class Progress { NeedMore, Complete, Bad };

    // Takes the next bytes received. Once Complete or Bad, further bytes are
    // ignored: the television answers one request per connection.
    Progress Feed(std::string_view bytes);

    Progress State() const { return progress_; }
    const HttpRequest& Request() const { return request_; }
    const std::string& Error() const { return error_; }
    // Every byte taken so far, up to the decision, and never more than
    // MaxHead + MaxBody.
    const std::string& Raw() const { return raw_; }

private:
    Progress Fail(std::string error);
    Progress ParseHead(std::string_view head);
    Progress TakeBody();

    Progress progress_ = Progress::NeedMore;
    std::string raw_;
    std::size_t headScan_ = 0;  // where the search for the end of the head goes on
    std::size_t bodyStart_ = 0; // 0 until the head has been read
    std::size_t bodyLength_ = 0;
    HttpRequest request_;
    std::string error_;
};

// The lines of a request head, without their CR LF; empty lines at the end dropped.
std::vector<std::string_view> SplitLines(std::string_view head);

std::string_view ReasonPhrase(int status);

// A complete answer: status line, Content-Type, Content-Length (not for 1xx,
// 204 and 304, which have no body), "Connection: close" and a small body.
std::string BuildAnswer(int status);

// A 200 answer that carries `document` as its body, as text/xml in UTF-8.
std::string BuildDocumentAnswer(std::string_view document);

} // namespace tvsim
