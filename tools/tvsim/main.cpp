// tvsim: a UDAP 2.0 television simulator for trying the remote without a
// television. See `tvsim --help`.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tools/tvsim/Options.h"
#include "tools/tvsim/Server.h"
#include "tools/tvsim/UniqueFd.h"

namespace {

// The signal handler only writes the signal's number into this pipe; the
// poll loop sees it and ends in an orderly way.
int signalPipe = -1;

// Runs between any two instructions of the program, so it keeps to write, which is
// async-signal-safe, and leaves printing and cleaning up to main.
extern "C" void OnStopSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto ignored = ::write(signalPipe, &byte, 1);
    errno = saved;
}

// On failure the ends opened so far already belong to the caller's two owners, so nothing has to
// be closed here.
bool InstallSignals(tvsim::UniqueFd& readEnd, tvsim::UniqueFd& writeEnd)
{
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) return false;
    readEnd = tvsim::UniqueFd(ends[0]);
    writeEnd = tvsim::UniqueFd(ends[1]);
    for (const int fd : ends) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Set before the handlers go in; a signal arriving earlier would be written to descriptor -1
    // and lost.
    signalPipe = writeEnd.get();

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction ignore {};
    // With SIGPIPE ignored, writing to a connection the peer has closed fails with EPIPE instead
    // of ending the process.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

// Six decimal digits, kept as text because leading zeros count.
std::string RandomKey()
{
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string key;
    for (int i = 0; i < 6; ++i) key.push_back(static_cast<char>('0' + digit(device)));
    return key;
}

// Reads the byte the handler left in the pipe. The read end does not block, so an empty pipe also
// falls through to SIGTERM.
std::string SignalName(int fd)
{
    unsigned char byte = 0;
    if (::read(fd, &byte, 1) == 1 && byte == SIGINT) return "SIGINT";
    return "SIGTERM";
}

} // namespace

// Exits with 2 for bad arguments, 1 when setup or serving fails, and 0 after help, version or a
// stop signal.
int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    tvsim::ParsedOptions parsed = tvsim::ParseOptions(args);
    if (!parsed.Error.empty()) {
        std::cerr << "tvsim: " << parsed.Error << "\n" << tvsim::UsageText();
        return 2;
    }
    if (parsed.Values.Help) {
        std::cout << tvsim::UsageText();
        return 0;
    }
    if (parsed.Values.Version) {
        std::cout << tvsim::VersionText();
        return 0;
    }

    // Declared before the server and so destroyed after it, which keeps the pipe open for the
    // handler while the server shuts down.
    tvsim::UniqueFd signalRead;
    tvsim::UniqueFd signalWrite;
    if (!InstallSignals(signalRead, signalWrite)) {
        std::perror("tvsim: signals");
        return 1;
    }

    // The key is copied out of the options before the next line moves them into the server.
    std::string key = parsed.Values.PairingKey.value_or(RandomKey());
    tvsim::Server server(std::move(parsed.Values), std::move(key));
    std::string error;
    if (!server.Start(error)) {
        std::cerr << "tvsim: " << error << std::endl;
        return 1;
    }
    if (!server.Run(signalRead.get())) {
        server.Finish("an error");
        return 1;
    }
    server.Finish(SignalName(signalRead.get()));
    return 0;
}
