#include "net/Exchange.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "net/AnswerReader.h"

namespace brisvane {
namespace {

// Milliseconds left until the deadline; 0 once it has passed.
std::uint32_t MsLeft(Clock& clock, std::chrono::milliseconds deadline)
{
    const auto left = (deadline - clock.Now()).count();
    if (left <= 0) return 0;
    return static_cast<std::uint32_t>(std::min<long long>(left, std::numeric_limits<std::uint32_t>::max()));
}

ExchangeOutcome Run(Connector& connector, std::string_view host, std::uint16_t port, std::string_view request,
                    const ExchangeLimits& limits, Clock& clock, AnswerReader& reader)
{
    const std::unique_ptr<Connection> connection = connector.Connect(host, port, limits.ConnectMs);
    if (!connection) return ExchangeOutcome::ConnectFailed;
    if (connection->Send(request, limits.WaitMs) != NetStatus::Ok) return ExchangeOutcome::SendFailed;

    const std::chrono::milliseconds answerDeadline = clock.Now() + std::chrono::milliseconds(limits.AnswerMs);
    std::array<char, 4096> buffer{};
    while (!reader.Done()) {
        // Once the answer is known to fail, its rest only gets the drain limit:
        // it is read for the television's sake, the outcome is already fixed.
        const bool draining = reader.DrainingFailure();
        const std::uint32_t answerLeft = MsLeft(clock, answerDeadline);
        if (answerLeft == 0) return draining ? ExchangeOutcome::Rejected : ExchangeOutcome::TimedOut;
        const std::uint32_t wait = std::min(draining ? limits.DrainWaitMs : limits.WaitMs, answerLeft);

        const NetResult got = connection->Receive(buffer, wait);
        switch (got.Status) {
        case NetStatus::Ok:
            reader.Feed(std::string_view(buffer.data(), got.Size));
            break;
        case NetStatus::Closed:
            reader.EndOfStream();
            break;
        case NetStatus::Pending: // a blocking wait that ended with nothing is a wait that ran out
        case NetStatus::TimedOut:
            return draining ? ExchangeOutcome::Rejected : ExchangeOutcome::TimedOut;
        case NetStatus::Failed:
            return draining ? ExchangeOutcome::Rejected : ExchangeOutcome::Broken;
        }
    }
    return reader.Succeeded() ? ExchangeOutcome::Success : ExchangeOutcome::Rejected;
}

} // namespace

ExchangeOutcome Exchange(Connector& connector, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, Clock& clock)
{
    AnswerReader reader;
    return Run(connector, host, port, request, limits, clock, reader);
}

ExchangeOutcome Exchange(Connector& connector, std::string_view host, std::uint16_t port, std::string_view request,
                         const ExchangeLimits& limits, std::size_t maxBodyBytes, std::string& body, Clock& clock)
{
    AnswerReader reader(maxBodyBytes);
    const ExchangeOutcome outcome = Run(connector, host, port, request, limits, clock, reader);
    body = outcome == ExchangeOutcome::Success ? reader.Body() : std::string();
    return outcome;
}

} // namespace brisvane
