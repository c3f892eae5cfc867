// What crosses the boundary to the chord service: the request bodies the client
// sends, the readers of the service's replies, and the result records handed to
// the client's callers. No input or output happens here.
#pragma once

#include "core/ChordModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

//==============================================================================
/** The result of a new-session or modify request, and one entry of the session
    history. Copies share the bank.
*/
struct ChordBankResponse
{
    /** The result codes of statusCode. */
    enum Code : int32_t
    {
        success = 0,            // the service generated a bank
        noSuccess = 1,          // the service answered but reported no success; the bank is still delivered
        notEnoughCredits = 2,   // status 402
        notSignedIn = 3,        // the client holds no token
        requestRunning = 4,     // another new-session or modify request is running
        unexpectedResponse = 5, // not JSON, an unexpected status, or no stream
        clientTooOld = 6,       // status 409 to a new-session request
        needsVerification = 7,  // status 428
        noConnection = 8,       // a new-session request whose status is below 100
        cancelled = 9           // the cancel flag was set when the result was ready
    };

    ChordBankResponse() = default;

    /** A failure result: no bank, credits 0, empty rawResponse. */
    ChordBankResponse (int32_t code, const juce::String& failureMessage);

    /** Writes the history entry form ("statusCode", "credits", "rawResponse", "chords");
        the message is not written. */
    juce::var toVar() const;

    /** Reads a history entry; a value that is not an object yields nothing. Every entry
        read holds a bank and an empty message. */
    static std::optional<ChordBankResponse> fromVar (const juce::var& value);

    int32_t statusCode = 0;
    std::shared_ptr<tolvo::ChordBank> chords;
    int32_t credits = 0;
    juce::String message;
    juce::String rawResponse;
};

//==============================================================================
/** The result of sign-in. */
struct LoginResponse
{
    bool success = false;
    juce::String token;
    int32_t credits = 0;
    juce::String errorMessage;
    juce::String username;
};

//==============================================================================
/** The body of the telemetry request; the field names are the JSON keys. */
struct TelemetryRequest
{
    TelemetryRequest (const juce::String& pluginHostDesc,
                      int32_t chordTriggerCount,
                      int32_t chordTriggerDeltaCount,
                      int32_t operatingSystemType,
                      const juce::String& operatingSystemName,
                      const juce::String& userLanguage,
                      const juce::String& userRegion,
                      const juce::String& tolvoLanguage,
                      int32_t historySize,
                      const juce::String& tolvoPluginVersion);

    /** The telemetry body: the ten fields in order, integers as JSON integers. */
    juce::var toVar() const;

    juce::String pluginHostDesc;
    int32_t chordTriggerCount = 0;
    int32_t chordTriggerDeltaCount = 0;
    int32_t operatingSystemType = 0;
    juce::String operatingSystemName;
    juce::String userLanguage;
    juce::String userRegion;
    juce::String tolvoLanguage;
    int32_t historySize = 0;
    juce::String tolvoPluginVersion;
};

/** What a telemetry reply reports. */
struct TelemetryResponse
{
    int32_t credits = 0;
    juce::String latestVersion;
};

/** The chord packs of a packs reply, in order. */
struct ChordPackResponse
{
    std::vector<ChordPack> packs;
};

/** One AI model offered by the service. */
struct ModelInfo
{
    ModelInfo() = default;

    /** Reads one element of "models": "id", "displayName", "tag"; anything but an
        object gives three empty texts. */
    explicit ModelInfo (const juce::var& value);

    juce::String id;
    juce::String displayName;
    juce::String tag;
};

/** The configuration reply: the models to choose from and the default one. */
struct ConfigResponse
{
    ConfigResponse() = default;

    /** Reads a parsed configuration reply; anything but an object gives no models and
        an empty default. */
    explicit ConfigResponse (const juce::var& parsedReply);

    std::vector<ModelInfo> models;
    juce::String defaultModel;
};

//==============================================================================
/** The text every sign-in reply reader failure reports. */
inline constexpr const char* loginReplyFailureText = "Got an unepxected response from server";

/** The text of a session reply that is not JSON (it ends with one blank). */
inline constexpr const char* sessionReplyNotJsonText = "API response could not be parsed as JSON ";

/** The sign-in body: "email" (the name the user typed) and "password". */
juce::var buildLoginRequestBody (const juce::String& username, const juce::String& password);

/** The session body as an object: "message", "model" when not empty, "existingBank"
    (the seed's name and its chords in the service form) when a seed is given. */
juce::var buildSessionRequestVar (const juce::String& message, const juce::String& model, const std::shared_ptr<tolvo::ChordBank>& seed);

/** The session body's JSON text in the multi-line layout (the client appends CR LF). */
juce::String buildSessionRequestBody (const juce::String& message, const juce::String& model, const std::shared_ptr<tolvo::ChordBank>& seed);

/** Reads a sign-in reply. It succeeds only when the reply is JSON and carries a
    non-empty "token" text; anything else fails with loginReplyFailureText. */
LoginResponse parseLoginResponse (const juce::String& replyText);

/** Reads a session reply into a bank named bankName whose chord i sits on key
    firstKey + i (chords whose key would lie above 127 stay in the bank without a
    key). A reply that is not JSON gives code 5. */
ChordBankResponse parseChordBankResponse (const juce::String& replyText, const juce::String& bankName, int firstKey);

/** Reads a telemetry reply; empty when the reply is not JSON. */
std::optional<TelemetryResponse> parseTelemetryResponse (const juce::String& replyText);

/** Reads the "packs" of a parsed packs reply; anything but an object gives no packs. */
std::vector<ChordPack> parsePacks (const juce::var& parsedReply);
