// The find session's rules on a network in memory and the test's clock: what
// is searched when and from where, which answers make a set, and each set's
// description fetch with its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ListedInterfaces.h"
#include "discovery/FindNetwork.h"
#include "discovery/Ssdp.h"
#include "net/GetRequest.h"
#include "udap/UserAgent.h"

namespace brisvane::test {
namespace {

using std::chrono::milliseconds;

// AnswerOf writes this same path out by hand in its LOCATION line, while the expected GET requests
// are built from this constant. The two must stay equal, or the tests that compare the bytes a
// connection received would fail.
const std::string UsualPath(UsualDescriptionPath);

// Builds a set's answer to a search. The host in LOCATION is the given address, so a test that
// wants a believable answer must also queue it with that address as its sender. The USN line is
// written only when a uuid is given, so by default an answer carries none.
std::string AnswerOf(const std::string& address, std::uint16_t port = 1990, const std::string& uuid = "")
{
    return "HTTP/1.1 200 OK\r\n"
           "LOCATION: http://" +
           address + ":" + std::to_string(port) +
           "/udap/api/data?target=netrcu.xml\r\n"
           "ST: urn:schemas-udap:service:netrcu:1\r\n" +
           (uuid.empty() ? "" : "USN: uuid:" + uuid + "::urn:schemas-udap:service:netrcu:1\r\n") + "\r\n";
}

// The length is counted from the finished body, so the answer is complete exactly at its last
// byte: a session that has read all of it needs no close from the peer to know the end. Name and
// model go in unescaped and must hold no XML markup.
std::string DescriptionAnswer(const std::string& name, const std::string& model)
{
    const std::string body = "<?xml version=\"1.0\"?><root><device><friendlyName>" + name +
                             "</friendlyName><modelName>" + model + "</modelName></device></root>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

class FindSessionTest : public testing::Test {
protected:
    // Also called by hand at the top of each case in the table tests, where it replaces the
    // network and the session with fresh ones. The clock and the list of interfaces are kept, so
    // time runs on from case to case, and anything set on the old network has to be set again.
    void SetUp() override
    {
        auto owned = std::make_unique<FakeNetwork>(clock);
        // Taken before the move below hands the network to the session; afterwards owned is empty
        // and this pointer is the test's way to reach it.
        network = owned.get();
        session = MakeFindSession(interfaces, clock, std::move(owned));
    }

    milliseconds Since(milliseconds start) { return clock.Now() - start; }

    // The search has run; the set at `address` answered on the first interface.
    std::shared_ptr<FakeConnection> AnsweredSet(const std::string& address)
    {
        // The answer waits in the first interface's queue until the Poll below reads it, lists the
        // set and begins its fetch. That is why the connection can be looked up straight
        // afterwards. When the connect is refused at once the lookup gives null, which callers
        // that go on to use the connection have to rule out.
        network->Interface("127.0.0.1")->Incoming.push_back({AnswerOf(address), address});
        session->Poll();
        return network->ConnectionTo(address + ":1990");
    }

    const FoundSet& SetAt(const std::string& address)
    {
        for (const FoundSet& set : session->Sets()) {
            if (set.Address == address) return set;
        }
        // Marks the test as failed but does not stop it, so a reference must still be returned.
        // The empty static set serves for that, and the caller's own expectations then fail on its
        // blank fields rather than on a bad reference.
        ADD_FAILURE() << "no set at " << address;
        static const FoundSet none;
        return none;
    }

    ManualClock clock;
    // Both are loopback addresses with an 8 bit prefix, so any 127.x.x.x sender lies in their
    // network and both share the broadcast address 127.255.255.255. Tests may replace the list
    // after SetUp, as long as they do so before Start.
    ListedInterfaces interfaces{{{"127.0.0.1", 8}, {"127.0.0.2", 8}}};
    // Not owned: the session holds the network, so this pointer is dead once the session is reset
    // or replaced. State needed after that must be held through the shared pointers the network
    // gives out.
    FakeNetwork* network = nullptr;
    // Declared last so that it is destroyed first, while the clock and the interfaces it was built
    // on still exist.
    std::unique_ptr<FindSession> session;
};

TEST_F(FindSessionTest, SearchesThreeRoundsFromEveryInterfaceAndListensForThreeSeconds)
{
    const milliseconds start = clock.Now();
    session->Start();
    EXPECT_TRUE(session->Searching());
    EXPECT_TRUE(session->Busy());
    // Each round, from each interface: three searches of the group, two of loopback's broadcast address.
    const struct {
        std::string Bytes;
        std::string To;
    } round[] = {
        {MSearchRequest(UdapSearchTarget), "239.255.255.250:1900"},
        {MSearchRequest(RootServiceSearchTarget), "239.255.255.250:1900"},
        {MSearchRequest(AllSearchTarget), "239.255.255.250:1900"},
        {BSearchRequest(RootServiceSearchTarget), "127.255.255.255:1990"},
        {BSearchRequest(UdapSearchTarget), "127.255.255.255:1990"},
    };
    // Five datagrams a round for each interface, which the checks below use to turn an index in
    // the sent list into a round and a place within it.
    constexpr std::size_t PerRound = std::size(round);

    // Each step: how long after Start, and how many rounds each interface has sent by then.
    const struct {
        std::uint32_t AtMs;
        std::size_t Rounds;
    } steps[] = {{0, 1}, {299, 1}, {300, 2}, {599, 2}, {600, 3}, {2000, 3}, {2999, 3}};
    for (const auto& step : steps) {
        // The table holds times since Start but the clock moves by amounts, so the difference from
        // now is taken. Going from 300 to 599 advances 299, and the first step advances 0.
        clock.Advance(static_cast<std::uint32_t>((start + milliseconds(step.AtMs) - clock.Now()).count()));
        session->Poll();
        SCOPED_TRACE(step.AtMs);
        for (const std::string address : {"127.0.0.1", "127.0.0.2"}) {
            const std::vector<SentDatagram>& sent = network->Interface(address)->Sent;
            ASSERT_EQ(sent.size(), PerRound * step.Rounds) << address;
            for (std::size_t i = 0; i < sent.size(); ++i) {
                // The remainder picks the search and the quotient the round. Datagram 7, for
                // example, is entry 2 of round 1: the third group search, sent 300 ms after Start.
                // The order within a round is therefore checked as well as its content.
                EXPECT_EQ(sent[i].Bytes, round[i % PerRound].Bytes);
                EXPECT_EQ(sent[i].To, round[i % PerRound].To);
                EXPECT_EQ(sent[i].At - start, milliseconds(300 * (i / PerRound)));
            }
        }
        EXPECT_TRUE(session->Searching());
    }

    // From 2999 to 3000 ms: this one millisecond ends the search. No set has answered, so no fetch
    // is left to keep the session busy either.
    clock.Advance(1);
    session->Poll();
    EXPECT_FALSE(session->Searching());
    EXPECT_FALSE(session->Busy());
    for (const std::string address : {"127.0.0.1", "127.0.0.2"}) {
        EXPECT_EQ(network->Interface(address)->Opened, 1);
        EXPECT_FALSE(network->Interface(address)->Open) << "the search socket outlived the search";
        EXPECT_EQ(network->Interface(address)->Sent.size(), 3 * PerRound);
    }
}

TEST_F(FindSessionTest, AnInterfaceWhoseSocketCannotOpenIsLeftOutAndTheOthersSearch)
{
    interfaces.Interfaces = {{"127.0.0.1", 8}, {"127.0.0.3", 8}, {"127.0.0.2", 8}};
    network->Unopenable = {"127.0.0.3"};
    session->Start();
    EXPECT_EQ(network->Interface("127.0.0.1")->Sent.size(), 5u);
    EXPECT_EQ(network->Interface("127.0.0.2")->Sent.size(), 5u);
    EXPECT_TRUE(network->Interface("127.0.0.3")->Sent.empty());

    // The answer comes in on the interface listed after the failed one, which shows that it is
    // read as well as searched from.
    network->Interface("127.0.0.2")->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    session->Poll();
    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Address, "127.0.0.9");
}

TEST_F(FindSessionTest, ASetAnsweringSeveralTimesOnTwoInterfacesIsOneEntryWithOneFetch)
{
    // Connects succeed at once, so the repeated answers meet a fetch that is already under way and
    // not one that still waits for its connection.
    network->NewConnectState = NetStatus::Ok;
    session->Start();
    for (const std::string address : {"127.0.0.1", "127.0.0.2"}) {
        network->Interface(address)->Incoming.push_back({AnswerOf("127.0.0.9", 1990, "u9"), "127.0.0.9"});
        network->Interface(address)->Incoming.push_back({AnswerOf("127.0.0.9", 1990, "u9"), "127.0.0.9"});
    }
    session->Poll();
    // Far enough for the second round, whose answers a real set would send again, yet short of the
    // half second after which the silent fetch would fail.
    clock.Advance(300);
    network->Interface("127.0.0.1")->Incoming.push_back({AnswerOf("127.0.0.9", 1990, "u9"), "127.0.0.9"});
    session->Poll();

    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Address, "127.0.0.9");
    EXPECT_EQ(session->Sets()[0].Uuid, "u9");
    ASSERT_EQ(network->Connections.size(), 1u);
    EXPECT_EQ(network->Connections[0].first, "127.0.0.9:1990");
}

TEST_F(FindSessionTest, AnAnswerThatIsNotASetsMakesNoEntry)
{
    session->Start();
    // Junk, an answer naming another host than its sender, and one with no port in range.
    network->Interface("127.0.0.1")->Incoming.push_back({"NOTIFY * HTTP/1.1\r\n\r\n", "127.0.0.9"});
    network->Interface("127.0.0.1")->Incoming.push_back({AnswerOf("127.0.0.8"), "127.0.0.9"});
    network->Interface("127.0.0.1")->Incoming.push_back({AnswerOf("127.0.0.9", 0), "127.0.0.9"});
    session->Poll();
    EXPECT_TRUE(session->Sets().empty());
    EXPECT_TRUE(network->Connections.empty());
}

TEST_F(FindSessionTest, AnswersFromImplausibleSendersMakeNoEntryAndNoFetch)
{
    interfaces.Interfaces = {{"192.168.0.17", 24}, {"127.0.0.1", 8}};
    session->Start();
    const struct {
        const char* Interface;
        const char* Sender;
        bool Listed;
    } cases[] = {
        {"192.168.0.17", "192.168.0.40", true},  {"192.168.0.17", "192.168.0.255", false},
        {"192.168.0.17", "192.168.0.17", false}, {"192.168.0.17", "192.168.1.40", false},
        {"192.168.0.17", "0.0.0.9", false},      {"192.168.0.17", "224.0.0.9", false},
        {"192.168.0.17", "127.0.0.9", false},    {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.255.255.255", false}, {"127.0.0.1", "192.168.0.41", false},
    };
    // LOCATION always names the sender itself here, so a refusal can come only from the sender's
    // address in relation to the interface and not from a mismatch between the two.
    for (const auto& c : cases) network->Interface(c.Interface)->Incoming.push_back({AnswerOf(c.Sender), c.Sender});
    session->Poll();
    std::vector<std::string> listed;
    for (const FoundSet& set : session->Sets()) listed.push_back(set.Address);
    std::vector<std::string> connected;
    for (const auto& [target, connection] : network->Connections) connected.push_back(target);
    EXPECT_EQ(listed, (std::vector<std::string>{"192.168.0.40", "127.0.0.1"}));
    // The connections are checked as well as the list, because a refused sender must not cause any
    // traffic even if it never shows up as a set.
    EXPECT_EQ(connected, (std::vector<std::string>{"192.168.0.40:1990", "127.0.0.1:1990"}));
}

TEST_F(FindSessionTest, TheDescriptionIsFetchedWithTheGetAndNamesTheSet)
{
    session->Start();
    const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Pending);

    // Nothing is sent before the connection is made.
    clock.Advance(100);
    session->Poll();
    EXPECT_TRUE(connection->Received.empty());
    connection->ConnectState = NetStatus::Ok;
    session->Poll();
    // One Poll both notices that the connection is made and sends the whole request, since the
    // send window has not been narrowed here.
    EXPECT_EQ(connection->Received, WireGetRequest("127.0.0.9", 1990, UsualPath, UdapUserAgent));

    connection->Arrived = DescriptionAnswer("Living room", "47LX");
    session->Poll();
    const FoundSet& set = session->Sets()[0];
    EXPECT_EQ(set.Description, DescriptionState::Read);
    EXPECT_EQ(set.Name, "Living room");
    EXPECT_EQ(set.Model, "47LX");
    EXPECT_FALSE(connection->Open) << "the connection outlived its answer";

    // Once the search is over nothing keeps the session busy.
    EXPECT_TRUE(session->Busy());
    // The description has been read by now, so the running search alone accounts for the busy
    // session. Moving on by the full search time passes its end whatever time the steps above have
    // used.
    clock.Advance(FindTimes::SearchMs);
    session->Poll();
    EXPECT_FALSE(session->Busy());
}

TEST_F(FindSessionTest, ASilentSetFailsAfterHalfASecondWhileAnotherSetsLineCompletes)
{
    session->Start();
    const std::shared_ptr<FakeConnection> silent = AnsweredSet("127.0.0.9");
    const std::shared_ptr<FakeConnection> prompt = AnsweredSet("127.0.0.10");
    ASSERT_NE(silent, nullptr);
    ASSERT_NE(prompt, nullptr);
    silent->ConnectState = NetStatus::Ok;
    prompt->ConnectState = NetStatus::Ok;
    // Both requests go out in this Poll, so the half second of silence is counted from the same
    // instant for both sets.
    session->Poll();
    const milliseconds sentAt = clock.Now();
    ASSERT_FALSE(silent->Received.empty());

    // At 200 ms one set finishes while the other stays silent. The fetches must not wait for each
    // other, nor may the answer of one renew the time of the other.
    clock.Advance(200);
    prompt->Arrived = DescriptionAnswer("Den", "32LH");
    session->Poll();
    EXPECT_EQ(SetAt("127.0.0.10").Description, DescriptionState::Read);
    EXPECT_EQ(SetAt("127.0.0.9").Description, DescriptionState::Pending);

    // 299 ms more, which makes 499 since the request was sent: the last millisecond at which
    // silence is still allowed. The next one makes 500 and fails the fetch.
    clock.Advance(static_cast<std::uint32_t>((sentAt + milliseconds(499) - clock.Now()).count()));
    session->Poll();
    EXPECT_EQ(SetAt("127.0.0.9").Description, DescriptionState::Pending);
    clock.Advance(1);
    session->Poll();
    EXPECT_EQ(SetAt("127.0.0.9").Description, DescriptionState::Failed);
    EXPECT_TRUE(SetAt("127.0.0.9").Name.empty());
    EXPECT_FALSE(silent->Open);
}

TEST_F(FindSessionTest, EachPieceOfTheAnswerStartsTheHalfSecondAgain)
{
    session->Start();
    const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
    connection->ConnectState = NetStatus::Ok;
    session->Poll();
    const std::string answer = DescriptionAnswer("Slow", "S1");
    // A piece every 499 ms: never half a second of silence.
    for (std::size_t at = 0; at < answer.size(); at += 40) {
        clock.Advance(499);
        // Assigned, not appended: the Poll of the previous turn must have taken its piece already,
        // or those bytes would be lost and the description could not complete.
        connection->Arrived = answer.substr(at, 40);
        session->Poll();
        // The last piece completes the answer, so the set is expected to be pending only while
        // more is still to come.
        if (at + 40 < answer.size()) {
            ASSERT_EQ(session->Sets()[0].Description, DescriptionState::Pending) << at;
        }
    }
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Read);
    EXPECT_EQ(session->Sets()[0].Name, "Slow");
}

TEST_F(FindSessionTest, AnAnswerThatTricklesFailsAfterTenSecondsInAll)
{
    session->Start();
    const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
    connection->ConnectState = NetStatus::Ok;
    session->Poll();
    const milliseconds sentAt = clock.Now();
    // The promised length is within the description limit, so it is not refused outright, and far
    // more than the bytes sent below, so the answer stays unfinished and time alone can end the
    // fetch.
    connection->Arrived = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n";
    // One byte of body every 400 ms.
    while (clock.Now() - sentAt < milliseconds(9999 - 400)) {
        clock.Advance(400);
        connection->Arrived += "x";
        session->Poll();
        ASSERT_EQ(session->Sets()[0].Description, DescriptionState::Pending) << Since(sentAt).count();
    }
    clock.Advance(static_cast<std::uint32_t>((sentAt + milliseconds(9999) - clock.Now()).count()));
    connection->Arrived += "x";
    session->Poll();
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Pending);
    // At 10000 ms the set fails although a byte has just arrived: new data renews the silence
    // limit but not the limit on the whole fetch.
    clock.Advance(1);
    connection->Arrived += "x";
    session->Poll();
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Failed);
    EXPECT_FALSE(connection->Open);
}

TEST_F(FindSessionTest, AHostThatTakesTheRequestAByteEvery400MsFailsTenSecondsAfterTheConnectBegan)
{
    session->Start();
    // Taken before the set answers. The clock stands still until the fetch has begun, so this is
    // also the moment the connect starts, from which the ten seconds are counted.
    const milliseconds connectStart = clock.Now();
    const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
    ASSERT_NE(connection, nullptr);
    clock.Advance(300);
    session->Poll();
    // The next Poll comes 700 ms after the connect began, past the half second, yet must leave the
    // set pending. A connection found made by a Poll therefore has to count before the wait for it
    // is judged.
    connection->ConnectState = NetStatus::Ok;
    connection->SendWindow = 0;
    // Its window opens for one byte every 400 ms: each single wait is short.
    while (Since(connectStart) < milliseconds(9999 - 400)) {
        // The turns end at 700, 1100 and so on up to 9900 ms, each one letting a single byte
        // through. That makes 24 bytes in all, fewer than the request has, so the fetch is still
        // sending when its time runs out.
        clock.Advance(400);
        connection->SendWindow = 1;
        session->Poll();
        ASSERT_EQ(session->Sets()[0].Description, DescriptionState::Pending) << Since(connectStart).count();
    }
    ASSERT_LT(connection->Received.size(), WireGetRequest("127.0.0.9", 1990, UsualPath, UdapUserAgent).size());
    clock.Advance(static_cast<std::uint32_t>((connectStart + milliseconds(9999) - clock.Now()).count()));
    session->Poll();
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Pending);
    // The last byte was taken at 9900 ms, only 100 ms before this, so silence cannot explain the
    // failure. What ends the fetch is the total, which includes the 300 ms spent waiting for the
    // connection and is not started afresh by sending.
    clock.Advance(1);
    session->Poll();
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Failed);
    EXPECT_FALSE(connection->Open);
}

TEST_F(FindSessionTest, ADescriptionAnswerWithTooManyHeaderLinesOrInterimAnswersFails)
{
    std::string headers;
    // These hundred lines come on top of the two that the description answer brings itself. They
    // are short, so it is their number that is put to the test.
    for (int i = 0; i < 100; ++i) headers += "X-" + std::to_string(i) + ": v\r\n";
    const std::string description = DescriptionAnswer("Den", "D1");
    const struct {
        const char* Name;
        std::string Answer;
        DescriptionState Expected;
    } cases[] = {
        {"four interim answers",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
         "HTTP/1.1 100 Continue\r\n\r\n" +
             description,
         DescriptionState::Read},
        {"five interim answers",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" +
             description,
         DescriptionState::Failed},
        {"a hundred more header lines", "HTTP/1.1 200 OK\r\n" + headers + description.substr(17),
         DescriptionState::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        session->Start();
        const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
        ASSERT_NE(connection, nullptr);
        connection->ConnectState = NetStatus::Ok;
        // The whole answer is there before the request has gone out. The single Poll below has to
        // notice the connection, send, read and decide, so the expected state is checked without
        // moving the clock.
        connection->Arrived = c.Answer;
        session->Poll();
        EXPECT_EQ(session->Sets()[0].Description, c.Expected);
    }
}

TEST_F(FindSessionTest, ConnectFailuresListTheSetByAddress)
{
    enum class Way {
        RefusedAtOnce,
        RefusedLater,
        NeverConnects,
        Reset,
        ClosedEarly,
        Rejected,
        NotADescription,
        TooLong
    };
    const struct {
        const char* Name;
        Way How;
        bool Connects;              // the connection is made and the request sent before the fault shows
        std::uint32_t FailsAfterMs; // how far the clock moves after the fault before the set fails
    } cases[] = {
        {"refused at once", Way::RefusedAtOnce, false, 0},
        {"refused", Way::RefusedLater, false, 0},
        {"no connection within half a second", Way::NeverConnects, false, 500},
        {"reset while answering", Way::Reset, true, 0},
        {"closed before the end", Way::ClosedEarly, true, 0},
        {"an answer that fails", Way::Rejected, true, 0},
        {"a body that is no description", Way::NotADescription, true, 0},
        {"a description longer than the limit", Way::TooLong, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        // Must come after SetUp, which makes a new network, and before the set answers, since the
        // connect is tried in the same Poll that lists it.
        if (c.How == Way::RefusedAtOnce) network->FailAtOnce = {"127.0.0.9:1990"};
        session->Start();
        const std::shared_ptr<FakeConnection> connection = AnsweredSet("127.0.0.9");
        ASSERT_EQ(session->Sets().size(), 1u);
        if (c.How == Way::RefusedAtOnce) {
            // No connection to wait for: the set fails as it is listed.
            EXPECT_EQ(connection, nullptr);
            EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Failed);
            continue;
        }
        ASSERT_NE(connection, nullptr);
        if (c.Connects) {
            connection->ConnectState = NetStatus::Ok;
            session->Poll();
            EXPECT_EQ(connection->Received, WireGetRequest("127.0.0.9", 1990, UsualPath, UdapUserAgent));
        }
        // Nothing is decided before the fault shows.
        EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Pending);

        // Promises 50 bytes of body and delivers 6, so the answer is still unfinished when the
        // reset or the close shows.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<root>";
        switch (c.How) {
        case Way::RefusedLater:
            connection->ConnectState = NetStatus::Failed;
            break;
        case Way::Reset:
            // The bytes and the fault are set together and met by the same Poll: what was received
            // before the fault must not turn an incomplete answer into a description.
            connection->Arrived = head;
            connection->Reset = true;
            break;
        case Way::ClosedEarly:
            connection->Arrived = head;
            connection->PeerClosed = true;
            break;
        case Way::Rejected:
            connection->Arrived = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            break;
        case Way::NotADescription:
            // As HTTP this answer is complete and correct, with 5 bytes promised and 5 sent. The
            // fetch fails on the content alone.
            connection->Arrived = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
            break;
        case Way::TooLong:
            // Only the announced length is over the limit, by one byte, and just 6 bytes of body
            // arrive. The set has to fail at once on the header, without waiting for the body or
            // for any time limit.
            connection->Arrived =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(MaxDescriptionBytes + 1) + "\r\n\r\n<root>";
            break;
        // The first of these has left the loop body above. For the second there is no event to
        // stage: the connection simply stays unmade while the clock moves.
        case Way::RefusedAtOnce:
        case Way::NeverConnects:
            break;
        }
        if (c.FailsAfterMs > 0) {
            // Checks both sides of the limit: still pending at 499 ms and failed at 500. The clock
            // has not moved since the connect began, so these are the times since then.
            clock.Advance(c.FailsAfterMs - 1);
            session->Poll();
            EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Pending) << "gave up before the limit";
            clock.Advance(1);
        }
        session->Poll();
        ASSERT_EQ(session->Sets().size(), 1u);
        EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Failed);
        EXPECT_EQ(session->Sets()[0].Address, "127.0.0.9");
        EXPECT_FALSE(connection->Open);
    }
}

// Junk of every kind a flood brings: too long, dropped by the system, not an
// answer, an answer without a usable LOCATION.
void QueueJunk(FakeInterface& target, int count)
{
    for (int i = 0; i < count; ++i) {
        // The four kinds take turns so that a flood meets each way an answer can be turned away.
        // The number added to the last two makes those datagrams differ, so they cannot be passed
        // over as mere repeats.
        switch (i % 4) {
        case 0:
            // One byte over the largest answer allowed, the smallest datagram that is too long.
            target.Incoming.push_back({std::string(MaxSsdpAnswerBytes + 1, 'x'), "127.0.0.66"});
            break;
        case 1:
            target.Incoming.push_back({"", "127.0.0.66", true});
            break;
        case 2:
            target.Incoming.push_back({"NOTIFY * HTTP/1.1\r\n\r\n" + std::to_string(i), "127.0.0.66"});
            break;
        default:
            target.Incoming.push_back(
                {"HTTP/1.1 200 OK\r\nLOCATION: http://\r\n\r\n" + std::to_string(i), "127.0.0.66"});
        }
    }
}

TEST_F(FindSessionTest, AStillClockReadsAtMostTheSafetyCapInOnePoll)
{
    session->Start();
    const std::shared_ptr<FakeInterface> flooded = network->Interface("127.0.0.1");
    const std::shared_ptr<FakeInterface> quiet = network->Interface("127.0.0.2");
    // More than one Poll may read, so the real answer queued behind it is out of reach of the
    // first Poll. Receiving costs no time here, which leaves the count as the only thing that can
    // stop the reading.
    constexpr int Junk = FindTimes::MaxDatagramsPerPoll + 1000;
    QueueJunk(*flooded, Junk);
    flooded->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    quiet->Incoming.push_back({AnswerOf("127.0.0.10"), "127.0.0.10"});

    session->Poll();
    // The other interface's answer does not wait for the flood; the clock did
    // not move, and the cap ended the Poll.
    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Address, "127.0.0.10");
    EXPECT_LE(flooded->Receives + quiet->Receives, FindTimes::MaxDatagramsPerPoll);
    // The busy interface still gets at least half of the reads. Together with the check above,
    // this shows that the cap is shared by the interfaces and that the quiet one does not use up
    // the share it has no need for.
    EXPECT_GE(flooded->Receives, FindTimes::MaxDatagramsPerPoll / 2);

    clock.Advance(FindSession::PollMs);
    session->Poll();
    ASSERT_EQ(session->Sets().size(), 2u) << "the answer behind the flood was not found by the next Poll";
    EXPECT_EQ(session->Sets()[1].Address, "127.0.0.9");
}

TEST_F(FindSessionTest, IntakeStopsAfterAFewMillisecondsOfTheClock)
{
    session->Start();
    const std::shared_ptr<FakeInterface> flooded = network->Interface("127.0.0.1");
    // The fake moves the clock by this much for each datagram, so the number read in one Poll is
    // also the milliseconds it spent reading.
    flooded->ReceiveCostMs = 1; // a slow machine: each datagram costs a millisecond
    QueueJunk(*flooded, 300);
    flooded->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});

    int polls = 0;
    while (session->Sets().empty() && session->Searching()) {
        const int before = flooded->Receives;
        const milliseconds pollStart = clock.Now();
        session->Poll();
        ++polls;
        // The read that crosses the limit is the last one.
        ASSERT_LE(flooded->Receives - before, static_cast<int>(FindTimes::IntakeMs)) << polls;
        // At least one datagram must be read in each Poll, or a slow machine would never get
        // through its queue.
        ASSERT_GE(flooded->Receives - before, 1);
        // Moves the clock to the next regular Poll, less the time this one has used. The lower
        // bound of zero matters: a Poll that took longer would give a negative number, and the
        // unsigned cast would turn it into a huge step.
        clock.Advance(static_cast<std::uint32_t>(
            std::max<std::int64_t>(0, FindSession::PollMs - (clock.Now() - pollStart).count())));
    }
    // 301 datagrams at a few a Poll: the answer comes late, but within the search.
    ASSERT_EQ(session->Sets().size(), 1u);
    // No Poll may read more than the limit, so 301 datagrams need at least this many of them.
    // Fewer would mean that some Poll read too much.
    EXPECT_GE(polls, 301 / static_cast<int>(FindTimes::IntakeMs));
}

TEST_F(FindSessionTest, ASetThatServesItsDescriptionIsListedAfterAHundredThatDoNot)
{
    session->Start();
    const std::shared_ptr<FakeInterface> lan = network->Interface("127.0.0.1");
    // A hundred answers from hosts that never complete a connection...
    for (int i = 0; i < 100; ++i) {
        const std::string address = "127.0.1." + std::to_string(i);
        lan->Incoming.push_back({AnswerOf(address), address});
    }
    // ... and the one set that does.
    lan->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    session->Poll();
    ASSERT_EQ(session->Sets().size(), FoundSets::MaxSets);
    // 101 addresses answered and 64 are listed, which leaves 37. The real set came last and is
    // among those 37, yet its description must be fetched all the same, as the next lines check.
    EXPECT_EQ(session->NotListed(), 37u);
    const std::shared_ptr<FakeConnection> real = network->ConnectionTo("127.0.0.9:1990");
    ASSERT_NE(real, nullptr) << "the set's description was never asked for";
    real->ConnectState = NetStatus::Ok;
    session->Poll();
    real->Arrived = DescriptionAnswer("Living room", "LX-42");
    session->Poll();

    // A set whose description has been read gets a line beyond the usual maximum, so the list
    // grows to 65 and the count of those left out falls from 37 to 36.
    ASSERT_EQ(session->Sets().size(), FoundSets::MaxSets + 1);
    EXPECT_EQ(session->Sets().back().Address, "127.0.0.9");
    EXPECT_EQ(session->Sets().back().Name, "Living room");
    EXPECT_EQ(session->NotListed(), 36u);
    // The others' fetches fail; the list keeps the described set.
    clock.Advance(FindTimes::SearchMs);
    session->Poll();
    EXPECT_FALSE(session->Busy());
    EXPECT_EQ(session->Sets().back().Address, "127.0.0.9");
    EXPECT_EQ(session->NotListed(), 36u);
}

// Like AnswerOf, but with a free choice of path and without a USN line, so that a test can name
// places a set would not serve from.
std::string AnswerAt(const std::string& address, std::uint16_t port, const std::string& path)
{
    return "HTTP/1.1 200 OK\r\nLOCATION: http://" + address + ":" + std::to_string(port) + path +
           "\r\nST: urn:schemas-udap:service:netrcu:1\r\n\r\n";
}

// Forged answers from 64 empty addresses, then a forged answer from the set's
// own address naming a place where nothing answers, then the set's real
// answers, in every order of them the network may bring: the set is listed
// after the 64, with its name, whatever came before it.
TEST_F(FindSessionTest, ASetIsListedWithItsNameBehindSixtyFourForgedAnswersAndAForgedPlace)
{
    const struct {
        const char* Name;
        bool DeadPlaceRefusedBeforeTheRealAnswer; // the dead fetch has failed, or still waits
    } cases[] = {{"the dead place failed first", true}, {"the dead place still waits", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        // Connects stay open until the test decides them, which lets it choose the order in which
        // the dead and the real place are settled.
        network->NewConnectState = NetStatus::Pending;
        session->Start();
        const std::shared_ptr<FakeInterface> lan = network->Interface("127.0.0.1");
        for (int i = 1; i <= 64; ++i) {
            const std::string address = "127.0.9." + std::to_string(i);
            lan->Incoming.push_back({AnswerAt(address, 8080, UsualPath), address});
        }
        // The set's own address becomes known through the wrong port first. The real answer that
        // follows must be judged by its place and not dropped because its address has been seen.
        lan->Incoming.push_back({AnswerAt("127.0.0.9", 8081, UsualPath), "127.0.0.9"});
        session->Poll();
        for (const auto& [target, connection] : network->Connections) connection->ConnectState = NetStatus::Failed;
        const std::shared_ptr<FakeConnection> dead = network->ConnectionTo("127.0.0.9:8081");
        ASSERT_NE(dead, nullptr);
        // Undoes the failure that the loop above set on every connection. No Poll has run in
        // between, so the session never sees the state in which this one had failed.
        if (!c.DeadPlaceRefusedBeforeTheRealAnswer) dead->ConnectState = NetStatus::Pending;
        session->Poll();

        // The set's own answers, each search of a round.
        for (int i = 0; i < 3; ++i) lan->Incoming.push_back({AnswerAt("127.0.0.9", 8080, UsualPath), "127.0.0.9"});
        session->Poll();
        const std::shared_ptr<FakeConnection> real = network->ConnectionTo("127.0.0.9:8080");
        ASSERT_NE(real, nullptr) << "the set's own place was never fetched";
        real->ConnectState = NetStatus::Ok;
        session->Poll();
        EXPECT_EQ(real->Received, WireGetRequest("127.0.0.9", 8080, UsualPath, UdapUserAgent));
        real->Arrived = DescriptionAnswer("Living room", "LX-42");
        session->Poll();

        ASSERT_EQ(session->Sets().size(), 65u);
        for (int i = 1; i <= 64; ++i) EXPECT_EQ(session->Sets()[i - 1].Address, "127.0.9." + std::to_string(i));
        EXPECT_EQ(session->Sets().back().Address, "127.0.0.9");
        EXPECT_EQ(session->Sets().back().Name, "Living room");
        EXPECT_EQ(session->Sets().back().Description, DescriptionState::Read);
        // 64 forged addresses, the dead port 8081 and the real port 8080 make 66. Neither the
        // repeated answers nor the failures may open another connection.
        EXPECT_EQ(network->Connections.size(), 66u) << "one fetch per place";

        // The dead place failing late changes nothing.
        dead->ConnectState = NetStatus::Failed;
        session->Poll();
        EXPECT_EQ(session->Sets().back().Description, DescriptionState::Read);
        EXPECT_EQ(session->Sets().back().Name, "Living room");
    }
}

// On a slow machine a connect costs milliseconds: the answers are all read
// first, and the fetches they ask for start a few at a time, in order, also
// after the search; the set behind 64 new addresses is described all the same.
TEST_F(FindSessionTest, SlowConnectsHoldNeitherTheReadingOfAnswersNorTheSetBehindThem)
{
    // Each connect moves the clock by 5 ms, so starting all 65 in one Poll would take 325 ms and
    // hold up everything else for that long.
    network->ConnectCostMs = 5;
    session->Start();
    const std::shared_ptr<FakeInterface> lan = network->Interface("127.0.0.1");
    for (int i = 1; i <= 64; ++i) {
        const std::string address = "127.0.9." + std::to_string(i);
        lan->Incoming.push_back({AnswerAt(address, 8080, UsualPath), address});
    }
    lan->Incoming.push_back({AnswerAt("127.0.0.9", 8080, UsualPath), "127.0.0.9"});
    session->Poll();
    EXPECT_TRUE(lan->Incoming.empty()) << "answers left unread behind the connects";
    // 65 addresses less the 64 listed. The count shows that the answer was taken and its fetch is
    // due, although no connection to it exists yet.
    EXPECT_EQ(session->NotListed(), 1u) << "the set's answer was not taken";
    EXPECT_LE(network->Connections.size(), 2u) << "every connect started in one Poll";

    int polls = 0;
    std::shared_ptr<FakeConnection> real;
    // The bound on the number of Polls keeps the test from running forever if the fetch never
    // starts; the check after the loop then reports it.
    while (real == nullptr && polls < 200) {
        clock.Advance(FindSession::PollMs);
        session->Poll();
        ++polls;
        real = network->ConnectionTo("127.0.0.9:8080");
    }
    ASSERT_NE(real, nullptr) << "the set's fetch never started";
    // The loop ends as soon as the set's connection exists. Its answer came last, so the 64 before
    // it must all have been started by then, with none skipped.
    EXPECT_EQ(network->Connections.size(), 65u);
    EXPECT_EQ(network->Connections.back().first, "127.0.0.9:8080") << "fetches start in the order of the answers";
    real->ConnectState = NetStatus::Ok;
    session->Poll();
    real->Arrived = DescriptionAnswer("Living room", "LX-42");
    session->Poll();
    ASSERT_EQ(session->Sets().size(), 65u);
    EXPECT_EQ(session->Sets().back().Name, "Living room");
}

// Only a place where a set serves its description is ever fetched, whatever
// the answer: a low port or another path makes no line and no connection.
TEST_F(FindSessionTest, NoFetchOutsideThePlacesASetServesItsDescriptionFrom)
{
    session->Start();
    const std::shared_ptr<FakeInterface> lan = network->Interface("127.0.0.1");
    const struct {
        std::uint16_t Port;
        std::string Path;
    } places[] = {{22, UsualPath},
                  {443, UsualPath},
                  {1023, UsualPath},
                  {8080, "/"},
                  {8080, "/admin"},
                  {80, "/cgi-bin/reboot"},
                  {1900, "/udap/api/data?target=a&b"}};
    int sender = 10;
    for (const auto& place : places) {
        const std::string address = "127.0.0." + std::to_string(sender++);
        lan->Incoming.push_back({AnswerAt(address, place.Port, place.Path), address});
    }
    session->Poll();
    EXPECT_TRUE(session->Sets().empty());
    EXPECT_TRUE(network->Connections.empty());
    // A set at the same address, once it names its place, is fetched there.
    lan->Incoming.push_back({AnswerAt("127.0.0.10", 80, UsualPath), "127.0.0.10"});
    session->Poll();
    ASSERT_EQ(network->Connections.size(), 1u);
    EXPECT_EQ(network->Connections[0].first, "127.0.0.10:80");
}

TEST_F(FindSessionTest, AnswersQueuedInTimeAreReadWhenTheSearchEndsOnABusyMachine)
{
    // Each datagram costs a millisecond and a Poll reads a few: a flood that
    // came early still lies in front of a set's answer when the search ends.
    const milliseconds start = clock.Now();
    session->Start();
    const std::shared_ptr<FakeInterface> flooded = network->Interface("127.0.0.1");
    flooded->ReceiveCostMs = 1;
    QueueJunk(*flooded, 2000);
    flooded->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    // Polls at every interval up to the end of the search but not at it, so that the Poll that
    // ends the search can be looked at on its own below.
    while (Since(start) < milliseconds(FindTimes::SearchMs)) {
        session->Poll();
        clock.Advance(FindSession::PollMs);
    }
    // Guards the test's own premise: if the answer had been read already, the last Poll would have
    // nothing to prove.
    ASSERT_TRUE(session->Sets().empty()) << "the flood no longer outlasts the Polls: make it longer";

    // The answer came in time and may not be lost with the socket, so this Poll has to empty the
    // queue before the search is over. Later Polls would not read it any more.
    session->Poll(); // the search ends
    EXPECT_FALSE(session->Searching());
    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Address, "127.0.0.9");
    EXPECT_NE(network->ConnectionTo("127.0.0.9:1990"), nullptr) << "its description is fetched";
    EXPECT_TRUE(flooded->Incoming.empty());
}

TEST_F(FindSessionTest, AnswersAfterTheSearchTimeAreNotRead)
{
    session->Start();
    // The Poll that follows ends the search and takes in whatever has come by then. The answer is
    // therefore queued after that Poll, or it would count as having come in time.
    clock.Advance(FindTimes::SearchMs);
    session->Poll();
    EXPECT_FALSE(session->Searching());
    network->Interface("127.0.0.1")->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    session->Poll();
    EXPECT_TRUE(session->Sets().empty());
}

TEST_F(FindSessionTest, StartingAgainForgetsTheSetsAndClosesEverySocket)
{
    session->Start();
    const std::shared_ptr<FakeConnection> pending = AnsweredSet("127.0.0.9");
    ASSERT_EQ(session->Sets().size(), 1u);
    ASSERT_TRUE(pending->Open);

    // No Poll runs after this step, so the old fetch has not been given up and is still open when
    // the second Start comes. Its closing is then the work of Start and not of a time limit.
    clock.Advance(1000);
    session->Start();
    EXPECT_TRUE(session->Sets().empty());
    EXPECT_FALSE(pending->Open);
    for (const std::string address : {"127.0.0.1", "127.0.0.2"}) {
        const std::shared_ptr<FakeInterface> state = network->Interface(address);
        // The network's record of an interface carries on over both searches, so two openings are
        // counted, and the end of the sent list holds the first round of the new search.
        EXPECT_EQ(state->Opened, 2);
        EXPECT_TRUE(state->Open);
        // The new search has its own rounds: 3 s more from now, rounds from now.
        EXPECT_EQ(state->Sent.back().At, clock.Now());
    }
    // 3999 ms after the first Start but 2999 after the second. That the search still runs shows
    // that the first one's end was forgotten.
    clock.Advance(FindTimes::SearchMs - 1);
    session->Poll();
    EXPECT_TRUE(session->Searching());

    // The same set answering the new search is listed and fetched again.
    network->Interface("127.0.0.2")->Incoming.push_back({AnswerOf("127.0.0.9"), "127.0.0.9"});
    session->Poll();
    EXPECT_EQ(session->Sets().size(), 1u);
    // The connection closed by the second Start is still in the record, so the new fetch makes
    // two. One would mean that the set was taken for already fetched.
    EXPECT_EQ(network->Connections.size(), 2u);
}

TEST_F(FindSessionTest, TheSessionClosesEverySocketWhenItEnds)
{
    session->Start();
    const std::shared_ptr<FakeConnection> pending = AnsweredSet("127.0.0.9");
    // Held by the test itself, because the network goes away together with the session and could
    // not be asked for its state afterwards.
    const std::shared_ptr<FakeInterface> first = network->Interface("127.0.0.1");
    ASSERT_TRUE(first->Open);
    session.reset();
    EXPECT_FALSE(pending->Open);
    EXPECT_FALSE(first->Open);
}

} // namespace
} // namespace brisvane::test
