// Shared main of every test executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#endif

namespace {

// scripts/test counts each test case, a skipped one too, from GoogleTest's own
// report: it names a folder in BRISVANE_TEST_REPORTS, and CTest gives every
// test executable its test's name in BRISVANE_TEST_NAME (cmake/BrisvaneTest.cmake).
// Without both, no report is written.
void AskForTheReport()
{
    const char* folder = std::getenv("BRISVANE_TEST_REPORTS");
    const char* name = std::getenv("BRISVANE_TEST_NAME");
    if (folder == nullptr || name == nullptr || *folder == '\0' || *name == '\0') return;
    std::string path = folder;
#ifdef _WIN32
    // The folder comes from a Linux script; under Wine drive Z: is the Linux root.
    if (path.front() == '/') path = "Z:" + path;
#endif
    GTEST_FLAG_SET(output, "xml:" + path + "/" + name + ".xml");
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // A crashing test must fail the run, not wait for someone to close a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    AskForTheReport(); // before the command line, which may ask for another report
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    WSACleanup();
#endif
    return result;
}
