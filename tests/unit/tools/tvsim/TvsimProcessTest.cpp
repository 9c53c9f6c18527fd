// Starts the real tvsim binary on loopback addresses of its own and talks to
// it over sockets, like the remote does. ctest runs inside a namespace that
// has only loopback.
#include "tools/tvsim/UniqueFd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Xml = R"(<?xml version="1.0" encoding="utf-8"?>)";

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tvsim-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir()
    {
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
    Simulator(const std::vector<std::string>& args, fs::path output) : output_(std::move(output))
    {
        std::vector<std::string> all{TVSIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);

        pid_ = ::fork();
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
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    std::string Output() const { return ReadFile(output_); }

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
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    int Stop(int signal)
    {
        ::kill(pid_, signal);
        return WaitForExit();
    }

private:
    pid_t pid_ = -1;
    fs::path output_;
};

class Client {
public:
    explicit Client(const std::string& address) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8080);
        ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    bool Connected() const { return connected_; }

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
        const auto end = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd polled{fd_.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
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

std::string Wire(const std::string& address, const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nConnection: close\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nHost: " + address +
           ":8080\r\nAccept: */*\r\nUser-Agent: UDAP/2.0\r\n\r\n" + body;
}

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
    return answer.substr(0, answer.find("\r\n"));
}

std::map<std::string, std::string> ReadState(const fs::path& path)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

struct Frame {
    int Number;
    long Ms;
    std::string Bytes;
};

std::vector<Frame> ReadRecord(const fs::path& path)
{
    const std::string text = ReadFile(path);
    std::vector<Frame> frames;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lineEnd = text.find('\n', at);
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
    EXPECT_EQ(ReadState(state)["requests"], "0");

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

    auto values = ReadState(state);
    EXPECT_EQ(values["volume"], "12");
    EXPECT_EQ(values["mute"], "on");
    EXPECT_EQ(values["paired"], "127.0.0.1");
    EXPECT_EQ(values["requests"], "7");
    EXPECT_EQ(values["last_status"], "200");

    const std::vector<Frame> frames = ReadRecord(record);
    ASSERT_EQ(frames.size(), sent.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Number, static_cast<int>(i + 1));
        EXPECT_EQ(frames[i].Bytes, sent[i]) << i;
        if (i > 0) {
            EXPECT_GE(frames[i].Ms, frames[i - 1].Ms);
        }
    }

    EXPECT_EQ(tv.Stop(SIGTERM), 0);
    const std::string out = tv.Output();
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
    Client halfway(address);
    ASSERT_TRUE(halfway.Send("POST /udap/api/command HTTP/1.1\r\nContent-Length: 500\r\n\r\n<envelope>"));

    EXPECT_EQ(StatusLine(Exchange(address, "garbage\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, Wire(address, "/udap/api/command", "<envelope><api"))),
              "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, Wire(address, "/udap/api/nothing", ""))), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(StatusLine(Exchange(address, std::string(70000, 'x'))), "HTTP/1.1 400 Bad Request");
    const std::string halfSent = "POST /udap/api/command HTTP/1.1\r\nContent-Le";
    {
        Client leaver(address);
        ASSERT_TRUE(leaver.Send(halfSent));
    } // closes with a request half sent
    {
        Client empty(address);
    }

    const std::string answer = Exchange(address, ShowKeyWire(address));
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(tv.WaitForOutput("incomplete request of " + std::to_string(halfSent.size()) +
                                 " bytes: closed without answer (the client closed the connection)"))
        << tv.Output();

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
    const std::string key = ReadState(state)["key"];
    ASSERT_EQ(key.size(), 6u);
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
    EXPECT_NE(tv.Output().find("pairing key " + key), std::string::npos);
    EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, key))), "HTTP/1.1 200 OK");
    EXPECT_EQ(tv.Stop(SIGTERM), 0);
}

TEST(TvsimProcess, AnswerModesForTests)
{
    TempDir dir;
    {
        const std::string address = "127.0.77.10";
        Simulator tv({"--address", address, "--status", "503", "--key", "1"}, dir.Path() / "status");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        EXPECT_EQ(StatusLine(Exchange(address, HelloWire(address, "1"))), "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
    {
        const std::string address = "127.0.77.11";
        Simulator tv({"--address", address, "--close"}, dir.Path() / "close");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        EXPECT_EQ(Exchange(address, ShowKeyWire(address)), "");
        EXPECT_EQ(tv.Stop(SIGTERM), 0);
    }
    {
        const std::string address = "127.0.77.12";
        Simulator tv({"--address", address, "--silent"}, dir.Path() / "silent");
        ASSERT_TRUE(tv.WaitForOutput("listening on")) << tv.Output();
        Client client(address);
        ASSERT_TRUE(client.Send(ShowKeyWire(address)));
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
        EXPECT_EQ(help.Output().rfind("Usage: tvsim", 0), 0u) << help.Output();
    }
    {
        Simulator bad({"--port", "none"}, dir.Path() / "bad");
        EXPECT_EQ(bad.WaitForExit(), 2);
        EXPECT_NE(bad.Output().find("--port needs a number"), std::string::npos) << bad.Output();
    }
    {
        const std::string address = "127.0.77.20";
        Simulator first({"--address", address}, dir.Path() / "first");
        ASSERT_TRUE(first.WaitForOutput("listening on")) << first.Output();
        Simulator second({"--address", address}, dir.Path() / "second");
        EXPECT_EQ(second.WaitForExit(), 1);
        EXPECT_NE(second.Output().find("127.0.77.20:8080"), std::string::npos) << second.Output();
        EXPECT_EQ(first.Stop(SIGTERM), 0);
    }
}

} // namespace
