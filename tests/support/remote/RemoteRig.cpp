/*
 * Wires the remote's controller to its fakes and turns the transport's raw log into readable
 * request lines. Start scripts one answer, starts the remote and then clears the records, so
 * answers for a test's own steps must be queued after it.
 */
#include "support/remote/RemoteRig.h"

#include <gtest/gtest.h>

#include "support/faketv/Requests.h"

namespace brisvane::test {

// Members are built in declaration order: the remote comes last, so every fake it is given already
// exists and outlives it.
RemoteRig::RemoteRig() : connector(clock), remote(view, {registry, protection, connector, keys, clock})
{
}

void RemoteRig::AnswerOk(int n)
{
    for (int i = 0; i < n; ++i) connector.answers.push_back(AnswersOk());
}

void RemoteRig::Start()
{
    AnswerOk(1);
    remote.Start();
    ASSERT_TRUE(remote.Paired());
    Forget();
}

// Unused answers go too, while stored values and the clock's time stay as they are.
void RemoteRig::Forget()
{
    view.Log.clear();
    view.Colours.clear();
    view.PendingRuns = 0;
    clock.Sleeps.clear();
    connector.log = {};
    connector.answers.clear();
}

std::vector<std::string> RemoteRig::Sent() const
{
    std::vector<std::string> sent;
    for (const std::string& raw : connector.log.Sent) {
        const RecordedRequest request = RecordOf(raw);
        sent.push_back(HostOf(request) + " " + Describe(request));
    }
    return sent;
}

} // namespace brisvane::test
