/*
 * Builds the real main window over test doubles and leads a test through its life: profiles go
 * into the registry, the window is made and loads them, and its requests reach a fake television.
 * The rig holds the doubles and the window; the remote adds the television and the way onto the
 * GUI thread. Start comes before the calls that need a window, and the window goes before whatever
 * it talks to.
 */
#include "support/window/RemoteHarness.h"

#include <gtest/gtest.h>

#include "ui/Application.h"

namespace brisvane::test {

// ---- ErrorBoxRecorder ----

ErrorBoxRecorder::ErrorBoxRecorder()
{
    application_.SetErrorSink([this](const std::string& caption, const std::string& text) {
        seen_.push_back({caption, text});
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder() = default;

// ---- MainWindowRig ----

MainWindowRig::MainWindowRig() = default;

MainWindowRig::~MainWindowRig()
{
    form_.reset(); // before the doubles it was made over
}

void MainWindowRig::OpenMainWindow()
{
    form_ = std::make_unique<TFormBrisvane>(
        BrisvaneServices{{registry_, protection_, connector_, keys_, clock_}, FindSessions});
    form_->Show();
    ui::Application::Instance().ProcessMessages();
}

// ---- Remote ----

Remote::Remote(std::string tvAddress, Answer answer)
    : address_(std::move(tvAddress)), tv_(std::make_unique<FakeTv>(address_)), gui_(std::make_unique<GuiThread>())
{
    tv_->SetDefaultAnswer(std::move(answer));
    Tv1 = {"Lounge", address_, "246810"};
    Tv2 = {"Kitchen", "127.0.0.254", "135791"}; // nothing listens there
}

Remote::~Remote()
{
    // The base destructor closes the window too, but runs only after this class's members are
    // gone, so the window must be closed here while the television still exists.
    CloseMainWindow();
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
    OpenMainWindow();
    EXPECT_TRUE(tv_->WaitForRequests(1)) << "the main window did not pair with TV 1";
}

void Remote::Restart()
{
    CloseMainWindow();
    OpenMainWindow();
}

bool Remote::MovePointer(int x, int y)
{
    // SettlePointerAt gives up after 2000 ms and Get after 3000, so a pointer that won't settle
    // comes back as false before the wait itself runs out.
    const bool settled = gui_->Get([x, y] { return SettlePointerAt({x, y}); }).value_or(false);
    EXPECT_TRUE(settled) << "the pointer does not settle at " << x << "," << y;
    return settled;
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

} // namespace brisvane::test
