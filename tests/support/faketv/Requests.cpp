/*
 * Builds the exact requests and bodies that tests expect and turns recorded requests into short
 * lines for comparison. ShortLine takes the values out of a recorded body, feeds them to the
 * matching body builder and accepts the request only if path and rebuilt body equal the recorded
 * ones byte for byte. The builders are thus the single statement of the format, and a change in
 * one alters both what is expected and what is recognised. Whatever does not match is described by
 * its path and body in full.
 */
#include "support/faketv/Requests.h"

#include <charconv>
#include <optional>

namespace brisvane::test {
namespace {

// The text between <tag> and </tag>, or empty.
std::string Between(const std::string& text, const std::string& tag)
{
    // Only a bare tag matches, not one with attributes, and the first occurrence counts. A missing
    // tag and an empty element both give an empty string.
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const auto start = text.find(open);
    if (start == std::string::npos) return {};
    const auto from = start + open.size();
    const auto end = text.find(close, from);
    return end == std::string::npos ? std::string{} : text.substr(from, end - from);
}

// The whole text as a decimal number, or nothing.
std::optional<int> Number(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Requiring the end of the text rejects "20x", and the error covers numbers too large for int.
    // A minus sign is accepted, a plus sign or leading blank is not.
    if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
    return value;
}

// The short line when path and body are exactly the expected ones.
std::optional<std::string> IfExactly(const RecordedRequest& request, const std::string& path, const std::string& body,
                                     std::string line)
{
    if (request.Path != path || request.Body != body) return std::nullopt;
    return line;
}

std::optional<std::string> ShortLine(const RecordedRequest& request)
{
    const std::string name = Between(request.Body, "name");
    const std::string value = Between(request.Body, "value");
    // The key comes from the request itself, so any key is recognised and shown in the line;
    // whether it is the right one is for the test to compare.
    if (name == "hello") return IfExactly(request, "/udap/api/pairing", PairingHelloBody(value), "hello " + value);
    if (name == "showKey") return IfExactly(request, "/udap/api/pairing", ShowKeyBody(), "showKey");
    if (name == "CursorVisible") return IfExactly(request, "/udap/api/event", CursorBody(), "cursor");
    if (name == "HandleTouchClick") return IfExactly(request, "/udap/api/command", TouchClickBody(), "click");
    if (name == "DragMode" && (value == "true" || value == "false")) {
        return IfExactly(request, "/udap/api/event", DragModeBody(value == "true"), "drag " + value);
    }
    if (name == "HandleKeyInput") {
        const auto code = Number(value);
        if (!code) return std::nullopt;
        // The body is rebuilt from the number, so other spellings fail: "007" parses as 7, the
        // rebuilt body says "7", and the request is described as "other".
        return IfExactly(request, "/udap/api/command", KeyInputBody(*code), Key(*code));
    }
    if (name == "HandleTouchMove") {
        const auto x = Number(Between(request.Body, "x"));
        const auto y = Number(Between(request.Body, "y"));
        if (!x || !y) return std::nullopt;
        // With x "10" and y "-3" the line is "move 10,-3".
        return IfExactly(request, "/udap/api/command", TouchMoveBody(*x, *y),
                         "move " + std::to_string(*x) + "," + std::to_string(*y));
    }
    return std::nullopt;
}

} // namespace

std::string ExpectedWire(const std::string& host, const std::string& path, const std::string& body)
{
    // The length is counted in bytes of the body, so "abc" announces 3. The port is fixed at 8080,
    // so a television listening on another port is not described by this text.
    return "POST " + path + " HTTP/1.1\r\n" + "Connection: close\r\n" + "Content-Type: text/xml\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Host: " + host + ":8080\r\n" +
           "Accept: */*\r\n" + "User-Agent: UDAP/2.0\r\n" + "\r\n" + body;
}

std::string PairingHelloBody(const std::string& key)
{
    // The key is inserted as it is, without XML escaping, and the port element stays empty.
    return XmlHead + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
           "</value><port></port></api></envelope>";
}

std::string ShowKeyBody()
{
    return XmlHead + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)";
}

std::string KeyInputBody(int code)
{
    return XmlHead + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + std::to_string(code) +
           "</value></api></envelope>";
}

std::string CursorBody()
{
    return XmlHead +
           R"(<envelope><api type="event"><name>CursorVisible</name><value>true</value><mode>auto</mode></api></envelope>)";
}

std::string DragModeBody(bool on)
{
    // The parentheses are needed because + binds tighter than the conditional operator.
    return XmlHead + R"(<envelope><api type="event"><name>DragMode</name><value>)" + (on ? "true" : "false") +
           "</value></api></envelope>";
}

std::string TouchMoveBody(int x, int y)
{
    return XmlHead + R"(<envelope><api type="command"><name>HandleTouchMove</name><x>)" + std::to_string(x) +
           "</x><y>" + std::to_string(y) + "</y></api></envelope>";
}

std::string TouchClickBody()
{
    return XmlHead + R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)";
}

std::string Describe(const RecordedRequest& request)
{
    return ShortLine(request).value_or("other " + request.Path + " " + request.Body);
}

std::vector<std::string> Describe(const std::vector<RecordedRequest>& requests)
{
    std::vector<std::string> out;
    // One line per request in the same order, so a test can compare the whole list at once.
    for (const auto& request : requests) out.push_back(Describe(request));
    return out;
}

std::string HostOf(const RecordedRequest& request)
{
    // The leading CRLF ties the match to the start of a header line, so a name merely ending in
    // "Host" is not taken. Case and the single blank must match too.
    const std::string field = "\r\nHost: ";
    const auto at = request.Raw.find(field);
    if (at == std::string::npos) return "?";
    const auto start = at + field.size();
    const auto end = request.Raw.find_first_of(":\r", start);
    return request.Raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace brisvane::test
