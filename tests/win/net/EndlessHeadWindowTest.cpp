// The main window against a host at the set's address whose answer has a head
// without end: header lines or "100 Continue" one after another, the
// connection held open. The request fails as soon as the head passes its cap,
// long before the whole-answer limit: the window turns red and takes the next
// click at once, and that click's request fails the same way.
#include <chrono>
#include <string>

#include "support/window/MainWindowFixture.h"

namespace brisvane::test {
namespace {

using namespace std::chrono_literals;

constexpr COLORREF Red = RGB(255, 0, 0);

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    repeated.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

class EndlessHeadTest : public MainWindowTest {};

TEST_F(EndlessHeadTest, TheWindowTurnsRedAtOnceAndTakesTheNextClick)
{
    const struct {
        const char* Name;
        const char* Address;
        std::string Head; // far more than any answer the remote reads
    } cases[] = {
        {"header lines without end", "127.0.62.1", "HTTP/1.1 200 OK\r\n" + Repeat("X-Pad: v\r\n", 100000)},
        {"100 Continue without end", "127.0.62.2", Repeat("HTTP/1.1 100 Continue\r\n\r\n", 40000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeTv tv(c.Address);
        ASSERT_TRUE(tv.Listening());
        tv.SetDefaultAnswer(Answer::Raw(c.Head).Hold());
        StoreProfile(registry_, 1, {"Lounge", c.Address, PairingKey1});

        // The creation's hello meets the head: the whole-answer limit (10 s)
        // would be the end of it without the cap.
        auto start = RealClock::now();
        Open();
        EXPECT_LT(RealClock::now() - start, 5s) << "the window was held by the head";
        EXPECT_EQ(form_->Colour(), Red);
        EXPECT_EQ(ShownColour(), Red) << DescribeShownColours();

        // The window takes a click again, and its request ends the same way.
        start = RealClock::now();
        Click(ButtonId::VolUp);
        EXPECT_LT(RealClock::now() - start, 5s) << "the click's request was held by the head";
        Pump();
        EXPECT_EQ(ShownColour(), Red) << DescribeShownColours();
        const std::vector<RecordedRequest> requests = tv.Finish();
        ASSERT_EQ(requests.size(), 2u) << "the creation's hello and the click's hello";
        EXPECT_EQ(Describe(requests),
                  (std::vector<std::string>{"hello " + std::string(PairingKey1), "hello " + std::string(PairingKey1)}));
        form_.reset();
    }
}

} // namespace
} // namespace brisvane::test
