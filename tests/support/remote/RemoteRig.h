// The remote's controller over the portable fakes, as its native tests drive
// it: a recording window, a scripted transport on a fake clock, an in-memory
// registry with fake data protection, and NumLock as a plain flag.
#pragma once

#include <string>
#include <vector>

#include "remote/RemoteController.h"
#include "support/keypad/FakeSystemKeys.h"
#include "support/net/FakeNetwork.h"
#include "support/remote/FakeRemoteView.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"
#include "support/settings/StoredProfile.h"
#include "support/udap/ManualClock.h"

namespace brisvane::test {

// Nothing is in the registry and no connection is answered until a test says so.
struct RemoteRig {
    RemoteRig();

    // Answers the next `n` connections with success.
    void AnswerOk(int n);
    // Start-up as the window runs it; the pairing with TV 1 succeeds. What it
    // did is forgotten, so that a test sees only its own steps.
    void Start();
    void Forget();
    // The requests sent since the last Forget, each as "<host> " and the line
    // Describe gives it ("127.0.0.1 key 24").
    [[nodiscard]] std::vector<std::string> Sent() const;

    ManualClock clock;
    ScriptedNetwork connector;
    FakeRemoteView view;
    brisvane::test::InMemoryRegistry registry;
    brisvane::test::FakeDataProtection protection;
    FakeSystemKeys keys;
    RemoteController remote;
};

} // namespace brisvane::test
