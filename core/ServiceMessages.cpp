/*
 * Converts between the service's JSON and the message types. It builds request bodies for sign-in,
 * chord sessions and telemetry, and reads replies through the json readers, so a missing or
 * mistyped member comes out as empty text, 0 or false rather than as an error. ChordBankResponse
 * also goes to and from a var for the data file's history. Text from outside is parsed with
 * json::parse, which refuses deep nesting and overlong numbers before JUCE sees the text.
 */
#include "core/ServiceMessages.h"

#include "core/JsonValues.h"

using tolvo::json::member;
using tolvo::json::readBool;
using tolvo::json::readInt;
using tolvo::json::readInt8;
using tolvo::json::readText;

//==============================================================================
ChordBankResponse::ChordBankResponse (int32_t code, const juce::String& failureMessage)
    : statusCode (code),
      message (failureMessage)
{
}

juce::var ChordBankResponse::toVar() const
{
    auto* object = new juce::DynamicObject();
    // The var takes the object at once and owns it through JUCE's reference count, before any
    // property is set.
    juce::var result (object);
    object->setProperty ("statusCode", statusCode);
    object->setProperty ("credits", credits);
    object->setProperty ("rawResponse", rawResponse);
    // A response without a bank still writes an empty bank, so a chords object is always present
    // in what is saved.
    object->setProperty ("chords", chords != nullptr ? chords->toVar() : tolvo::ChordBank ({}, {}).toVar());
    return result;
}

std::optional<ChordBankResponse> ChordBankResponse::fromVar (const juce::var& value)
{
    // Only a non-object is rejected; an object missing some members still loads, with 0 and empty
    // text in their place.
    if (! tolvo::json::isObject (value))
        return std::nullopt;

    ChordBankResponse entry;
    entry.statusCode = readInt (member (value, "statusCode"));
    entry.credits = readInt (member (value, "credits"));
    entry.rawResponse = readText (member (value, "rawResponse"));
    entry.chords = tolvo::ChordBank::fromVar (member (value, "chords"));
    return entry;
}

//==============================================================================
TelemetryRequest::TelemetryRequest (const juce::String& pluginHostDescIn,
                                    int32_t chordTriggerCountIn,
                                    int32_t chordTriggerDeltaCountIn,
                                    int32_t operatingSystemTypeIn,
                                    const juce::String& operatingSystemNameIn,
                                    const juce::String& userLanguageIn,
                                    const juce::String& userRegionIn,
                                    const juce::String& tolvoLanguageIn,
                                    int32_t historySizeIn,
                                    const juce::String& tolvoPluginVersionIn)
    : pluginHostDesc (pluginHostDescIn),
      chordTriggerCount (chordTriggerCountIn),
      chordTriggerDeltaCount (chordTriggerDeltaCountIn),
      operatingSystemType (operatingSystemTypeIn),
      operatingSystemName (operatingSystemNameIn),
      userLanguage (userLanguageIn),
      userRegion (userRegionIn),
      tolvoLanguage (tolvoLanguageIn),
      historySize (historySizeIn),
      tolvoPluginVersion (tolvoPluginVersionIn)
{
}

juce::var TelemetryRequest::toVar() const
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("pluginHostDesc", pluginHostDesc);
    object->setProperty ("chordTriggerCount", chordTriggerCount);
    object->setProperty ("chordTriggerDeltaCount", chordTriggerDeltaCount);
    object->setProperty ("operatingSystemType", operatingSystemType);
    object->setProperty ("operatingSystemName", operatingSystemName);
    object->setProperty ("userLanguage", userLanguage);
    object->setProperty ("userRegion", userRegion);
    object->setProperty ("tolvoLanguage", tolvoLanguage);
    object->setProperty ("historySize", historySize);
    object->setProperty ("tolvoPluginVersion", tolvoPluginVersion);
    return result;
}

//==============================================================================
ModelInfo::ModelInfo (const juce::var& value)
{
    // A non-object leaves every field at its default.
    if (! tolvo::json::isObject (value))
        return;

    id = readText (member (value, "id"));
    displayName = readText (member (value, "displayName"));
    tag = readText (member (value, "tag"));
}

ConfigResponse::ConfigResponse (const juce::var& parsedReply)
{
    if (! tolvo::json::isObject (parsedReply))
        return;

    defaultModel = readText (member (parsedReply, "defaultModel"));

    // A missing or non-array models member leaves models empty; each element becomes a ModelInfo,
    // which accepts a non-object too.
    if (const auto* list = member (parsedReply, "models").getArray())
    {
        models.reserve ((size_t) list->size());

        for (const auto& element : *list)
            models.emplace_back (element);
    }
}

//==============================================================================
juce::var buildLoginRequestBody (const juce::String& username, const juce::String& password)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    // The username is sent under the key "email".
    object->setProperty ("email", username);
    object->setProperty ("password", password);
    return result;
}

juce::var buildSessionRequestVar (const juce::String& message, const juce::String& model, const std::shared_ptr<tolvo::ChordBank>& seed)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("message", message);

    // An empty model is left out of the body rather than sent as an empty string.
    if (model.isNotEmpty())
        object->setProperty ("model", model);

    // With a seed, existingBank holds only its name and its chords, each written by toVar(true).
    if (seed != nullptr)
    {
        auto* existing = new juce::DynamicObject();
        juce::var existingVar (existing);
        existing->setProperty ("name", seed->name);

        juce::Array<juce::var> chordList;

        for (const auto& chord : seed->chords)
            chordList.add (chord.toVar (true));

        existing->setProperty ("chords", chordList);
        object->setProperty ("existingBank", existingVar);
    }

    return result;
}

juce::String buildSessionRequestBody (const juce::String& message, const juce::String& model, const std::shared_ptr<tolvo::ChordBank>& seed)
{
    return juce::JSON::toString (buildSessionRequestVar (message, model, seed));
}

//==============================================================================
LoginResponse parseLoginResponse (const juce::String& replyText)
{
    LoginResponse response;
    juce::var reply;

    // A JSON reply without a token is no sign-in: counting it as one would store
    // an empty token and show the user as signed in.
    if (tolvo::json::parse (replyText, reply).failed()
        || ! member (reply, "token").isString()
        || member (reply, "token").toString().isEmpty())
    {
        // For example, {"token": 5} and {"token": ""} both fail here. A missing user object does
        // not, and only leaves credits at 0 and the username empty.
        response.errorMessage = loginReplyFailureText;
        return response;
    }

    const auto user = member (reply, "user");
    response.success = true;
    response.token = readText (member (reply, "token"));
    response.credits = readInt (member (user, "aiChordsCredits"));
    response.username = readText (member (user, "username"));
    return response;
}

ChordBankResponse parseChordBankResponse (const juce::String& replyText, const juce::String& bankName, int firstKey)
{
    juce::var reply;

    if (tolvo::json::parse (replyText, reply).failed())
        return { ChordBankResponse::unexpectedResponse, sessionReplyNotJsonText };

    // JSON that is not an object still yields a response: an empty bank with an empty id, and a
    // noSuccess status, since every member read gives empty values.
    auto bank = std::make_shared<tolvo::ChordBank> (bankName, readText (member (reply, "id")));

    if (const auto* chordList = member (reply, "chords").getArray())
    {
        bank->chords.reserve ((size_t) chordList->size());

        // Keys are counted as plain integers so that chords past key 127 stay in the
        // bank without a key instead of wrapping round to low keys.
        int key = firstKey;

        for (const auto& element : *chordList)
        {
            Chord chord;
            chord.name = readText (member (element, "name"));

            if (const auto* notes = member (element, "notes").getArray())
            {
                // At most Chord::maxNotes notes are kept and the rest are dropped. Each note keeps
                // its low 8 bits as a signed value, so 60 stays 60 and 200 becomes -56.
                chord.numNotes = (uint64_t) juce::jmin (notes->size(), Chord::maxNotes);

                for (size_t i = 0; i < chord.numNotes; ++i)
                    chord.notes[i] = readInt8 (notes->getReference ((int) i));
            }

            // With firstKey 120 and ten chords, keys 120 to 129 are passed in order.
            bank->addChord (chord, key++);
        }
    }

    // model is assigned only when the reply has the member at all; when present but empty, the
    // bank's model becomes empty.
    if (auto* object = reply.getDynamicObject(); object != nullptr && object->hasProperty ("model"))
        bank->model = readText (object->getProperty ("model"));

    ChordBankResponse response;
    // The status depends on success alone. readBool takes true, a nonzero number, or texts such as
    // "yes" and "1" as success.
    response.statusCode = readBool (member (reply, "success")) ? ChordBankResponse::success : ChordBankResponse::noSuccess;
    response.rawResponse = readText (member (reply, "rawResponse"));
    response.credits = readInt (member (reply, "newCreditBalance"));
    response.chords = std::move (bank);
    return response;
}

std::optional<TelemetryResponse> parseTelemetryResponse (const juce::String& replyText)
{
    juce::var reply;

    // Only text that fails to parse gives nullopt; any JSON, even an array, gives a response with
    // 0 credits and an empty version when the members are missing.
    if (tolvo::json::parse (replyText, reply).failed())
        return std::nullopt;

    TelemetryResponse response;
    // The chained reads let a missing user object give 0 credits instead of failing the reply.
    response.credits = readInt (member (member (reply, "user"), "aiChordsCredits"));
    response.latestVersion = readText (member (reply, "latestVersion"));
    return response;
}

std::vector<ChordPack> parsePacks (const juce::var& parsedReply)
{
    std::vector<ChordPack> packs;

    // The reply is already parsed. A non-object or a missing packs array gives no packs, and each
    // array element is passed to ChordPack::fromVar as it is.
    if (! tolvo::json::isObject (parsedReply))
        return packs;

    if (const auto* list = member (parsedReply, "packs").getArray())
    {
        packs.reserve ((size_t) list->size());

        for (const auto& element : *list)
            packs.push_back (ChordPack::fromVar (element));
    }

    return packs;
}
