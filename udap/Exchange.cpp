#include "udap/Exchange.h"

#include <array>

#include "udap/AnswerReader.h"

namespace brisvane {

ExchangeOutcome Exchange(Connector& connector, std::string_view host, std::uint16_t port,
                         std::string_view request, const ExchangeLimits& limits)
{
    const std::unique_ptr<Connection> connection = connector.Connect(host, port, limits.ConnectMs);
    if (!connection) return ExchangeOutcome::ConnectFailed;
    if (connection->Send(request, limits.WaitMs) != NetStatus::Ok) return ExchangeOutcome::SendFailed;

    AnswerReader reader;
    std::array<char, 4096> buffer{};
    while (!reader.Done()) {
        // Once the answer is known to fail, its rest only gets the drain limit:
        // it is read for the television's sake, the outcome is already fixed.
        const bool draining = reader.DrainingFailure();
        const ReceiveResult got = connection->Receive(buffer, draining ? limits.DrainWaitMs : limits.WaitMs);
        switch (got.Status) {
        case NetStatus::Ok:
            reader.Feed(std::string_view(buffer.data(), got.Size));
            break;
        case NetStatus::Closed:
            reader.EndOfStream();
            break;
        case NetStatus::TimedOut:
            return draining ? ExchangeOutcome::Rejected : ExchangeOutcome::TimedOut;
        case NetStatus::Failed:
            return draining ? ExchangeOutcome::Rejected : ExchangeOutcome::Broken;
        }
    }
    return reader.Succeeded() ? ExchangeOutcome::Success : ExchangeOutcome::Rejected;
}

} // namespace brisvane
