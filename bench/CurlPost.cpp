/*
 * Posts one fixed body to port 8080 through libcurl and judges the answer by its status alone. The
 * constructor sets every option once on a single easy handle, so Post only performs the transfer
 * and can be repeated. State holds the strings and the header list the handle refers to, and must
 * outlive it.
 */
#include "CurlPost.h"

#include <curl/curl.h>

namespace brisvane::bench {
namespace {

// Without a callback libcurl writes the answer's body to stdout. Returning less than the full
// amount would make it abort the transfer with an error.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

} // namespace

std::string CurlVersion()
{
    return curl_version_info(CURLVERSION_NOW)->version;
}

struct CurlPost::State {
    std::string Url;
    std::string Body;
    curl_slist* Headers = nullptr;
    CURL* Handle = nullptr;
};

CurlPost::CurlPost(const std::string& host, const std::string& path, std::string body) : state_(new State)
{
    // A static local runs the global setup once per process, however many CurlPost objects are
    // made.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    state_->Url = "http://" + host + ":8080" + path;
    state_->Body = std::move(body);
    // The remote's own six header lines; curl writes Content-Length itself, and
    // the empty "Expect:" keeps it from adding one.
    for (const std::string& line :
         {std::string("Connection: close"), std::string("Content-Type: text/xml"), "Host: " + host + ":8080",
          std::string("Accept: */*"), std::string("User-Agent: UDAP/2.0"), std::string("Expect:")}) {
        state_->Headers = curl_slist_append(state_->Headers, line.c_str());
    }
    // One handle, but never a reused connection: the fastest honest use of curl here.
    state_->Handle = curl_easy_init();
    CURL* h = state_->Handle;
    curl_easy_setopt(h, CURLOPT_URL, state_->Url.c_str());
    // libcurl keeps this pointer without copying the body, so Body must not change while the
    // handle is in use. The explicit size spares it from looking for a terminating null.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, state_->Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(state_->Body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, state_->Headers);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 500L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
}

CurlPost::~CurlPost()
{
    // The handle goes first, as it still points at the header list.
    curl_easy_cleanup(state_->Handle);
    curl_slist_free_all(state_->Headers);
}

bool CurlPost::Post()
{
    if (curl_easy_perform(state_->Handle) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(state_->Handle, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
}

} // namespace brisvane::bench
