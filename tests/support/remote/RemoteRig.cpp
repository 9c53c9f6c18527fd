#include "support/remote/RemoteRig.h"

#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace brisvane::test {

std::string DescribeRequest(const std::string& raw)
{
    const auto between = [&raw](const std::string& from, const std::string& to) {
        const auto at = raw.find(from);
        if (at == std::string::npos) return std::string("?");
        const auto start = at + from.size();
        return raw.substr(start, raw.find(to, start) - start);
    };
    const std::string host = between("Host: ", ":8080");
    const std::string name = between("<name>", "</name>");
    if (name == "hello") return host + " hello " + between("<value>", "</value>");
    if (name == "HandleKeyInput") return host + " key " + between("<value>", "</value>");
    if (name == "showKey") return host + " showKey";
    if (name == "CursorVisible") return host + " cursor";
    if (name == "HandleTouchMove") return host + " move " + between("<x>", "</x>") + "," + between("<y>", "</y>");
    if (name == "HandleTouchClick") return host + " click";
    if (name == "DragMode") return host + " drag " + between("<value>", "</value>");
    return raw;
}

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
    for (const std::string& raw : connector.log.Sent) sent.push_back(DescribeRequest(raw));
    return sent;
}

} // namespace brisvane::test
