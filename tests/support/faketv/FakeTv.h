// A scripted television for tests: listens on one loopback address, records every
// request byte for byte with its arrival times, and answers from a script.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/testnet/Socket.h"

namespace brisvane::test {

// The fake television stamps what it sees with real time: tests measure the
// program against the wall, not against a clock they drive.
using RealClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the television does on one connection once the request has arrived.
class Answer {
public:
    enum class StepKind { Send, Pause, Hold, Reset };
    struct Step {
        StepKind Kind = StepKind::Send;
        std::string Bytes;
        milliseconds Delay{0};
    };

    static Answer Ok();                   // 200 with Content-Length 0
    static Answer Status(int code);       // that status with Content-Length 0
    static Answer Raw(std::string bytes); // these bytes, then an orderly close
    static Answer Silent();               // no answer at all; the connection is held

    Answer& Send(std::string bytes);
    Answer& Pause(milliseconds delay);
    // The bytes in pieces of pieceSize, with `gap` between two pieces.
    Answer& Drip(const std::string& bytes, std::size_t pieceSize, milliseconds gap);
    // Keeps the connection open until the client closes it (or the TV stops).
    Answer& Hold();
    // Ends with a reset (SO_LINGER 0) instead of an orderly close.
    Answer& Reset();

    const std::vector<Step>& Steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// One connection as the television saw it.
struct RecordedRequest {
    std::string Raw;         // every byte received on the connection
    std::string RequestLine; // without its CRLF
    std::string Path;
    std::string Body;          // after the empty line, Content-Length bytes at most
    bool Complete = false;     // the head and the announced body arrived
    bool ClientClosed = false; // the TV saw the client's close (informative: it races with the TV's own)
    RealClock::time_point Accepted{};
    RealClock::time_point FirstByte{};
    RealClock::time_point LastByte{}; // the last byte of the request
    // Taken just before the last piece of the answer was written: the client
    // cannot have seen the whole answer earlier than this.
    RealClock::time_point LastAnswerPiece{};
    RealClock::time_point AnswerEnd{}; // the script ended / the connection was closed
};

// The fields of a request read from its bytes, as the television records them:
// for requests a test caught elsewhere than at a television.
RecordedRequest RecordOf(std::string raw);

class FakeTv {
public:
    static constexpr std::uint16_t DefaultPort = 8080;

    explicit FakeTv(std::string address, std::uint16_t port = DefaultPort);
    ~FakeTv();
    FakeTv(const FakeTv&) = delete;
    FakeTv& operator=(const FakeTv&) = delete;

    bool Listening() const { return listener_.Valid(); }
    const std::string& Address() const { return address_; }

    // The answer for every connection that finds the queue empty (at first: Ok).
    void SetDefaultAnswer(Answer answer);
    // Answers for the next connections, one each, in order of arrival.
    void QueueAnswer(Answer answer);

    // Waits until n connections have been fully handled; false on time-out.
    bool WaitForRequests(std::size_t n, milliseconds timeout = milliseconds(3000));

    // The connections handled so far, in order of arrival.
    std::vector<RecordedRequest> Requests() const;

    // Runs `step`, a preparation whose one request this TV answers with Ok, again
    // until it succeeds or `deadline` passes. On a loaded machine this TV's
    // threads may answer after the client's limit, which says nothing about the
    // client; a step that only sets the scene must not fail for it. Returns how
    // many connections the step made, all handled, or 0 if it never succeeded.
    // Nothing may be queued before; Ok answers no connection took are dropped.
    std::size_t Prepare(const std::function<bool()>& step, milliseconds deadline = milliseconds(60000));

    // Takes every connection the client has already made, lets them all finish
    // (bounded), stops listening and returns everything recorded. Use it to assert
    // that nothing more was sent.
    std::vector<RecordedRequest> Finish(milliseconds bound = milliseconds(5000));

private:
    struct Slot {
        RecordedRequest Record;
        bool Finished = false;
    };

    void AcceptLoop();
    void StartConnection(net::Socket socket);
    void Serve(net::Socket socket, std::size_t slot, Answer answer);
    bool ReadRequest(const net::Socket& socket, RecordedRequest& record);
    bool PlayAnswer(net::Socket& socket, const Answer& answer, RecordedRequest& record);
    bool SendAll(const net::Socket& socket, std::string_view bytes);
    bool PauseFor(milliseconds delay);
    void HoldUntilClientLeaves(const net::Socket& socket, RecordedRequest& record);
    void CollectLeftovers(const net::Socket& socket, RecordedRequest& record);
    void StopEverything();

    net::NetSession session_;
    std::string address_;
    net::Socket listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> draining_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Answer defaultAnswer_;
    std::deque<Answer> queued_;
    std::deque<Slot> slots_; // deque: slots keep their address while others are added
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace brisvane::test
