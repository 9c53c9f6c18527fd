// Starts the real tvsim binary on loopback addresses of its own and talks to
// it over sockets, like the remote does. ctest runs inside a namespace that
// has only loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/tvsim/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts the request bodies built below, and is also what the set's own device description is
// expected to start with.
const std::string Xml = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Gives an empty string for a file that does not exist yet, which lets WaitForOutput poll before
// the child has created its output. Binary mode keeps the recorded bytes as they are.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A fresh directory that is removed with its contents at the end of the scope. Tests declare it
// before their Simulator, so the process is gone before its files are deleted. It cannot be
// copied, as two owners would both remove the directory.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tvsim-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable string and the path is taken
        // from it afterwards. On failure path_ stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir()
    {
        // The overload with an error code does not report failure by throwing, which matters in a
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Our own child process; killed and reaped if a test ends early.
class Simulator {
public:
    // Starts the binary with `args` and sends its stdout and stderr to one file. The constructor
    // does not wait for the set to be ready: a test has to wait for its "listening on" line before
    // connecting.
    Simulator(const std::vector<std::string>& args, fs::path output) : output_(std::move(output))
    {
        std::vector<std::string> all{TVSIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings in `all`, so they are taken only after that vector is
        // complete; adding to it later could move the strings.
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);

        pid_ = ::fork();
        // The child only opens, duplicates and executes, since everything that allocates was done
        // before the fork. Both descriptors share one file offset, so the two streams do not
        // overwrite each other. _exit skips the parent's exit handlers and buffered output; 127 is
        // the shell's code for a command that could not be run.
        if (pid_ == 0) {
            const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Simulator()
    {
        // pid_ is -1 when fork failed or the process has been reaped. The check matters, because
        // kill with -1 addresses every process the caller may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Reads the file anew on each call, so it returns everything printed up to now.
    std::string Output() const { return ReadFile(output_); }
    pid_t Pid() const { return pid_; }

    // Polls every 10 ms for `text` anywhere in the output so far, so a line printed long before
    // matches at once. The text is looked for before the clock is read, which gives at least one
    // look even with a tiny limit.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = 5000ms) const
    {
        const auto end = Clock::now() + limit;
        while (Output().find(text) == std::string::npos) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // The exit code, or -1 when it did not end by itself within the limit.
    int WaitForExit(std::chrono::milliseconds limit = 10000ms)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The process is reaped and its number may be given to another one, so the
                // destructor must not signal it any more. When the limit passes instead, pid_ is
                // kept and the destructor kills the process.
                pid_ = -1;
                // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL
                // gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Returns the exit code. A 0 shows that the set handled the signal and ended by itself, since
    // an unhandled SIGTERM would give 143. Call it only while the process has not been reaped, as
    // pid_ is -1 afterwards.
    int Stop(int signal)
    {
        ::kill(pid_, signal);
        return WaitForExit();
    }

private:
    pid_t pid_ = -1;
    fs::path output_;
};

// One TCP connection, opened by the constructor and kept for the life of the object. The port is
// fixed, so sets that run side by side are told apart by their loopback address alone.
class Client {
public:
    explicit Client(const std::string& address) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8080);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        // Remembered instead of asserted, because GoogleTest's ASSERT cannot be used in a
        // constructor. Tests ask Connected() or let Send fail.
        connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    bool Connected() const { return connected_; }

    // send may take just part of the bytes, hence the loop. With MSG_NOSIGNAL a connection closed
    // by the set makes this return false, where SIGPIPE would end the whole test process.
    bool Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t put = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }

    // Reads until the other side closes or nothing arrives within `limit`.
    std::string Receive(std::chrono::milliseconds limit, bool* closed = nullptr)
    {
        std::string got;
        // One deadline for the whole read: a set that sends a byte now and then cannot stretch it,
        // because `left` is worked out again on each pass.
        const auto end = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd polled{fd_.get(), POLLIN, 0};
            // The check of `left` must come first, as poll takes a negative timeout to mean
            // waiting forever.
            if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative value an error such as a reset; both count as
            // closed. Running out of time is the other way out and leaves *closed false.
            if (n <= 0) {
                if (closed != nullptr) *closed = true;
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        if (closed != nullptr) *closed = false;
        return got;
    }

private:
    tvsim::UniqueFd fd_;
    bool connected_ = false;
};

// Builds a complete POST. Content-Length is always the body's size in bytes, so a test that passes
// a broken body such as "<envelope><api" sends a complete request of 14 body bytes whose XML alone
// is wrong.
std::string Wire(const std::string& address, const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nConnection: close\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nHost: " + address +
           ":8080\r\nAccept: */*\r\nUser-Agent: UDAP/2.0\r\n\r\n" + body;
}

// The key goes into the XML as it is, without escaping. The log test relies on this to send a line
// break and control bytes inside a key.
std::string HelloWire(const std::string& address, const std::string& key)
{
    return Wire(address, "/udap/api/pairing",
                Xml + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
                    "</value><port></port></api></envelope>");
}

std::string KeyWire(const std::string& address, int code)
{
    return Wire(address, "/udap/api/command",
                Xml + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + std::to_string(code) +
                    "</value></api></envelope>");
}

std::string ShowKeyWire(const std::string& address)
{
    return Wire(address, "/udap/api/pairing",
                Xml + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)");
}

// Sends one request and returns the whole answer (the set closes after it).
std::string Exchange(const std::string& address, const std::string& bytes)
{
    // Returns a value, so failures are recorded with EXPECT and the caller gets an empty or
    // partial answer to compare. It demands that the set closes the connection, which makes it
    // unsuitable for a set started with --silent.
    Client client(address);
    EXPECT_TRUE(client.Connected()) << address;
    EXPECT_TRUE(client.Send(bytes));
    bool closed = false;
    std::string answer = client.Receive(5000ms, &closed);
    EXPECT_TRUE(closed) << "the set must close after its answer";
    return answer;
}

std::string StatusLine(const std::string& answer)
{
    // Without a line end find returns npos and the whole text comes back, so an empty answer gives
    // an empty status line.
    return answer.substr(0, answer.find("\r\n"));
}

// Splits each line at its first '=', so a value may contain further ones, and skips lines without
// any. Tests read fields with operator[], which gives "" for a missing name and so fails the
// comparison instead of crashing.
std::map<std::string, std::string> ReadState(const fs::path& path)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// One request from the record file: its number counted from 1, its time in milliseconds and its
// bytes as received.
struct Frame {
    int Number;
    long Ms;
    std::string Bytes;
};

// Reads entries made of a header line "=== number ms count", then exactly `count` bytes, then a
// newline. Going by the count lets recorded requests contain newlines, or even the marker, without
// being split.
std::vector<Frame> ReadRecord(const fs::path& path)
{
    const std::string text = ReadFile(path);
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lineEnd = text.find('\n', at);
        // A header line without its newline ends the reading, and the entries found so far are
        // returned.
        if (lineEnd == std::string::npos) break;
        std::istringstream header(text.substr(at, lineEnd - at));
        std::string marker;
        Frame frame{};
        std::size_t count = 0;
        header >> marker >> frame.Number >> frame.Ms >> count;
        EXPECT_EQ(marker, "===");
        frame.Bytes = text.substr(lineEnd + 1, count);
        EXPECT_EQ(text.substr(lineEnd + 1 + count, 1), "\n");
        frames.push_back(frame);
        // Steps over the header's newline, the bytes and the closing newline. With the header
        // ending at 10 and a count of 5 the bytes are at 11 to 15, the newline at 16 and the next
        // header at 17.
        at = lineEnd + 1 + count + 1;
    }
    return frames;
}

TEST(TvsimProcess, ServesTheRemoteRecordsAndEndsOnSigterm)
{
    const std::string address = "127.0.77.1";
    TempDir dir;
    const fs::path state = dir.Path() / "state";
    const fs::path record = dir.Path() / "record";
    Simulator tv({"--address", address, "--key", "5821", "--state-file", state.string(), "--record", record.string()},
                 dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("listening on 127.0.77.1:8080, pairing key 5821")) << tv.Output();
    // The state file has to exist, with its counter at 0, by the time the set says it is
    // listening.
    EXPECT_EQ(ReadState(state)["requests"], "0");

    // Runs in step with `statuses` below. The first key comes before pairing and is refused,
    // showKey works unpaired, the wrong key is refused, and after the right one the three keys are
    // accepted. Every request uses a new connection, so the pairing must hang on the client's
    // address and not on the connection.
    const std::vector<std::string> sent{
        KeyWire(address, 24), ShowKeyWire(address), HelloWire(address, "0000"), HelloWire(address, "5821"),
        KeyWire(address, 24), KeyWire(address, 24), KeyWire(address, 26),
    };
    const std::vector<std::string> statuses{"401 Unauthorized", "200 OK", "401 Unauthorized", "200 OK", "200 OK",
                                            "200 OK",           "200 OK"};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::string answer = Exchange(address, sent[i]);
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 " + statuses[i]) << i;
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    }

    // Read straight after the last answer without waiting, so the set must have updated the state
    // file before it closes the connection.
    auto values = ReadState(state);
    // 10 plus the two accepted presses; the one sent before pairing does not count.
    EXPECT_EQ(values["volume"], "12");
    EXPECT_EQ(values["mute"], "on");
    EXPECT_EQ(values["paired"], "127.0.0.1");
    // Refused requests are counted as well, so this is the number sent and not the number
    // accepted.
    EXPECT_EQ(values["requests"], "7");
    EXPECT_EQ(values["last_status"], "200");

    const std::vector<Frame> frames = ReadRecord(record);
    ASSERT_EQ(frames.size(), sent.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Number, static_cast<int>(i + 1));
        // The record must hold each request byte for byte, the refused ones included.
        EXPECT_EQ(frames[i].Bytes, sent[i]) << i;
        if (i > 0) {
            EXPECT_GE(frames[i].Ms, frames[i - 1].Ms);
        }
    }

    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    const std::string out = tv.Output();
    // Log numbers count from 1 over all requests, so #2 is sent[1], the showKey, and #6 below is
    // sent[5], the second accepted volume step.
    EXPECT_NE(out.find("[tvsim 127.0.77.1] #2 showKey: pairing key shown on screen: 5821 -> "), std::string::npos)
        << out;
    EXPECT_NE(out.find("[tvsim 127.0.77.1] #6 key 24 (Vol+) -> power=on volume=12 mute=off channel=1 input=TV "
                       "menu=none pointer=960,540 visible=no drag=off clicks=0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("stopped by SIGTERM after 7 requests -> power=on volume=12 mute=on"), std::string::npos) << out;
}

TEST(TvsimProcess, SurvivesBadClientsAndEndsOnSigint)
{
    const std::string address = "127.0.77.2";
    TempDir dir;
    Simulator tv({"--address", address}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();

    // A client that connects and says nothing must not hold up the others.
    Client idle(address);
    ASSERT_TRUE(idle.Connected());
    // Stays open, like `idle`, until the end of the test. It announces a body of 500 bytes and
    // sends 10, so the set keeps waiting for the rest while it serves the requests below.
    Client halfway(address);
    ASSERT_TRUE(halfway.Send("POST /udap/api/command HTTP/1.1\r\nContent-Length: 500\r\n\r\n<envelope>"));

    // Four ways to be malformed: no request line, a complete request with broken XML, an unknown
    // path, and 70000 bytes without a line end. Exchange keeps its sending side open, so the 400
    // has to be decided from what has arrived, not from the end of the input.
    EXPECT_EQ(StatusLine(Exchange(address, "garbage\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, Wire(address, "/udap/api/command", "<envelope><api"))),
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, Wire(address, "/udap/api/nothing", ""))), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, std::string(70000, 'x'))), "HTTP/1.1 400 Bad Request");
    // 43 bytes: 33 for the request line with its line end and 10 for the cut header name. The log
    // is expected to report this very number further down.
    const std::string halfSent = "POST /udap/api/command HTTP/1.1\r\nContent-Le";
    {
        Client leaver(address);
        ASSERT_TRUE(leaver.Send(halfSent));
    } // closes with a request half sent
    {
        // Connects and closes at once without sending a byte.
        Client empty(address);
    }

    const std::string answer = Exchange(address, ShowKeyWire(address));
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(tv.WaitForOutput("incomplete request of " + std::to_string(halfSent.size()) +
                                 " bytes: closed without answer (the client closed the connection)"))
        << tv.Output();

    // `idle` and `halfway` are still connected here, so the set must be able to end with open
    // connections.
    EXPECT_EQ(tv.Stop(SIGINT), 0);
    EXPECT_NE(tv.Output().find("stopped by SIGINT after"), std::string::npos) << tv.Output();
}

TEST(TvsimProcess, RandomKeyHasSixDigitsAndPairs)
{
    const std::string address = "127.0.77.3";
    TempDir dir;
    const fs::path state = dir.Path() / "state";
    Simulator tv({"--address", address, "--state-file", state.string()}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
    // Without --key the set makes up a key itself. The state file is the test's way to learn it,
    // and the log and the pairing must then agree with it.
    const std::string key = ReadState(state)["key"];
    // Asserted, because a missing field reads as an empty string here, which the digit check below
    // would accept.
    ASSERT_EQ(key.size(), 6u);
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    EXPECT_NE(tv.Output().find("pairing key " + key), std::string::npos);
    EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, key))), "HTTP/1.1 200 OK");
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimProcess, AnswerModesForTests)
{
    // The blocks share this directory but each has its own address and output file, and each set
    // is stopped before the next one starts.
    TempDir dir;
    {
        const std::string address = "127.0.77.10";
        Simulator tv({"--address", address, "--status", "503", "--key", "1"}, dir.Path() / "status");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        // The hello carries the right key, so the 503 shows that --status overrides the answer the
        // request would have got.
        EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, "1"))), "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
    {
        const std::string address = "127.0.77.11";
        Simulator tv({"--address", address, "--close"}, dir.Path() / "close");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        // Exchange still requires that the bytes could be sent and that the connection was closed,
        // so an empty string here means a close without an answer.
        EXPECT_EQ(Exchange(address, ShowKeyWire(address)), "");
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
    {
        const std::string address = "127.0.77.12";
        Simulator tv({"--address", address, "--silent"}, dir.Path() / "silent");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        Client client(address);
        ASSERT_TRUE(client.Send(ShowKeyWire(address)));
        // Starts as true, so the false expected below can only have been set by Receive.
        bool closed = true;
        EXPECT_EQ(client.Receive(700ms, &closed), "");
        EXPECT_FALSE(closed) << "a silent set keeps the connection open";
        EXPECT_TRUE(tv.WaitForOutput("#1 showKey: no answer (silent)")) << tv.Output();
        // Even with that connection open it ends at once on SIGTERM.
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
    {
        const std::string address = "127.0.77.13";
        Simulator tv({"--address", address, "--delay", "300"}, dir.Path() / "delay");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        // Taken before connecting. Only a lower bound is checked, so a slow machine cannot make
        // this fail.
        const auto start = Clock::now();
        EXPECT_EQ(StatusLine(Exchange(address, ShowKeyWire(address))), "HTTP/1.1 200 OK");
        EXPECT_GE(Clock::now() - start, 300ms);
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
}

TEST(TvsimProcess, HelpBadOptionsAndBusyAddress)
{
    TempDir dir;
    {
        Simulator help({"--help"}, dir.Path() / "help");
        EXPECT_EQ(help.WaitForExit(), 0);
        // rfind with position 0 can match at the very start only, so this means "begins with". The
        // same idiom is used in the tests below.
        EXPECT_EQ(help.Output().rfind("Usage: tvsim", 0), 0u) << help.Output();
    }
    {
        Simulator bad({"--port", "none"}, dir.Path() / "bad");
        // Exit codes tell the causes apart: 2 for options that cannot be understood, 1 for an
        // address that cannot be used, 0 for --help.
        EXPECT_EQ(bad.WaitForExit(), 2);
        EXPECT_NE(bad.Output().find("--port needs a number"), std::string::npos) << bad.Output();
    }
    {
        const std::string address = "127.0.77.20";
        Simulator first({"--address", address}, dir.Path() / "first");
        // The second set may be started only once the first holds the port; otherwise either of
        // them could win it.
        ASSERT_TRUE(first.WaitForOutput("listening on")) << first.Output();
        Simulator second({"--address", address}, dir.Path() / "second");
        EXPECT_EQ(second.WaitForExit(), 1);
        EXPECT_NE(second.Output().find("127.0.77.20:8080"), std::string::npos) << second.Output();
        EXPECT_EQ(first.Stop(SIGTERM), 0);
    }
}

// ---- discovery --------------------------------------------------------------

const std::string Group = "239.255.255.250";
// The search target of the service. It is also the part after "::" in the USN of each answer,
// whichever target was searched for.
const std::string Netrcu = "urn:schemas-udap:service:netrcu:1";

// The namespace the tests run in has only loopback; for the SSDP group to
// reach the sets it needs multicast on lo and a route for the group there (the
// scripts' sandbox sets both up; a bare `unshare -n` does not). Refuses to
// touch the routes of a machine that has any other interface.
bool EnsureLoopbackMulticast(std::string& why)
{
    // awk splits a line such as "2: eth0: <...>" at ": " and prints the name unless it is lo.
    // `test -z` succeeds when nothing was printed, so a non-zero result means another interface
    // exists.
    if (std::system("test -z \"$(ip -o link show | awk -F': ' '$2 != \"lo\" {print $2}')\"") != 0) {
        why = "interfaces other than loopback are visible: run the tests inside a loopback-only namespace";
        return false;
    }
    // "route replace" works whether or not the route is there already, so each discovery test can
    // call this again. The route is for the group's single address, which leaves other
    // destinations as they were.
    if (std::system("ip link set lo multicast on && ip route replace 239.255.255.250/32 dev lo") != 0) {
        why = "cannot set up multicast on lo";
        return false;
    }
    return true;
}

// A multicast search. The quotes belong to the value of MAN, and MX is the number of seconds over
// which a set may spread its answer.
std::string MSearch(const std::string& target, int mx = 1)
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " + std::to_string(mx) +
           "\r\nST: " + target + "\r\n\r\n";
}

struct Datagram {
    std::string From; // sender address
    std::string Bytes;
};

// A UDP socket on loopback that sends to the group and reads what comes back.
class Searcher {
public:
    // Binds to the given address with a port chosen by the kernel. That address is what the sets
    // see as the sender, so tests use it to play several hosts. An empty string leaves the address
    // open and the route decides.
    explicit Searcher(const std::string& bindAddress = "127.0.0.1")
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        if (!bindAddress.empty()) ::inet_pton(AF_INET, bindAddress.c_str(), &own.sin_addr);
        bound_ = ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) == 0;
    }

    bool Bound() const { return bound_; }

    // Lets the socket send to a broadcast address (127.255.255.255 here).
    bool AllowBroadcast()
    {
        // Without this option the kernel refuses to send to a broadcast address.
        const int yes = 1;
        return ::setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) == 0;
    }

    bool SendTo(const std::string& address, std::uint16_t port, const std::string& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        // A datagram is sent whole or not at all, so no loop is needed. An empty one succeeds with
        // 0 == 0.
        return ::sendto(fd_.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next datagram from `from` (any sender when empty) within `limit`;
    // datagrams from other senders are kept aside in Others().
    std::optional<Datagram> Next(const std::string& from, std::chrono::milliseconds limit = 10000ms)
    {
        // The deadline covers the whole call: datagrams from other senders are set aside but do
        // not extend it.
        const auto end = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd polled{fd_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            // Larger than any UDP datagram, so nothing is cut off.
            std::array<char, 65536> buffer{};
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t n =
                ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
            if (n < 0) return std::nullopt;
            std::array<char, INET_ADDRSTRLEN> text{};
            ::inet_ntop(AF_INET, &sender.sin_addr, text.data(), text.size());
            Datagram got{text.data(), std::string(buffer.data(), static_cast<std::size_t>(n))};
            if (from.empty() || got.From == from) return got;
            // Kept in order of arrival. Later calls of Next do not return these again.
            others_.push_back(got);
        }
    }

    const std::vector<Datagram>& Others() const { return others_; }

private:
    tvsim::UniqueFd fd_;
    bool bound_ = false;
    std::vector<Datagram> others_;
};

// The headers of an SSDP answer by name; "status" holds the first line.
std::map<std::string, std::string> AnswerHeaders(const std::string& answer)
{
    std::map<std::string, std::string> headers;
    // If there is no line end at all, the whole text becomes the status: `at` is npos, adding 2
    // wraps it round to 1, and the first find below ends the loop.
    std::size_t at = answer.find("\r\n");
    headers["status"] = answer.substr(0, at);
    for (at += 2; at < answer.size();) {
        const auto end = answer.find("\r\n", at);
        // A line end right at `at` is the empty line that closes the headers; a last line without
        // its line end is ignored.
        if (end == std::string::npos || end == at) break;
        const std::string line = answer.substr(at, end - at);
        const auto colon = line.find(':');
        // Skips the spaces after the colon. "EXT:" has nothing after it, so the search gives npos
        // and the value is stored as "".
        const auto value = line.find_first_not_of(' ', colon + 1);
        headers[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
        at = end + 2;
    }
    // An extra entry whose name contains spaces, so it cannot clash with a header. It counts
    // towards the size of the map, which ExpectAnswer checks.
    headers["ends with an empty line"] =
        answer.size() >= 4 && answer.substr(answer.size() - 4) == "\r\n\r\n" ? "yes" : "no";
    return headers;
}

// Checks one answer completely. Being a void function it may use ASSERT, which leaves this
// function but not the calling test. An empty `uuid` means the set was started without one, and
// then only the form of the USN is checked.
void ExpectAnswer(const std::optional<Datagram>& got, const std::string& address, const std::string& target,
                  const std::string& uuid)
{
    ASSERT_TRUE(got.has_value()) << "no answer from " << address << " to a search for " << target;
    EXPECT_EQ(got->From, address);
    auto headers = AnswerHeaders(got->Bytes);
    EXPECT_EQ(headers["status"], "HTTP/1.1 200 OK") << got->Bytes;
    EXPECT_EQ(headers["CACHE-CONTROL"], "max-age=1800") << got->Bytes;
    // Must come before the operator[] on the next line, which would itself add a missing EXT as
    // empty and hide its absence.
    EXPECT_EQ(headers.count("EXT"), 1u) << got->Bytes;
    EXPECT_EQ(headers["EXT"], "") << got->Bytes;
    EXPECT_EQ(headers["LOCATION"], "http://" + address + ":8080/udap/api/data?target=netrcu.xml") << got->Bytes;
    EXPECT_EQ(headers["SERVER"].rfind("Linux/", 0), 0u) << got->Bytes;
    EXPECT_NE(headers["SERVER"].find(" UDAP/2.0 tvsim/"), std::string::npos) << got->Bytes;
    EXPECT_EQ(headers["ST"], target) << got->Bytes;
    const std::string& usn = headers["USN"];
    // The 7 is "uuid:" and "::" together, so being longer than that plus the service name means
    // the uuid itself has at least one character.
    if (uuid.empty()) // derived by the set: any, as long as the form is right
        EXPECT_TRUE(usn.size() > 7 + Netrcu.size() && usn.rfind("uuid:", 0) == 0 &&
                    usn.substr(usn.size() - Netrcu.size() - 2) == "::" + Netrcu)
            << got->Bytes;
    else
        EXPECT_EQ(usn, "uuid:" + uuid + "::" + Netrcu) << got->Bytes;
    EXPECT_EQ(headers["ends with an empty line"], "yes") << got->Bytes;
    // A missing header was already added as empty by operator[] above, so what shows here is a
    // header too many.
    EXPECT_EQ(headers.size(), 8u) << got->Bytes; // status, six headers, the end mark
}

std::string HttpGet(const std::string& address, const std::string& path)
{
    return Exchange(address, "GET " + path + " HTTP/1.1\r\nHost: " + address + ":8080\r\nConnection: close\r\n\r\n");
}

std::string Body(const std::string& answer)
{
    // The body starts after the first empty line. An answer without one gives an empty string.
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

// Tests the surroundings rather than the set: the group must travel over lo and addresses
// elsewhere must have no route. If this fails, failures of the other discovery tests say little
// about tvsim.
TEST(TvsimDiscovery, LoopbackCarriesTheSsdpGroupAndNothingLeaves)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    EXPECT_EQ(std::system("ip route get 239.255.255.250 | grep -q 'dev lo'"), 0);
    EXPECT_NE(std::system("ip route get 192.168.0.40 >/dev/null 2>&1"), 0) << "a real address must stay unreachable";

    // A member of the group on an address of its own, like a set.
    tvsim::UniqueFd member(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Both options must be set before bind, so that several sockets on this machine can share the
    // SSDP port.
    const int yes = 1;
    ::setsockopt(member.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(member.get(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    // Bound to the group's address rather than an address of the host, so on Linux this socket
    // receives only what was sent to the group.
    sockaddr_in port{};
    port.sin_family = AF_INET;
    port.sin_port = htons(1900);
    ::inet_pton(AF_INET, Group.c_str(), &port.sin_addr);
    ASSERT_EQ(::bind(member.get(), reinterpret_cast<const sockaddr*>(&port), sizeof port), 0) << std::strerror(errno);
    // The interface is named by one of its addresses. Any loopback address leads to lo, which is
    // where the group has to be joined.
    ip_mreq membership{};
    ::inet_pton(AF_INET, Group.c_str(), &membership.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.78.9", &membership.imr_interface);
    ASSERT_EQ(::setsockopt(member.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0)
        << std::strerror(errno);

    // From 127.0.0.1, and from a socket bound to no address (the route decides).
    for (const std::string& from : {std::string("127.0.0.1"), std::string()}) {
        Searcher searcher(from);
        ASSERT_TRUE(searcher.Bound());
        // Carries the sender's name, so a late datagram of the first round cannot pass for the
        // second.
        const std::string mark = "hello from '" + from + "'";
        ASSERT_TRUE(searcher.SendTo(Group, 1900, mark)) << std::strerror(errno);
        bool arrived = false;
        const auto end = Clock::now() + 10s;
        while (!arrived && Clock::now() < end) {
            pollfd polled{member.get(), POLLIN, 0};
            // Waits a second at most, so that the loop gets back to its own deadline.
            if (::poll(&polled, 1, 1000) <= 0) continue;
            std::array<char, 2048> buffer{};
            const ssize_t n = ::recv(member.get(), buffer.data(), buffer.size(), 0);
            arrived = n > 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == mark;
        }
        EXPECT_TRUE(arrived) << mark;
    }
}

TEST(TvsimDiscovery, AnswersItsTargetsOnceFromItsAddressAndServesItsDescription)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    const std::string address = "127.0.78.1";
    TempDir dir;
    const fs::path state = dir.Path() / "state";
    const fs::path record = dir.Path() / "record";
    // No wait before answers: each answer leaves before the next search is
    // read, so a second answer to one search would come before the next one.
    Simulator tv({"--address", address, "--key", "4242", "--ssdp", "--ssdp-delay-max", "0", "--uuid", "feed-1",
                  "--name", "A&B <x>", "--model", "tvsim \xC3\xA9", "--state-file", state.string(), "--record",
                  record.string()},
                 dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("answers SSDP searches on 239.255.255.250:1900 and UDP 1990 as uuid:feed-1"))
        << tv.Output();

    // One socket for the whole test: answers are read in the order they arrive, and that order is
    // what shows whether something was answered that should not have been.
    Searcher searcher;
    ASSERT_TRUE(searcher.Bound());
    // None of these may be answered: a foreign target, another version of the service, an
    // announcement, a search without MAN, garbage, an empty datagram and an answer. The garbage
    // needs its length of 14 given, because a plain literal would end at the leading zero byte.
    const std::vector<std::string> ignored{
        MSearch("upnp:rootdevice"),
        MSearch("urn:schemas-udap:service:netrcu:2"),
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: " + Netrcu + "\r\nNTS: ssdp:alive\r\n\r\n",
        "M-SEARCH * HTTP/1.1\r\nST: " + Netrcu + "\r\n\r\n", // no MAN
        std::string("\0\xff garbage\r\n\r\n", 14),
        "",
        "HTTP/1.1 200 OK\r\nST: " + Netrcu + "\r\n\r\n",
    };
    for (const std::string& target : {Netrcu, std::string("ssdp:all")}) {
        ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(target)));
        // In the second pass this is also the check on the ignored datagrams of the first: an
        // answer to one of them would be read here in place of the expected one.
        ExpectAnswer(searcher.Next(address), address, target, "feed-1");
        for (const std::string& datagram : ignored) ASSERT_TRUE(searcher.SendTo(Group, 1900, datagram));
    }
    // The next answer is the one to this search: nothing above got one.
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch("ssdp:all", 3)));
    ExpectAnswer(searcher.Next(address), address, "ssdp:all", "feed-1");
    EXPECT_TRUE(tv.WaitForOutput("search for upnp:rootdevice from 127.0.0.1:")) << tv.Output();
    // A target from the network reaches the terminal without its control bytes.
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch("x\x1b[2Jy")));
    // The escape byte has to appear in the log as the four characters \x1b; the doubled backslash
    // is C++ spelling.
    EXPECT_TRUE(tv.WaitForOutput("search for x\\x1b[2Jy from 127.0.0.1:")) << tv.Output();

    // The HTTP side goes on: the description, then the POSTs as before.
    const std::string description = HttpGet(address, "/udap/api/data?target=netrcu.xml");
    EXPECT_EQ(StatusLine(description), "HTTP/1.1 200 OK");
    EXPECT_NE(description.find("\r\nContent-Type: text/xml; charset=utf-8\r\n"), std::string::npos) << description;
    const std::string xml = Body(description);
    // The length must count bytes, not characters: the accented letter in the model name takes
    // two.
    EXPECT_NE(description.find("\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n"), std::string::npos);
    // The name's & and < > have to be escaped for XML, while the UTF-8 letter goes through
    // unchanged.
    EXPECT_EQ(xml, Xml + "<envelope><device><deviceType>urn:schemas-udap:device:netrcu:1</deviceType>"
                         "<modelName>tvsim \xC3\xA9</modelName><friendlyName>A&amp;B &lt;x&gt;</friendlyName>"
                         "<uuid>feed-1</uuid></device></envelope>");
    EXPECT_EQ(StatusLine(HttpGet(address, "/udap/api/data?target=other.xml")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusLine(Exchange(address, KeyWire(address, 24))), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, "4242"))), "HTTP/1.1 200 OK");
    EXPECT_EQ(StatusLine(Exchange(address, KeyWire(address, 24))), "HTTP/1.1 200 OK");
    // Two volume keys were sent, but the first came before the hello and was refused, so the
    // volume went up once.
    EXPECT_EQ(ReadState(state)["volume"], "11");
    // Two GETs and three POSTs. The searches are not counted, and the record below holds the same
    // five.
    EXPECT_EQ(ReadState(state)["requests"], "5");
    const std::vector<Frame> frames = ReadRecord(record);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].Bytes.rfind("GET /udap/api/data?target=netrcu.xml HTTP/1.1\r\n", 0), 0u);

    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    const std::string out = tv.Output();
    EXPECT_NE(out.find("#1 GET /udap/api/data?target=netrcu.xml: device description -> "), std::string::npos) << out;
    for (const std::string& target : {Netrcu, std::string("ssdp:all")})
        EXPECT_NE(out.find("search for " + target + " from 127.0.0.1:"), std::string::npos) << out;
}

TEST(TvsimDiscovery, AnswersComeWithinTheSearchersWait)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    const std::string address = "127.0.78.2";
    TempDir dir;
    // Started without --ssdp-delay-max, so the set spreads its answer over the time the searcher
    // allows.
    Simulator tv({"--address", address, "--ssdp"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("answers SSDP searches")) << tv.Output();
    Searcher searcher;
    // Taken before sending, so the elapsed time below covers the whole way there and back.
    const auto sent = Clock::now();
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(Netrcu, 1)));
    // While the answer waits for its moment, the set serves HTTP at once.
    EXPECT_EQ(StatusLine(Exchange(address, ShowKeyWire(address))), "HTTP/1.1 200 OK");
    const std::optional<Datagram> got = searcher.Next(address);
    // MX 1: the answer leaves within a second; the upper bound is generous for a loaded machine.
    EXPECT_LT(Clock::now() - sent, 8s);
    ExpectAnswer(got, address, Netrcu, "");
    EXPECT_TRUE(tv.WaitForOutput("answered after ")) << tv.Output();
    const std::string out = tv.Output();
    // 15 is the length of "answered after ". stoi then reads the number and stops at the first
    // character that is not a digit.
    const auto at = out.find("answered after ") + 15;
    // The strict check of the one second allowed by MX 1 uses the set's own figure, which a slow
    // test process cannot distort.
    EXPECT_LE(std::stoi(out.substr(at)), 1000) << out;
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimDiscovery, TwoSetsAnswerOneSearchEachFromItsOwnAddressAndOnlyWithSsdp)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    TempDir dir;
    // In sorted order, because the senders of each round are sorted and compared with this list as
    // a whole.
    const std::vector<std::string> addresses{"127.0.0.3", "127.0.0.4"};
    Simulator first({"--address", addresses[0], "--ssdp", "--ssdp-delay-max", "0"}, dir.Path() / "first");
    Simulator second({"--address", addresses[1], "--ssdp", "--ssdp-delay-max", "0"}, dir.Path() / "second");
    // Told how long to wait but not to answer: it must stay quiet.
    Simulator quiet({"--address", "127.0.78.5", "--ssdp-delay-max", "0"}, dir.Path() / "quiet");
    ASSERT_TRUE(first.WaitForOutput("answers SSDP searches")) << first.Output();
    ASSERT_TRUE(second.WaitForOutput("answers SSDP searches")) << second.Output();
    ASSERT_TRUE(quiet.WaitForOutput("listening on")) << quiet.Output();
    // Checked once the set is listening: without --ssdp its start messages must not mention
    // searches at all.
    EXPECT_EQ(quiet.Output().find("SSDP"), std::string::npos) << quiet.Output();

    Searcher searcher;
    std::map<std::string, std::string> usn;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(round == 0 ? Netrcu : "ssdp:all")));
        std::vector<std::string> from;
        // The two answers may come in either order, so they are collected first and sorted
        // afterwards.
        while (from.size() < 2) {
            const std::optional<Datagram> got = searcher.Next("");
            ASSERT_TRUE(got.has_value()) << "answers so far: " << from.size();
            if (got->From == "127.0.78.5") ADD_FAILURE() << "a set without --ssdp answered";
            // Answers from senders outside this test are left out of the count. A set that
            // answered twice would fill both places and fail the comparison below.
            if (std::find(addresses.begin(), addresses.end(), got->From) == addresses.end()) continue;
            EXPECT_EQ(AnswerHeaders(got->Bytes)["LOCATION"],
                      "http://" + got->From + ":8080/udap/api/data?target=netrcu.xml");
            from.push_back(got->From);
            usn[got->From] = AnswerHeaders(got->Bytes)["USN"];
        }
        std::sort(from.begin(), from.end());
        EXPECT_EQ(from, addresses) << "round " << round;
    }
    // Both sets were started without --uuid, so the difference has to come from what each one
    // derives by itself.
    EXPECT_NE(usn[addresses[0]], usn[addresses[1]]) << "each set has a uuid of its own";
    // Without --ssdp the description is served all the same, and no search was heard.
    EXPECT_NE(Body(HttpGet("127.0.78.5", "/udap/api/data?target=netrcu.xml")).find("<friendlyName>tvsim 127.0.78.5<"),
              std::string::npos);
    EXPECT_EQ(quiet.Output().find("search for"), std::string::npos) << quiet.Output();
    EXPECT_EQ(first.Stop(SIGTERM), 0);
    EXPECT_EQ(second.Stop(SIGTERM), 0);
    EXPECT_EQ(quiet.Stop(SIGTERM), 0);
}

// ---- discovery by broadcast -------------------------------------------------

const std::string Root = "udap:rootservice";
// The broadcast address of the loopback network, so one datagram reaches each set listening on lo.
// The HOST line of the search names the general broadcast address all the same, as it is plain
// text to the sockets.
const std::string LoopbackBroadcast = "127.255.255.255";

// The broadcast search as the remote sends it, byte for byte.
std::string BSearch(const std::string& target)
{
    return "B-SEARCH * HTTP/1.1\r\nHOST: 255.255.255.255:1990\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + target +
           "\r\nUSER-AGENT: UDAP/2.0\r\n\r\n";
}

// The targets answered so far, by sender, in the order they arrived.
using AnswersBySender = std::map<std::string, std::vector<std::string>>;

// Reads answers until each of `senders` has answered once more; every
// answer read, from whoever, goes into `answers`.
bool CollectRound(Searcher& searcher, const std::vector<std::string>& senders, AnswersBySender& answers)
{
    // The senders still to be heard from. A further answer from one that is already struck off
    // goes into `answers` too, so the caller's comparison of the lists exposes it. Returns false
    // when Next runs out of time with someone still missing.
    std::vector<std::string> waiting = senders;
    while (!waiting.empty()) {
        const std::optional<Datagram> got = searcher.Next("");
        if (!got) return false;
        answers[got->From].push_back(AnswerHeaders(got->Bytes)["ST"]);
        waiting.erase(std::remove(waiting.begin(), waiting.end(), got->From), waiting.end());
    }
    return true;
}

TEST(TvsimDiscovery, BroadcastSearchReachesEverySetAndEachAnswersFromItsAddress)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    TempDir dir;
    const std::vector<std::string> addresses{"127.0.79.1", "127.0.79.2"};
    Simulator first({"--address", addresses[0], "--ssdp", "--ssdp-delay-max", "0", "--uuid", "b-1"},
                    dir.Path() / "first");
    Simulator second({"--address", addresses[1], "--ssdp", "--ssdp-delay-max", "0", "--uuid", "b-2"},
                     dir.Path() / "second");
    ASSERT_TRUE(first.WaitForOutput("answers SSDP searches on 239.255.255.250:1900 and UDP 1990")) << first.Output();
    ASSERT_TRUE(second.WaitForOutput("answers SSDP searches on 239.255.255.250:1900 and UDP 1990")) << second.Output();

    Searcher searcher;
    ASSERT_TRUE(searcher.Bound());
    ASSERT_TRUE(searcher.AllowBroadcast()) << std::strerror(errno);
    // Both targets are searched for by broadcast, and the answer must repeat the target that was
    // asked for.
    for (const std::string& target : {Root, Netrcu}) {
        ASSERT_TRUE(searcher.SendTo(LoopbackBroadcast, 1990, BSearch(target))) << std::strerror(errno);
        std::vector<std::string> from;
        while (from.size() < addresses.size()) {
            const std::optional<Datagram> got = searcher.Next("");
            ASSERT_TRUE(got.has_value()) << "answers to the broadcast search for " << target << ": " << from.size();
            ASSERT_NE(std::find(addresses.begin(), addresses.end(), got->From), addresses.end()) << got->From;
            // Stricter than in the multicast test: a sender that has already answered this round,
            // or one that is not expected, fails at once.
            ASSERT_EQ(std::find(from.begin(), from.end(), got->From), from.end()) << "a second answer";
            ExpectAnswer(got, got->From, target, got->From == addresses[0] ? "b-1" : "b-2");
            from.push_back(got->From);
        }
    }
    EXPECT_TRUE(first.WaitForOutput("broadcast search for udap:rootservice from 127.0.0.1:")) << first.Output();
    EXPECT_TRUE(second.WaitForOutput("broadcast search for " + Netrcu + " from 127.0.0.1:")) << second.Output();
    EXPECT_EQ(first.Stop(SIGTERM), 0);
    EXPECT_EQ(second.Stop(SIGTERM), 0);
}

TEST(TvsimDiscovery, SsdpAnswersPicksWhichSearchesAreAnswered)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    TempDir dir;
    const std::string both = "127.0.79.11";
    const std::string multicastOnly = "127.0.79.12";
    const std::string broadcastOnly = "127.0.79.13";
    // Uses the form with '=' while the other two sets pass the value as a separate argument, so
    // both spellings are covered.
    Simulator bothTv({"--address", both, "--ssdp", "--ssdp-delay-max", "0", "--ssdp-answers=both"},
                     dir.Path() / "both");
    Simulator multicastTv(
        {"--address", multicastOnly, "--ssdp", "--ssdp-delay-max", "0", "--ssdp-answers", "multicast"},
        dir.Path() / "multicast");
    Simulator broadcastTv(
        {"--address", broadcastOnly, "--ssdp", "--ssdp-delay-max", "0", "--ssdp-answers", "broadcast"},
        dir.Path() / "broadcast");
    ASSERT_TRUE(bothTv.WaitForOutput("answers SSDP searches on 239.255.255.250:1900 and UDP 1990 as"))
        << bothTv.Output();
    // The " as" straight after the port matters: a set that answers both ways prints "and UDP
    // 1990" at this place and would not match.
    ASSERT_TRUE(multicastTv.WaitForOutput("answers SSDP searches on 239.255.255.250:1900 as")) << multicastTv.Output();
    ASSERT_TRUE(broadcastTv.WaitForOutput("answers SSDP searches on UDP 1990 as")) << broadcastTv.Output();

    Searcher searcher;
    ASSERT_TRUE(searcher.Bound());
    ASSERT_TRUE(searcher.AllowBroadcast()) << std::strerror(errno);
    AnswersBySender answers;
    // Each round waits for the sets that answer it; a set that must not answer
    // says so in its log first. An answer it sent all the same would come
    // before its answer of a later round (one socket to one socket on
    // loopback keeps the order), so the lists below hold it.
    ASSERT_TRUE(searcher.SendTo(LoopbackBroadcast, 1990, BSearch(Root)));
    ASSERT_TRUE(CollectRound(searcher, {both, broadcastOnly}, answers));
    // Waiting for this line makes sure the set has read the broadcast search before the next one
    // is sent. Otherwise the order of its answers would prove nothing.
    EXPECT_TRUE(multicastTv.WaitForOutput("broadcast search for udap:rootservice from 127.0.0.1:"))
        << multicastTv.Output();
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(Root)));
    ASSERT_TRUE(CollectRound(searcher, {both, multicastOnly}, answers));
    EXPECT_TRUE(broadcastTv.WaitForOutput("search for udap:rootservice from 127.0.0.1:")) << broadcastTv.Output();
    ASSERT_TRUE(searcher.SendTo(LoopbackBroadcast, 1990, BSearch(Netrcu)));
    ASSERT_TRUE(CollectRound(searcher, {both, broadcastOnly}, answers));
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(Netrcu)));
    ASSERT_TRUE(CollectRound(searcher, {both, multicastOnly}, answers));

    // The four rounds were broadcast and multicast for Root, then broadcast and multicast for
    // Netrcu. The set that answers both has all four, each of the others just its two.
    EXPECT_EQ(answers[both], (std::vector<std::string>{Root, Root, Netrcu, Netrcu}));
    EXPECT_EQ(answers[multicastOnly], (std::vector<std::string>{Root, Netrcu}));
    EXPECT_EQ(answers[broadcastOnly], (std::vector<std::string>{Root, Netrcu}));
    // No fourth sender answered. The three operator[] reads above add no entry as long as each of
    // these sets did answer.
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_NE(multicastTv.Output().find("broadcast search for udap:rootservice from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(multicastTv.Output().find(": this set answers 239.255.255.250:1900 only, no answer"), std::string::npos)
        << multicastTv.Output();
    EXPECT_NE(broadcastTv.Output().find(": this set answers UDP 1990 only, no answer"), std::string::npos)
        << broadcastTv.Output();
    EXPECT_EQ(bothTv.Stop(SIGTERM), 0);
    EXPECT_EQ(multicastTv.Stop(SIGTERM), 0);
    EXPECT_EQ(broadcastTv.Stop(SIGTERM), 0);
}

// ---- hostile clients --------------------------------------------------------

TEST(TvsimHostile, ConnectionsWithoutAByteExpireAfterTheIdleLimit)
{
    const std::string address = "127.0.80.1";
    // Must agree with the --idle-limit passed below.
    constexpr auto Idle = 2000ms;
    TempDir dir;
    Simulator tv({"--address", address, "--silent", "--idle-limit", "2000"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();

    // A request the silent set reads and never answers: the connection stays
    // open while the client sends, and closes once it has been quiet too long.
    Client talker(address);
    ASSERT_TRUE(talker.Connected());
    ASSERT_TRUE(talker.Send(ShowKeyWire(address)));
    ASSERT_TRUE(tv.WaitForOutput("#1 showKey: no answer (silent)")) << tv.Output();
    // Keeps sending for twice the idle limit, with about 50 ms between bytes. Were the limit
    // counted from the accept or from the request, the connection would close within this loop.
    const auto keepUntil = Clock::now() + 2 * Idle;
    auto lastSent = Clock::now();
    while (Clock::now() < keepUntil) {
        lastSent = Clock::now(); // the set hears the byte after this
        ASSERT_TRUE(talker.Send("x"));
        bool closed = false;
        // Serves as the pause between two bytes and at the same time notices a close.
        talker.Receive(50ms, &closed);
        ASSERT_FALSE(closed) << "closed while the client was still sending";
    }
    bool closed = false;
    // The 20 seconds are slack for a loaded machine; the call returns as soon as the set closes.
    talker.Receive(Idle + 20s, &closed);
    EXPECT_TRUE(closed) << "a connection held silent must expire";
    // `lastSent` was taken before the byte went out, so the time measured here is at least as long
    // as the quiet time seen by the set.
    EXPECT_GE(Clock::now() - lastSent, Idle);

    // The same for a client that connects and sends nothing at all.
    const auto connecting = Clock::now(); // the set accepts after this
    Client mute(address);
    ASSERT_TRUE(mute.Connected());
    closed = false;
    mute.Receive(Idle + 20s, &closed);
    EXPECT_TRUE(closed) << "a connection without a request must expire";
    EXPECT_GE(Clock::now() - connecting, Idle);

    // The two connections are logged differently: this one had sent a request before it fell
    // quiet, the next had sent nothing.
    EXPECT_TRUE(tv.WaitForOutput("closed after no byte for 2000 ms")) << tv.Output();
    EXPECT_TRUE(tv.WaitForOutput("ended without a request (no byte for 2000 ms)")) << tv.Output();
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimHostile, HttpIsAnsweredWhileASearchFloodGoesOn)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    const std::string address = "127.0.80.2";
    TempDir dir;
    Simulator tv({"--address", address, "--ssdp", "--ssdp-delay-max", "0"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("answers SSDP searches")) << tv.Output();

    // Shared with the sending threads, hence atomic. `flooded` counts attempted datagrams and does
    // not tell how many arrived.
    std::atomic<bool> flooding{true};
    std::atomic<long> flooded{0};
    // Random bytes, and searches for a target of no set: the set reads each
    // and logs the searches, slower than a sender can send them.
    const auto flood = [&flooding, &flooded](std::uint32_t seed) {
        Searcher sender;
        sender.AllowBroadcast();
        const std::string multicastSearch = MSearch("urn:schemas-upnp-org:device:MediaRenderer:1");
        const std::string broadcastSearch = BSearch("upnp:rootdevice");
        std::string junk(512, '\0');
        while (flooding) {
            // A linear congruential generator: each byte is the low end of the next seed. Unsigned
            // overflow is well defined, and the two threads start from different seeds and so send
            // different bytes.
            for (char& c : junk) c = static_cast<char>(seed = seed * 1103515245u + 12345u);
            // Both ports of the set: the group and the broadcast search.
            sender.SendTo(Group, 1900, junk);
            sender.SendTo(LoopbackBroadcast, 1990, junk);
            sender.SendTo(Group, 1900, multicastSearch);
            sender.SendTo(LoopbackBroadcast, 1990, broadcastSearch);
            flooded += 4;
        }
    };
    // While these threads run the test must not return early: destroying a std::thread that has
    // not been joined ends the process. That is why the loop below uses break where others use
    // ASSERT.
    std::thread floodA(flood, 1u);
    std::thread floodB(flood, 2u);
    while (flooded < 20000) std::this_thread::sleep_for(1ms);

    // Each answer comes within a limit far above what it takes without a
    // flood, and far below forever.
    std::vector<std::string> statuses;
    for (int i = 0; i < 5; ++i) {
        Client client(address);
        if (!client.Connected() || !client.Send(ShowKeyWire(address))) break;
        // Nothing within 20 seconds gives an empty status and ends the loop, and the list compared
        // below is then too short or holds an empty entry.
        statuses.push_back(StatusLine(client.Receive(20000ms)));
        if (statuses.back().empty()) break; // starved: no use waiting for more
    }
    flooding = false;
    floodA.join();
    floodB.join();
    // Checked after both joins. Comparing the whole list covers a failed connection as well, which
    // leaves fewer than five entries.
    EXPECT_EQ(statuses, std::vector<std::string>(5, "HTTP/1.1 200 OK"));

    // After the flood the set still hears searches.
    Searcher searcher;
    // ASSERT is fine again now that both threads have been joined.
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch(Netrcu)));
    ExpectAnswer(searcher.Next(address), address, Netrcu, "");
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimHostile, LogShowsWhatWasReceivedEscaped)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    const std::string address = "127.0.80.3";
    TempDir dir;
    Simulator tv({"--address", address, "--ssdp", "--ssdp-delay-max", "0"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("answers SSDP searches")) << tv.Output();

    EXPECT_EQ(StatusLine(HttpGet(address, "/\xC3\xA9t\xC3\xA9")), "HTTP/1.1 404 Not Found");
    // The key holds a line break followed by text that looks like a log line of the set. Printed
    // raw it would show up as an entry of its own, so it has to be escaped onto the line of
    // request #2.
    EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, "1\n[tvsim 127.0.80.3] #9 forged\x1b[2J"))),
              "HTTP/1.1 401 Unauthorized");
    Searcher searcher;
    ASSERT_TRUE(searcher.SendTo(Group, 1900, MSearch("x\x1b]0;title\x07\xFF")));
    EXPECT_TRUE(tv.WaitForOutput("#1 GET /\\xc3\\xa9t\\xc3\\xa9: 404 Not Found")) << tv.Output();
    EXPECT_TRUE(tv.WaitForOutput("#2 hello with key \"1\\x0a[tvsim 127.0.80.3] #9 forged\\x1b[2J\": 401"))
        << tv.Output();
    EXPECT_TRUE(tv.WaitForOutput("search for x\\x1b]0;title\\x07\\xff from 127.0.0.1:")) << tv.Output();
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    const std::string out = tv.Output();
    for (const char byte : out) {
        if (byte == '\n') continue;
        // Apart from newlines nothing but printable ASCII may appear. A byte from 0x80 up fails
        // either way: as a signed char it is negative, as an unsigned one it is not below 0x7F.
        ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << int(static_cast<unsigned char>(byte)) << out;
    }
}

// A connection to address:8080 from `from` (a loopback address of the
// client's choosing), or an invalid descriptor.
tvsim::UniqueFd ConnectFrom(const std::string& from, const std::string& address)
{
    // The client's own address is bound before connecting, which lets one process appear as
    // several hosts. On failure the caller gets an empty descriptor to test for.
    tvsim::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in own{};
    own.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &own.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(8080);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return tvsim::UniqueFd();
    return fd;
}

// Whether the other side has closed `fd` (without waiting).
bool ClosedByPeer(int fd)
{
    pollfd polled{fd, POLLIN, 0};
    // Nothing to read means the connection is still open.
    if (::poll(&polled, 1, 0) <= 0) return false;
    char byte = 0;
    // Takes a byte off the connection if one has arrived, so this is for connections on which no
    // answer is expected. An error such as a reset counts as closed too.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(TvsimHostile, TricklingClientDoesNotHoldTheListener)
{
    const std::string address = "127.0.80.4";
    const std::string trickler = "127.0.80.100";
    // Must agree with the --request-limit passed below.
    constexpr auto RequestLimit = 8000ms;    // longer than opening 300 connections takes on a loaded machine
    constexpr std::size_t Connections = 300; // more than the set's 256 slots
    // How many connections the set keeps from one address. The test expects exactly this many to
    // survive.
    constexpr std::size_t PerClient = 16;
    TempDir dir;
    Simulator tv({"--address", address, "--request-limit", "8000"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();

    // One host opens connection after connection and sends a request a few
    // bytes at a time, never finishing it.
    std::vector<tvsim::UniqueFd> trickles;
    std::vector<Clock::time_point> opened;
    for (std::size_t i = 0; i < Connections; ++i) {
        // Taken before connecting, so a lifetime measured from here can only be longer than the
        // one the set counts.
        opened.push_back(Clock::now()); // the set accepts after this
        trickles.push_back(ConnectFrom(trickler, address));
        ASSERT_TRUE(trickles.back()) << i << ": " << std::strerror(errno);
        ::send(trickles.back().get(), "POST /udap/api/command HTTP/1.1\r\n", 33, MSG_NOSIGNAL);
    }
    std::atomic<bool> trickling{true};
    // Reads `trickles` by reference from another thread, so that vector must not change until the
    // join. MSG_DONTWAIT keeps a full connection from holding up the others, and MSG_NOSIGNAL
    // covers those the set has already closed.
    std::thread feeder([&trickles, &trickling] {
        while (trickling) {
            for (const tvsim::UniqueFd& fd : trickles) ::send(fd.get(), "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(100ms);
        }
    });

    // Another client is answered at once, while the trickles still go on.
    tvsim::UniqueFd other = ConnectFrom("127.0.80.101", address);
    ASSERT_TRUE(other);
    const std::string request = ShowKeyWire(address);
    ASSERT_EQ(::send(other.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    pollfd polled{other.get(), POLLIN, 0};
    // Stops at the first complete line, as the status is all that is needed. Each wait is limited
    // to 20 seconds.
    while (answer.find("\r\n") == std::string::npos && ::poll(&polled, 1, 20000) > 0) {
        char buffer[512];
        const ssize_t n = ::recv(other.get(), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    // Looked at right after the answer has come: the indexes of the trickling connections that the
    // set has not closed.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < Connections; ++i)
        if (!ClosedByPeer(trickles[i].get())) kept.push_back(i);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    // The answer came while the first few of that host's connections were
    // still held (and trickling on): every one beyond them was closed as it
    // came, none waits for a slot.
    EXPECT_EQ(kept.size(), PerClient) << "answered only once the trickles' slots were free";
    EXPECT_TRUE(tv.WaitForOutput("connection from 127.0.80.100 refused: 16 connections open from that address"))
        << tv.Output();

    // The kept ones end at the request's deadline, bytes or not: not before
    // it (counted from their accept, which came after `opened`), and not long
    // after.
    std::vector<Clock::duration> lived(Connections, Clock::duration::zero());
    const auto giveUp = Clock::now() + RequestLimit + 20s;
    // Counts the open ones afresh on each pass and ends when there are none or the time is up.
    // `open` starts with the full count so that the first pass runs.
    for (std::size_t open = kept.size(); open > 0 && Clock::now() < giveUp;) {
        open = 0;
        for (const std::size_t i : kept) {
            if (lived[i] != Clock::duration::zero()) continue;
            if (ClosedByPeer(trickles[i].get()))
                lived[i] = Clock::now() - opened[i];
            else
                ++open;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The feeder is stopped and joined before the checks, and before `trickles` goes away, since
    // it uses those descriptors.
    trickling = false;
    feeder.join();
    for (const std::size_t i : kept) {
        EXPECT_NE(lived[i], Clock::duration::zero()) << i << ": held its connection past the request limit";
        // A close before the limit would mean that something other than the request's deadline
        // ended the connection. The feeder kept sending, so the idle limit cannot be the cause.
        EXPECT_GE(lived[i], RequestLimit) << i << ": closed before the request limit";
    }
    EXPECT_TRUE(tv.WaitForOutput("no complete request within 8000 ms")) << tv.Output();
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

// Gives lo an address in a narrower network of its own, as a home network's
// /24 on a real interface; refuses where anything but loopback is visible.
bool AddLoopbackNetwork(const std::string& cidr, std::string& why)
{
    // This is where a machine with other interfaces is refused, before any address is changed.
    if (!EnsureLoopbackMulticast(why)) return false;
    // The text goes into a shell command as it is, so pass only fixed values. "replace" makes a
    // repeated call harmless; the address stays on lo after the test.
    if (std::system(("ip addr replace " + cidr + " dev lo").c_str()) != 0) {
        why = "cannot add " + cidr + " to lo";
        return false;
    }
    return true;
}

TEST(TvsimHostile, SearchFromOutsideTheSetsNetworkIsNotAnswered)
{
    std::string why;
    ASSERT_TRUE(AddLoopbackNetwork("127.0.81.1/24", why)) << why;
    const std::string address = "127.0.81.1";
    TempDir dir;
    Simulator tv({"--address", address, "--ssdp", "--ssdp-delay-max", "0"}, dir.Path() / "out");
    // Nobody told the set its network: it has to take the /24 from the address on the interface.
    ASSERT_TRUE(tv.WaitForOutput("from senders in 127.0.81.0/24")) << tv.Output();

    // Both senders are loopback addresses on the same interface; only the set's /24 separates
    // them.
    Searcher outside("127.0.0.1");
    Searcher inside("127.0.81.7");
    ASSERT_TRUE(outside.Bound());
    ASSERT_TRUE(inside.Bound());
    ASSERT_TRUE(outside.AllowBroadcast());
    ASSERT_TRUE(inside.AllowBroadcast());
    // Both ways, the outsider first: by the time the insider has its answer,
    // the outsider's would have been sent.
    ASSERT_TRUE(outside.SendTo(LoopbackBroadcast, 1990, BSearch(Root)));
    ASSERT_TRUE(outside.SendTo(Group, 1900, MSearch(Netrcu)));
    // Waits until the outsider's search has been read before the insider sends its own.
    EXPECT_TRUE(tv.WaitForOutput("broadcast search for udap:rootservice from 127.0.0.1:")) << tv.Output();
    ASSERT_TRUE(inside.SendTo(LoopbackBroadcast, 1990, BSearch(Root)));
    ExpectAnswer(inside.Next(address), address, Root, "");
    ASSERT_TRUE(inside.SendTo(Group, 1900, MSearch(Netrcu)));
    ExpectAnswer(inside.Next(address), address, Netrcu, "");

    // A short wait is enough: answers are sent without delay here, and the insider has already
    // received two that were asked for later.
    EXPECT_FALSE(outside.Next(address, 300ms).has_value()) << "a sender outside the network got an answer";
    const std::string out = tv.Output();
    EXPECT_NE(out.find("broadcast search for udap:rootservice from 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find(": sender outside 127.0.81.0/24, no answer"), std::string::npos) << out;
    EXPECT_NE(out.find("search for " + Netrcu + " from 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("from 127.0.81.7:"), std::string::npos) << out;
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimHostile, OneSenderCannotTakeEveryWaitingAnswer)
{
    std::string why;
    ASSERT_TRUE(EnsureLoopbackMulticast(why)) << why;
    const std::string address = "127.0.80.5";
    TempDir dir;
    // The delay of up to a second is what lets searches pile up; with a delay of 0 none would be
    // waiting.
    Simulator tv({"--address", address, "--ssdp", "--ssdp-delay-max", "1000"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("answers SSDP searches")) << tv.Output();

    // Forty searches at once, each waiting up to a second for its answer.
    Searcher flooder("127.0.0.1");
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(flooder.SendTo(Group, 1900, MSearch(Netrcu, 1)));
    // The refusal must show in the log before the second sender searches, so that search meets a
    // queue the first sender has already filled.
    EXPECT_TRUE(tv.WaitForOutput("too many searches waiting from this sender, no answer")) << tv.Output();
    // Another sender's search still waits its turn and is answered.
    Searcher other("127.0.0.2");
    ASSERT_TRUE(other.SendTo(Group, 1900, MSearch(Netrcu, 1)));
    ExpectAnswer(other.Next(address), address, Netrcu, "");
    std::istringstream lines(tv.Output());
    std::size_t refused = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("too many searches waiting") == std::string::npos) continue;
        // Each refusal has to concern the flooding sender, which proves that the other one was not
        // counted against the same limit.
        EXPECT_NE(line.find(" from 127.0.0.1:"), std::string::npos) << line;
        EXPECT_NE(line.find(": too many searches waiting from this sender, no answer"), std::string::npos) << line;
        ++refused;
    }
    // Sixteen wait; a few may have been answered before the last one came.
    EXPECT_GE(refused, 40u - 16u - 8u);
    // At least sixteen are always taken, so 24 refusals are the most there can be. The line above
    // allows for up to eight more that found a place freed by an early answer, which makes 16 the
    // least.
    EXPECT_LE(refused, 40u - 16u);
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

// ---- the page --------------------------------------------------------------

tvsim::UniqueFd ConnectTcp(const std::string& address, std::uint16_t port)
{
    // Like Client but with a free choice of port, for the page. A failed connection gives an empty
    // descriptor that callers test.
    tvsim::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return tvsim::UniqueFd();
    return fd;
}

tvsim::UniqueFd ConnectUnix(const fs::path& path)
{
    tvsim::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    // The struct is zeroed and the last byte is never written, so the path always ends in a zero.
    // A path longer than the field would be cut.
    std::strncpy(to.sun_path, path.c_str(), sizeof to.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return tvsim::UniqueFd();
    return fd;
}

bool SendAll(int fd, std::string_view bytes)
{
    // The view shrinks by what the kernel took, so the loop ends when nothing is left. False means
    // the other side is gone.
    while (!bytes.empty()) {
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Everything until the other side closes (or `limit` passes).
std::string ReceiveAll(int fd, std::chrono::milliseconds limit = 5000ms)
{
    std::string got;
    const auto end = Clock::now() + limit;
    for (;;) {
        // Returns whatever has arrived, and does not say whether the peer closed or the time ran
        // out. On a connection that stays open it takes the full limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd polled{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) return got;
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string PageGet(const std::string& address, std::uint16_t port, const std::string& path)
{
    tvsim::UniqueFd fd = ConnectTcp(address, port);
    // An empty string stands for a failed connection or send. The request does not ask for the
    // connection to be closed, so a quick return depends on the page closing it.
    if (!fd || !SendAll(fd.get(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) return "";
    return ReceiveAll(fd.get());
}

// The states an event stream sends, one by one.
class StateStream {
public:
    // Asks for the stream right away. Nothing is read until Next is called, so Head() is empty
    // before that.
    explicit StateStream(tvsim::UniqueFd fd) : fd_(std::move(fd))
    {
        if (fd_) SendAll(fd_.get(), "GET /events HTTP/1.1\r\nAccept: text/event-stream\r\n\r\n");
    }
    bool Open() const { return static_cast<bool>(fd_); }
    const std::string& Head() const { return head_; }

    // The JSON of the next event, or nothing within `limit`.
    std::optional<std::string> Next(std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = Clock::now() + limit;
        for (;;) {
            // The first empty line ends the HTTP head, which is moved out of the buffer once. What
            // follows it may already hold the first event.
            if (head_.empty()) {
                const auto blank = buffer_.find("\r\n\r\n");
                if (blank != std::string::npos) {
                    head_ = buffer_.substr(0, blank + 4);
                    buffer_.erase(0, blank + 4);
                }
            }
            if (!head_.empty()) {
                // The buffer is searched before anything is read, so two events that arrived
                // together come out one per call, and half an event waits for its rest.
                const auto data = buffer_.find("data: ");
                const auto stop = data == std::string::npos ? data : buffer_.find("\n\n", data);
                if (stop != std::string::npos) {
                    // An event is "data: ", the JSON and an empty line. With "data: {}" at
                    // position 0 the stop is at 8, the JSON is the 2 characters from 6, and 10
                    // characters are erased.
                    std::string json = buffer_.substr(data + 6, stop - data - 6);
                    buffer_.erase(0, stop + 2);
                    return json;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd polled{fd_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char chunk[8192];
            const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            // A stream closed by the set looks the same to the caller as one that stayed quiet: no
            // event.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    tvsim::UniqueFd fd_;
    std::string head_;
    std::string buffer_;
};

// A plain text search, not a JSON parser, so it depends on the order and spacing of the fields.
// The trailing comma in most of the patterns pins the value: "requests":1, does not match 10.
bool Has(const std::string& json, const std::string& field)
{
    return json.find(field) != std::string::npos;
}

// Voluntary context switches of a process so far: how often it went to sleep.
long Wakeups(pid_t pid)
{
    // Matching at the start of the line keeps out the line that begins with "nonvoluntary". 24 is
    // the length of the name with its colon, and stol skips the white space after it. -1 means the
    // process or the line was not found.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

TEST(TvsimPage, ServesTheStateAndStreamsEveryChange)
{
    const std::string address = "127.0.82.1";
    TempDir dir;
    Simulator tv(
        {"--address", address, "--key", "4242", "--name", "Den <1>", "--model", "tvsim 9", "--page", address + ":8090"},
        dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("shows its screen on http://127.0.82.1:8090/")) << tv.Output();

    const std::string document = PageGet(address, 8090, "/state.json");
    EXPECT_EQ(StatusLine(document), "HTTP/1.1 200 OK") << document;
    EXPECT_NE(document.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << document;
    EXPECT_TRUE(Has(Body(document), R"({"name":"Den \u003c1\u003e","model":"tvsim 9","address":"127.0.82.1",)"
                                    R"("power":true,"volume":10,)"))
        << document;
    // The key is null until a client asks for it to be shown, so opening the page does not give it
    // away.
    EXPECT_TRUE(Has(Body(document), R"("key":null,"requests":0,"time":)")) << document;

    StateStream stream(ConnectTcp(address, 8090));
    ASSERT_TRUE(stream.Open());
    // The first event comes without any change: a new stream starts with the current state.
    const std::optional<std::string> first = stream.Next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(StatusLine(stream.Head()), "HTTP/1.1 200 OK");
    EXPECT_NE(stream.Head().find("Content-Type: text/event-stream\r\n"), std::string::npos) << stream.Head();
    EXPECT_TRUE(Has(*first, R"("requests":0,)")) << *first;

    // Every request brings one event with the state after it, in order.
    const std::vector<std::pair<std::string, std::string>> steps{
        {ShowKeyWire(address), R"("key":"4242","requests":1,)"},
        {HelloWire(address, "4242"), R"("key":null,"requests":2,)"},
        {KeyWire(address, 24), R"("volume":11,)"},
        {KeyWire(address, 26), R"("mute":true,)"},
        {KeyWire(address, 3), R"("entry":"1",)"},
        {KeyWire(address, 47), R"("menu":"inputs","highlight":"TV",)"},
    };
    // One event is read per request, so an extra or a missing one would shift the following steps
    // and fail them. The key appears after showKey and is null again once the hello has succeeded.
    for (const auto& [request, shown] : steps) {
        EXPECT_EQ(StatusLine(Exchange(address, request)), "HTTP/1.1 200 OK");
        const std::optional<std::string> event = stream.Next();
        ASSERT_TRUE(event.has_value()) << shown;
        EXPECT_TRUE(Has(*event, shown)) << *event;
    }

    // A page opened late holds the state of the moment.
    const std::string page = PageGet(address, 8090, "/");
    EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
    EXPECT_NE(page.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page.find("<title>Den &lt;1&gt; - tvsim</title>"), std::string::npos);
    // The document itself carries the state, so it is right even before the page's script has
    // opened a stream.
    EXPECT_NE(page.find(R"("menu":"inputs","highlight":"TV",)"), std::string::npos);
    // The page is no part of the television's requests, its log numbers or its record.
    EXPECT_TRUE(tv.WaitForOutput("page GET /events: 200 OK, event stream (1 open)")) << tv.Output();
    EXPECT_NE(tv.Output().find("#6 key 47 (Input)"), std::string::npos) << tv.Output();
    // Six requests went to the television and at least three to the page. A #7 would mean that the
    // page shares the numbering.
    EXPECT_EQ(tv.Output().find("#7"), std::string::npos) << tv.Output();
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimPage, RefusesWhatIsNotAPlainGetAndLogsItEscaped)
{
    const std::string address = "127.0.82.2";
    TempDir dir;
    Simulator tv({"--address", address, "--page", address + ":8090"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("shows its screen on")) << tv.Output();
    // The bytes sent, the status line expected and a piece of the log line that must appear.
    struct Case {
        std::string Sent;
        std::string Status;
        std::string Logged;
    };
    // The two 431 cases pass 2048 bytes in different places, one in the path and one in a header
    // name. In the case with the accented letter the log shows its bytes as \x codes and doubles
    // the backslash, so the original can be told from an escape.
    const std::vector<Case> cases{
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 405 Method Not Allowed",
         "page POST /: 405 Method Not Allowed, only GET is served here"},
        {"HEAD /state.json HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "page HEAD /state.json: 405"},
        {"GET /udap/api/data?target=netrcu.xml HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found",
         "page GET /udap/api/data?target=netrcu.xml: 404 Not Found, no such page"},
        {"GET /\xC3\xA9\\ HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "page GET /\\xc3\\xa9\\\\: 404"},
        {"GET / HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", "HTTP/1.1 400 Bad Request",
         "page GET /: 400 Bad Request, a GET here carries no body"},
        {"GET /\x1b[2J HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
         "page unreadable request: 400 Bad Request, malformed request line"},
        {"GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large",
         "page request of more than 2048 bytes: 431 Request Header Fields Too Large, GET /aaaa"},
        {"GET / HTTP/1.1\r\n" + std::string(2100, 'X') + ": y\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large",
         "page request of more than 2048 bytes: 431"},
    };
    for (const Case& c : cases) {
        tvsim::UniqueFd fd = ConnectTcp(address, 8090);
        ASSERT_TRUE(fd);
        // The result is ignored on purpose: the set may refuse an oversized request and close
        // before all of it has been sent.
        SendAll(fd.get(), c.Sent);
        EXPECT_EQ(StatusLine(ReceiveAll(fd.get())), c.Status) << c.Logged;
        EXPECT_TRUE(tv.WaitForOutput(c.Logged)) << c.Logged << "\n" << tv.Output();
    }
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    const std::string out = tv.Output();
    for (const char byte : out) {
        if (byte == '\n') continue;
        ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << int(static_cast<unsigned char>(byte)) << out;
    }
}

TEST(TvsimPage, CapsItsConnectionsAndAFloodLeavesTheSetsAnswersOnTime)
{
    const std::string address = "127.0.82.3";
    TempDir dir;
    Simulator tv({"--address", address, "--key", "1", "--page", address + ":8090"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("shows its screen on")) << tv.Output();
    // Pairs first, so that the keys sent during the flood are answered with 200.
    ASSERT_EQ(StatusLine(Exchange(address, HelloWire(address, "1"))), "HTTP/1.1 200 OK");

    // Every page slot taken by a client that says nothing: the next one is
    // told so at once, and the set answers as before.
    std::vector<tvsim::UniqueFd> holders;
    // Fills all 64 places with connections that send nothing. They are asserted afterwards, since
    // a single missing one would leave room for the next request.
    for (int i = 0; i < 64; ++i) holders.push_back(ConnectTcp(address, 8090));
    for (const tvsim::UniqueFd& holder : holders) ASSERT_TRUE(holder);
    EXPECT_EQ(StatusLine(PageGet(address, 8090, "/")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(tv.WaitForOutput("page - connection refused: 64 page connections open")) << tv.Output();
    // Closes them all, which frees the places for the flood.
    holders.clear();

    // Page requests as fast as four clients can make them, good and bad, and
    // event streams opened and dropped, while the remote's requests go on.
    std::atomic<bool> flooding{true};
    std::atomic<long> answered{0};
    // Each thread starts at a different request and then goes round the five. The connection is
    // dropped after the first bytes of the answer, so event streams are opened and abandoned all
    // the time.
    const auto flood = [&](int which) {
        const std::vector<std::string> requests{"GET / HTTP/1.1\r\n\r\n", "GET /state.json HTTP/1.1\r\n\r\n",
                                                "POST / HTTP/1.1\r\n\r\n", "GET /events HTTP/1.1\r\n\r\n",
                                                "GET /" + std::string(4000, 'x')};
        for (std::size_t i = which; flooding; ++i) {
            tvsim::UniqueFd fd = ConnectTcp(address, 8090);
            if (!fd) continue;
            SendAll(fd.get(), requests[i % requests.size()]);
            char buffer[256];
            if (::recv(fd.get(), buffer, sizeof buffer, 0) > 0) ++answered;
        }
    };
    std::vector<std::thread> flooders;
    for (int i = 0; i < 4; ++i) flooders.emplace_back(flood, i);
    while (answered < 200) std::this_thread::sleep_for(1ms);

    // The remote gives a set 500 ms to connect and 500 ms for each wait for
    // its answer: every answer comes well within that.
    std::vector<Clock::duration> took;
    // Volume up and down take turns, so every request changes the state and has to be passed on to
    // the open pages as well.
    for (int i = 0; i < 20; ++i) {
        // The time covers connecting, sending, the answer and the close.
        const auto start = Clock::now();
        const std::string answer = Exchange(address, KeyWire(address, i % 2 == 0 ? 24 : 25));
        took.push_back(Clock::now() - start);
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    }
    const long duringFlood = answered;
    flooding = false;
    // Joined before the checks below, and before the variables that the threads use by reference
    // go away.
    for (std::thread& flooder : flooders) flooder.join();
    EXPECT_GE(duringFlood, 200);
    for (const Clock::duration t : took)
        EXPECT_LT(t, 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(t).count() << " ms";
    EXPECT_EQ(StatusLine(PageGet(address, 8090, "/state.json")), "HTTP/1.1 200 OK");
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimPage, OpenPagesCostNothingBetweenChanges)
{
    const std::string address = "127.0.82.4";
    TempDir dir;
    Simulator tv({"--address", address, "--key", "1", "--page", address + ":8090"}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("shows its screen on")) << tv.Output();
    std::vector<StateStream> streams;
    for (int i = 0; i < 30; ++i) {
        streams.emplace_back(ConnectTcp(address, 8090));
        // Waiting for the first event proves that the set has taken in the stream, so all 30 are
        // open before the counting starts.
        ASSERT_TRUE(streams.back().Next().has_value());
    }
    // Until a request comes the set does not wake up once (once it has gone
    // to sleep after the last stream's start).
    long before = Wakeups(tv.Pid());
    ASSERT_GE(before, 0);
    // Takes a reading every 200 ms until two in a row agree, for ten seconds at most. What is left
    // from opening the streams is thereby not counted.
    for (const auto end = Clock::now() + 10s; Clock::now() < end;) {
        std::this_thread::sleep_for(200ms);
        const long now = Wakeups(tv.Pid());
        if (now == before) break;
        before = now;
    }
    std::this_thread::sleep_for(1500ms);
    // The count must not have moved in 1.5 seconds: a timer or a polling loop shorter than that
    // would show here.
    EXPECT_EQ(Wakeups(tv.Pid()), before);
    // One request: every page hears of it.
    EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, "1"))), "HTTP/1.1 200 OK");
    // All 30 must receive the event, each from its own connection.
    for (StateStream& stream : streams) {
        const std::optional<std::string> event = stream.Next();
        ASSERT_TRUE(event.has_value());
        EXPECT_TRUE(Has(*event, R"("requests":1,)")) << *event;
    }
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimPage, OnAUnixSocketThatGoesWithTheSet)
{
    const std::string address = "127.0.82.5";
    TempDir dir;
    const fs::path socket = dir.Path() / "tv.page";
    {
        // Creates an empty regular file and closes it at the end of the block.
        std::ofstream stale(dir.Path() / "not-a-socket");
    }
    Simulator refused({"--address", address, "--page", (dir.Path() / "not-a-socket").string()}, dir.Path() / "refused");
    // A file that is not a socket must make the set give up instead of replacing it.
    EXPECT_EQ(refused.WaitForExit(), 1);
    EXPECT_NE(refused.Output().find("page: "), std::string::npos) << refused.Output();

    Simulator tv({"--address", address, "--page", socket.string()}, dir.Path() / "out");
    ASSERT_TRUE(tv.WaitForOutput("shows its screen on unix:" + socket.string())) << tv.Output();
    tvsim::UniqueFd fd = ConnectUnix(socket);
    ASSERT_TRUE(fd);
    SendAll(fd.get(), "GET /state.json HTTP/1.1\r\n\r\n");
    const std::string answer = ReceiveAll(fd.get());
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(Has(Body(answer), R"("address":"127.0.82.5")")) << answer;
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    // A clean end removes the socket file. The test checks this before its TempDir would delete
    // the file anyway.
    EXPECT_FALSE(fs::exists(socket)) << "the socket stays after the set";
}

} // namespace
