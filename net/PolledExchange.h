// One HTTP request and its answer over a fresh non-blocking connection, moved
// on by its owner without ever waiting: a timer's poll on the GUI thread
// advances it, or the blocking Exchange, which waits on its socket between
// advances. Every limit is measured on the times the owner passes in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/AnswerReader.h"
#include "net/Sockets.h"

namespace brisvane {

struct ExchangeLimits {
    std::uint32_t ConnectMs = 500; // establishing the TCP connection, a name's lookup included
    std::uint32_t WaitMs = 500;    // each single wait for room to send or for answer data
    // Each wait while the rest of a failing answer is read; 0: the rest is not
    // read, the exchange ends as soon as the answer is known to fail.
    std::uint32_t DrainWaitMs = 2000;
    // The whole answer, however it trickles: single waits alone would let a
    // television that sends a byte now and then hold the caller for ever.
    std::uint32_t AnswerMs = 10000;
    // The whole exchange from the start of the connect; 0: no such limit. A
    // host that takes the request a few bytes at a time, each within the single
    // wait, must not hold an exchange either.
    std::uint32_t WholeMs = 0;
    // Reads of the answer in one Advance; 0: as many as are waiting. A sender
    // that never stops must not hold a poller's thread.
    int ReadsPerAdvance = 0;
};

enum class ExchangeOutcome {
    Success,
    ConnectFailed, // unknown host, refused, or not connected in time
    SendFailed,
    TimedOut, // a wait for answer data, the whole answer or the whole exchange reached its limit
    Broken,   // the connection failed while the answer was read
    Rejected, // the answer itself counts as failure
};

class PolledExchange {
public:
    // Starts the connect to host:port at `now` (a host name is looked up
    // within the connect limit); `request` goes out in as many writes as the
    // connection takes. This exchange keeps no body of the answer.
    PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                   const ExchangeLimits& limits, std::chrono::milliseconds now);
    // The same, keeping the body of a succeeding answer (at most maxBodyBytes;
    // a longer body makes the answer Rejected).
    PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                   const ExchangeLimits& limits, std::chrono::milliseconds now, std::size_t maxBodyBytes);

    // Moves the exchange on as far as it can go at `now` without waiting,
    // reading into `buffer`. True once it has ended; the connection is then
    // closed and Outcome() known.
    bool Advance(std::chrono::milliseconds now, std::span<char> buffer);

    [[nodiscard]] bool Ended() const { return step_ == Step::Ended; }
    [[nodiscard]] ExchangeOutcome Outcome() const { return outcome_; }
    // The answer's body once the exchange succeeded; empty otherwise.
    [[nodiscard]] const std::string& Body() const;

    // While not ended: the earliest time at which a limit of the current step
    // runs out, and a wait on the socket, at most waitMs, for what the step
    // needs (the connect, room to send, answer data). TimedOut when the wait
    // ran out.
    [[nodiscard]] std::chrono::milliseconds NextDeadline() const;
    NetStatus Wait(std::uint32_t waitMs);

private:
    enum class Step { Connecting, Sending, Receiving, Ended };

    PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                   const ExchangeLimits& limits, std::chrono::milliseconds now, AnswerReader reader);

    bool AdvanceConnect(std::chrono::milliseconds now);
    bool AdvanceSend(std::chrono::milliseconds now);
    void AdvanceReceive(std::chrono::milliseconds now, std::span<char> buffer);
    // The failure a limit, a broken connection or a failing answer ends on
    // while the answer is read: once it is known to fail, it is Rejected.
    [[nodiscard]] ExchangeOutcome ReceiveFailure(ExchangeOutcome beforeFailing) const;
    [[nodiscard]] std::chrono::milliseconds StepDeadline() const;
    void End(ExchangeOutcome outcome);

    const ExchangeLimits limits_;
    std::unique_ptr<TcpSocket> socket_;
    std::string request_;
    std::size_t sent_ = 0;
    Step step_ = Step::Connecting;
    ExchangeOutcome outcome_ = ExchangeOutcome::ConnectFailed;
    std::chrono::milliseconds start_;          // the connect began
    std::chrono::milliseconds stepStart_;      // the start of the current wait
    std::chrono::milliseconds answerStart_{0}; // the request went out
    AnswerReader reader_;
};

} // namespace brisvane
