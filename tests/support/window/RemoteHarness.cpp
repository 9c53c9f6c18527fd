#include "support/window/RemoteHarness.h"

#include "settings/SettingsStore.h"
#include "ui/Application.h"
#include "net/SocketConnector.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>

namespace brisvane::test {
namespace {

// The text between <tag> and </tag>, or empty.
std::string Between(const std::string& text, const std::string& tag)
{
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
        return IfExactly(request, "/udap/api/command", KeyInputBody(*code), Key(*code));
    }
    if (name == "HandleTouchMove") {
        const auto x = Number(Between(request.Body, "x"));
        const auto y = Number(Between(request.Body, "y"));
        if (!x || !y) return std::nullopt;
        return IfExactly(request, "/udap/api/command", TouchMoveBody(*x, *y),
                         "move " + std::to_string(*x) + "," + std::to_string(*y));
    }
    return std::nullopt;
}

} // namespace

// ---- ErrorBoxRecorder ----

ErrorBoxRecorder::ErrorBoxRecorder()
{
    application_.SetErrorSink([this](const std::string& caption, const std::string& text) {
        seen_.push_back({caption, text});
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder() = default;

// ---- Remote ----

Remote::Remote(std::string tvAddress, Answer answer)
    : address_(std::move(tvAddress)), connector_(MakeSocketConnector()), tv_(std::make_unique<FakeTv>(address_)),
      gui_(std::make_unique<GuiThread>())
{
    tv_->SetDefaultAnswer(std::move(answer));
    Tv1 = {"Lounge", address_, "246810"};
    Tv2 = {"Kitchen", "127.0.0.254", "135791"}; // nothing listens there
}

Remote::~Remote()
{
    form_.reset();
    tv_.reset();
}

void Remote::StoreProfiles()
{
    StoreProfile(registry_, 1, Tv1);
    StoreProfile(registry_, 2, Tv2);
}

void Remote::Start()
{
    EXPECT_TRUE(tv_->Listening()) << "the fake television cannot listen on " << address_;
    StoreProfiles();
    CreateForm();
    EXPECT_TRUE(tv_->WaitForRequests(1)) << "the main window did not pair with TV 1";
}

void Remote::Restart()
{
    form_.reset();
    CreateForm();
}

void Remote::CreateForm()
{
    form_ = std::make_unique<TFormBrisvane>(
        BrisvaneServices{{registry_, protection_, *connector_, keys_, clock_}, FindSessions});
    form_->Show();
    ui::Application::Instance().ProcessMessages();
}

bool Remote::MovePointer(int x, int y)
{
    return gui_->Run([x, y] {
        SetCursorPos(x, y);
        ::Sleep(100); // no message is taken meanwhile, so no tick reads the pointer
    });
}

std::vector<RecordedRequest> Remote::RequestsFrom(std::size_t from) const
{
    std::vector<RecordedRequest> all = tv_->Requests();
    if (from >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

void Remote::DriveModal(const std::function<void()>& modal, const char* windowClass,
                        const std::function<void(HWND window)>& script)
{
    test::DriveModal(*gui_, modal, windowClass, script);
}

// ---- expected requests ----

std::string ExpectedWire(const std::string& host, const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\n" + "Connection: close\r\n" + "Content-Type: text/xml\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Host: " + host + ":8080\r\n" +
           "Accept: */*\r\n" + "User-Agent: UDAP/2.0\r\n" + "\r\n" + body;
}

std::string PairingHelloBody(const std::string& key)
{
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
    for (const auto& request : requests) out.push_back(Describe(request));
    return out;
}

} // namespace brisvane::test
