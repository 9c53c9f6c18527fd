#include "window/RemoteHarness.h"

#include "settings/SettingsStore.h"
#include "ui/Application.h"
#include "udap/SocketConnector.h"

#include <gtest/gtest.h>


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

} // namespace

// ---- Remote ----

Remote::Remote(std::string tvAddress, Answer answer)
    : address_(std::move(tvAddress)), connector_(MakeSocketConnector()),
      tv_(std::make_unique<FakeTv>(address_)), gui_(std::make_unique<GuiThread>())
{
    tv_->SetDefaultAnswer(std::move(answer));
    Tv1 = {"Lounge", address_, "246810"};
    Tv2 = {"Kitchen", "127.0.0.254", "135791"}; // nothing listens there
    ui::Application::Instance().ResetForTests();
    ui::Application::Instance().SetErrorSink(
        [this](const std::string& caption, const std::string& text) { errors_.push_back(caption + "|" + text); });
}

Remote::~Remote()
{
    form_.reset();
    ui::Application::Instance().SetErrorSink(nullptr);
    ui::Application::Instance().ResetForTests();
    tv_.reset();
}

void Remote::StoreProfiles()
{
    const StoredProfile* profiles[] = {&Tv1, &Tv2};
    for (int tv = 1; tv <= 2; ++tv) {
        const StoredProfile& p = *profiles[tv - 1];
        const std::string prefix = "TV" + std::to_string(tv) + "_";
        registry_.SetString(SettingsKeyPath, prefix + "NAME", p.Name);
        registry_.SetString(SettingsKeyPath, prefix + "IP", p.Address);
        registry_.SetValue(SettingsKeyPath, prefix + "PASS",
                           {RegistryType::Binary, brisvane::testing::FakeDataProtection::Sealed(p.Key)});
    }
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
    form_ = std::make_unique<TFormBrisvane>(BrisvaneServices{registry_, protection_, *connector_, keys_, clock_});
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

std::string ShowKeyBody() { return XmlHead + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)"; }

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
    const std::string name = Between(request.Body, "name");
    if (name == "hello") return "hello";
    if (name == "showKey") return "showKey";
    if (name == "HandleKeyInput") return "key " + Between(request.Body, "value");
    if (name == "CursorVisible") return "cursor";
    if (name == "DragMode") return "drag " + Between(request.Body, "value");
    if (name == "HandleTouchMove") return "move " + Between(request.Body, "x") + "," + Between(request.Body, "y");
    if (name == "HandleTouchClick") return "click";
    return request.Raw;
}

std::vector<std::string> Describe(const std::vector<RecordedRequest>& requests)
{
    std::vector<std::string> out;
    for (const auto& request : requests) out.push_back(Describe(request));
    return out;
}

} // namespace brisvane::test
