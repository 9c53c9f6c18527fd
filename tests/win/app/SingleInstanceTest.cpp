// Start-up's single-instance rule, decided in a process of its own as at a real
// start: a top-level window of the class TFormBrisvane makes a new process step
// aside, unless the new process runs under a debugger or the development
// environment's window for this project is open.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "app/Startup.h"

namespace {

constexpr int StepsAside = 1;
constexpr int BecomesTheInstance = 0;

// A top-level window of the test's own making, with the given class and title.
class TopWindow {
public:
    TopWindow(const char* className, const char* title)
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass); // already registered by an earlier case: fine
        hwnd_ = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    }
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;
    ~TopWindow()
    {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }
    HWND Handle() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

std::string ChildPath()
{
    std::string path = BRISVANE_SINGLE_INSTANCE_CHILD;
    if (!path.empty() && path.front() == '/') path = "Z:" + path; // a Linux path: drive Z: under Wine
    return path;
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Starts the child, as a debugger of it when asked, and returns its exit code
// (-1 when it could not be started or did not end within a minute).
int RunChild(bool underDebugger)
{
    std::string commandLine = "\"" + ChildPath() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const DWORD flags = underDebugger ? DEBUG_ONLY_THIS_PROCESS : 0;
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &info)) {
        ADD_FAILURE() << "cannot start " << commandLine << ", error " << GetLastError();
        return -1;
    }
    const Handle process(info.hProcess);
    const Handle thread(info.hThread);
    if (underDebugger) {
        const DWORD deadline = GetTickCount() + 60000;
        for (;;) {
            DEBUG_EVENT event{};
            if (!WaitForDebugEvent(&event, 1000)) {
                if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
                    TerminateProcess(info.hProcess, 99);
                    ADD_FAILURE() << "the debugged child did not end";
                    return -1;
                }
                continue;
            }
            DWORD continueStatus = DBG_CONTINUE;
            if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
                const Handle file(event.u.CreateProcessInfo.hFile);
            } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
                const Handle file(event.u.LoadDll.hFile);
            } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                       event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                continueStatus = DBG_EXCEPTION_NOT_HANDLED; // the child's own, not the loader's breakpoint
            }
            const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
            if (ended) break;
        }
    }
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 99);
        ADD_FAILURE() << "the child did not end";
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return static_cast<int>(code);
}

struct Case {
    const char* Name;
    bool RunningInstance;   // a TFormBrisvane window exists
    const char* OtherTitle; // the title of another top-level window, or nullptr
    bool UnderDebugger;     // the new process is started under a debugger
    int Expected;
};

const Case Cases[] = {
    {"Alone", false, nullptr, false, BecomesTheInstance},
    {"BesideARunningInstance", true, nullptr, false, StepsAside},
    {"UnderADebugger", true, nullptr, true, BecomesTheInstance},
    {"WithTheProjectOpen", true, brisvane::DevelopmentEnvironmentTitle, false, BecomesTheInstance},
    {"WithAnotherProjectOpen", true, "Code::Blocks 20.03 - Other", false, StepsAside},
    {"DebuggerWithoutARunningInstance", false, nullptr, true, BecomesTheInstance},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.Name;
}

class SingleInstanceTest : public ::testing::TestWithParam<Case> {};

TEST_P(SingleInstanceTest, DecidesAsTheRuleSays)
{
    const Case& c = GetParam();
    ASSERT_EQ(FindWindowA("TFormBrisvane", nullptr), nullptr) << "a remote is already running in this session";
    ASSERT_EQ(FindWindowA(nullptr, brisvane::DevelopmentEnvironmentTitle), nullptr);
    std::unique_ptr<TopWindow> running;
    std::unique_ptr<TopWindow> other;
    if (c.RunningInstance) {
        running = std::make_unique<TopWindow>("TFormBrisvane", "Brisvane");
        ASSERT_NE(running->Handle(), nullptr);
    }
    if (c.OtherTitle != nullptr) {
        other = std::make_unique<TopWindow>("BrisvaneTestOtherWindow", c.OtherTitle);
        ASSERT_NE(other->Handle(), nullptr);
    }
    EXPECT_EQ(RunChild(c.UnderDebugger), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Starts, SingleInstanceTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

} // namespace
