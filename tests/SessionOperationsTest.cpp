// The account and session operations of the application object against the stand-in
// service over real HTTP on loopback: sign-in, new session, modify, the reply table,
// favourites carried over, cancel, telemetry with the update check and the pack refresh.
// Every test runs in its own process, so each one meets a fresh application object.
#include "core/TolvoApp.h"
#include "StandInService.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <optional>

using tolvo::standin::StandInConfig;
using tolvo::standin::StandInService;
using Endpoint = tolvo::standin::StandInService::Endpoint;

namespace
{
// This is the password of the one account in serviceConfig. The log test searches the log file for
// exactly this text.
constexpr const char* password = "pw-Secret-1";

// The configuration has one account with 10 credits and two packs. The first pack holds one bank
// of three chords on consecutive keys; the second has no banks. latestVersion equals the plugin
// version that the telemetry body reports, so no update is offered at sign-in.
constexpr const char* serviceConfig = R"({
    "latestVersion": "1.6.0",
    "accounts": [ { "username": "ann", "email": "ann@orva.example", "password": "pw-Secret-1", "credits": 10 } ],
    "packs": [
        { "packId": "pk-one", "name": "One", "artist": "A", "artist_url": "https://orva.example/a",
          "chord_banks": [ { "name": "Given", "chords": [ { "name": "C", "notes": [48, 52, 55] },
                                                          { "name": "F", "notes": [53, 57, 60] },
                                                          { "name": "G", "notes": [55, 59, 62] } ] } ] },
        { "packId": "pk-two", "name": "Two", "artist": "B", "artist_url": "https://orva.example/b", "chord_banks": [] }
    ]
})";

// This is the file the application saves its state to. Tests read members back from it, and they
// treat its existence as proof that a save happened.
juce::File dataFile() { return tolvo::test::userDataFolder().getChildFile ("orva-tolvo").getChildFile ("data.json"); }

/** Everything the application object announces, in order. */
struct Recorder
{
    // The Recorder subscribes to six events and holds the returned listeners and tokens in the
    // members below. Every handler captures this, so a Recorder must stay in place, neither copied
    // nor moved, while it is subscribed.
    explicit Recorder (TolvoApp& app)
    {
        statusListener = app.statusMessageEvent.on ([this] (std::tuple<bool, juce::String> m) { status.push_back (m); });
        progressListener = app.requestInProgressEvent.on ([this] (bool b) { progress.push_back (b); });
        creditsListener = app.creditsEvent.on ([this] (int c) { credits.push_back (c); });
        popupToken = app.popupRequestEvent.addListener ([this] (bool b) { popups.push_back (b); });
        updateToken = app.updateAvailableEvent.addListener ([this] (juce::String v, bool show) { updates.emplace_back (v, show); });
        packsToken = app.packsUpdatedEvent.addListener ([this] (bool) { ++packsUpdated; });
    }

    // The first member is true for the failure texts and false, with an empty text, for the clear
    // a request sends when it starts.
    std::vector<std::tuple<bool, juce::String>> status;
    std::vector<bool> progress, popups;
    std::vector<int> credits;
    std::vector<std::pair<juce::String, bool>> updates;
    // Counts the pack-update events. The bool they carry is ignored.
    int packsUpdated = 0;

    std::unique_ptr<TolvoChangeListener> statusListener, progressListener, creditsListener;
    std::shared_ptr<int> popupToken, updateToken, packsToken;
};

/** A done callback and what it got. */
struct Done
{
    // value stays empty until the callback runs. calls counts the runs, so a second call could be
    // seen.
    std::optional<bool> value;
    int calls = 0;

    // The lambda captures this, so the Done must outlive any request it is handed to.
    std::function<void (bool)> callback()
    {
        return [this] (bool added) {
            value = added;
            ++calls;
        };
    }

    // Runs the message loop for up to 10 s until the callback has run once. It returns false on
    // timeout, which generate ignores, leaving value empty.
    bool waitFor()
    {
        return tolvo::test::runMessageLoopUntil ([this] { return calls > 0; }, 10000);
    }
};

// Filters the recorded requests by target prefix. "/api/sessions" also matches
// "/api/sessions/<id>", which the seeded-modify test relies on to show that only one session
// request of either kind went out.
std::vector<StandInService::ReceivedRequest> requestsTo (const StandInService& service, const juce::String& pathStart)
{
    std::vector<StandInService::ReceivedRequest> matching;
    for (const auto& r : service.getRequests())
        if (r.target.startsWith (pathStart))
            matching.push_back (r);
    return matching;
}

// Builds a packs reply in which each id gets the name "Pack <id>" and an empty bank list. It
// serves as a fixed reply for the packs endpoint.
juce::String packsBody (std::initializer_list<const char*> ids)
{
    juce::Array<juce::var> packs;
    for (auto* id : ids)
    {
        // The var takes ownership of the reference-counted DynamicObject, so it is never deleted
        // by hand.
        auto* o = new juce::DynamicObject();
        o->setProperty ("packId", id);
        o->setProperty ("name", juce::String ("Pack ") + id);
        o->setProperty ("chord_banks", juce::Array<juce::var>());
        packs.add (juce::var (o));
    }
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("packs", packs);
    return juce::JSON::toString (juce::var (reply));
}

class SessionOperations : public ::testing::Test
{
protected:
    // SetUp parses the configuration and starts the service on port 0, so the system picks a free
    // port, which start returns. It then points the application at the service before any test
    // calls app().
    void SetUp() override
    {
        StandInConfig config;
        juce::String error;
        ASSERT_TRUE (StandInConfig::parse (serviceConfig, juce::File(), config, error)) << error;
        service = std::make_unique<StandInService> (config, 7u);
        ASSERT_GT (service->start (0), 0);
        TolvoApp::useServiceAddresses (service->getBaseUrl(), service->getLoginUrl());
    }

    void TearDown() override
    {
        // Lets replies still in flight arrive while the service is up.
        tolvo::test::runMessageLoopUntil ([] { return ! TolvoApp::getInstance().packsLoading; }, 3000);
        // The wait above gives up after 3 s without failing, then the service is stopped either
        // way.
        service->stop();
    }

    // The application is a process-wide singleton reached through getInstance.
    TolvoApp& app() { return TolvoApp::getInstance(); }

    /** Signs in and waits for the pack refresh that sign-in starts. */
    void signIn()
    {
        // login returns its reply directly, so success is known before the pack refresh it starts
        // has finished.
        ASSERT_TRUE (app().login ("ann", password).success);
        ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; }));
        // Clearing the requests here means that later request checks only see what the test itself
        // caused.
        service->clearRequests();
    }

    /** Starts a new session and waits for its reply; returns what done got. */
    std::optional<bool> generate (const juce::String& prompt)
    {
        // If no reply comes within 10 s, this returns an empty optional.
        Done done;
        app().generateNewSession (prompt, {}, done.callback());
        done.waitFor();
        return done.value;
    }

    std::unique_ptr<StandInService> service;
};
} // namespace

//==============================================================================
TEST_F (SessionOperations, SignInStoresTheAccountSavesAndRefreshesPacks)
{
    // The Recorder is created before the sign-in so that it catches the credit event the sign-in
    // sends.
    Recorder events (app());
    const auto reply = app().login ("ann", password);

    ASSERT_TRUE (reply.success) << reply.errorMessage;
    EXPECT_TRUE (app().isLoggedIn());
    EXPECT_EQ (app().username, "ann");
    EXPECT_EQ (app().credits, 10);
    // The token from the reply is handed on to the API client.
    EXPECT_EQ (app().getApiClient().getApiToken(), reply.token);
    EXPECT_EQ (events.credits, std::vector<int> { 10 });

    // A successful sign-in saves the token and the username to the data file.
    const auto saved = juce::JSON::parse (dataFile().loadFileAsString());
    EXPECT_EQ (saved["apiToken"].toString(), reply.token);
    EXPECT_EQ (saved["username"].toString(), "ann");

    // The pack refresh that sign-in starts runs asynchronously. The test waits for its single
    // update, which stores both configured packs.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return events.packsUpdated == 1; }));
    EXPECT_EQ (app().chord_packs.size(), 2u);
    EXPECT_FALSE (app().packsLoading);
}

TEST_F (SessionOperations, FailedSignInsChangeAndSaveNothing)
{
    Recorder events (app());

    struct Case
    {
        const char* name;
        const char* user;
        const char* pass;
        // When fault is empty, the service answers normally. Here that means the wrong password is
        // rejected by the service's own check.
        std::optional<StandInService::Fault> fault;
    };

    // A status of 200 with no token must still fail, which shows that success depends on the token
    // and not on the HTTP status.
    StandInService::Fault noToken;
    noToken.status = 200;
    noToken.body = R"({ "user": { "username": "ann", "aiChordsCredits": 99 } })";
    StandInService::Fault emptyToken = noToken;
    emptyToken.body = R"({ "token": "", "user": { "username": "ann", "aiChordsCredits": 99 } })";
    StandInService::Fault serverError;
    serverError.status = 500;

    const Case cases[] = {
        { "wrong password", "ann", "nope", std::nullopt },
        { "reply without token", "ann", password, noToken },
        { "reply with empty token", "ann", password, emptyToken },
        { "server error", "ann", password, serverError },
    };

    for (const auto& c : cases)
    {
        // Faults are cleared at each case so that one case's fault does not carry into the next.
        service->clearFaults();
        if (c.fault)
            service->setFault (Endpoint::login, *c.fault);

        const auto reply = app().login (c.user, c.pass);

        EXPECT_FALSE (reply.success) << c.name;
        EXPECT_TRUE (reply.errorMessage.isNotEmpty()) << c.name;
        EXPECT_FALSE (app().isLoggedIn()) << c.name;
        EXPECT_TRUE (app().username.isEmpty()) << c.name;
        EXPECT_EQ (app().credits, 0) << c.name;
    }

    // After all four cases, no data file was written, no credit event was sent and no pack refresh
    // reached the service.
    EXPECT_FALSE (dataFile().exists());
    EXPECT_TRUE (events.credits.empty());
    EXPECT_TRUE (requestsTo (*service, "/api/packs").empty()) << "no pack refresh after a failed sign-in";
}

TEST_F (SessionOperations, LogFileNeverHoldsThePasswordOrTheToken)
{
    // The data file turning on file logging is written before app() is first called in this test.
    // The next assertion checks that the logger exists.
    ASSERT_TRUE (dataFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (dataFile().replaceWithText (R"({ "fileLoggingEnabled": true })"));
    ASSERT_NE (app().fileLogger, nullptr);

    const auto reply = app().login ("ann", password);
    ASSERT_TRUE (reply.success);
    // A second sign-in with a wrong password puts a failed attempt into the log as well.
    app().login ("ann", "another-Secret-2");
    // The test waits for the first sign-in's pack refresh before reading the log.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; }));

    const auto log = app().fileLogger->getLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("Making login attempt"));
    EXPECT_FALSE (log.contains (password));
    EXPECT_FALSE (log.contains ("another-Secret-2"));
    EXPECT_FALSE (log.contains (reply.token));
}

//==============================================================================
TEST_F (SessionOperations, NewSessionWhileSignedOutDoesNothing)
{
    Recorder events (app());
    Done done;
    // While signed out, the callback is answered synchronously with false and no events are sent.
    // The 100 ms of message loop below gives any stray request time to arrive.
    app().generateNewSession ("jazz", {}, done.callback());

    EXPECT_EQ (done.value, std::optional<bool> (false)) << "answered at once";
    EXPECT_TRUE (events.progress.empty());
    EXPECT_TRUE (events.status.empty());
    tolvo::test::runMessageLoopFor (100);
    EXPECT_TRUE (service->getRequests().empty());
}

TEST_F (SessionOperations, NewSessionAddsTheBankToTheHistoryAndSaves)
{
    signIn();
    Recorder events (app());

    // The service charges one credit, so the balance the reply brings is 9, down from 10.
    EXPECT_EQ (generate ("dreamy chords in D minor"), std::optional<bool> (true));

    ASSERT_EQ (app().chordBankHistory.size(), 1u);
    const auto& entry = app().chordBankHistory[0];
    // Status 0 is the success row of the reply table.
    EXPECT_EQ (entry.statusCode, 0);
    ASSERT_NE (entry.chords, nullptr);
    EXPECT_EQ (entry.chords->name, "dreamy chords in D minor");
    EXPECT_TRUE (entry.chords->playsChord (60));
    EXPECT_EQ (app().credits, 9);
    // The progress event goes true when the request starts and false when it ends. Status gets
    // only the clear that the start sends.
    EXPECT_EQ (events.progress, (std::vector<bool> { true, false }));
    ASSERT_EQ (events.status.size(), 1u);
    EXPECT_EQ (events.status[0], std::make_tuple (false, juce::String()));
    EXPECT_EQ (events.credits, std::vector<int> { 9 });

    const auto saved = juce::JSON::parse (dataFile().loadFileAsString());
    EXPECT_EQ ((int) saved["credits"], 9);
    EXPECT_EQ (saved["chordBankHistory"].size(), 1);
}

TEST_F (SessionOperations, FailedRequestsEndInTheirRowOfTheReplyTable)
{
    signIn();

    // A Case holds one failure the service is made to return and what the application should show
    // for it. creditsAfter of -1 means the reply carries no balance, so the local 5 set below
    // stays.
    struct Case
    {
        const char* name;
        std::function<void (StandInService&)> arrange;
        juce::String text;
        std::optional<bool> popup;
        int creditsAfter; // -1: unchanged
    };

    StandInService::Fault serverError;
    serverError.status = 503;

    const Case cases[] = {
        { "no credits", [] (StandInService& s) { s.setCredits ("ann", 0); }, "Insufficient credits!", false, 0 },
        { "unverified", [] (StandInService& s) { s.setVerified ("ann", false); }, "Verify your account to get additional credits.", true, 0 },
        { "client too old", [] (StandInService& s) { s.setMinimumVersion ("9.0.0"); }, "Please update Tolvo to continue generating chords.", std::nullopt, -1 },
        { "server error", [serverError] (StandInService& s) { s.setFault (Endpoint::newSession, serverError); }, "Unexpected server error", std::nullopt, -1 },
    };

    for (const auto& c : cases)
    {
        // The account and the service are reset each round, before the one condition under test is
        // arranged.
        service->setCredits ("ann", 10);
        service->setVerified ("ann", true);
        service->setMinimumVersion ("1.0.0");
        service->clearFaults();
        c.arrange (*service);

        {
            const juce::ScopedLock sl (app().stateLock);
            // The local balance of 5 differs from the service's 10, so the test can tell whether
            // the balance afterwards came from the reply.
            app().credits = 5;
        }
        // Deleting the data file lets the last check tell whether this case saved.
        dataFile().deleteFile();

        Recorder events (app());
        EXPECT_EQ (generate ("anything"), std::optional<bool> (false)) << c.name;

        EXPECT_TRUE (app().chordBankHistory.empty()) << c.name;
        // There are two status events: the clear at the start, then the failure text.
        ASSERT_EQ (events.status.size(), 2u) << c.name;
        EXPECT_EQ (events.status[1], std::make_tuple (true, c.text)) << c.name;
        EXPECT_EQ (events.popups.empty(), ! c.popup.has_value()) << c.name;
        if (c.popup)
        {
            EXPECT_EQ (events.popups, std::vector<bool> { *c.popup }) << c.name;
        }

        // For example, "no credits" takes 0 from the reply, while "client too old" keeps the local
        // 5.
        const int expectedCredits = c.creditsAfter < 0 ? 5 : c.creditsAfter;
        EXPECT_EQ (app().credits, expectedCredits) << c.name;
        EXPECT_EQ (events.credits, std::vector<int> { expectedCredits }) << c.name;
        EXPECT_EQ (events.progress, (std::vector<bool> { true, false })) << c.name;
        EXPECT_EQ (dataFile().exists(), c.creditsAfter >= 0) << c.name << ": saved only when the balance came from the reply";
    }
}

TEST_F (SessionOperations, ReplyTableRowByRow)
{
    // This test drives handleChordBankResponse directly with each status code, with no network
    // involved. A Case gives one reply code and what the application must do with it.
    struct Case
    {
        int code;
        bool withBank;
        bool balanceFromReply;
        bool addsToHistory;
        juce::String text; // empty: no message
        std::optional<bool> popup;
        bool done;
    };

    // Code 0 adds the bank and answers done true. Code 1 also adds it but answers false with a
    // message. Codes 2 and 7 take the reply's balance and raise the popup with false and true
    // respectively. Codes 6 and 8 keep the balance and show a text, 9 shows nothing, and 3, 4, 5
    // and any unknown code such as 42 fall to "Unexpected server error".
    const Case cases[] = {
        { 0, true, true, true, {}, std::nullopt, true },
        { 1, true, true, true, "Failed to generate chords. Please try again with a new prompt.", std::nullopt, false },
        { 2, false, true, false, "Insufficient credits!", false, false },
        { 7, false, true, false, "Verify your account to get additional credits.", true, false },
        { 6, false, false, false, "Please update Tolvo to continue generating chords.", std::nullopt, false },
        { 8, false, false, false, "Failed to connect to server.", std::nullopt, false },
        { 9, false, false, false, {}, std::nullopt, false },
        { 3, false, false, false, "Unexpected server error", std::nullopt, false },
        { 4, false, false, false, "Unexpected server error", std::nullopt, false },
        { 5, false, false, false, "Unexpected server error", std::nullopt, false },
        { 42, false, false, false, "Unexpected server error", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        {
            const juce::ScopedLock sl (app().stateLock);
            app().credits = 20;
        }
        dataFile().deleteFile();
        const auto historyBefore = app().chordBankHistory.size();

        // The message "client text" never shows up among the expected texts. The table puts its
        // own text for each code in its place.
        ChordBankResponse reply (c.code, "client text");
        // The reply's 3 differs from the local 20, so the test can tell where the balance
        // afterwards came from.
        reply.credits = 3;
        if (c.withBank)
        {
            reply.chords = std::make_shared<tolvo::ChordBank> ("B", "s-1");
            reply.message = {};
        }

        Recorder events (app());
        Done done;
        // The call is synchronous, so done, the events and the file are checked right after it.
        app().handleChordBankResponse (reply, done.callback(), nullptr);

        EXPECT_EQ (done.value, std::optional<bool> (c.done));
        EXPECT_EQ (app().credits, c.balanceFromReply ? 3 : 20);
        EXPECT_EQ (events.credits, std::vector<int> { c.balanceFromReply ? 3 : 20 }) << "sent also when unchanged";
        EXPECT_EQ (app().chordBankHistory.size(), historyBefore + (c.addsToHistory ? 1u : 0u));
        EXPECT_EQ (dataFile().exists(), c.balanceFromReply);
        // Progress gets a single false and no true, because this path starts no request.
        EXPECT_EQ (events.progress, std::vector<bool> { false });

        if (c.text.isEmpty())
        {
            EXPECT_TRUE (events.status.empty());
        }
        else
        {
            EXPECT_EQ (events.status, (std::vector<std::tuple<bool, juce::String>> { { true, c.text } }));
        }

        EXPECT_EQ (events.popups.empty(), ! c.popup.has_value());
        if (c.popup)
        {
            EXPECT_EQ (events.popups, std::vector<bool> { *c.popup });
        }

        if (c.code == 1)
        {
            // For code 1, the history entry that is added keeps the failure text as its message.
            EXPECT_EQ (app().chordBankHistory.back().message, c.text) << "the entry carries the message";
        }
    }
}

TEST_F (SessionOperations, SecondRequestWhileOneRunsIsRefusedAndTheFirstEndsNormally)
{
    signIn();
    StandInService::Fault slow;
    slow.delayMs = 700;
    // times = 1 delays only the first session request by 700 ms.
    slow.times = 1;
    service->setFault (Endpoint::newSession, slow);

    Recorder events (app());
    Done first, second;
    app().generateNewSession ("first", {}, first.callback());
    // Waiting until the service has received the first request guarantees that the second call
    // comes while the first is still running.
    ASSERT_TRUE (service->waitForRequests (1, 3000));
    app().generateNewSession ("second", {}, second.callback());

    // The second call is refused synchronously with false, and its status is the text the reply
    // table gives code 4, requestRunning.
    EXPECT_EQ (second.value, std::optional<bool> (false)) << "refused at once";
    ASSERT_FALSE (events.status.empty());
    EXPECT_EQ (events.status.back(), std::make_tuple (true, juce::String ("Unexpected server error")));
    // The first request is still waiting at this point, so the entries after the first true come
    // from the refused call.
    EXPECT_EQ (events.progress, (std::vector<bool> { true, true, false }));

    ASSERT_TRUE (first.waitFor());
    EXPECT_EQ (first.value, std::optional<bool> (true));
    // The first request then ends normally and adds its one bank.
    EXPECT_EQ (app().chordBankHistory.size(), 1u);
}

TEST_F (SessionOperations, CancelThenLateReplyAddsNothing)
{
    signIn();
    StandInService::Fault slow;
    // With no times limit, every session request is delayed by 600 ms until the faults are
    // cleared.
    slow.delayMs = 600;
    service->setFault (Endpoint::newSession, slow);

    Recorder events (app());
    Done done;
    app().generateNewSession ("cancelled", {}, done.callback());
    ASSERT_TRUE (service->waitForRequests (1, 3000));

    // Cancelling sets both flags at once and sends progress false immediately, before the reply
    // arrives.
    app().cancelGeneration();
    EXPECT_TRUE (app().generationCancelled);
    EXPECT_TRUE (app().getApiClient().cancelRequested);
    EXPECT_EQ (events.progress, (std::vector<bool> { true, false }));

    // The late reply still calls done, with false and nothing added. It sends one more progress
    // false, while status keeps only the initial clear and credits a single event.
    ASSERT_TRUE (done.waitFor());
    EXPECT_EQ (done.value, std::optional<bool> (false));
    EXPECT_TRUE (app().chordBankHistory.empty());
    EXPECT_EQ (events.progress, (std::vector<bool> { true, false, false }));
    EXPECT_EQ (events.status.size(), 1u) << "only the clear at the start";
    EXPECT_EQ (events.credits.size(), 1u);

    // The next request clears the flag.
    service->clearFaults();
    EXPECT_EQ (generate ("again"), std::optional<bool> (true));
    EXPECT_FALSE (app().generationCancelled);
}

//==============================================================================
TEST (CarryOverFavourites, FavouritesKeepTheirKeysAndNewChordsMoveAside)
{
    // The reply maps keys 60 to 63; the seed has a favourite on key 62, one on key 0
    // (kept without a key), a plain chord on 61 and an entry naming no chord on 64.
    ChordBankResponse reply (0, {});
    // Code 0 with an empty message. The new bank holds n0 to n3 on keys 60 to 63.
    reply.chords = std::make_shared<tolvo::ChordBank> ("new", "s-2");
    for (int i = 0; i < 4; ++i)
        reply.chords->addChord (Chord ("n" + juce::String (i), { 60 + i }), 60 + i);

    auto seed = std::make_shared<tolvo::ChordBank> ("old", "s-1");
    seed->addChord (Chord ("plain", { 40 }), 61);
    seed->addChord (Chord ("fav", { 50, 54 }), 62);
    seed->addChord (Chord ("fav at 0", { 30 }), 0);
    seed->chords[1].favorited = true;
    seed->chords[1].transpose = 3;
    seed->chords[2].favorited = true;
    seed->triggerMap[0] = 2; // as a data file can hold it; addChord never maps key 0
    seed->triggerMap[64] = 17;

    // The reply's bank is changed in place.
    TolvoApp::carryOverFavourites (reply, seed);
    const auto& bank = *reply.chords;

    // Tracing the result: the favourites are appended in key order, so "fav at 0" becomes chord 4
    // with no key and "fav" becomes chord 5 on its old key 62. n2 and n3 each move up one key, to
    // 63 and 64, while n0 and n1 stay. "plain" is not carried over, and key 64 naming the absent
    // chord 17 is ignored.
    ASSERT_EQ (bank.chords.size(), 6u);
    EXPECT_EQ (bank.getChordIndexForKey (60), 0);
    EXPECT_EQ (bank.getChordIndexForKey (61), 1);
    EXPECT_EQ (bank.getChordIndexForKey (62), 5) << "the favourite is the last chord, on its old key";
    EXPECT_EQ (bank.getChordIndexForKey (63), 2);
    EXPECT_EQ (bank.getChordIndexForKey (64), 3);
    EXPECT_EQ (bank.chords[5].name, "fav");
    EXPECT_TRUE (bank.chords[5].favorited);
    // The carried favourite keeps its transpose of 3.
    EXPECT_EQ (bank.chords[5].transpose.load(), 3);
    EXPECT_EQ (bank.chords[4].name, "fav at 0") << "key 0 comes first";
    for (int key = 0; key < 128; ++key)
        EXPECT_NE (bank.getChordIndexForKey (key), 4) << "the key-0 favourite has no key";
}

TEST_F (SessionOperations, ModifyCarriesTheFavouriteOverOnItsKey)
{
    signIn();
    ASSERT_EQ (generate ("start"), std::optional<bool> (true));
    auto bank = app().chordBankHistory[0].chords;
    // The test needs a chord on key 62 in the generated bank to mark as a favourite.
    ASSERT_GE (bank->getChordIndexForKey (62), 0);
    auto* favourite = bank->getChordForKey (62);
    // This marks the chord inside the bank held in the history, the same bank that is passed to
    // modifyChords.
    favourite->favorited = true;

    Done done;
    // This bank has a sessionId, so the request goes to that session's own path.
    app().modifyChords ("make it brighter", bank, done.callback());
    ASSERT_TRUE (done.waitFor());
    ASSERT_EQ (done.value, std::optional<bool> (true));

    const auto requests = requestsTo (*service, "/api/sessions/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, "/api/sessions/" + bank->sessionId);

    ASSERT_EQ (app().chordBankHistory.size(), 2u);
    const auto& modified = *app().chordBankHistory[1].chords;
    // These are the chords the service wrote for the session, in order, used to check the keys of
    // the new bank.
    const auto written = service->getSessionChords (bank->sessionId);
    ASSERT_GE (written.size(), 4u);

    EXPECT_EQ (modified.name, "make it brighter");
    // The result holds the service's chords plus the favourite at the end, on key 62. The written
    // chords 2 and 3 move to keys 63 and 64, as in CarryOverFavourites.
    EXPECT_EQ (modified.chords.size(), written.size() + 1);
    EXPECT_EQ (modified.getChordIndexForKey (62), (int) written.size()) << "the favourite is the last chord";
    EXPECT_EQ (modified.chords.back().name, favourite->name);
    EXPECT_EQ (modified.chords[(size_t) modified.getChordIndexForKey (63)].name, written[2].name);
    EXPECT_EQ (modified.chords[(size_t) modified.getChordIndexForKey (64)].name, written[3].name);
}

TEST_F (SessionOperations, ModifyOfAPackBankStartsASeededSession)
{
    signIn();
    ASSERT_EQ (app().chord_packs.size(), 2u);
    // A bank built from the first pack's only bank: C, F and G on consecutive keys.
    auto bank = app().chord_packs[0].chord_banks[0].toChordBank (app().chord_packs[0].name);
    bank->chords[1].favorited = true; // "F" on key 49

    Done done;
    app().modifyChords ("more tension", bank, done.callback());
    ASSERT_TRUE (done.waitFor());
    ASSERT_EQ (done.value, std::optional<bool> (true));

    const auto requests = requestsTo (*service, "/api/sessions");
    ASSERT_EQ (requests.size(), 1u);
    // The target has no session id, so the request starts a new session, with the three pack
    // chords sent as existingBank and no model member.
    EXPECT_EQ (requests[0].target, "/api/sessions");
    const auto body = juce::JSON::parse (requests[0].body);
    EXPECT_FALSE (body.hasProperty ("model"));
    EXPECT_EQ (body["existingBank"]["chords"].size(), 3);

    const auto& made = *app().chordBankHistory.back().chords;
    // The new bank's name joins the pack name, the bank name and the prompt with " - ".
    EXPECT_EQ (made.name, "One - Given - more tension");
    // The favourite F is carried over on its key 49 and keeps its favourite flag.
    const auto* onKey49 = made.getChordForKey (49);
    ASSERT_NE (onKey49, nullptr);
    EXPECT_EQ (onKey49->name, "F");
    EXPECT_TRUE (onKey49->favorited);
}

TEST_F (SessionOperations, ModifyGuardsAnswerWithoutARequest)
{
    signIn();
    Recorder events (app());

    Done noBank;
    // A null bank is refused synchronously with a translated status and no progress event.
    app().modifyChords ("x", nullptr, noBank.callback());
    EXPECT_EQ (noBank.value, std::optional<bool> (false));
    EXPECT_EQ (events.status, (std::vector<std::tuple<bool, juce::String>> { { true, juce::translate ("Please select a chord bank or start a new session") } }));
    EXPECT_TRUE (events.progress.empty());

    Done noSession;
    // A bank with an empty sessionId is also refused at once. It adds no status event, since the
    // count stays at one.
    app().modifyChords ("x", std::make_shared<tolvo::ChordBank> ("B", ""), noSession.callback());
    EXPECT_EQ (noSession.value, std::optional<bool> (false));
    EXPECT_EQ (events.status.size(), 1u);
    EXPECT_TRUE (events.progress.empty());

    // 100 ms of message loop gives any stray request time to arrive. None does.
    tolvo::test::runMessageLoopFor (100);
    EXPECT_TRUE (service->getRequests().empty());
}

//==============================================================================
TEST_F (SessionOperations, TelemetryReportsOncePerProcessAndResetsTheDelta)
{
    app().sendTelemetry();
    // While signed out, telemetrySent stays false.
    EXPECT_FALSE (app().telemetrySent) << "signed out: nothing sent, a later job may send";

    signIn();
    app().setPluginHostDesc ("Harness Host");
    app().setLanguage ("de");
    for (int i = 0; i < 5; ++i)
        app().countChordTrigger();
    ASSERT_EQ (generate ("one"), std::optional<bool> (true));
    // dirty is cleared first so that the later check shows the telemetry marked the state as
    // changed.
    app().dirty = false;

    Recorder events (app());
    // sendTelemetry runs on another thread that is joined at once. The flags it sets are already
    // visible after the join, while the credit event arrives later through the message loop.
    std::thread startUpJob ([this] { app().sendTelemetry(); });
    startUpJob.join();

    EXPECT_TRUE (app().telemetrySent);
    // The delta count goes back to 0 while the total stays 5. The body sent carries 5 for both.
    EXPECT_EQ (app().chordTriggerDeltaCount.load(), 0);
    EXPECT_EQ (app().chordTriggerCount.load(), 5);
    EXPECT_TRUE (app().dirty);

    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return ! events.credits.empty(); }));
    // The telemetry reply's user balance, 9 after the one session, is announced as the credit
    // balance.
    EXPECT_EQ (events.credits, std::vector<int> { 9 });

    const auto sent = requestsTo (*service, "/api/telemetry");
    ASSERT_EQ (sent.size(), 1u);
    const auto body = juce::JSON::parse (sent[0].body);
    EXPECT_EQ (body["pluginHostDesc"].toString(), "Harness Host");
    EXPECT_EQ ((int) body["chordTriggerCount"], 5);
    EXPECT_EQ ((int) body["chordTriggerDeltaCount"], 5);
    EXPECT_EQ ((int) body["operatingSystemType"], (int) juce::SystemStats::getOperatingSystemType());
    EXPECT_EQ (body["operatingSystemName"].toString(), juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (body["userLanguage"].toString(), juce::SystemStats::getUserLanguage());
    EXPECT_EQ (body["userRegion"].toString(), juce::SystemStats::getUserRegion());
    EXPECT_EQ (body["tolvoLanguage"].toString(), "de");
    // historySize counts the one generated session.
    EXPECT_EQ ((int) body["historySize"], 1);
    EXPECT_EQ (body["tolvoPluginVersion"].toString(), "1.6.0");

    // A second call in the same process sends nothing, because telemetrySent is already set.
    app().sendTelemetry();
    tolvo::test::runMessageLoopFor (200);
    EXPECT_EQ (requestsTo (*service, "/api/telemetry").size(), 1u) << "once per process";
    // Clears the LocalisedStrings mappings so that no translation stays set.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (SessionOperations, UpdateIsOfferedOnceUntilAReplyNamesNoNewerVersion)
{
    signIn();
    Recorder events (app());

    // reportWith sets the latest version the service reports, sends telemetry, and waits for a new
    // credit event as the sign that the reply was handled.
    const auto reportWith = [this, &events] (const char* latest) {
        service->setLatestVersion (latest);
        const auto before = events.credits.size();
        app().telemetrySent = false; // one report per process; the test plays several processes
        app().sendTelemetry();
        return tolvo::test::runMessageLoopUntil ([&] { return events.credits.size() > before; });
    };

    // 1.7.0 is newer than 1.6.0, so the update is announced with show true and updateHasNagged is
    // set.
    ASSERT_TRUE (reportWith ("1.7.0"));
    EXPECT_EQ (events.updates, (std::vector<std::pair<juce::String, bool>> { { "1.7.0", true } }));
    EXPECT_TRUE (app().updateHasNagged);
    EXPECT_EQ (app().latestVersion, "1.7.0");

    // A newer version is still announced, but with show false because the user has already been
    // nagged.
    ASSERT_TRUE (reportWith ("1.7.1"));
    EXPECT_EQ (events.updates.back(), std::make_pair (juce::String ("1.7.1"), false)) << "offered once";

    // A reply naming the plugin's own version sends no event and clears the nag flag.
    ASSERT_TRUE (reportWith ("1.6.0"));
    EXPECT_EQ (events.updates.size(), 2u);
    EXPECT_FALSE (app().updateHasNagged);

    // Once the flag is cleared, a newer version is shown again.
    ASSERT_TRUE (reportWith ("1.8.0"));
    EXPECT_EQ (events.updates.back(), std::make_pair (juce::String ("1.8.0"), true)) << "offered again";
}

//==============================================================================
TEST_F (SessionOperations, PackRefreshDownloadsOnlyWhenANewIdAppears)
{
    Recorder events (app());
    signIn(); // no packs stored: the refresh of the sign-in downloads both
    EXPECT_EQ (events.packsUpdated, 1);
    ASSERT_EQ (app().chord_packs.size(), 2u);
    EXPECT_EQ (juce::JSON::parse (dataFile().loadFileAsString())["chord_packs"].size(), 2);

    // The same ids: only the id list is asked for.
    app().loadPacks();
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; }));
    const auto idOnly = requestsTo (*service, "/api/packs");
    ASSERT_EQ (idOnly.size(), 1u);
    // When the stored ids match, only the id-only query is sent and no update is announced.
    EXPECT_EQ (idOnly[0].target, "/api/packs?id-only=1");
    EXPECT_EQ (events.packsUpdated, 1);

    // A new id: the full list replaces the stored one (a pack no longer listed goes).
    StandInService::Fault listed;
    listed.status = 200;
    // The fixed body keeps pk-one, drops pk-two and adds pk-three. The same body answers both the
    // id query and the full download.
    listed.body = packsBody ({ "pk-one", "pk-three" });
    service->setFault (Endpoint::packs, listed);
    service->clearRequests();

    app().loadPacks();
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return events.packsUpdated == 2; }));
    EXPECT_FALSE (app().packsLoading);
    // Two requests were sent: the id list, then the full list.
    EXPECT_EQ (requestsTo (*service, "/api/packs").size(), 2u);
    ASSERT_EQ (app().chord_packs.size(), 2u);
    EXPECT_EQ (app().chord_packs[1].packId, "pk-three");
    EXPECT_EQ (juce::JSON::parse (dataFile().loadFileAsString())["chord_packs"][1]["packId"].toString(), "pk-three");
}

TEST_F (SessionOperations, SecondRefreshReturnsAtOnceWhileTheFirstLoads)
{
    signIn();
    StandInService::Fault slow;
    slow.delayMs = 300;
    service->setFault (Endpoint::packs, slow);

    // loadPacks returns before the download ends, so packsLoading is still true after the join.
    std::thread startUpJob ([this] { app().loadPacks(); });
    startUpJob.join();
    EXPECT_TRUE (app().packsLoading);
    app().loadPacks(); // the Refresh button meanwhile

    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; }));
    // With the first download slowed by 300 ms, the second call added no request.
    EXPECT_EQ (requestsTo (*service, "/api/packs").size(), 1u);
}

TEST_F (SessionOperations, FailedPackRequestLetsALaterRefreshTry)
{
    signIn();
    {
        const juce::ScopedLock sl (app().stateLock);
        // Clearing the stored packs means that any download which succeeds later will show as an
        // update.
        app().chord_packs.clear();
    }

    Recorder events (app());
    // A 500 and a 404 fail once each. Loading still ends, and no update is announced.
    const int failures[] = { 500, 404 };

    for (auto status : failures)
    {
        StandInService::Fault failing;
        failing.status = status;
        failing.times = 1;
        service->setFault (Endpoint::packs, failing);

        app().loadPacks();
        ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; })) << status;
        EXPECT_EQ (events.packsUpdated, 0);
    }

    // No stream at all: the service is gone.
    const auto port = service->getPort();
    service->stop();
    app().loadPacks();
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([this] { return ! app().packsLoading; }));
    // Restarting on the same port keeps the application's stored addresses valid.
    ASSERT_EQ (service->start (port), port);

    app().loadPacks();
    // With no packs stored, this refresh downloads both packs and announces one update.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return events.packsUpdated == 1; }));
    EXPECT_EQ (app().chord_packs.size(), 2u);
}
