// Request bodies and reply readers of the chord service, without a network.
#include "core/ServiceMessages.h"

#include <gtest/gtest.h>

namespace
{
juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

std::shared_ptr<tolvo::ChordBank> twoChordSeed()
{
    auto seed = std::make_shared<tolvo::ChordBank> ("Seed", "pack");
    Chord first ("Am", { 57, 60, 64 });
    first.favorited = true;
    first.transpose = 2;
    seed->addChord (first, 48);
    seed->addChord (Chord ("G", { 55 }), 49);
    return seed;
}
} // namespace

//==============================================================================
TEST (ServiceMessages, SessionBodies)
{
    // An empty model string and a null seed leave the model and existingBank members out of the
    // body entirely, rather than writing them as empty values.
    EXPECT_EQ (oneLine (buildSessionRequestVar ("make chords", {}, nullptr)), R"({"message": "make chords"})");
    EXPECT_EQ (oneLine (buildSessionRequestVar ("p", "gpt-x", nullptr)), R"({"message": "p", "model": "gpt-x"})");
    // With a seed, existingBank holds the bank name and, for each chord in bank order, only its
    // name and notes. The favourite, the transpose, the keys 48 and 49 and the bank's second
    // constructor argument do not appear in the body.
    EXPECT_EQ (oneLine (buildSessionRequestVar ("p", {}, twoChordSeed())),
               R"({"message": "p", "existingBank": {"name": "Seed", "chords": [{"name": "Am", "notes": [57, 60, 64]}, {"name": "G", "notes": [55]}]}})");

    // The text form is the multi-line layout of the same object, without a line end.
    const auto text = buildSessionRequestBody ("p", "m", twoChordSeed());
    // Comparing against JSON::toString without the one-line flag shows that the text body is the
    // default layout of the same object buildSessionRequestVar returns.
    EXPECT_EQ (text, juce::JSON::toString (buildSessionRequestVar ("p", "m", twoChordSeed())));
    EXPECT_TRUE (text.containsChar ('\n'));
    EXPECT_FALSE (text.endsWithChar ('\n'));
}

TEST (ServiceMessages, LoginAndTelemetryBodies)
{
    // A password holding a double quote comes out escaped, so the body stays valid JSON whatever
    // the user types.
    EXPECT_EQ (oneLine (buildLoginRequestBody ("me@example.com", "p\"w")), R"({"email": "me@example.com", "password": "p\"w"})");

    // The arguments fill the ten members in the order the expected text lists them. For example,
    // 520 lands in operatingSystemType, 7 in historySize and "es" in tolvoLanguage.
    const TelemetryRequest request ("Host 1", 10, 2, 520, "Windows 11", "de", "AT", "es", 7, "1.6.0");
    EXPECT_EQ (oneLine (request.toVar()),
               R"({"pluginHostDesc": "Host 1", "chordTriggerCount": 10, "chordTriggerDeltaCount": 2, "operatingSystemType": 520, )"
               R"("operatingSystemName": "Windows 11", "userLanguage": "de", "userRegion": "AT", "tolvoLanguage": "es", "historySize": 7, )"
               R"("tolvoPluginVersion": "1.6.0"})");
}

//==============================================================================
TEST (ServiceMessages, SessionReplyPlacesChordsFromTheFirstKey)
{
    // The first chord carries favorited and transpose, so the test can show that parsing leaves
    // both at their defaults.
    const juce::String reply = R"({"success": true, "id": "abc", "model": "m1", "newCreditBalance": 17, "rawResponse": "raw",
        "chords": [ {"name": "C", "notes": [60, 64, 67], "favorited": true, "transpose": 5},
                    {"name": "D", "notes": [62]},
                    {"name": "E", "notes": [64]} ]})";

    // The same reply is parsed at two first keys, so the assertions show that chords go on
    // consecutive keys counted from firstKey, whatever its value.
    for (const int firstKey : { 60, 48 })
    {
        SCOPED_TRACE (firstKey);
        // The second argument becomes the bank name. The reply's id becomes sessionId, its model
        // becomes model, and its newCreditBalance becomes credits.
        const auto response = parseChordBankResponse (reply, "Prompt", firstKey);
        EXPECT_EQ (response.statusCode, ChordBankResponse::success);
        EXPECT_EQ (response.credits, 17);
        EXPECT_EQ (response.rawResponse, "raw");
        EXPECT_EQ (response.message, "");
        // This is an assertion rather than an expectation because every check below dereferences
        // the bank.
        ASSERT_NE (response.chords, nullptr);

        const auto& bank = *response.chords;
        EXPECT_EQ (bank.name, "Prompt");
        EXPECT_EQ (bank.sessionId, "abc");
        EXPECT_EQ (bank.model, "m1");
        EXPECT_FALSE (bank.fromPack);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (bank.getChordIndexForKey (firstKey + i), i);

        // With three chords, the key after the last one returns -1, the result getChordIndexForKey
        // gives for a key with no chord.
        EXPECT_EQ (bank.getChordIndexForKey (firstKey + 3), -1);

        // The service's own favourite and transpose members are not read.
        EXPECT_FALSE (bank.chords[0].favorited.load());
        EXPECT_EQ (bank.chords[0].transpose.load(), 0);
        EXPECT_EQ (bank.chords[0].numNotes, 3u);
    }
}

TEST (ServiceMessages, SessionReplyDefaultsAndOddMembers)
{
    // An empty object is still JSON, unlike the not-JSON case further down. It gives noSuccess,
    // yet a named bank with no chords is delivered, with zero credits and an empty rawResponse.
    const auto empty = parseChordBankResponse ("{}", "Name", 60);
    EXPECT_EQ (empty.statusCode, ChordBankResponse::noSuccess);
    ASSERT_NE (empty.chords, nullptr);
    EXPECT_EQ (empty.chords->name, "Name");
    EXPECT_EQ (empty.chords->sessionId, "");
    EXPECT_EQ (empty.chords->model, "");
    EXPECT_TRUE (empty.chords->chords.empty());
    EXPECT_EQ (empty.credits, 0);
    EXPECT_EQ (empty.rawResponse, "");

    // Here success is the string "yes" and model is null. One chord entry is a bare number, one
    // has notes that are not an array, and one has thirteen notes, the last of them out of MIDI
    // range.
    const auto odd = parseChordBankResponse (R"({"success": "yes", "chords": [ 5, {"name": "n", "notes": "x"},
        {"notes": [1,2,3,4,5,6,7,8,9,10,11,12,300]} ], "model": null})",
                                             "B", 60);
    // A non-boolean "yes" still counts as success.
    EXPECT_EQ (odd.statusCode, ChordBankResponse::success);
    ASSERT_EQ (odd.chords->chords.size(), 3u);
    // An entry that is not an object still takes a slot in the bank, with an empty name and no
    // notes.
    EXPECT_EQ (odd.chords->chords[0].name, "");
    EXPECT_EQ (odd.chords->chords[0].numNotes, 0u);
    EXPECT_EQ (odd.chords->chords[1].numNotes, 0u);
    // Notes past the tenth are dropped, so the out-of-range 300 is never stored.
    EXPECT_EQ (odd.chords->chords[2].numNotes, 10u); // the first ten notes are kept
    EXPECT_EQ (odd.chords->chords[2].notes[9], 10);
    // The third chord sits on key 62, which is firstKey 60 plus index 2. Entries that gave no
    // usable notes still take keys.
    EXPECT_EQ (odd.chords->getChordIndexForKey (62), 2);

    // success false changes only the status. The chords are still parsed into a bank.
    const auto notSuccess = parseChordBankResponse (R"({"success": false, "chords": [{"name": "a", "notes": [1]}]})", "B", 60);
    EXPECT_EQ (notSuccess.statusCode, ChordBankResponse::noSuccess);
    ASSERT_NE (notSuccess.chords, nullptr); // the bank is still delivered
    EXPECT_EQ (notSuccess.chords->chords.size(), 1u);
}

TEST (ServiceMessages, SessionReplyWithMoreChordsThanKeysKeepsThemWithoutKeys)
{
    // Builds a reply with 200 chords, more than the 128 MIDI keys can hold.
    juce::String reply = R"({"success": true, "chords": [)";

    for (int i = 0; i < 200; ++i)
        reply << (i > 0 ? "," : "") << R"({"name": "c)" << i << R"(", "notes": [60]})";

    reply << "]}";

    // Starting at key 81, chord i goes on key 81 + i. Keys 81 to 127 get chords 0 to 46, and
    // chords 47 to 199 stay in the bank with no key.
    const auto response = parseChordBankResponse (reply, "Many", 81);
    ASSERT_NE (response.chords, nullptr);
    const auto& bank = *response.chords;
    EXPECT_EQ (bank.chords.size(), 200u);

    for (int key = 0; key < 81; ++key)
        EXPECT_EQ (bank.triggerMap[(size_t) key], -1) << key;

    for (int key = 81; key < 128; ++key)
        EXPECT_EQ (bank.triggerMap[(size_t) key], key - 81) << key;

    // From key 0 the first chord has no key and chord i sits on key i.
    const auto fromZero = parseChordBankResponse (R"({"chords": [{"name": "a"}, {"name": "b"}]})", "Z", 0);
    EXPECT_EQ (fromZero.chords->triggerMap[0], -1);
    EXPECT_EQ (fromZero.chords->triggerMap[1], 1);
}

TEST (ServiceMessages, SessionReplyThatIsNotJson)
{
    // The four texts are HTML, truncated JSON, a bare number and a bare string. None of them gives
    // an object, and each ends in unexpectedResponse.
    for (const auto* text : { "<html>Bad gateway</html>", "{\"success\": tru", "5", "\"text\"" })
    {
        SCOPED_TRACE (text);
        const auto response = parseChordBankResponse (text, "B", 60);
        EXPECT_EQ (response.statusCode, ChordBankResponse::unexpectedResponse);
        // The message is compared exactly, including its trailing space.
        EXPECT_EQ (response.message, "API response could not be parsed as JSON ");
        EXPECT_EQ (response.chords, nullptr);
        EXPECT_EQ (response.credits, 0);
        // rawResponse stays empty here, while a parsed reply fills it from its rawResponse member.
        EXPECT_EQ (response.rawResponse, "");
    }
}

TEST (ServiceMessages, FailureConstructor)
{
    // The two-argument constructor sets only the status and the message. requestRunning has the
    // value 4, which the reply table in the session tests maps to "Unexpected server error".
    const ChordBankResponse response (ChordBankResponse::requestRunning, "Another request is already in-progress.");
    EXPECT_EQ (response.statusCode, 4);
    EXPECT_EQ (response.message, "Another request is already in-progress.");
    EXPECT_EQ (response.chords, nullptr);
    EXPECT_EQ (response.credits, 0);
    EXPECT_EQ (response.rawResponse, "");
}

//==============================================================================
TEST (ServiceMessages, SignInReplySucceedsOnlyWithAToken)
{
    // credits comes from user.aiChordsCredits and username from user.username.
    const auto ok = parseLoginResponse (R"({"token": "t0k", "user": {"aiChordsCredits": 25, "username": "ann"}})");
    EXPECT_TRUE (ok.success);
    EXPECT_EQ (ok.token, "t0k");
    EXPECT_EQ (ok.credits, 25);
    EXPECT_EQ (ok.username, "ann");
    EXPECT_EQ (ok.errorMessage, "");

    // When user is not an object, sign-in still succeeds with zero credits and an empty username.
    // Only the token decides success.
    const auto noUser = parseLoginResponse (R"({"token": "t", "user": 3})");
    EXPECT_TRUE (noUser.success);
    EXPECT_EQ (noUser.credits, 0);
    EXPECT_EQ (noUser.username, "");

    // A JSON reply without a usable token is a failure, like a reply that is not JSON.
    for (const auto* text : { "{}", R"({"token": ""})", R"({"token": null, "user": {"username": "x"}})",
                              R"({"token": {"a": 1}})", R"({"error": "Unauthorized"})", "[]", "not json", "" })
    {
        SCOPED_TRACE (text);
        // Every one of these texts gives the same fixed error message. Nothing from the reply is
        // kept, not even the username in the null-token case.
        const auto failed = parseLoginResponse (text);
        EXPECT_FALSE (failed.success);
        EXPECT_EQ (failed.errorMessage, "Got an unepxected response from server");
        EXPECT_EQ (failed.token, "");
        EXPECT_EQ (failed.credits, 0);
        EXPECT_EQ (failed.username, "");
    }
}

TEST (ServiceMessages, TelemetryReply)
{
    // When user is missing, the result still has a value, with zero credits.
    const auto onlyVersion = parseTelemetryResponse (R"({"latestVersion": "1.7.0"})");
    ASSERT_TRUE (onlyVersion.has_value());
    EXPECT_EQ (onlyVersion->credits, 0);
    EXPECT_EQ (onlyVersion->latestVersion, "1.7.0");

    const auto full = parseTelemetryResponse (R"({"latestVersion": "2.0.0", "user": {"aiChordsCredits": 9}})");
    ASSERT_TRUE (full.has_value());
    EXPECT_EQ (full->credits, 9);

    // A reply that is not JSON gives no value at all, rather than a value filled with defaults.
    EXPECT_FALSE (parseTelemetryResponse ("Internal error").has_value());
}

TEST (ServiceMessages, PacksReply)
{
    // parsePacks takes an already parsed var. An entry that is not an object keeps its slot with
    // empty fields, and a missing name reads as empty.
    const auto packs = parsePacks (juce::JSON::parse (R"({"packs": [ {"packId": "a", "name": "A"}, 7, {"packId": "b"} ]})"));
    ASSERT_EQ (packs.size(), 3u);
    EXPECT_EQ (packs[0].packId, "a");
    EXPECT_EQ (packs[0].name, "A");
    EXPECT_EQ (packs[1].packId, "");
    EXPECT_EQ (packs[2].packId, "b");

    // Whenever packs is missing or is not an array, the list is empty. That covers text that is
    // not JSON, a top-level array, an object and an absent member.
    EXPECT_TRUE (parsePacks (juce::JSON::parse ("not json")).empty());
    EXPECT_TRUE (parsePacks (juce::JSON::parse ("[1, 2]")).empty());
    EXPECT_TRUE (parsePacks (juce::JSON::parse (R"({"packs": {"a": 1}})")).empty());
    EXPECT_TRUE (parsePacks (juce::JSON::parse ("{}")).empty());
}

TEST (ServiceMessages, ConfigurationReply)
{
    // Model entries that are not objects keep their slot with empty strings. A missing displayName
    // stays empty and is not filled from the id.
    const ConfigResponse config (juce::JSON::parse (R"({"defaultModel": "fast",
        "models": [ {"id": "fast", "displayName": "Fast", "tag": "New"}, 12, {"id": "slow"} ]})"));
    EXPECT_EQ (config.defaultModel, "fast");
    ASSERT_EQ (config.models.size(), 3u);
    EXPECT_EQ (config.models[0].id, "fast");
    EXPECT_EQ (config.models[0].displayName, "Fast");
    EXPECT_EQ (config.models[0].tag, "New");
    EXPECT_EQ (config.models[1].id, "");
    EXPECT_EQ (config.models[1].displayName, "");
    EXPECT_EQ (config.models[1].tag, "");
    EXPECT_EQ (config.models[2].displayName, "");

    // When models is not an array the list is empty, but defaultModel is still read.
    const ConfigResponse noModels (juce::JSON::parse (R"({"defaultModel": "x", "models": "all"})"));
    EXPECT_EQ (noModels.defaultModel, "x");
    EXPECT_TRUE (noModels.models.empty());

    // A top-level array leaves every member at its default.
    const ConfigResponse notObject (juce::JSON::parse ("[{\"id\": 1}]"));
    EXPECT_EQ (notObject.defaultModel, "");
    EXPECT_TRUE (notObject.models.empty());
}
