// Integration tests of the service client: the real client against the in-process
// stand-in service over loopback HTTP.
#include "core/APIClient.h"

#include "StandInService.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <thread>

using tolvo::standin::StandInService;
using Endpoint = StandInService::Endpoint;
using Fault = StandInService::Fault;

namespace
{
// The account SetUp registers on the service; signed-in tests log in with these, and every request
// is expected to carry installId in its X-Tolvo-InstallId header.
const juce::String userName ("ada");
const juce::String userPassword ("correct horse battery");
const std::string installId ("install-7f3a");

// A fault that replaces an endpoint's reply with this status code and body; the
// NewSessionWithoutSuccess test shows that a 200 body given here is parsed as the real reply.
Fault status (int code, juce::String body = {})
{
    Fault fault;
    fault.status = code;
    fault.body = std::move (body);
    return fault;
}

// A fault that makes the endpoint answer with a body that is not JSON; the case tables pair it
// with a 200 status.
Fault notJson()
{
    Fault fault;
    fault.notJson = true;
    return fault;
}

// A fault that holds the endpoint's reply back for the given milliseconds; the time-out, busy and
// cancel tests rely on it to keep a request running.
Fault delay (int milliseconds)
{
    Fault fault;
    fault.delayMs = milliseconds;
    return fault;
}

/** An address on this machine where nothing listens. */
juce::String closedAddress (const juce::String& path)
{
    // Port 0 lets the system pick a free port; closing the listener right away leaves a port where
    // connections are refused, unless another process binds it in between.
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return "http://127.0.0.1:" + juce::String (port) + path;
}

/** Collects the deliveries of one callback. */
template <typename Result>
struct Deliveries
{
    // calls counts deliveries, last keeps the most recent result, and onMessageThread stays true
    // only while every delivery so far ran on the message thread.
    int calls = 0;
    Result last {};
    bool onMessageThread = true;

    // The lambda captures this, so the Deliveries must outlive any call the client can still make;
    // tests keep it on the stack until their message loop has run.
    std::function<void (Result)> callback()
    {
        return [this] (Result result) {
            ++calls;
            last = std::move (result);
            // The flag is ANDed, so one delivery on another thread makes it false for good.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        };
    }

    /** Waits for the first delivery, then a little longer to see that no second one follows. */
    bool awaitOne()
    {
        // First waits until at least one delivery arrives, then runs the loop 30 ms longer; the
        // result is true only when something arrived and the count is still exactly 1, which
        // catches a duplicate delivery.
        const bool arrived = tolvo::test::runMessageLoopUntil ([this] { return calls > 0; });
        tolvo::test::runMessageLoopFor (30);
        return arrived && calls == 1;
    }
};

using SessionDeliveries = Deliveries<ChordBankResponse>;

/** The request thread clears busy right after posting its result. */
void awaitIdle (const APIClient& client)
{
    // Without this wait, the next request could find busy still set and be refused with code 4.
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([&client] { return ! client.busy.load(); }));
}

/** Runs a new-session request to the end; the callback must run exactly once, on the message thread. */
ChordBankResponse runNewSession (APIClient& client, const juce::String& prompt, const juce::String& model = {}, std::shared_ptr<tolvo::ChordBank> seed = {})
{
    // The Deliveries lives in this frame, and awaitOne plus awaitIdle both finish before it goes,
    // so the captured pointer stays valid.
    SessionDeliveries d;
    client.startSessionFromChordBank (prompt, model, std::move (seed), d.callback());
    EXPECT_TRUE (d.awaitOne());
    EXPECT_TRUE (d.onMessageThread);
    awaitIdle (client);
    return d.last;
}

ChordBankResponse runModify (APIClient& client, const juce::String& sessionId, const juce::String& prompt)
{
    SessionDeliveries d;
    client.modify (sessionId, prompt, d.callback());
    EXPECT_TRUE (d.awaitOne());
    EXPECT_TRUE (d.onMessageThread);
    awaitIdle (client);
    return d.last;
}

// The shape every failed session result must have: the expected code and message, no bank, zero
// credits and an empty raw response.
void expectFailure (const ChordBankResponse& r, int code, const juce::String& message)
{
    EXPECT_EQ (r.statusCode, code);
    EXPECT_EQ (r.message, message);
    EXPECT_EQ (r.chords, nullptr);
    EXPECT_EQ (r.credits, 0);
    EXPECT_TRUE (r.rawResponse.isEmpty());
}

// Each key gets a major triad, root plus 4 and 7 semitones, on a root that cycles through four
// pitches; keys {48, 50, 52} map the triads on 60, 62 and 65 to keys 48, 50 and 52.
std::shared_ptr<tolvo::ChordBank> makeSeed (const std::vector<int>& keys)
{
    auto seed = std::make_shared<tolvo::ChordBank> ("Seed", "pack");
    seed->fromPack = true;
    const int pitches[] = { 60, 62, 65, 67 };
    int i = 0;

    for (auto key : keys)
    {
        // i % 4 wraps the root table, so a fifth key reuses the first root.
        seed->addChord (Chord ("Chord " + juce::String (i), { pitches[i % 4], pitches[i % 4] + 4, pitches[i % 4] + 7 }), key);
        ++i;
    }

    return seed;
}

//==============================================================================
class APIClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One pack with one bank holding one chord; BackgroundRequestsDeliverOnlyOn200 checks its
        // pack id and chord name in the fetched reply.
        auto config = tolvo::standin::StandInConfig::defaults();
        config.packs = juce::JSON::parse (R"([{ "packId": "p1", "name": "Night Drive", "artist": "Mira", "artist_url": "https://example.com/mira",
                                                "chord_banks": [{ "name": "Verse", "chords": [{ "name": "Am7", "notes": [57, 60, 64, 67] }] }] }])");
        service = std::make_unique<StandInService> (config, 7u);
        ASSERT_GT (service->start(), 0);
        // The account starts with 20 credits and verified; the sign-in and telemetry tests expect
        // 20, and a successful session leaves 19.
        service->addAccount ({ userName, "ada@example.com", userPassword, 20, true });
        // The issued token is what EveryRequestSendsItsHeadersAndBody expects after "Bearer ".
        token = service->issueToken (userName);
        client = makeClient (service->getBaseUrl(), service->getLoginUrl());
    }

    // Gives tests that need other URLs or a time-out a client with the same token and install id
    // as the fixture's.
    std::unique_ptr<APIClient> makeClient (const juce::String& base, const juce::String& login) const
    {
        auto c = std::make_unique<APIClient> (base, login);
        c->setApiToken (token);
        c->setInstallId (installId);
        return c;
    }

    ChordBankResponse newSession (const juce::String& prompt, const juce::String& model = {}, std::shared_ptr<tolvo::ChordBank> seed = {})
    {
        return runNewSession (*client, prompt, model, std::move (seed));
    }

    ChordBankResponse modify (const juce::String& sessionId, const juce::String& prompt)
    {
        return runModify (*client, sessionId, prompt);
    }

    void waitUntilIdle() const { awaitIdle (*client); }

    std::unique_ptr<StandInService> service;
    std::unique_ptr<APIClient> client;
    juce::String token;
};

//==============================================================================
TEST_F (APIClientTest, SignInSucceedsOnlyFor2xxWithAToken)
{
    struct Case
    {
        const char* name;
        std::optional<Fault> fault;
        juce::String password;
        const char* error; // nullptr: success
    };

    // login returns its result directly. Success needs a 2xx status and a non-empty token; 401,
    // 403, 404 and 422 give the credentials message even when the body holds a token, 5xx gives
    // "Server Error", and any other reply gives loginReplyFailureText.
    const Case cases[] = {
        { "valid credentials", {}, userPassword, nullptr },
        { "wrong password gives 404", {}, "wrong", "Incorrect username or password" },
        { "401 with a token in its body", status (401, R"({"token":"abc","user":{"username":"ada"}})"), userPassword, "Incorrect username or password" },
        { "403", status (403), userPassword, "Incorrect username or password" },
        { "422", status (422), userPassword, "Incorrect username or password" },
        { "500", status (500), userPassword, "Server Error" },
        { "503", status (503), userPassword, "Server Error" },
        { "300 without a location", status (300, "{\"token\":\"abc\"}"), userPassword, loginReplyFailureText },
        { "200 that is not JSON", notJson(), userPassword, loginReplyFailureText },
        { "200 JSON without a token", status (200, R"({"user":{"username":"ada","aiChordsCredits":3}})"), userPassword, loginReplyFailureText },
        { "200 JSON with an empty token", status (200, R"({"token":""})"), userPassword, loginReplyFailureText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clearing first keeps an earlier case's fault from leaking into this one.
        service->clearFaults();

        if (c.fault)
            service->setFault (Endpoint::login, *c.fault);

        const auto r = client->login (userName, c.password);

        if (c.error == nullptr)
        {
            EXPECT_TRUE (r.success);
            EXPECT_TRUE (r.token.isNotEmpty());
            EXPECT_EQ (r.credits, 20);
            EXPECT_EQ (r.username, userName);
            EXPECT_TRUE (r.errorMessage.isEmpty());
        }
        else
        {
            // A failed sign-in must leave the token, credits and username empty, not half-filled
            // from the body.
            EXPECT_FALSE (r.success);
            EXPECT_EQ (r.errorMessage, juce::String (c.error));
            EXPECT_TRUE (r.token.isEmpty());
            EXPECT_EQ (r.credits, 0);
            EXPECT_TRUE (r.username.isEmpty());
        }
    }
}

TEST (APIClientNoService, SignInWithoutAListenerFailsToOpen)
{
    // Both URLs point at closed ports, so the connection is refused and login reports the open
    // failure.
    APIClient client (closedAddress ("/api"), closedAddress ("/api/v1/login"));
    const auto r = client.login (userName, userPassword);
    EXPECT_FALSE (r.success);
    EXPECT_EQ (r.errorMessage, "Failed to open http stream");
}

TEST_F (APIClientTest, StalledSignInEndsWithinItsTimeOutAndASlowAnswerStillSignsIn)
{
    // A fresh client's default connection time-out is 30000 ms; the cases below shorten it to 2000
    // ms so a stall ends quickly.
    EXPECT_EQ (APIClient (service->getBaseUrl(), service->getLoginUrl()).getConnectionTimeoutMs(), 30000);

    // A listener whose connections the system accepts but nobody ever reads or answers.
    juce::StreamingSocket silent;
    // The system completes the connection from the listen backlog, so the client connects but
    // waits for a reply that never comes.
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    const auto silentUrl = "http://127.0.0.1:" + juce::String (silent.getBoundPort()) + "/api/v1/login";

    constexpr int timeOutMs = 2000;

    struct Case
    {
        const char* name;
        bool silentListener;
        int delayMs;
        bool signsIn;
    };

    // 20000 ms is far beyond the 2000 ms time-out, and 800 ms is well within it.
    const Case cases[] = {
        { "service waits far longer than the time-out", false, 20000, false },
        { "connection accepted, never answered", true, 0, false },
        { "service answers well within the time-out", false, 800, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->clearFaults();

        if (c.delayMs > 0)
            service->setFault (Endpoint::login, delay (c.delayMs));

        // Only the login URL changes for the silent-listener case; the base URL stays on the
        // service.
        auto signIn = makeClient (service->getBaseUrl(), c.silentListener ? silentUrl : service->getLoginUrl());
        signIn->setConnectionTimeoutMs (timeOutMs);

        const auto start = juce::Time::getMillisecondCounter();
        const auto r = signIn->login (userName, userPassword);
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        if (c.signsIn)
        {
            EXPECT_TRUE (r.success) << r.errorMessage;
            // Elapsed time at least the delay shows the reply was really waited for, not answered
            // early.
            EXPECT_GE (elapsed, (juce::uint32) c.delayMs);
        }
        else
        {
            EXPECT_FALSE (r.success);
            EXPECT_EQ (r.errorMessage, "Failed to open http stream");
            // The window of 1900 to 5999 ms allows 100 ms of timer slack below the time-out and
            // room for a slow machine above it.
            EXPECT_GE (elapsed, (juce::uint32) timeOutMs - 100);
            EXPECT_LT (elapsed, (juce::uint32) timeOutMs + 4000);
        }
    }
}

TEST_F (APIClientTest, SignInSendsItsBodyWithoutAuthorization)
{
    // login is synchronous, so the request is already recorded when it returns.
    client->login (userName, userPassword);
    const auto requests = service->getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& r = requests[0];

    EXPECT_EQ (r.method, "POST");
    EXPECT_EQ (r.target, "/api/v1/login");
    // The recorded body is the JSON text of buildLoginRequestBody followed by CRLF, and no
    // Authorization header is sent although the fixture's client holds a token.
    EXPECT_EQ (r.body, juce::JSON::toString (buildLoginRequestBody (userName, userPassword)) + "\r\n");
    EXPECT_EQ (r.header ("Content-Type"), "application/json");
    EXPECT_FALSE (r.hasHeader ("Authorization"));
    EXPECT_EQ (r.header ("X-Tolvo-Version"), "1.6.0");
    EXPECT_EQ (r.header ("X-Tolvo-InstallId"), juce::String (installId));
}

//==============================================================================
TEST_F (APIClientTest, NewSessionOutcomes)
{
    struct Case
    {
        const char* name;
        std::function<void (StandInService&)> setUp;
        int code;
        juce::String message;
    };

    // Codes seen here: 2 for no credits (also a forced 402), 7 for an unverified account, 6 for a
    // client below the minimum version, and 5 for any other status or a non-JSON 200.
    const Case cases[] = {
        { "no credits left", [] (auto& s) { s.setCredits (userName, 0); }, 2, "Not enough credits" },
        { "forced 402", [] (auto& s) { s.setFault (Endpoint::newSession, status (402)); }, 2, "Not enough credits" },
        { "unverified account", [] (auto& s) { s.setVerified (userName, false); }, 7, "Not enough credits, please verify account" },
        { "client too old", [] (auto& s) { s.setMinimumVersion ("9.0.0"); }, 6, "Client is too old" },
        { "503", [] (auto& s) { s.setFault (Endpoint::newSession, status (503)); }, 5, "Unexpected response from server: 503" },
        { "401", [] (auto& s) { s.setFault (Endpoint::newSession, status (401)); }, 5, "Unexpected response from server: 401" },
        { "200 that is not JSON", [] (auto& s) { s.setFault (Endpoint::newSession, notJson()); }, 5, sessionReplyNotJsonText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case's setUp changes credits, verification or minimum version, so all three are
        // reset before the next case.
        service->clearFaults();
        service->setCredits (userName, 20);
        service->setVerified (userName, true);
        service->setMinimumVersion ("1.0.0");
        c.setUp (*service);

        expectFailure (newSession ("warm jazz in C"), c.code, c.message);
    }
}

TEST_F (APIClientTest, NewSessionSuccessBuildsTheBankFromKey60)
{
    const auto r = newSession ("warm jazz in C");

    // Code 0 is success; credits drop from 20 to 19 and the raw reply is kept.
    EXPECT_EQ (r.statusCode, 0);
    EXPECT_TRUE (r.message.isEmpty());
    EXPECT_EQ (r.credits, 19);
    EXPECT_TRUE (r.rawResponse.isNotEmpty());
    ASSERT_NE (r.chords, nullptr);
    EXPECT_EQ (r.chords->name, "warm jazz in C");
    EXPECT_TRUE (r.chords->sessionId.isNotEmpty());
    ASSERT_FALSE (r.chords->chords.empty());

    // Without a seed, chord i is bound to key 60 + i, so key 59 has no chord and gives -1.
    for (size_t i = 0; i < r.chords->chords.size(); ++i)
        EXPECT_EQ (r.chords->getChordIndexForKey (60 + (int) i), (int) i);

    EXPECT_EQ (r.chords->getChordIndexForKey (59), -1);
}

TEST_F (APIClientTest, NewSessionWithoutSuccessStillDeliversTheBank)
{
    // The reply says success false but still carries a chord and a balance.
    service->setFault (Endpoint::newSession, status (200, R"({"success":false,"id":"s1","chords":[{"name":"C","notes":[60,64,67]}],"newCreditBalance":4})"));
    const auto r = newSession ("anything");

    // Code 1 marks the false success flag, yet the bank and the balance of 4 are still delivered.
    EXPECT_EQ (r.statusCode, 1);
    ASSERT_NE (r.chords, nullptr);
    EXPECT_EQ (r.chords->getChordIndexForKey (60), 0);
    EXPECT_EQ (r.credits, 4);
}

TEST_F (APIClientTest, SeededNewSessionNamesTheBankAndStartsAtTheSeedsLowestKey)
{
    struct Case
    {
        std::vector<int> seedKeys;
        int firstKey;
    };

    // Seed keys 48, 50 and 52 start the new bank at 48, their lowest key; a seed with only key 90,
    // an empty seed and a seed with keys 0 and 0 all start it at 81.
    const Case cases[] = { { { 48, 50, 52 }, 48 }, { { 90 }, 81 }, { {}, 81 }, { { 0, 0 }, 81 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "first key " << c.firstKey);
        // Clearing the log first makes sure only this case's request is counted.
        service->clearRequests();
        auto seed = makeSeed (c.seedKeys);
        const auto r = newSession ("make it darker", {}, seed);

        ASSERT_EQ (r.statusCode, 0);
        // The bank name is the seed's name, " - " and the prompt.
        EXPECT_EQ (r.chords->name, "Seed - make it darker");
        EXPECT_EQ (r.chords->getChordIndexForKey (c.firstKey), 0);
        EXPECT_EQ (r.chords->getChordIndexForKey (c.firstKey - 1), -1);

        const auto requests = service->getRequests();
        ASSERT_EQ (requests.size(), 1u);
        // The body sent must equal what buildSessionRequestBody makes for the same seed, followed
        // by CRLF.
        EXPECT_EQ (requests[0].body, buildSessionRequestBody ("make it darker", {}, seed) + "\r\n");
    }
}

//==============================================================================
TEST_F (APIClientTest, ModifyOutcomes)
{
    // A real session is needed first, since modify takes its id.
    const auto first = newSession ("dreamy neo-soul in D minor");
    ASSERT_EQ (first.statusCode, 0);
    const auto sessionId = first.chords->sessionId;

    struct Case
    {
        const char* name;
        std::function<void (StandInService&)> setUp;
        juce::String sessionId;
        int code;
        juce::String message;
    };

    // Modify maps no credits to 2 and unverified to 7, but gives the generic message for 409, an
    // unknown id and 500 alike, unlike newSession's "Unexpected response from server: N".
    const Case cases[] = {
        { "no credits left", [] (auto& s) { s.setCredits (userName, 0); }, sessionId, 2, "Not enough credits" },
        { "unverified account", [] (auto& s) { s.setVerified (userName, false); }, sessionId, 7, "Not enough credits, please verify account" },
        { "409 is no special case", [] (auto& s) { s.setFault (Endpoint::modify, status (409)); }, sessionId, 5, "Failed to get a response from the server" },
        { "unknown session (404)", [] (auto&) {}, "ses_unknown", 5, "Failed to get a response from the server" },
        { "500", [] (auto& s) { s.setFault (Endpoint::modify, status (500)); }, sessionId, 5, "Failed to get a response from the server" },
        { "200 that is not JSON", [] (auto& s) { s.setFault (Endpoint::modify, notJson()); }, sessionId, 5, sessionReplyNotJsonText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->clearFaults();
        service->setCredits (userName, 20);
        service->setVerified (userName, true);
        c.setUp (*service);

        expectFailure (modify (c.sessionId, "add a sus chord"), c.code, c.message);
    }

    // The last case left its fault and changed credits, so both are reset before the successful
    // modify.
    service->clearFaults();
    service->setCredits (userName, 20);
    const auto r = modify (sessionId, "add a sus chord");
    ASSERT_EQ (r.statusCode, 0);
    // The modified bank is named after the prompt, keeps the session id and starts again at key
    // 60.
    EXPECT_EQ (r.chords->name, "add a sus chord");
    EXPECT_EQ (r.chords->sessionId, sessionId);
    EXPECT_EQ (r.chords->getChordIndexForKey (60), 0);
    EXPECT_EQ (r.credits, 19);
}

TEST (APIClientNoService, SessionRequestsWithoutAListenerFailToOpen)
{
    APIClient client (closedAddress ("/api"), closedAddress ("/api/v1/login"));
    client.setApiToken ("t");
    // The two calls word the open failure differently: "input stream" for a new session, "HTTP
    // stream" for modify.
    expectFailure (runNewSession (client, "anything"), 5, "Could not open input stream");
    expectFailure (runModify (client, "ses_1", "anything"), 5, "Could not open HTTP stream");
}

TEST_F (APIClientTest, SessionIdIsOnePathSegment)
{
    struct Case
    {
        juce::String id;
        juce::String target;
    };

    // The id is percent-encoded as a single segment: slash, ?, = and # are escaped, ".." becomes
    // %2E%2E so it cannot act as a path step, and UTF-8 bytes and spaces get uppercase hex
    // escapes.
    const Case cases[] = {
        { "ses_12_a1b2c3", "/api/sessions/ses_12_a1b2c3" },
        { "a/../../packs?x=1#y", "/api/sessions/a%2F..%2F..%2Fpacks%3Fx%3D1%23y" },
        { "..", "/api/sessions/%2E%2E" },
        { juce::String::fromUTF8 ("caf\xc3\xa9 1"), "/api/sessions/caf%C3%A9%201" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        service->clearRequests();
        modify (c.id, "x");
        const auto requests = service->getRequests();
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].target, c.target);
    }
}

//==============================================================================
TEST_F (APIClientTest, RefusalsComeAtOnceBusyFirst)
{
    // The 400 ms delay keeps the first request running, and busy set, while the refusals below are
    // tried.
    service->setFault (Endpoint::newSession, delay (400));
    SessionDeliveries running;
    client->startSessionFromChordBank ("first", {}, {}, running.callback());
    // busy is claimed as soon as the start call returns, before the request thread gets far.
    EXPECT_TRUE (client->busy);

    // Busy is tested before the token: with both refusals due, the answer is code 4.
    client->setApiToken ({});

    for (int i = 0; i < 2; ++i)
    {
        SessionDeliveries refused;

        if (i == 0)
            client->startSessionFromChordBank ("second", {}, {}, refused.callback());
        else
            client->modify ("ses_1", "second", refused.callback());

        // The refusal callback has already run once with no message loop run, so refusals are
        // delivered on the calling thread.
        EXPECT_EQ (refused.calls, 1);
        expectFailure (refused.last, 4, "Another request is already in-progress.");
    }

    // The running request still succeeds, so clearing the token after its start did not affect it.
    EXPECT_TRUE (running.awaitOne());
    EXPECT_EQ (running.last.statusCode, 0);
    waitUntilIdle();

    for (int i = 0; i < 2; ++i)
    {
        SessionDeliveries refused;

        if (i == 0)
            client->startSessionFromChordBank ("third", {}, {}, refused.callback());
        else
            client->modify ("ses_1", "third", refused.callback());

        EXPECT_EQ (refused.calls, 1);
        // Once idle, the missing token refuses with code 3 and busy is not claimed.
        expectFailure (refused.last, 3, "Not logged in (API token missing)");
        EXPECT_FALSE (client->busy);
    }

    tolvo::test::runMessageLoopFor (50);
    // Only the first request ever reached the service; all four refusals were decided locally.
    EXPECT_EQ (service->getRequests().size(), 1u);
}

TEST_F (APIClientTest, CancelReplacesTheReplyAndARefusalKeepsIt)
{
    for (const bool refuseInBetween : { false, true })
    {
        SCOPED_TRACE (refuseInBetween ? "with a refused call in between" : "plain cancel");
        service->setFault (Endpoint::newSession, delay (300));
        SessionDeliveries d;
        // The cancel flag is raised after the start, while the 300 ms delay keeps the reply from
        // arriving.
        client->startSessionFromChordBank ("cancel me", {}, {}, d.callback());
        client->cancelRequested.exchange (true);

        if (refuseInBetween)
        {
            SessionDeliveries refused;
            client->modify ("ses_1", "again", refused.callback());
            // A refusal for busy leaves the pending cancel in place, so the running request still
            // ends as cancelled.
            EXPECT_EQ (refused.last.statusCode, 4);
            EXPECT_TRUE (client->cancelRequested);
        }

        ASSERT_TRUE (d.awaitOne());
        // Code 9 replaces the service's reply, which would have succeeded.
        expectFailure (d.last, 9, "Cancelled");
        waitUntilIdle();
    }

    // The next accepted request clears the pending cancel.
    service->clearFaults();
    EXPECT_EQ (newSession ("fresh start").statusCode, 0);
}

TEST_F (APIClientTest, StalledSessionRequestEndsAfterItsTimeLimit)
{
    // The session time-out is 1000 ms against a 5000 ms delay; the result must arrive well before
    // the delay would end.
    client->setSessionRequestTimeoutMs (1000);
    service->setFault (Endpoint::newSession, delay (5000));

    const auto start = juce::Time::getMillisecondCounter();
    SessionDeliveries d;
    client->startSessionFromChordBank ("slow", {}, {}, d.callback());
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return d.calls > 0; }, 4500));

    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4000u);
    // A session that runs out of time reports the same failure as a stream that never opened.
    expectFailure (d.last, 5, "Could not open input stream");
    waitUntilIdle();
}

//==============================================================================
TEST_F (APIClientTest, EveryRequestSendsItsHeadersAndBody)
{
    const auto seed = makeSeed ({ 48 });
    TelemetryRequest telemetry ("Test Host 1.0", 12, 3, 1234, "Linux", "en", "US", "de", 2, "1.6.0");

    struct Case
    {
        const char* name;
        std::function<void (APIClient&)> send;
        juce::String method;
        juce::String target;
        juce::String body;
    };

    // Each call with its expected method, path and body; the GET requests send no body, and modify
    // sends only the prompt as the message field.
    const Case cases[] = {
        { "new session", [&] (auto& c) { c.startSessionFromChordBank ("lofi", "gpt-x", seed, [] (auto) {}); },
          "POST", "/api/sessions", buildSessionRequestBody ("lofi", "gpt-x", seed) + "\r\n" },
        { "modify", [] (auto& c) { c.modify ("ses_9", "brighter", [] (auto) {}); },
          "POST", "/api/sessions/ses_9", juce::JSON::toString (juce::JSON::parse (R"({"message":"brighter"})")) + "\r\n" },
        { "telemetry", [&] (auto& c) { c.sendTelemetry (telemetry, [] (auto) {}); },
          "POST", "/api/telemetry", juce::JSON::toString (telemetry.toVar()) + "\r\n" },
        { "pack ids", [] (auto& c) { c.fetchPacks (true, [] (auto) {}); }, "GET", "/api/packs?id-only=1", {} },
        { "packs", [] (auto& c) { c.fetchPacks (false, [] (auto) {}); }, "GET", "/api/packs", {} },
        { "configuration", [] (auto& c) { c.fetchConfig ([] (auto) {}); }, "GET", "/api/sessions/config", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->clearRequests();
        c.send (*client);
        // The callbacks do nothing, so the test waits on the service's log instead of a delivery.
        ASSERT_TRUE (service->waitForRequests (1, 3000));
        // The next case may start a session, which would be refused if busy were still set.
        tolvo::test::runMessageLoopUntil ([this] { return ! client->busy.load(); });

        const auto r = service->getRequests().front();
        EXPECT_EQ (r.method, c.method);
        EXPECT_EQ (r.target, c.target);
        EXPECT_EQ (r.body, c.body);
        // Every request kind, GETs included, carries the same four headers, with the token sent as
        // a bearer value.
        EXPECT_EQ (r.header ("Content-Type"), "application/json");
        EXPECT_EQ (r.header ("Authorization"), "Bearer " + token);
        EXPECT_EQ (r.header ("X-Tolvo-Version"), "1.6.0");
        EXPECT_EQ (r.header ("X-Tolvo-InstallId"), juce::String (installId));
    }
}

TEST (APIClientNoService, HeaderBlockIsKeyColonValueLinesInOrder)
{
    // The true argument makes the key lookups ignore case; the header block keeps insertion order.
    juce::StringPairArray headers (true);
    headers.set ("Content-Type", "application/json");
    headers.set ("Authorization", "Bearer t0k");
    headers.set ("X-Tolvo-Version", "1.6.0");
    headers.set ("X-Tolvo-InstallId", "id-1");

    // Lines are joined with CRLF and the block has no trailing CRLF.
    EXPECT_EQ (APIClient::buildHeaderString (headers),
               "Content-Type: application/json\r\nAuthorization: Bearer t0k\r\nX-Tolvo-Version: 1.6.0\r\nX-Tolvo-InstallId: id-1");
}

TEST_F (APIClientTest, BackgroundRequestsWithoutATokenAreStillSent)
{
    client->setApiToken ({});
    Deliveries<ConfigResponse> d;
    client->fetchConfig (d.callback());
    ASSERT_TRUE (service->waitForRequests (1, 3000));

    // The stand-in refuses the empty token with 401, so nothing is delivered.
    EXPECT_EQ (service->getRequests().front().header ("Authorization").trim(), "Bearer");
    tolvo::test::runMessageLoopFor (200);
    // The 401 reply means the callback is never called, not called with an empty result.
    EXPECT_EQ (d.calls, 0);
}

//==============================================================================
TEST_F (APIClientTest, BackgroundRequestsDeliverOnlyOn200)
{
    Deliveries<std::optional<TelemetryResponse>> telemetry;
    Deliveries<ChordPackResponse> packs;
    Deliveries<ConfigResponse> config;
    TelemetryRequest report ("Host", 1, 1, 0, "Linux", "en", "US", "en", 0, "1.6.0");

    struct Case
    {
        const char* name;
        std::optional<Fault> fault;
        bool delivered;
        bool empty;
    };

    // A 200 delivers results; a non-JSON 200 still delivers, but empty; 500 and 404 deliver
    // nothing.
    const Case cases[] = {
        { "200", {}, true, false },
        { "200 that is not JSON", notJson(), true, true },
        { "500", status (500), false, false },
        { "404", status (404), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->clearFaults();
        service->clearRequests();

        if (c.fault)
            for (auto endpoint : { Endpoint::telemetry, Endpoint::packs, Endpoint::config })
                service->setFault (endpoint, *c.fault);

        // Assigning fresh Deliveries resets the counts in the same objects, so callbacks from
        // earlier cases that captured them still point at live objects.
        telemetry = {};
        packs = {};
        config = {};
        client->sendTelemetry (report, telemetry.callback());
        client->fetchPacks (false, packs.callback());
        client->fetchConfig (config.callback());

        // All three requests must reach the service before the delivery checks start.
        ASSERT_TRUE (service->waitForRequests (3, 3000));

        if (c.delivered)
        {
            ASSERT_TRUE (telemetry.awaitOne() && packs.awaitOne() && config.awaitOne());
            EXPECT_TRUE (telemetry.onMessageThread && packs.onMessageThread && config.onMessageThread);
            // An empty telemetry result is an empty optional, while packs and config arrive as
            // empty lists.
            EXPECT_EQ (telemetry.last.has_value(), ! c.empty);
            EXPECT_EQ (packs.last.packs.empty(), c.empty);
            EXPECT_EQ (config.last.models.empty(), c.empty);

            if (! c.empty)
            {
                EXPECT_EQ (telemetry.last->credits, 20);
                EXPECT_EQ (telemetry.last->latestVersion, "1.6.0");
                EXPECT_EQ (packs.last.packs[0].packId, "p1");
                EXPECT_EQ (packs.last.packs[0].chord_banks[0].chords[0].name, "Am7");
            }
        }
        else
        {
            tolvo::test::runMessageLoopFor (300);
            EXPECT_EQ (telemetry.calls + packs.calls + config.calls, 0);
        }
    }
}

//==============================================================================
TEST (APIClientSafety, PlainHttpOnlyToLoopback)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };

    // https is allowed for any host, with the scheme matched in any case; plain http only for a
    // 127.x.x.x address with valid octets, localhost in any case, or [::1]. A loopback name inside
    // another host name, before an @, in the path, or written with percent escapes does not count,
    // nor do other schemes, no scheme, or an empty string.
    const Case cases[] = {
        { "https://chords.example.com/api", true },
        { "HTTPS://chords.example.com/api", true },
        { "http://127.0.0.1:18573/api", true },
        { "http://127.45.0.9/api", true },
        { "http://localhost:8080/api/v1/login", true },
        { "http://LocalHost/api", true },
        { "http://[::1]:9000/api", true },
        { "http://192.0.2.1/api", false },
        { "http://chords.example.com/api", false },
        { "http://127.0.0.1.example.com/api", false },
        { "http://localhost@192.0.2.1/api", false },
        { "http://192.0.2.1/127.0.0.1", false },
        { "http://128.0.0.1/api", false },
        { "http://127.0.0.256/api", false },
        { "http://[::2]/api", false },
        { "http://%31%32%37.0.0.1/api", false },
        { "ftp://127.0.0.1/api", false },
        { "127.0.0.1/api", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (APIClient::isAllowedAddress (c.address), c.allowed) << c.address;
}

TEST (APIClientSafety, PlainHttpOffThisMachineIsRefusedBeforeConnecting)
{
    // TEST-NET-1: nothing answers there, so a connection attempt would hang until a time-out.
    APIClient client ("http://192.0.2.1/api", "http://192.0.2.1/api/v1/login");
    // The token is set so that session requests are not refused for a missing token first.
    client.setApiToken ("secret-token");
    const auto start = juce::Time::getMillisecondCounter();

    // login reports the same open failure as an unreachable host, but without waiting for a
    // connection.
    const auto login = client.login ("ada", "password");
    EXPECT_FALSE (login.success);
    EXPECT_EQ (login.errorMessage, "Failed to open http stream");

    SessionDeliveries session;
    client.startSessionFromChordBank ("x", {}, {}, session.callback());
    // The session request is still delivered, as code 5, through the message loop.
    ASSERT_TRUE (session.awaitOne());
    EXPECT_EQ (session.last.statusCode, 5);
    EXPECT_EQ (session.last.message, "Could not open input stream");

    Deliveries<ConfigResponse> config;
    client.fetchConfig (config.callback());
    tolvo::test::runMessageLoopFor (100);
    // The config fetch is dropped without a delivery, as for any non-200 outcome.
    EXPECT_EQ (config.calls, 0);

    // All three ending within 1000 ms shows no connection attempt to the address was made.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
}

TEST_F (APIClientTest, HeaderValuesWithLineBreaksAreNeverSent)
{
    // A token containing CR or LF makes the session request fail as if the stream could not open.
    client->setApiToken (token + "\r\nX-Injected: 1");
    expectFailure (newSession ("x"), 5, "Could not open input stream");

    client->setApiToken (token);
    // An install id with a line break breaks every request kind: login fails, and the packs fetch
    // below is never delivered.
    client->setInstallId ("id\nX-Injected: 1");
    EXPECT_EQ (client->login (userName, userPassword).errorMessage, "Failed to open http stream");

    Deliveries<ChordPackResponse> packs;
    client->fetchPacks (false, packs.callback());
    tolvo::test::runMessageLoopFor (200);
    EXPECT_EQ (packs.calls, 0);

    // The service recorded none of them, so nothing with such a header left the client.
    EXPECT_TRUE (service->getRequests().empty());
}

//==============================================================================
TEST_F (APIClientTest, DestroyingTheClientWithRequestsInFlight)
{
    // A 3000 ms delay on every endpoint keeps all four requests waiting on the service while the
    // client is destroyed.
    for (auto endpoint : { Endpoint::newSession, Endpoint::telemetry, Endpoint::packs, Endpoint::config })
        service->setFault (endpoint, delay (3000));

    SessionDeliveries session;
    Deliveries<std::optional<TelemetryResponse>> telemetry;
    Deliveries<ChordPackResponse> packs;
    Deliveries<ConfigResponse> config;
    TelemetryRequest report ("Host", 1, 1, 0, "Linux", "en", "US", "en", 0, "1.6.0");

    client->startSessionFromChordBank ("slow", {}, {}, session.callback());
    client->sendTelemetry (report, telemetry.callback());
    client->fetchPacks (true, packs.callback());
    client->fetchConfig (config.callback());
    ASSERT_TRUE (service->waitForRequests (4, 3000));

    const auto start = juce::Time::getMillisecondCounter();
    client.reset();
    // The destructor must not wait out the 3000 ms replies; it returns in under 2500 ms.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2500u);

    tolvo::test::runMessageLoopFor (200);
    // No callback runs after the client is gone, the session one included.
    EXPECT_EQ (session.calls + telemetry.calls + packs.calls + config.calls, 0);
}

TEST_F (APIClientTest, CancellingRunningRequestsEndsTheirThreadsAndLeavesTheClientUsable)
{
    for (auto endpoint : { Endpoint::newSession, Endpoint::packs, Endpoint::config })
        service->setFault (endpoint, delay (20000));

    SessionDeliveries session;
    Deliveries<ChordPackResponse> packs;
    Deliveries<ConfigResponse> config;

    client->startSessionFromChordBank ("slow", {}, {}, session.callback());
    client->fetchPacks (true, packs.callback());
    client->fetchConfig (config.callback());
    ASSERT_TRUE (service->waitForRequests (3, 5000));
    // All three requests run on their own threads at once: the session one and both background
    // fetches.
    EXPECT_EQ (client->getNumRunningRequests(), 3);

    const auto start = juce::Time::getMillisecondCounter();
    // cancelRunningRequests returns true and stops the 20000 ms waits in under 3000 ms, leaving no
    // thread running.
    EXPECT_TRUE (client->cancelRunningRequests (5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    EXPECT_EQ (client->getNumRunningRequests(), 0);

    // The session request still ends exactly once, as a stream that broke off.
    EXPECT_TRUE (session.awaitOne());
    expectFailure (session.last, 5, "Could not open input stream");
    // Cancelled background fetches are never delivered, unlike the session request.
    EXPECT_EQ (packs.calls + config.calls, 0);
    waitUntilIdle();

    service->clearFaults();
    // After clearing the faults, the same client starts and finishes a new session normally.
    EXPECT_EQ (newSession ("after the cancel").statusCode, 0);
}

TEST_F (APIClientTest, AResultPostedBeforeDestructionIsDropped)
{
    Deliveries<ConfigResponse> config;
    client->fetchConfig (config.callback());
    ASSERT_TRUE (service->waitForRequests (1, 3000));

    // Let the request thread post its result without running the message loop.
    juce::Thread::sleep (300);
    // The result was posted but not yet handled when the client is destroyed; running the loop
    // afterwards must not call the callback.
    client.reset();

    tolvo::test::runMessageLoopFor (100);
    EXPECT_EQ (config.calls, 0);
}

//==============================================================================
TEST (APIClientConcurrency, RacingStartsClaimBusyOnce)
{
    // The address is plain http off this machine, so no request ever connects; only the busy claim
    // is exercised.
    APIClient client ("http://192.0.2.1/api", "http://192.0.2.1/api/v1/login");
    client.setApiToken ("t");
    constexpr int numThreads = 6;

    for (int round = 0; round < 20; ++round)
    {
        std::atomic<int> accepted { 0 }, refusedAsBusy { 0 }, ready { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
        {
            threads.emplace_back ([&] {
                // Each thread counts itself in and spins until all six have arrived, so the checks
                // start as close together as possible.
                ++ready;
                while (ready.load() < numThreads)
                {
                }

                // A refused thread learns it through the callback with code 4, which runs before
                // checkCanStartRequest returns, so the counts are complete after the joins.
                if (client.checkCanStartRequest ([&] (ChordBankResponse r) { refusedAsBusy += r.statusCode == 4 ? 1 : 0; }))
                    ++accepted;
            });
        }

        for (auto& t : threads)
            t.join();

        // Exactly one of the six may claim busy in each of the 20 rounds.
        ASSERT_EQ (accepted.load(), 1);
        ASSERT_EQ (refusedAsBusy.load(), numThreads - 1);
        // No request runs here to clear busy, so it is reset by hand before the next round.
        client.busy = false;
    }
}

TEST (APIClientConcurrency, TokenChangesWhileRequestsLaunch)
{
    // Requests to this address are refused before any connection, so only the
    // hand-over of the token and install id is exercised.
    APIClient client ("http://192.0.2.1/api", "http://192.0.2.1/api/v1/login");
    std::atomic<bool> stop { false };

    // The writer replaces the token without pause while the main thread launches 100 requests, so
    // each start reads the token while it may be changing.
    std::thread writer ([&] {
        for (int i = 0; ! stop; ++i)
            client.setApiToken ("token-" + juce::String (i));
    });

    for (int i = 0; i < 50; ++i)
    {
        client.fetchPacks (true, [] (auto) {});
        TelemetryRequest report ("Host", i, 1, 0, "Linux", "en", "US", "en", 0, "1.6.0");
        client.sendTelemetry (report, [] (auto) {});
    }

    stop = true;
    writer.join();
    // Runs the loop so that anything the launched requests posted is handled before the client
    // leaves scope.
    tolvo::test::runMessageLoopFor (50);
}
} // namespace
