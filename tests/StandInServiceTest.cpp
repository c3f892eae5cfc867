// The stand-in chord and account services, driven over real HTTP on loopback
// with a plain HTTP client: sign-in, the token and version rules, chord
// writing in a named key, modify, credits, packs, configuration, telemetry,
// injected faults, the record of what a client sent, the state kept across
// restarts, and the program's refusal of a port that another program serves.
#include "StandInService.h"
#include "TestUtils.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tolvo::standin::StandInConfig;
using tolvo::standin::StandInService;
using tolvo::standin::WrittenChord;

namespace
{
// Four accounts cover the cases the tests need: "tester" has 3 credits and an email, "other" and
// "fresh" name no credits and so start from startingCredits (20), "fresh" is unverified, and
// "buyer" already owns pk-one. Versions 1.5.0 and 1.7.0 bound what headersFor sends by default
// (1.6.0). Pack pk-one has one bank written from a prompt and one with chords given outright;
// pk-two has no banks.
constexpr const char* testConfig = R"({
    "minimumVersion": "1.5.0",
    "latestVersion": "1.7.0",
    "startingCredits": 20,
    "costPerGeneration": 1,
    "accounts": [
        { "username": "tester", "email": "tester@orva.example", "password": "s3cret pass", "credits": 3 },
        { "username": "other", "password": "other-pass" },
        { "username": "fresh", "password": "fresh-pass", "verified": false },
        { "username": "buyer", "password": "buyer-pass", "credits": 5, "ownedPacks": [ "pk-one" ] }
    ],
    "packs": [
        { "packId": "pk-one", "name": "One", "artist": "Nobody", "artist_url": "https://orva.example/a",
          "chord_banks": [ { "name": "Written", "prompt": "jazz in F major" },
                           { "name": "Given", "chords": [ { "name": "C", "notes": [48, 52, 55] } ] } ] },
        { "packId": "pk-two", "name": "Two", "artist": "Somebody", "artist_url": "https://orva.example/b", "chord_banks": [] }
    ]
})";

// The double modulo keeps negative notes in 0..11 (-1 gives 11), and the set folds octaves
// together, so notes 48 and 60 both give pitch class 0.
std::set<int> pitchClasses (const std::vector<int>& notes)
{
    std::set<int> pcs;
    for (auto n : notes)
        pcs.insert (((n % 12) + 12) % 12);
    return pcs;
}

// The vector must not be empty, and the plain % assumes notes of zero or more; mismatchOf checks
// both before it calls this.
int lowestPitchClass (const std::vector<int>& notes) { return *std::min_element (notes.begin(), notes.end()) % 12; }

/** Why a chord's name does not describe its notes (the quality's pitch
    classes plus the slash bass, the bass lowest), or an empty text when it does. */
juce::String mismatchOf (const WrittenChord& c)
{
    // These checks come first because lowestPitchClass needs at least one note, all of them in
    // MIDI range.
    if (c.notes.empty() || c.notes.size() > 10)
        return c.name + ": " + juce::String (c.notes.size()) + " notes";
    for (auto n : c.notes)
        if (n < 0 || n > 127)
            return c.name + ": note " + juce::String (n);

    // A name the parser cannot read is reported rather than skipped, so every name the writer
    // produces must parse.
    const auto parsed = tolvo::standin::parseChordName (c.name);
    if (! parsed)
        return "unreadable chord name " + c.name;
    std::set<int> allowed;
    // For a root of 9 and intervals 0, 3, 7 and 10, allowed becomes {9, 0, 4, 7}.
    for (auto i : parsed->quality->intervals)
        allowed.insert ((parsed->root.pitchClass + i) % 12);
    // Without a slash the root must be the lowest note; with one, the slash note must be.
    const auto bass = parsed->bass ? parsed->bass->pitchClass : parsed->root.pitchClass;
    // For "C/E" voiced as 52, 55, 60, the lowest note 52 gives pitch class 4, which matches the E
    // bass.
    if (lowestPitchClass (c.notes) != bass)
        return c.name + ": lowest pitch class " + juce::String (lowestPitchClass (c.notes));
    // The bass is added only after the lowest-note check, so a slash bass outside the quality's
    // intervals is still allowed in the voicing.
    allowed.insert (bass);
    // Each sounded pitch class must be allowed, but not every allowed one must sound, so a voicing
    // may drop a chord tone.
    for (auto pc : pitchClasses (c.notes))
        if (allowed.count (pc) == 0)
            return c.name + ": holds pitch class " + juce::String (pc);
    // An empty text means a match; callers compare against juce::String().
    return {};
}

// A reply with no "chords" array gives an empty vector, and a chord with no "notes" array comes
// back with no notes, which mismatchOf then reports.
std::vector<WrittenChord> chordsOf (const juce::var& reply)
{
    std::vector<WrittenChord> chords;
    if (const auto* list = reply["chords"].getArray())
        for (const auto& c : *list)
        {
            WrittenChord w;
            w.name = c["name"].toString();
            if (const auto* notes = c["notes"].getArray())
                for (const auto& n : *notes)
                    w.notes.push_back ((int) n);
            chords.push_back (w);
        }
    return chords;
}

// Each test starts with a new service from testConfig on a port the system picks, and a client
// bound to it on loopback.
class StandInServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { startService(); }

    /** A new service from the test configuration; with a state file, one that keeps its state there. */
    void startService (const juce::File& stateFile = {})
    {
        // The client goes before the old service stops, so no connection outlives it; tests call
        // this again in the middle to restart on the same state file.
        client.reset();
        if (service != nullptr)
            service->stop();

        StandInConfig config;
        juce::String error;
        // A failed assertion here returns from this helper and marks the test failed.
        ASSERT_TRUE (StandInConfig::parse (testConfig, juce::File(), config, error)) << error;
        service = std::make_unique<StandInService> (config, 1234u);
        // The state file is handed over before start, so a loaded state is in place before the
        // first request, and the outcome is kept for the test to inspect.
        if (stateFile != juce::File())
            lastStateLoad = service->keepStateIn (stateFile);
        // Port 0 lets the system choose; start returns the chosen port, and a value of zero or
        // less is taken as a failure.
        port = service->start (0);
        ASSERT_GT (port, 0);
        client = std::make_unique<httplib::Client> ("127.0.0.1", port);
        // A ten-second read timeout bounds any request that the service never answers.
        client->set_read_timeout (10, 0);
    }

    // Tests that stop the service themselves reach this second stop as well, so stop must tolerate
    // being called twice.
    void TearDown() override
    {
        client.reset();
        service->stop();
    }

    // Status 0 with an empty body stands for no HTTP response at all; json() of a body that is not
    // JSON gives a void var.
    struct Answer
    {
        int status = 0;
        std::string body;
        juce::var json() const { return juce::JSON::parse (juce::String::fromUTF8 (body.data(), (int) body.size())); }
    };

    // The default version lies between the minimum and latest versions in testConfig; nullptr
    // leaves the version header out, and an empty token still sends "Bearer " with nothing after
    // it.
    httplib::Headers headersFor (const juce::String& token, const char* version = "1.6.0") const
    {
        httplib::Headers h { { "Authorization", ("Bearer " + token).toStdString() }, { "X-Tolvo-InstallId", "install-1" } };
        if (version != nullptr)
            h.emplace ("X-Tolvo-Version", version);
        return h;
    }

    Answer post (const std::string& path, const std::string& body, const httplib::Headers& headers = {})
    {
        auto result = client->Post (path, headers, body, "application/json");
        // A failed connection turns into the zero-status Answer rather than an exception.
        return result ? Answer { result->status, result->body } : Answer {};
    }

    Answer get (const std::string& path, const httplib::Headers& headers = {})
    {
        auto result = client->Get (path, headers);
        return result ? Answer { result->status, result->body } : Answer {};
    }

    // The "email" field carries either a user name or an email, as the sign-in cases show; the
    // trailing CRLF checks that whitespace after the JSON is accepted. Any status other than 200
    // gives an empty token, which lets tests check isEmpty.
    juce::String signIn (const char* user = "tester", const char* password = "s3cret pass")
    {
        auto body = juce::var (new juce::DynamicObject());
        body.getDynamicObject()->setProperty ("email", user);
        body.getDynamicObject()->setProperty ("password", password);
        const auto answer = post ("/api/v1/login", juce::JSON::toString (body).toStdString() + "\r\n");
        return answer.status == 200 ? answer.json()["token"].toString() : juce::String();
    }

    // New sessions go to /api/sessions with the prompt under "message".
    Answer generate (const juce::String& token, const juce::String& prompt, const char* version = "1.6.0")
    {
        auto body = juce::var (new juce::DynamicObject());
        body.getDynamicObject()->setProperty ("message", prompt);
        return post ("/api/sessions", juce::JSON::toString (body).toStdString(), headersFor (token, version));
    }

    // A modify is a POST to the session's own path, with the follow-up under "message".
    Answer modify (const juce::String& token, const juce::String& id, const juce::String& prompt, const char* version = "1.6.0")
    {
        auto body = juce::var (new juce::DynamicObject());
        body.getDynamicObject()->setProperty ("message", prompt);
        return post (("/api/sessions/" + id).toStdString(), juce::JSON::toString (body).toStdString(), headersFor (token, version));
    }

    // ASSERT_FALSE returns from this helper only, so callers that go on to index the chords assert
    // again.
    static void expectNamesMatchNotes (const std::vector<WrittenChord>& chords)
    {
        ASSERT_FALSE (chords.empty());
        EXPECT_LE (chords.size(), (size_t) tolvo::standin::ChordWriter::maxChords);
        for (const auto& c : chords)
            EXPECT_EQ (mismatchOf (c), juce::String());
    }

    std::unique_ptr<StandInService> service;
    std::unique_ptr<httplib::Client> client;
    int port = 0;
    // This is set only when startService gets a state file, so it keeps its value from an earlier
    // start otherwise.
    StandInService::StateLoad lastStateLoad;
};

/** A folder of its own in the test's private home. */
juce::File freshFolder (const char* name)
{
    auto folder = tolvo::test::userDataFolder().getNonexistentChildFile (name, "");
    EXPECT_TRUE (folder.createDirectory().wasOk());
    return folder;
}

// Gives the permission bits (0600 for owner read and write only), or -1 when stat fails.
int permissionsOf (const juce::File& file)
{
    struct stat info;
    std::memset (&info, 0, sizeof (info));
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

juce::File standInProgram() { return juce::File (TOLVO_BINARY_DIR).getChildFile ("tools/standin/tolvo-standin"); }

/** A port on 127.0.0.1 that nothing listens on now. */
int unusedPort()
{
    StandInService probe;
    return probe.start (0);
}

// A 200 ms connect timeout keeps the polling loops that call this short.
bool acceptsConnections (int port)
{
    juce::StreamingSocket socket;
    return socket.connect ("127.0.0.1", port, 200);
}
} // namespace

//==============================================================================
TEST_F (StandInServiceTest, SignInChecksTheAccountStore)
{
    struct Case
    {
        const char* name;
        const char* password;
        int status;
    };
    // Matching by email ignores case, the password must match exactly, so a trailing space fails,
    // and a wrong password, an unknown name or an empty pair all answer 404 rather than 401.
    const Case cases[] = {
        { "tester", "s3cret pass", 200 },
        { "TESTER@orva.example", "s3cret pass", 200 },
        { "tester", "s3cret pass ", 404 },
        { "tester", "", 404 },
        { "nobody", "s3cret pass", 404 },
        { "", "", 404 },
    };
    for (const auto& c : cases)
    {
        // The body is built by concatenation, which works only because no case string holds a
        // quote or backslash.
        const auto body = juce::String (R"({"email": ")") + c.name + R"(", "password": ")" + c.password + "\"}";
        const auto answer = post ("/api/v1/login", body.toStdString());
        EXPECT_EQ (answer.status, c.status) << c.name << " / " << c.password;
        if (c.status == 200)
        {
            const auto reply = answer.json();
            // Tokens have 64 characters, and the reply also carries the account's user name and
            // credit balance.
            EXPECT_EQ (reply["token"].toString().length(), 64);
            EXPECT_EQ (reply["user"]["username"].toString(), "tester");
            EXPECT_EQ ((int) reply["user"]["aiChordsCredits"], 3);
        }
    }

    // A body that is not JSON gets an answer that is not JSON either, so a client never mistakes it for a sign-in.
    const auto garbage = post ("/api/v1/login", "email=tester");
    EXPECT_EQ (garbage.status, 400);
    EXPECT_TRUE (garbage.json().isVoid());

    // Two sign-ins of the same account must get different tokens.
    EXPECT_NE (signIn(), signIn()) << "every sign-in gets a fresh token";
}

TEST_F (StandInServiceTest, EveryServiceEndpointNeedsAValidToken)
{
    const auto token = signIn();
    // A real session is made first so the modify path below names one that exists and only the
    // token can cause the refusal.
    const auto session = generate (token, "pop in C").json()["id"].toString().toStdString();
    ASSERT_FALSE (session.empty());

    struct Request
    {
        const char* method;
        std::string path;
    };
    // Every endpoint is tried with an empty token and with a malformed one; the version header is
    // valid, so the 401 comes from the token alone.
    const Request requests[] = { { "POST", "/api/sessions" }, { "POST", "/api/sessions/" + session }, { "GET", "/api/packs" }, { "GET", "/api/packs?id-only=1" }, { "GET", "/api/sessions/config" }, { "POST", "/api/telemetry" } };
    for (const auto& r : requests)
    {
        for (const juce::String bad : { "", "not-a-token" })
        {
            const auto headers = headersFor (bad);
            // POST endpoints get a small valid body so the token is the only thing wrong.
            const auto answer = juce::String (r.method) == "GET" ? get (r.path, headers) : post (r.path, R"({"message":"x"})", headers);
            EXPECT_EQ (answer.status, 401) << r.method << " " << r.path << " with token '" << bad << "'";
        }
    }
    // Leaving out the Authorization header entirely must also give 401.
    EXPECT_EQ (get ("/api/packs", { { "X-Tolvo-Version", "1.6.0" } }).status, 401) << "no Authorization header at all";
}

TEST_F (StandInServiceTest, NewSessionsRefuseClientsOlderThanTheMinimumButModifyDoesNot)
{
    // "other" starts with 20 credits, more than the generations and the modify below use.
    const auto token = signIn ("other", "other-pass");
    // Versions compare field by field as numbers: 1.10.0 passes although it sorts before 1.5.0 as
    // text, and a missing header is refused like an old one.
    EXPECT_EQ (generate (token, "pop in C", "1.4.9").status, 409);
    EXPECT_EQ (generate (token, "pop in C", "0.9").status, 409);
    EXPECT_EQ (generate (token, "pop in C", nullptr).status, 409) << "no version header";
    EXPECT_EQ (generate (token, "pop in C", "1.5.0").status, 200);
    EXPECT_EQ (generate (token, "pop in C", "1.10.0").status, 200);

    const auto id = generate (token, "pop in C").json()["id"].toString();
    // Modifying an existing session accepts a client version below the minimum.
    EXPECT_EQ (modify (token, id, "simpler", "1.0.0").status, 200);

    // Raising the minimum at run time refuses 1.6.0 from then on.
    service->setMinimumVersion ("1.7.0");
    EXPECT_EQ (generate (token, "pop in C", "1.6.0").status, 409);
}

TEST_F (StandInServiceTest, GenerationWritesChordsInTheNamedKey)
{
    struct Case
    {
        const char* prompt;
        int tonic;
        bool minor;
        const char* tonicName;
    };
    // The tonic is a pitch class with C as 0, so "Bb" gives 10 and "e minor" gives 4; "Cm" in the
    // middle of a prompt also names a key.
    const Case cases[] = {
        { "neo-soul chords in D minor", 2, true, "Dm" },
        { "jazz in F# major", 6, false, "F#" },
        { "lofi beat, Cm, mellow", 0, true, "Cm" },
        { "a pop song in Bb", 10, false, "Bb" },
        { "ambient pads in e minor", 4, true, "Em" },
        { "gospel chords in the key of Db", 1, false, "Db" },
        { "classical chorale in A major with inversions", 9, false, "A" },
        { "blues in G", 7, false, "G" },
        { "epic cinematic chords in F minor", 5, true, "Fm" },
    };

    // A hundred credits means no charge interrupts the nine generations.
    service->setCredits ("other", 100);
    const auto token = signIn ("other", "other-pass");
    for (const auto& c : cases)
    {
        const auto answer = generate (token, c.prompt);
        ASSERT_EQ (answer.status, 200) << c.prompt;
        const auto reply = answer.json();
        EXPECT_TRUE ((bool) reply["success"]);
        EXPECT_TRUE (reply["id"].toString().isNotEmpty());
        EXPECT_TRUE (reply["rawResponse"].toString().isNotEmpty());
        EXPECT_EQ (reply["model"].toString(), "tolvo-chords-2") << "the default model when none was asked for";

        const auto chords = chordsOf (reply);
        expectNamesMatchNotes (chords);
        // Asserted again because the helper's own ASSERT_FALSE leaves only the helper.
        ASSERT_FALSE (chords.empty());

        // The bank opens on the tonic chord, with the key's third.
        const auto& tonic = chords.front();
        EXPECT_TRUE (tonic.name.startsWith (c.tonicName)) << c.prompt << ": " << tonic.name;
        EXPECT_EQ (lowestPitchClass (tonic.notes), c.tonic) << c.prompt;
        const auto pcs = pitchClasses (tonic.notes);
        // A minor tonic holds the third three semitones up and not four; a major one the opposite.
        // For D minor, pitch class 5 must sound and 6 must not.
        EXPECT_EQ (pcs.count ((c.tonic + (c.minor ? 3 : 4)) % 12), 1u) << c.prompt << ": " << tonic.name;
        EXPECT_EQ (pcs.count ((c.tonic + (c.minor ? 4 : 3)) % 12), 0u) << c.prompt << ": " << tonic.name;
    }
}

TEST_F (StandInServiceTest, ModifyWorksOnTheSessionsCurrentChords)
{
    // A hundred credits covers the first generation and the four modifies below.
    service->setCredits ("tester", 100);
    const auto token = signIn();
    const auto first = generate (token, "jazz chords in D minor").json();
    const auto id = first["id"].toString();
    const auto original = chordsOf (first);

    // Same mode, new tonic: every voicing moves down a whole step.
    const auto moved = modify (token, id, "change the key to Cm").json();
    EXPECT_EQ (moved["id"].toString(), id);
    const auto inC = chordsOf (moved);
    expectNamesMatchNotes (inC);
    ASSERT_EQ (inC.size(), original.size());
    EXPECT_TRUE (inC.front().name.startsWith ("Cm")) << inC.front().name;
    for (size_t i = 0; i < inC.size(); ++i)
    {
        ASSERT_EQ (inC[i].notes.size(), original[i].notes.size());
        for (size_t k = 0; k < inC[i].notes.size(); ++k)
            EXPECT_EQ (inC[i].notes[k], original[i].notes[k] - 2) << inC[i].name;
    }
    // The service also keeps the session's new key, spelled as a tonic and mode.
    EXPECT_EQ (service->getSessionKey (id), "C minor");

    // Simpler all the way down gives triads; richer gives four or more pitch classes per chord.
    const auto triads = chordsOf (modify (token, id, "simpler, just triads").json());
    expectNamesMatchNotes (triads);
    for (const auto& c : triads)
        EXPECT_LE (pitchClasses (c.notes).size(), 3u) << c.name;

    const auto richer = chordsOf (modify (token, id, "more complex").json());
    expectNamesMatchNotes (richer);
    for (const auto& c : richer)
        EXPECT_GE (pitchClasses (c.notes).size(), 4u) << c.name;

    // New voicings keep the chords and change the notes.
    const auto revoiced = chordsOf (modify (token, id, "change the voicings").json());
    expectNamesMatchNotes (revoiced);
    ASSERT_EQ (revoiced.size(), richer.size());
    bool anyDifferent = false;
    for (size_t i = 0; i < revoiced.size(); ++i)
    {
        EXPECT_EQ (revoiced[i].name, richer[i].name);
        anyDifferent = anyDifferent || revoiced[i].notes != richer[i].notes;
    }
    EXPECT_TRUE (anyDifferent);

    // Someone else's session, or one that never existed, is not found.
    const auto otherToken = signIn ("other", "other-pass");
    // Another account's session answers 404, the same status as an id that never existed.
    EXPECT_EQ (modify (otherToken, id, "simpler").status, 404);
    EXPECT_EQ (modify (token, "ses_missing", "simpler").status, 404);
}

TEST_F (StandInServiceTest, ANewSessionCanStartFromAnExistingBank)
{
    const auto token = signIn();
    // The seed bank rides in the new-session body; "change the key to D" moves every chord up two
    // semitones, so Cmaj7 becomes Dmaj7, Am7 becomes Bm7, Dm7 becomes Em7 and G7 becomes A7.
    const char* body = R"({"message": "change the key to D", "existingBank": {"name": "Pack - Bank", "chords": [
        {"name": "Cmaj7", "notes": [48, 64, 67, 71]}, {"name": "Am7", "notes": [45, 60, 64, 67]},
        {"name": "Dm7", "notes": [50, 60, 65, 69]}, {"name": "G7", "notes": [43, 59, 62, 65]}]}})";
    const auto answer = post ("/api/sessions", body, headersFor (token));
    ASSERT_EQ (answer.status, 200);
    const auto chords = chordsOf (answer.json());
    expectNamesMatchNotes (chords);
    ASSERT_EQ (chords.size(), 4u);
    EXPECT_EQ (chords[0].name, "Dmaj7");
    EXPECT_EQ (chords[1].name, "Bm7");
    EXPECT_EQ (chords[2].name, "Em7");
    EXPECT_EQ (chords[3].name, "A7");
    // Each seed note moves up by two: 48, 64, 67, 71 become 50, 66, 69, 73.
    EXPECT_EQ (chords[0].notes, (std::vector<int> { 50, 66, 69, 73 })) << "the seed's voicing moves with the key";
}

TEST_F (StandInServiceTest, GenerationsCostCreditsAndNeedAVerifiedAccount)
{
    // A prompt of only whitespace still answers 200, but with success false and the balance left
    // at 3.
    const auto token = signIn(); // 3 credits
    const auto empty = generate (token, "   ");
    EXPECT_EQ (empty.status, 200);
    EXPECT_FALSE ((bool) empty.json()["success"]) << "nothing to write from";
    EXPECT_EQ ((int) empty.json()["newCreditBalance"], 3) << "and nothing charged";

    // With a cost of 1, three generations take the 3 credits down to 2, 1 and 0; the fourth
    // answers 402 and the balance stays at 0.
    for (int expected : { 2, 1, 0 })
    {
        const auto answer = generate (token, "pop in C");
        ASSERT_EQ (answer.status, 200);
        EXPECT_EQ ((int) answer.json()["newCreditBalance"], expected);
    }
    const auto broke = generate (token, "pop in C");
    EXPECT_EQ (broke.status, 402);
    EXPECT_EQ (service->getAccount ("tester")->credits, 0);

    // One credit pays for the generation, which leaves none for the modify that follows.
    service->setCredits ("tester", 1);
    const auto id = generate (token, "pop in C").json()["id"].toString();
    EXPECT_EQ (modify (token, id, "simpler").status, 402) << "modify costs credits too";

    // Telemetry reports the balance, here the 0 left after the refused modify.
    const auto telemetry = post ("/api/telemetry", "{}", headersFor (token)).json();
    EXPECT_EQ ((int) telemetry["user"]["aiChordsCredits"], 0);

    // An unverified account can sign in, but generation answers 428 and its 20 starting credits
    // stay untouched.
    const auto freshToken = signIn ("fresh", "fresh-pass");
    ASSERT_TRUE (freshToken.isNotEmpty());
    EXPECT_EQ (generate (freshToken, "pop in C").status, 428);
    EXPECT_EQ (service->getAccount ("fresh")->credits, 20) << "a refused request costs nothing";
}

TEST_F (StandInServiceTest, PacksConfigurationAndTelemetry)
{
    const auto token = signIn();
    const auto full = get ("/api/packs", headersFor (token));
    ASSERT_EQ (full.status, 200);
    // Packs come back in the order testConfig lists them, with artist links passed through
    // unchanged.
    const auto packs = full.json()["packs"];
    ASSERT_EQ (packs.size(), 2);
    EXPECT_EQ (packs[0]["packId"].toString(), "pk-one");
    EXPECT_EQ (packs[0]["artist_url"].toString(), "https://orva.example/a");
    ASSERT_EQ (packs[0]["chord_banks"].size(), 2);
    // The prompt-only bank arrives with chords written for it, each with favorited false and
    // transpose 0; the bank with given chords keeps the name from the configuration.
    const auto written = packs[0]["chord_banks"][0];
    EXPECT_EQ (written["name"].toString(), "Written");
    expectNamesMatchNotes (chordsOf (written));
    EXPECT_FALSE ((bool) written["chords"][0]["favorited"]);
    EXPECT_EQ ((int) written["chords"][0]["transpose"], 0);
    EXPECT_EQ (packs[0]["chord_banks"][1]["chords"][0]["name"].toString(), "C");
    // Identical bodies on two requests mean the written bank is fixed once, not written anew per
    // request.
    EXPECT_EQ (full.body, get ("/api/packs", headersFor (token)).body) << "packs do not change between requests";

    // With id-only=1 each pack keeps its packId but carries no chord_banks.
    const auto ids = get ("/api/packs?id-only=1", headersFor (token)).json()["packs"];
    ASSERT_EQ (ids.size(), 2);
    EXPECT_EQ (ids[1]["packId"].toString(), "pk-two");
    EXPECT_FALSE (ids[0].hasProperty ("chord_banks"));

    // Configuration lists at least two models, each with a non-empty id, displayName and tag, and
    // names tolvo-chords-2 as the default.
    const auto config = get ("/api/sessions/config", headersFor (token)).json();
    ASSERT_GE (config["models"].size(), 2);
    for (int i = 0; i < config["models"].size(); ++i)
        for (auto* key : { "id", "displayName", "tag" })
            EXPECT_TRUE (config["models"][i][key].toString().isNotEmpty()) << key;
    EXPECT_EQ (config["defaultModel"].toString(), "tolvo-chords-2");

    // Telemetry answers with the configured latest version and the signed-in account's name and
    // credits.
    const auto telemetry = post ("/api/telemetry", R"({"pluginHostDesc": "Harness", "chordTriggerCount": 3})", headersFor (token));
    ASSERT_EQ (telemetry.status, 200);
    EXPECT_EQ (telemetry.json()["latestVersion"].toString(), "1.7.0");
    EXPECT_EQ ((int) telemetry.json()["user"]["aiChordsCredits"], 3);
    EXPECT_EQ (telemetry.json()["user"]["username"].toString(), "tester");
}

TEST_F (StandInServiceTest, InjectedFaults)
{
    const auto token = signIn();

    // A delay alone still lets the request through with its normal answer, at least 300 ms later.
    StandInService::Fault slow;
    slow.delayMs = 300;
    service->setFault (StandInService::Endpoint::config, slow);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (get ("/api/sessions/config", headersFor (token)).status, 200);
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (300));

    // A status fault with times set to 1 answers 503 once without charging, then lets the next
    // request through.
    StandInService::Fault unavailable;
    unavailable.status = 503;
    unavailable.times = 1;
    service->setFault (StandInService::Endpoint::newSession, unavailable);
    EXPECT_EQ (generate (token, "pop in C").status, 503);
    EXPECT_EQ (service->getAccount ("tester")->credits, 3) << "a forced failure costs nothing";
    EXPECT_EQ (generate (token, "pop in C").status, 200) << "the fault applied once only";

    // notJson keeps status 200 but sends a body that does not parse, so json() comes back void.
    StandInService::Fault garbled;
    garbled.notJson = true;
    service->setFault (StandInService::Endpoint::packs, garbled);
    const auto packs = get ("/api/packs", headersFor (token));
    EXPECT_EQ (packs.status, 200);
    EXPECT_TRUE (packs.json().isVoid());

    StandInService::Fault signInDown;
    signInDown.status = 500;
    service->setFault (StandInService::Endpoint::login, signInDown);
    // signIn turns the forced 500 into an empty token.
    EXPECT_TRUE (signIn().isEmpty());

    // clearFaults lifts every fault set so far, so sign-in and packs answer normally again.
    service->clearFaults();
    EXPECT_FALSE (signIn().isEmpty());
    EXPECT_EQ (get ("/api/packs", headersFor (token)).status, 200);
}

TEST_F (StandInServiceTest, StopDoesNotWaitForADelayedAnswer)
{
    StandInService::Fault stuck;
    // The sixty-second delay holds the answer far longer than the five seconds stop is allowed.
    stuck.delayMs = 60000;
    service->setFault (StandInService::Endpoint::packs, stuck);
    // The calling thread blocks in get until its connection ends or the client's ten-second read
    // timeout passes.
    std::thread caller ([this] { get ("/api/packs"); });
    // Waiting until the request is recorded ensures stop is called while the answer is being held
    // back.
    ASSERT_TRUE (service->waitForRequests (1, 5000));

    const auto start = std::chrono::steady_clock::now();
    service->stop();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    // The thread is joined before the test ends, so it never outlives the fixture's client.
    caller.join();
    EXPECT_FALSE (service->isRunning());
}

TEST_F (StandInServiceTest, RecordsExactlyWhatTheClientSent)
{
    // Earlier requests are dropped, so the two below are indexes 0 and 1.
    service->clearRequests();
    // The body mixes a newline and a trailing CRLF, and the token is not valid; the record must
    // keep the bytes whatever the answer.
    const std::string body = "{\n  \"message\": \"pop in C\"\n}\r\n";
    httplib::Headers headers { { "Authorization", "Bearer abc" }, { "X-Tolvo-Version", "1.6.0" }, { "X-Tolvo-InstallId", "inst-42" } };
    client->Post ("/api/sessions", headers, body, "application/json");
    client->Get ("/api/packs?id-only=1", headers);

    // Two seconds is the bound for both requests to be recorded.
    ASSERT_TRUE (service->waitForRequests (2, 2000));
    const auto requests = service->getRequests();
    ASSERT_EQ (requests.size(), 2u);

    const auto& session = requests[0];
    EXPECT_EQ (session.method, "POST");
    EXPECT_EQ (session.target, "/api/sessions");
    EXPECT_EQ (session.body.toStdString(), body);
    // Header lookup ignores case, since the client sends "Content-Type".
    EXPECT_EQ (session.header ("content-type"), "application/json");
    EXPECT_EQ (session.header ("Authorization"), "Bearer abc");
    EXPECT_EQ (session.header ("X-Tolvo-Version"), "1.6.0");
    // The list of headers must keep the name exactly as the client spelled it.
    bool exactName = false;
    for (const auto& [name, value] : session.headers)
        exactName = exactName || (name == "X-Tolvo-InstallId" && value == "inst-42");
    EXPECT_TRUE (exactName) << session.headerBlock();
    // The header block joins "Name: value" lines with CRLF, and the last line may have no line
    // break.
    EXPECT_TRUE (session.headerBlock().contains ("X-Tolvo-InstallId: inst-42\r\n") || session.headerBlock().endsWith ("X-Tolvo-InstallId: inst-42"));
    // Only headers the client sent are recorded, none that the server library adds for itself.
    EXPECT_FALSE (session.hasHeader ("REMOTE_ADDR"));

    EXPECT_EQ (requests[1].method, "GET");
    EXPECT_EQ (requests[1].target, "/api/packs?id-only=1");
    EXPECT_TRUE (requests[1].body.isEmpty());
}

TEST_F (StandInServiceTest, ARestartOnTheSameStateFileContinuesWhereTheLastRunStopped)
{
    // A new folder means no state file yet, so nothing is restored on the first start.
    const auto stateFile = freshFolder ("standin").getChildFile ("state.json");
    startService (stateFile);
    EXPECT_FALSE (lastStateLoad.restored);

    // One generation takes tester from 3 to 2 credits; the buyer's token, the granted pack and the
    // verified flag are further changes to carry over.
    const auto token = signIn(); // 3 credits
    ASSERT_EQ (generate (token, "pop in C").status, 200);
    const auto buyerToken = signIn ("buyer", "buyer-pass");
    service->grantPack ("buyer", "pk-two");
    service->setVerified ("fresh", true);
    // The file already exists with mode 0600 before any stop, so changes are written while the
    // service runs.
    EXPECT_EQ (permissionsOf (stateFile), 0600) << "the file holds sign-in tokens";

    // The restart replaces the service and its client but reuses the old tokens, which must still
    // sign in.
    startService (stateFile);
    EXPECT_TRUE (lastStateLoad.restored) << lastStateLoad.message;
    const auto answer = generate (token, "pop in C");
    ASSERT_EQ (answer.status, 200) << "the token of the last run still signs in";
    // The balance carries over: 2 after the first run, 1 after this generation.
    EXPECT_EQ ((int) answer.json()["newCreditBalance"], 1);
    EXPECT_TRUE (service->getAccount ("fresh")->verified);
    const auto owned = get ("/api/packs?id-only=1", headersFor (buyerToken)).json()["packs"];
    ASSERT_EQ (owned.size(), 2) << "the bought pack is kept";
    EXPECT_EQ (owned[1]["packId"].toString(), "pk-two");
    // A restored state must still refuse a token that was never issued.
    EXPECT_EQ (get ("/api/packs", headersFor ("not-a-token")).status, 401);

    // Nothing but the state file is left in its folder.
    EXPECT_EQ (stateFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (stateFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (StandInServiceTest, AMissingUnreadableOrDamagedStateFileLeavesTheConfiguredState)
{
    // Each case must be refused with a single-line message that names the path and says the
    // service starts from the configuration, with tester back at its configured 3 credits.
    struct Case
    {
        const char* name;
        const char* content; // nullptr: nothing there
        bool folder = false;
    };
    const Case cases[] = {
        { "missing", nullptr },
        { "a folder in its place", nullptr, true },
        { "empty", "" },
        { "not JSON", "{\"accounts\": [" },
        { "not an object", "[1, 2]" },
        { "no token list", R"({"accounts": []})" },
        { "an account without credits", R"({"accounts": [{"username": "tester", "verified": true}], "tokens": []})" },
        { "a token without a user", R"({"accounts": [], "tokens": [{"token": "abc"}]})" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder per case keeps one case's file from leaking into the next.
        const auto stateFile = freshFolder ("standin").getChildFile ("state.json");
        if (c.folder)
        {
            ASSERT_TRUE (stateFile.createDirectory().wasOk());
        }
        if (c.content != nullptr)
        {
            ASSERT_TRUE (stateFile.replaceWithText (c.content));
        }

        startService (stateFile);
        EXPECT_FALSE (lastStateLoad.restored);
        EXPECT_TRUE (lastStateLoad.message.contains (stateFile.getFullPathName())) << lastStateLoad.message;
        EXPECT_TRUE (lastStateLoad.message.contains ("starting from the configuration")) << lastStateLoad.message;
        EXPECT_FALSE (lastStateLoad.message.containsAnyOf ("\r\n")) << "one line";
        EXPECT_EQ (service->getAccount ("tester")->credits, 3);

        // The service runs on, and its first change replaces the file.
        const auto token = signIn();
        ASSERT_EQ (generate (token, "pop in C").status, 200);
        if (c.folder)
            continue;
        startService (stateFile);
        EXPECT_TRUE (lastStateLoad.restored) << lastStateLoad.message;
        EXPECT_EQ (service->getAccount ("tester")->credits, 2);
    }
}

// The configuration that ships with the tool must load, with a verified first account that has
// credits, at least one pack and at least one model.
TEST (StandInConfigTest, TheShippedConfigurationLoads)
{
    StandInConfig config;
    juce::String error;
    const auto file = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
    ASSERT_TRUE (StandInConfig::load (file, config, error)) << error;
    ASSERT_FALSE (config.accounts.empty());
    EXPECT_TRUE (config.accounts.front().verified);
    EXPECT_GT (config.accounts.front().credits, 0);
    EXPECT_TRUE (config.packs.size() > 0);
    EXPECT_FALSE (config.models.empty());

    StandInConfig broken;
    // An account without a password, and text that is not JSON, must both fail to parse.
    EXPECT_FALSE (StandInConfig::parse (R"({"accounts": [{"username": "x"}]})", {}, broken, error)) << "an account without a password";
    EXPECT_FALSE (StandInConfig::parse ("not json", {}, broken, error));
}

TEST (StandInChordWriter, NamesMatchNotesAcrossStylesSeedsAndFollowUps)
{
    const char* prompts[] = { "pop", "jazz ballad", "neo-soul in B major", "lofi in Ab minor", "gospel", "blues in E",
                              "classical in F# minor with inversions", "cinematic", "ambient", "rock in D", "edm in C# minor",
                              "funk", "bossa nova in Gb major", "folk", "dark trap", "E dorian", "F lydian", "A phrygian",
                              "G mixolydian", "B locrian", "harmonic minor in C", "12 chords, something nice" };
    const char* followUps[] = { "more complex", "more complex", "simpler", "change the voicings", "add inversions",
                                "change the key to F# minor", "make it major", "transpose down a semitone", "add two chords",
                                "reverse", "just triads", "anything", "higher", "drop 2 voicings", "make it bluesy",
                                "root position", "a new progression", "four chords", "in Cb major", "make it jazzier" };

    // Five seeds, 22 prompts and 20 follow-ups give 2200 checked renders, so more than 4000 chords
    // needs an average of about two chords per render.
    int checked = 0;
    for (std::uint32_t seed = 1; seed <= 5; ++seed)
    {
        tolvo::standin::ChordWriter writer (seed);
        for (auto* prompt : prompts)
        {
            juce::String text;
            auto music = writer.generate (prompt, 0, text);
            auto chords = writer.render (music);
            ASSERT_FALSE (chords.empty()) << prompt;
            for (const auto& c : chords)
                ASSERT_EQ (mismatchOf (c), juce::String()) << "seed " << seed << ", " << prompt;

            for (auto* followUp : followUps)
            {
                // Follow-ups apply in turn to the same music, so each one starts from the result
                // of the last; every reply text must be non-empty, even for "anything".
                const auto said = writer.modify (music, followUp);
                ASSERT_TRUE (said.isNotEmpty());
                chords = writer.render (music);
                ASSERT_FALSE (chords.empty());
                ASSERT_LE (chords.size(), (size_t) tolvo::standin::ChordWriter::maxChords);
                for (const auto& c : chords)
                    ASSERT_EQ (mismatchOf (c), juce::String()) << "seed " << seed << ", " << prompt << ", then " << followUp;
                checked += (int) chords.size();
            }
        }
    }
    EXPECT_GT (checked, 4000);
}

TEST (StandInServiceLifecycle, StopsRightAfterStartingAndStartsAgain)
{
    StandInService service;
    service.addAccount ({ "u", {}, "p", 1, true });
    // Twenty start and stop cycles in a row, each stopping right after the start returns.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_GT (service.start (0), 0);
        service.stop();
        EXPECT_FALSE (service.isRunning());
    }

    // After the cycles the same object must still start and answer a sign-in.
    const auto port = service.start (0);
    ASSERT_GT (port, 0);
    httplib::Client client ("127.0.0.1", port);
    const auto answer = client.Post ("/api/v1/login", R"({"email": "u", "password": "p"})", "application/json");
    ASSERT_TRUE (answer);
    EXPECT_EQ (answer->status, 200);
}

//==============================================================================
TEST (StandInProgram, ServesItsConfigurationAndStopsOnSigterm)
{
    const auto program = juce::File (TOLVO_BINARY_DIR).getChildFile ("tools/standin/tolvo-standin");
    if (! program.existsAsFile())
        GTEST_SKIP() << "tolvo-standin is not built in this tree";
    const auto config = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
    const auto account = juce::JSON::parse (config.loadFileAsString())["accounts"][0];
    const auto stateFile = freshFolder ("standin").getChildFile ("state.json");

    int port = 0;
    {
        StandInService probe;
        port = probe.start (0);
    }
    ASSERT_GT (port, 0);

    int output[2];
    // The child's stdout goes into this pipe so the parent can read the line the program prints on
    // start.
    ASSERT_EQ (pipe (output), 0);
    const auto pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        dup2 (output[1], STDOUT_FILENO);
        close (output[0]);
        const auto portText = std::to_string (port);
        execl (program.getFullPathName().toRawUTF8(), "tolvo-standin", "--config", config.getFullPathName().toRawUTF8(),
               "--port", portText.c_str(), "--state", stateFile.getFullPathName().toRawUTF8(), (char*) nullptr);
        // 127 is the exit code when execl itself fails.
        _exit (127);
    }
    // With its own copy of the write end closed, the parent's read sees end of file once the child
    // exits.
    close (output[1]);

    // The program says once that it listens, then serves the accounts of its configuration.
    std::string firstLine;
    pollfd readable { output[0], POLLIN, 0 };
    // Reading stops at the first newline, after ten seconds without output, or at end of file.
    while (firstLine.find ('\n') == std::string::npos && poll (&readable, 1, 10000) > 0)
    {
        char buffer[256];
        const auto n = read (output[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        firstLine.append (buffer, (size_t) n);
    }
    EXPECT_NE (firstLine.find ("listening on http://127.0.0.1:" + std::to_string (port) + "/api"), std::string::npos) << firstLine;

    httplib::Client client ("127.0.0.1", port);
    // The login body is built from the first account of the shipped configuration, then parsed and
    // written back out as JSON.
    const auto login = juce::JSON::toString (juce::JSON::parse (R"({"email": ")" + account["username"].toString() + R"(", "password": ")"
                                                                + account["password"].toString() + "\"}"));
    const auto signedIn = client.Post ("/api/v1/login", login.toStdString(), "application/json");
    ASSERT_TRUE (signedIn);
    EXPECT_EQ (signedIn->status, 200);

    // The program gets up to 100 polls of 50 ms, five seconds in all, to exit after SIGTERM.
    kill (pid, SIGTERM);
    int status = -1;
    for (int i = 0; i < 100 && waitpid (pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // Status starts at -1, which WIFEXITED does not count as an exit, so a child never reaped is
    // killed and the test fails.
    if (! WIFEXITED (status))
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        FAIL() << "tolvo-standin did not stop on SIGTERM";
    }
    EXPECT_EQ (WEXITSTATUS (status), 0);
    close (output[0]);

    // A configuration path that does not exist must make the program exit with code 1.
    juce::ChildProcess broken;
    ASSERT_TRUE (broken.start (juce::StringArray { program.getFullPathName(), "--config", "/nonexistent/standin.json" }));
    ASSERT_TRUE (broken.waitForProcessToFinish (10000));
    EXPECT_EQ (broken.getExitCode(), 1u);
}

TEST (StandInProgram, ARestartedProgramKeepsSignInsAndCreditsInAStateFileBesideItsConfiguration)
{
    if (! standInProgram().existsAsFile())
        GTEST_SKIP() << "tolvo-standin is not built in this tree";
    // The configuration is testConfig in a new folder, and no --state is passed, so the state file
    // goes beside it as standin-state.json.
    const auto folder = freshFolder ("standin");
    const auto config = folder.getChildFile ("standin-config.json");
    ASSERT_TRUE (config.replaceWithText (testConfig));
    const auto port = unusedPort();
    ASSERT_GT (port, 0);

    juce::String token;
    juce::String secondOutput;
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        juce::ChildProcess program;
        ASSERT_TRUE (program.start (juce::StringArray { standInProgram().getFullPathName(), "--config", config.getFullPathName(),
                                                        "--port", juce::String (port) }));
        // Up to 200 polls of 50 ms, ten seconds in all, wait for the port to accept connections,
        // stopping early if the program exits.
        for (int i = 0; i < 200 && program.isRunning() && ! acceptsConnections (port); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        ASSERT_TRUE (program.isRunning()) << program.readAllProcessOutput();

        httplib::Client client ("127.0.0.1", port);
        client.set_read_timeout (10, 0);
        // Only the first run signs in; the second run reuses that token.
        if (run == 1)
        {
            const auto signedIn = client.Post ("/api/v1/login", R"({"email": "tester", "password": "s3cret pass"})", "application/json");
            ASSERT_TRUE (signedIn);
            token = juce::JSON::parse (juce::String (signedIn->body))["token"].toString();
            ASSERT_TRUE (token.isNotEmpty());
        }
        const httplib::Headers headers { { "Authorization", ("Bearer " + token).toStdString() }, { "X-Tolvo-Version", "1.6.0" } };
        const auto generated = client.Post ("/api/sessions", headers, R"({"message": "pop in C"})", "application/json");
        ASSERT_TRUE (generated);
        ASSERT_EQ (generated->status, 200) << "the token of the first run still signs in";
        // Tester's 3 credits fall to 2 in run 1 and to 1 in run 2.
        EXPECT_EQ ((int) juce::JSON::parse (juce::String (generated->body))["newCreditBalance"], 3 - run);
        // The connection is closed before the kill.
        client.stop();

        // Killed, not stopped: every change is on disk at once, not only at a clean stop.
        program.kill();
        program.waitForProcessToFinish (5000);
        if (run == 2)
            secondOutput = program.readAllProcessOutput();
    }

    // The file must exist with mode 0600, and the second run's output must name it as the state it
    // continued from.
    const auto stateFile = folder.getChildFile ("standin-state.json");
    EXPECT_TRUE (stateFile.existsAsFile());
    EXPECT_EQ (permissionsOf (stateFile), 0600);
    EXPECT_TRUE (secondOutput.contains ("continuing from the state file " + stateFile.getFullPathName())) << secondOutput;
}

TEST (StandInProgram, RefusesAPortThatAnotherProgramServes)
{
    if (! standInProgram().existsAsFile())
        GTEST_SKIP() << "tolvo-standin is not built in this tree";
    const auto config = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
    const auto stateFile = freshFolder ("standin").getChildFile ("state.json");

    StandInService first;
    first.addAccount ({ "u", {}, "p", 1, true });
    const auto standInPort = first.start (0);
    ASSERT_GT (standInPort, 0);

    juce::StreamingSocket plain;
    ASSERT_TRUE (plain.createListener (0, "127.0.0.1"));

    // A listener that lets others share its port, as the HTTP library does by default.
    const int sharing = ::socket (AF_INET, SOCK_STREAM, 0);
    ASSERT_GE (sharing, 0);
    int yes = 1;
    ASSERT_EQ (::setsockopt (sharing, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof (yes)), 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ASSERT_EQ (::bind (sharing, (sockaddr*) &address, sizeof (address)), 0);
    ASSERT_EQ (::listen (sharing, 8), 0);
    ASSERT_EQ (::getsockname (sharing, (sockaddr*) &address, &length), 0);

    const std::pair<const char*, int> cases[] = {
        { "another stand-in", standInPort },
        { "a plain listener", plain.getBoundPort() },
        { "a listener that shares its port", (int) ntohs (address.sin_port) },
    };
    for (const auto& [name, port] : cases)
    {
        SCOPED_TRACE (name);
        juce::ChildProcess second;
        ASSERT_TRUE (second.start (juce::StringArray { standInProgram().getFullPathName(), "--config", config.getFullPathName(),
                                                       "--port", juce::String (port), "--state", stateFile.getFullPathName() }));
        // A child still running after five seconds has taken the port, so it is killed and the
        // case fails.
        if (! second.waitForProcessToFinish (5000))
        {
            second.kill();
            ADD_FAILURE() << "a second service started on port " << port;
            continue;
        }
        // A refused start exits non-zero with a single line of output that names the port.
        EXPECT_NE (second.getExitCode(), 0u);
        const auto output = second.readAllProcessOutput().trim();
        EXPECT_FALSE (output.containsAnyOf ("\r\n")) << "one line: " << output;
        EXPECT_TRUE (output.contains ("port " + juce::String (port))) << output;
    }
    ::close (sharing);
    // No run of the three cases may create the state file.
    EXPECT_FALSE (stateFile.exists()) << "a refused start writes nothing";

    StandInService inProcess;
    // An in-process start on a taken port returns -1.
    EXPECT_EQ (inProcess.start (standInPort), -1);

    // Every connection still reaches the first service.
    for (int i = 0; i < 8; ++i)
    {
        httplib::Client client ("127.0.0.1", standInPort);
        const auto answer = client.Post ("/api/v1/login", R"({"email": "u", "password": "p"})", "application/json");
        ASSERT_TRUE (answer);
        EXPECT_EQ (answer->status, 200);
    }
    // The eight sign-ins are the only requests the first service records, so none of the refused
    // programs got through to it.
    EXPECT_EQ (first.getRequests().size(), 8u);
}

//==============================================================================
// Not a "Concurrency" suite: the HTTP server library is a prebuilt, uninstrumented
// shared library, so ThreadSanitizer cannot see its internal synchronisation.
TEST (StandInServiceParallel, ParallelClientsAndTestThreadCalls)
{
    // Four accounts with 1000 credits each are far more than the five generations and five
    // modifies a client spends.
    StandInService service (StandInConfig::defaults(), 99u);
    for (int i = 0; i < 4; ++i)
        service.addAccount ({ "user" + juce::String (i), {}, "pw" + juce::String (i), 1000, true });
    const auto port = service.start (0);
    ASSERT_GT (port, 0);

    std::atomic<int> failures { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
    {
        clients.emplace_back ([&, i] {
            httplib::Client c ("127.0.0.1", port);
            const auto login = "{\"email\": \"user" + std::to_string (i) + "\", \"password\": \"pw" + std::to_string (i) + "\"}";
            auto signedIn = c.Post ("/api/v1/login", login, "application/json");
            if (! signedIn || signedIn->status != 200)
            {
                ++failures;
                return;
            }
            const auto token = juce::JSON::parse (juce::String (signedIn->body))["token"].toString().toStdString();
            httplib::Headers h { { "Authorization", "Bearer " + token }, { "X-Tolvo-Version", "1.6.0" } };
            // Each client sends a sign-in, then five rounds of a generation, a modify of that
            // session and an id-only packs request; any failed or non-200 answer counts as a
            // failure.
            for (int k = 0; k < 5; ++k)
            {
                auto r = c.Post ("/api/sessions", h, R"({"message": "neo-soul in A minor"})", "application/json");
                if (! r || r->status != 200)
                    ++failures;
                else
                {
                    const auto id = juce::JSON::parse (juce::String (r->body))["id"].toString().toStdString();
                    auto m = c.Post ("/api/sessions/" + id, h, R"({"message": "more complex"})", "application/json");
                    if (! m || m->status != 200)
                        ++failures;
                }
                if (auto p = c.Get ("/api/packs?id-only=1", h); ! p || p->status != 200)
                    ++failures;
            }
        });
    }

    // Meanwhile the test thread alters faults, credits and the request record 50 times, 2 ms
    // apart; the fault is set on telemetry, which no client calls, and cleared at once, so no
    // answer should change.
    for (int k = 0; k < 50; ++k)
    {
        service.setFault (StandInService::Endpoint::telemetry, {});
        service.clearFaults();
        service.setCredits ("user0", 1000);
        (void) service.getRequests();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    for (auto& t : clients)
        t.join();
    service.stop();

    EXPECT_EQ (failures.load(), 0);
    // Four clients each send one sign-in plus five rounds of three requests: 4 × (1 + 15) = 64.
    EXPECT_EQ (service.getRequests().size(), 4u * (1 + 5 * 3));
}
