/*
 * Carries one exchange through connecting, sending and receiving on a single non-blocking socket;
 * a step that completes falls through to the next in the same Advance. The owner passes the time
 * in, as nothing here reads a clock, and between advances may sleep in Wait until NextDeadline.
 * stepStart_ moves on whenever bytes move, while start_ and answerStart_ stay put, so single waits
 * renew with progress but the connect, answer and whole limits do not. Each ending goes through
 * End, which fixes the outcome and drops the socket.
 */
#include "net/PolledExchange.h"

#include <algorithm>
#include <utility>

namespace brisvane {

using std::chrono::milliseconds;

namespace {

// A limit is reached at exactly limitMs: from 1000 with a limit of 500, 1499 is still within it
// and 1500 is not. An owner that wakes right at NextDeadline thus ends the step instead of waiting
// again for 0 ms.
bool Elapsed(milliseconds since, milliseconds now, std::uint32_t limitMs)
{
    return now - since >= milliseconds(limitMs);
}

} // namespace

PolledExchange::PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                               const ExchangeLimits& limits, milliseconds now)
    : PolledExchange(network, host, port, std::move(request), limits, now, AnswerReader())
{
}

PolledExchange::PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                               const ExchangeLimits& limits, milliseconds now, std::size_t maxBodyBytes)
    : PolledExchange(network, host, port, std::move(request), limits, now, AnswerReader(maxBodyBytes))
{
}

PolledExchange::PolledExchange(Network& network, std::string_view host, std::uint16_t port, std::string request,
                               const ExchangeLimits& limits, milliseconds now, AnswerReader reader)
    : limits_(limits), request_(std::move(request)), start_(now), stepStart_(now), reader_(std::move(reader))
{
    socket_ = network.StartConnect(host, port, limits_.ConnectMs);
    // Without a socket the exchange is born ended, so Advance returns true at once and no step
    // touches the null pointer.
    if (!socket_) End(ExchangeOutcome::ConnectFailed);
}

const std::string& PolledExchange::Body() const
{
    // Body returns a reference, so the empty text has to outlive the call.
    static const std::string None;
    return outcome_ == ExchangeOutcome::Success ? reader_.Body() : None;
}

bool PolledExchange::Advance(milliseconds now, std::span<char> buffer)
{
    // Checked ahead of the steps, so an answer already waiting is not read once the whole limit
    // has run out.
    if (step_ != Step::Ended && limits_.WholeMs != 0 && Elapsed(start_, now, limits_.WholeMs)) {
        End(ExchangeOutcome::TimedOut);
    }
    switch (step_) {
    case Step::Connecting:
        if (!AdvanceConnect(now)) break;
        [[fallthrough]];
    case Step::Sending:
        if (!AdvanceSend(now)) break;
        [[fallthrough]];
    case Step::Receiving:
        AdvanceReceive(now, buffer);
        break;
    case Step::Ended:
        break;
    }
    return step_ == Step::Ended;
}

// True once connected.
bool PolledExchange::AdvanceConnect(milliseconds now)
{
    const NetStatus status = socket_->Connected();
    if (status == NetStatus::Ok) {
        step_ = Step::Sending;
        stepStart_ = now;
        return true;
    }
    // The status is asked first, so a connect found complete on this call counts even when
    // ConnectMs has passed.
    if (status != NetStatus::Pending || Elapsed(start_, now, limits_.ConnectMs)) End(ExchangeOutcome::ConnectFailed);
    return false;
}

// True once the whole request is sent.
bool PolledExchange::AdvanceSend(milliseconds now)
{
    while (sent_ < request_.size()) {
        const NetResult result = socket_->Send(std::string_view(request_).substr(sent_));
        if (result.Status == NetStatus::Ok && result.Size > 0) {
            sent_ += result.Size;
            stepStart_ = now; // room came: the wait for more starts again
            continue;
        }
        // Any other result, an Ok that moved nothing included, means no room yet; sent_ keeps the
        // place for the next Advance.
        if (result.Status == NetStatus::Failed || Elapsed(stepStart_, now, limits_.WaitMs)) {
            End(ExchangeOutcome::SendFailed);
        }
        return false;
    }
    step_ = Step::Receiving;
    stepStart_ = now;
    answerStart_ = now;
    return true;
}

void PolledExchange::AdvanceReceive(milliseconds now, std::span<char> buffer)
{
    for (int reads = 0; limits_.ReadsPerAdvance == 0 || reads < limits_.ReadsPerAdvance; ++reads) {
        if (reader_.Done() || (reader_.DrainingFailure() && limits_.DrainWaitMs == 0)) break;
        const NetResult result = socket_->Receive(buffer);
        if (result.Status == NetStatus::Ok) {
            reader_.Feed(std::string_view(buffer.data(), result.Size));
            stepStart_ = now; // data came: the wait for the next starts again
        } else if (result.Status == NetStatus::Closed) {
            reader_.EndOfStream();
        } else if (result.Status == NetStatus::Failed) {
            End(ReceiveFailure(ExchangeOutcome::Broken));
            // Going on to the checks below would replace this outcome: once ended, StepDeadline
            // gives stepStart_, which now has reached, and TimedOut would follow.
            return;
        } else {
            break;
        }
    }
    // Judged before the deadline, so an answer completed by these reads counts even if its time is
    // up.
    if (reader_.Done()) {
        End(reader_.Succeeded() ? ExchangeOutcome::Success : ExchangeOutcome::Rejected);
    } else if (reader_.DrainingFailure() && limits_.DrainWaitMs == 0) {
        End(ExchangeOutcome::Rejected); // the outcome is known and the rest is not wanted
    } else if (now >= StepDeadline()) {
        End(ReceiveFailure(ExchangeOutcome::TimedOut));
    }
}

// Once the answer is known to fail, its rest is read for the television's
// sake only: whatever ends that reading, the outcome is already fixed.
ExchangeOutcome PolledExchange::ReceiveFailure(ExchangeOutcome beforeFailing) const
{
    return reader_.DrainingFailure() ? ExchangeOutcome::Rejected : beforeFailing;
}

milliseconds PolledExchange::StepDeadline() const
{
    switch (step_) {
    case Step::Connecting:
        return start_ + milliseconds(limits_.ConnectMs);
    case Step::Sending:
        return stepStart_ + milliseconds(limits_.WaitMs);
    case Step::Receiving:
        // With the default limits, an answer begun at 1000 and last heard at 10800 may wait until
        // 11000, not 11300: AnswerMs caps the single wait, while draining too.
        return std::min(stepStart_ + milliseconds(reader_.DrainingFailure() ? limits_.DrainWaitMs : limits_.WaitMs),
                        answerStart_ + milliseconds(limits_.AnswerMs));
    case Step::Ended:
        break;
    }
    return stepStart_;
}

milliseconds PolledExchange::NextDeadline() const
{
    const milliseconds step = StepDeadline();
    return limits_.WholeMs == 0 ? step : std::min(step, start_ + milliseconds(limits_.WholeMs));
}

NetStatus PolledExchange::Wait(std::uint32_t waitMs)
{
    if (!socket_) return NetStatus::Failed;
    // A non-blocking connect reports its completion as writability, so connecting and sending wait
    // for the same readiness.
    return socket_->Wait(step_ == Step::Receiving ? Readiness::Readable : Readiness::Writable, waitMs);
}

// reader_ is kept, so Body still works after the socket is gone.
void PolledExchange::End(ExchangeOutcome outcome)
{
    outcome_ = outcome;
    step_ = Step::Ended;
    socket_.reset(); // closed as soon as the outcome is known
}

} // namespace brisvane
