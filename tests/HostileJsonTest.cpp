// Text from outside that juce::JSON cannot read safely: nesting deep enough to
// overflow the parser's stack, and numbers long enough to overflow its integer
// arithmetic. Every reader (each service reply through the real client and the
// stand-in service, and the data file at start-up) must read such text as not JSON.
#include "core/APIClient.h"
#include "core/JsonValues.h"
#include "core/TolvoApp.h"

#include "StandInService.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using tolvo::standin::StandInService;
using Endpoint = StandInService::Endpoint;

namespace
{
// Builds the piece repeated the given number of times, reserving the exact byte count plus one
// first. For the five-byte piece {"a": and 100000 copies, that reserves 500001 bytes.
juce::String repeated (const char* piece, int times)
{
    juce::String text;
    text.preallocateBytes ((size_t) times * strlen (piece) + 1);

    for (int i = 0; i < times; ++i)
        text << piece;

    return text;
}

/** The shapes that crashed or reached undefined behaviour inside juce::JSON. */
struct HostileText
{
    const char* name;
    juce::String text;
};

// Three suites below share this list. Its order fixes the parameter indices 0 to 5 used by the
// data-file suite.
std::vector<HostileText> hostileTexts()
{
    return {
        { "100000 brackets", repeated ("[", 100000) },
        { "100000 nested objects", repeated ("{\"a\":", 100000) },
        { "huge exponent", R"({"success": true, "token": "t", "x": 0000e000000000000080000884})" },
        { "overlong integer", R"({"success": true, "token": "t", "x": 12345678901234567890123})" },
        { "overlong integer before a point", R"({"success": true, "token": "t", "x": 12345678901234567890.5})" },
        { "minus without digits", R"({"success": true, "token": "t", "x": -x99999999999999})" },
    };
}

// Builds a data file whose history has the given number of entries. Each entry holds edge values a
// reader must still accept: the minimum 32-bit int, a long fraction, brackets and quotes inside a
// string, and a negative note.
juce::String chordBankDataFile (int entries)
{
    juce::String text = R"({ "apiToken": "t", "strumHumanize": 0.000123456789012345, "chordBankHistory": [)";

    // A comma goes before every entry but the first, so three entries give two separators.
    for (int i = 0; i < entries; ++i)
        text << (i > 0 ? "," : "") << R"({ "statusCode": 0, "credits": -2147483648, "rawResponse": "[[[{{'\"",
            "chords": { "name": "B", "sessionId": "s", "chords": [ { "name": "C", "notes": [ 60, -1 ], "transpose": 3 } ],
                        "triggerMap": { "60": 0 } } })";

    // Closes the history array and the outer object opened in the first line.
    return text + "] }";
}
} // namespace

//==============================================================================
TEST (JsonGuard, AcceptsEverythingLegitimateAndRejectsTheHostileShapes)
{
    // Each case pairs a text with whether the guard is expected to accept it.
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };

    // The first two cases pin the depth bound: exactly maxNestingDepth brackets pass, and one more
    // fails. Brackets inside double or single quoted strings, or after an escaped quote, do not
    // count as nesting. For numbers, 18 integer digits pass, 19 fail, and a ten-digit exponent
    // fails.
    const Case cases[] = {
        { "nesting at the bound", repeated ("[", tolvo::json::maxNestingDepth) + repeated ("]", tolvo::json::maxNestingDepth), true },
        { "nesting one past the bound", repeated ("[", tolvo::json::maxNestingDepth + 1) + repeated ("]", tolvo::json::maxNestingDepth + 1), false },
        { "brackets inside strings do not nest", "[\"" + repeated ("[", 1000) + "\", '" + repeated ("{", 1000) + "\\'']", true },
        { "an escaped quote does not end a string", "[\"\\\"" + repeated ("[", 1000) + "\"]", true },
        { "int64 extremes of 18 digits", "[999999999999999999, -999999999999999999, 0.5, -0]", true },
        { "19 integer digits", "[1000000000000000000]", false },
        { "doubles as juce writes them", "[1.0e+300, -1.7976931348623157e308, 0.0001234567890123456789, 5e-324, 1E9, 2.5e+07]", true },
        { "ten exponent digits", "[1e0000000001]", false },
        { "a fraction past the length bound", "[0." + repeated ("1", tolvo::json::maxNumberLength) + "]", false },
        { "a minus and blanks before the digits", "[-  5]", true },
        { "a minus before a letter", "[-x]", false },
        { "a data file", chordBankDataFile (3), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::var viaGuard;
        // parse fills viaGuard and returns a Result, whose success must match the expectation for
        // the case.
        EXPECT_EQ (tolvo::json::parse (c.text, viaGuard).wasOk(), c.accepted);

        if (c.accepted)
        {
            // What passes reads exactly as juce reads it.
            juce::var direct;
            ASSERT_TRUE (juce::JSON::parse (c.text, direct).wasOk());
            // Both vars are compared as serialized text, so anything the guard accepts must read
            // to the same value as a direct juce::JSON parse.
            EXPECT_EQ (juce::JSON::toString (viaGuard), juce::JSON::toString (direct));
        }
        else
        {
            // Rejected text must leave the output var void, not partly filled.
            EXPECT_TRUE (viaGuard.isVoid());
        }
    }

    for (const auto& hostile : hostileTexts())
    {
        SCOPED_TRACE (hostile.name);
        // Both entry points must refuse each hostile shape: checkParseable reports a failure, and
        // the one-argument parse returns a void var.
        EXPECT_TRUE (tolvo::json::checkParseable (hostile.text).failed());
        EXPECT_TRUE (tolvo::json::parse (hostile.text).isVoid());
    }
}

TEST (JsonGuard, EveryDoubleTheWriterProducesIsAccepted)
{
    // The fixed seed makes the 6000 values the same on every run.
    juce::Random random (42);
    juce::Array<juce::var> values;

    for (int i = 0; i < 2000; ++i)
    {
        const auto mantissa = random.nextDouble() * 2.0 - 1.0;
        // nextInt (616) gives 0 to 615, so the exponent runs from -308 to 307 and the doubles
        // cover almost the whole range juce can write.
        const auto exponent = random.nextInt (616) - 308;
        values.add (mantissa * std::pow (10.0, exponent));
        // The modulo keeps each 64-bit value under 10^18, so it has at most 18 digits and stays
        // inside the bound tested above.
        values.add ((juce::int64) random.nextInt64() % 1000000000000000000LL);
        values.add (random.nextInt());
    }

    // The whole array is written by juce's own writer. The guard must accept it and read back the
    // same 6000 elements.
    const auto text = juce::JSON::toString (values);
    ASSERT_TRUE (tolvo::json::checkParseable (text).wasOk());
    EXPECT_EQ (tolvo::json::parse (text).size(), values.size());
}

TEST (JsonGuard, TextValuesWithHugeExponentsReadAsTheFallback)
{
    // readDouble takes a var and a fallback. Text with an exponent too long to read gives the
    // fallback 0.5, ordinary numeric text is converted (0.25e1 gives 2.5), and non-numeric text
    // gives 0.0. Number vars pass through unchanged.
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var ("0e000000000000080000884"), 0.5), 0.5);
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var (" -1.5e-99999999999"), 0.5), 0.5);
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var ("0.25e1"), 0.5), 2.5);
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var ("abc"), 0.5), 0.0) << "as juce reads it";
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var (0.75), 0.5), 0.75);
    EXPECT_DOUBLE_EQ (tolvo::json::readDouble (juce::var (7), 0.5), 7.0);
}

//==============================================================================
// Each reply reader, through the real client and the stand-in service answering 200
// with the hostile text.
class HostileReplies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_unique<StandInService>();
        ASSERT_GT (service->start(), 0);
        service->addAccount ({ "ada", "ada@example.com", "pw", 20, true });
        client = std::make_unique<APIClient> (service->getBaseUrl(), service->getLoginUrl());
        client->setApiToken (service->issueToken ("ada"));
        client->setInstallId ("install-1");
    }

    // Every endpoint is set to answer with status 200 and the given body, so each reader sees a
    // success status with an unreadable body.
    void answerEveryRequestWith (const juce::String& body)
    {
        StandInService::Fault fault;
        fault.status = 200;
        fault.body = body;

        for (auto endpoint : { Endpoint::login, Endpoint::newSession, Endpoint::modify, Endpoint::packs, Endpoint::config, Endpoint::telemetry })
            service->setFault (endpoint, fault);
    }

    std::unique_ptr<StandInService> service;
    std::unique_ptr<APIClient> client;
};

TEST_F (HostileReplies, EveryReaderTakesThemAsNotJson)
{
    for (const auto& hostile : hostileTexts())
    {
        SCOPED_TRACE (hostile.name);
        answerEveryRequestWith (hostile.text);

        // login returns its result directly. The error text is compared exactly as the client
        // produces it.
        const auto login = client->login ("ada", "pw");
        EXPECT_FALSE (login.success);
        EXPECT_EQ (login.errorMessage, "Got an unepxected response from server");

        std::optional<ChordBankResponse> session, modified;
        std::optional<std::optional<TelemetryResponse>> telemetry;
        std::optional<ChordPackResponse> packs;
        std::optional<ConfigResponse> config;

        // The test waits for the session reply and for busy to clear before issuing the other four
        // requests.
        client->startSessionFromChordBank ("p", {}, nullptr, [&session] (ChordBankResponse r) { session = std::move (r); });
        ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return session.has_value() && ! client->busy.load(); }));
        client->modify ("s-1", "p", [&modified] (ChordBankResponse r) { modified = std::move (r); });
        TelemetryRequest report ("Host", 1, 1, 0, "Linux", "en", "US", "en", 0, "1.6.0");
        client->sendTelemetry (report, [&telemetry] (std::optional<TelemetryResponse> r) { telemetry = r; });
        client->fetchPacks (false, [&packs] (ChordPackResponse r) { packs = std::move (r); });
        client->fetchConfig ([&config] (ConfigResponse r) { config = std::move (r); });

        // The test waits until all four remaining callbacks have fired and the client is no longer
        // busy.
        ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return modified.has_value() && telemetry.has_value() && packs.has_value()
                                                                    && config.has_value() && ! client->busy.load(); }));

        // Both chord-bank replies must report unexpectedResponse with the fixed message and no
        // chords.
        for (const auto& reply : { *session, *modified })
        {
            EXPECT_EQ (reply.statusCode, ChordBankResponse::unexpectedResponse);
            EXPECT_EQ (reply.message, "API response could not be parsed as JSON ");
            EXPECT_EQ (reply.chords, nullptr);
        }

        // The telemetry reader yields an empty optional. The packs and config readers return empty
        // results instead of failing.
        EXPECT_FALSE (telemetry->has_value());
        EXPECT_TRUE (packs->packs.empty());
        EXPECT_TRUE (config->models.empty());
        EXPECT_TRUE (config->defaultModel.isEmpty());
    }
}

//==============================================================================
// The data file at start-up, one process per shape: read as an unreadable file (kept
// aside as data.json.bak, defaults and a fresh install id), and the next save writes
// a readable file.
class HostileDataFile : public ::testing::TestWithParam<int>
{
};

TEST_P (HostileDataFile, IsKeptAsideAndReadAsMissing)
{
    // The test parameter picks one hostile shape by its index in hostileTexts.
    const auto hostile = hostileTexts()[(size_t) GetParam()];
    const auto folder = tolvo::test::userDataFolder().getChildFile ("orva-tolvo");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // The file is written before the app instance is first obtained, so the app's start-up read
    // sees the hostile text.
    ASSERT_TRUE (folder.getChildFile ("data.json").replaceWithText (hostile.text));

    auto& app = TolvoApp::getInstance();

    // Reading the file as unreadable means no login and a freshly made 28-character install id.
    // The original text must be copied byte for byte to data.json.bak.
    EXPECT_FALSE (app.isLoggedIn());
    EXPECT_EQ (app.installId.size(), 28u);
    EXPECT_EQ (folder.getChildFile ("data.json.bak").loadFileAsString(), hostile.text);

    // Saving rewrites data.json, and reading it back through the guard must give an object.
    ASSERT_TRUE (app.save());
    EXPECT_TRUE (tolvo::json::parse (folder.getChildFile ("data.json").loadFileAsString()).isObject());
}

// Range (0, 6) makes one instance per hostile shape, with indices 0 to 5.
INSTANTIATE_TEST_SUITE_P (Shapes, HostileDataFile, ::testing::Range (0, (int) hostileTexts().size()));
