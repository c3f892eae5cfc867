// A stand-in for the online chord service and the maker's account service:
// a real HTTP server on the loopback interface that answers the plug-in's
// sign-in, session, modify, packs, configuration and telemetry requests the
// way the real services do. Tests start one in-process on an ephemeral port,
// set up accounts and faults, and read back exactly what the client sent; the
// tolvo-standin program runs one from a configuration file.
#pragma once

#include "ChordWriter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib
{
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tolvo::standin
{
/** An account of the stand-in account service. */
struct StandInAccount
{
    juce::String username;
    juce::String email;
    juce::String password;
    int credits = 0;
    bool verified = true;
    /** The ids of the packs this account has bought; without a list it owns every pack. */
    std::optional<juce::StringArray> ownedPacks {};
};

/** One model offered by the configuration endpoint. */
struct StandInModel
{
    juce::String id;
    juce::String displayName;
    juce::String tag;
    int levelBias = 0; // how much richer (or plainer) than the style's usual chords this model writes
};

/** Everything the service is set up with; loaded from the JSON configuration file of tolvo-standin. */
struct StandInConfig
{
    std::vector<StandInAccount> accounts;
    juce::String minimumVersion { "1.0.0" };
    juce::String latestVersion { "1.6.0" };
    int startingCredits = 50;
    int costPerGeneration = 1;
    std::vector<StandInModel> models;
    juce::String defaultModel;
    juce::var packs; // an array of packs in the service's form (banks may give a "prompt" instead of chords)

    /** The built-in models and an empty pack list, no accounts. */
    static StandInConfig defaults();

    /** Reads a configuration file; on failure returns false and says why in error. */
    static bool load (const juce::File& file, StandInConfig& config, juce::String& error);

    /** Reads a configuration from JSON text; relative "packsFile" paths are taken from baseFolder. */
    static bool parse (const juce::String& json, const juce::File& baseFolder, StandInConfig& config, juce::String& error);
};

/** The stand-in service. All member functions are thread-safe. */
class StandInService
{
public:
    enum class Endpoint
    {
        login,
        newSession,
        modify,
        packs,
        config,
        telemetry
    };

    /** A fault injected into the answers of one endpoint. */
    struct Fault
    {
        int delayMs = 0;      // wait this long before answering
        int status = 0;       // answer with this status instead of the real reply (0: the real reply)
        bool notJson = false; // answer with a body that is not JSON (status 200 unless status is set)
        juce::String body {}; // the body for a forced status; a small JSON error object when empty
        int times = -1;       // how many requests the fault applies to; -1 for every request until cleared
    };

    /** One request as it arrived. */
    struct ReceivedRequest
    {
        juce::String method;
        juce::String target; // path with query, as sent ("/api/packs?id-only=1")
        // Names and values exactly as received, in the order the server
        // library keeps them (by name), which is not always the wire order.
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::String body;

        /** The first value of a header (names compared without case), or an empty text. */
        juce::String header (const juce::String& name) const;

        /** True when the header was present at all. */
        bool hasHeader (const juce::String& name) const;

        /** Every header as "Name: value" lines joined with CR LF. */
        juce::String headerBlock() const;
    };

    explicit StandInService (StandInConfig config = StandInConfig::defaults(), std::uint32_t randomSeed = std::random_device {}());
    ~StandInService();

    /** Starts listening on 127.0.0.1 (port 0: an ephemeral port); returns the bound port, or -1 on failure.
        The port is bound for this service alone: while another program listens there, this fails. */
    int start (int port = 0);
    void stop();
    bool isRunning() const;
    int getPort() const;

    /** "http://127.0.0.1:<port>/api" */
    juce::String getBaseUrl() const;
    /** "http://127.0.0.1:<port>/api/v1/login" */
    juce::String getLoginUrl() const;

    //==============================================================================
    /** What keepStateIn found. */
    struct StateLoad
    {
        bool restored = false; // the file was there and its state now applies
        juce::String message;  // one line saying what was read, or why the configuration's state applies
    };

    /** Keeps the accounts' state (sign-in tokens, credits, verified flags and bought packs) in
        this file, so that a service started again on it continues where this one stopped:
        reads it now, and from now on writes it after every change (atomically, readable by
        its owner only). A missing, unreadable or damaged file leaves the configuration's
        state, which the next change writes over it. Passwords and e-mail addresses always
        come from the configuration; state of accounts it no longer has is dropped. */
    StateLoad keepStateIn (const juce::File& file);

    /** The state file's name beside a configuration file ("standin-state.json"). */
    static juce::File defaultStateFileFor (const juce::File& configFile);

    void addAccount (const StandInAccount& account);
    std::optional<StandInAccount> getAccount (const juce::String& username) const;
    void setCredits (const juce::String& username, int credits);
    void setVerified (const juce::String& username, bool verified);
    /** A purchase: the account owns the pack from now on (an account without a list of
        owned packs already owns every pack). */
    void grantPack (const juce::String& username, const juce::String& packId);
    /** A token for the account, as a successful sign-in would give (for tests that skip sign-in). */
    juce::String issueToken (const juce::String& username);

    void setMinimumVersion (const juce::String& version);
    void setLatestVersion (const juce::String& version);
    void setCostPerGeneration (int credits);

    /** The chords the service holds for a session (as last sent to the client). */
    std::vector<WrittenChord> getSessionChords (const juce::String& sessionId) const;
    /** The key of a session ("D minor"), or an empty text for an unknown session. */
    juce::String getSessionKey (const juce::String& sessionId) const;

    //==============================================================================
    void setFault (Endpoint endpoint, const Fault& fault);
    void clearFaults();

    std::vector<ReceivedRequest> getRequests() const;
    void clearRequests();
    /** Waits until at least count requests have arrived; true when they did in time. */
    bool waitForRequests (size_t count, int timeoutMs) const;

private:
    struct Session
    {
        juce::String owner;
        SessionMusic music;
        std::vector<WrittenChord> written;
        juce::String model;
    };

    struct Reply
    {
        int status = 200;
        juce::String body;
        bool json = true;
    };

    void handle (const httplib::Request& request, httplib::Response& response);
    Reply route (const ReceivedRequest& request, Endpoint endpoint);
    std::optional<Endpoint> endpointOf (const juce::String& method, const juce::String& path) const;

    Reply login (const ReceivedRequest& request);
    Reply newSession (const ReceivedRequest& request, const juce::String& user);
    Reply modify (const ReceivedRequest& request, const juce::String& user, const juce::String& sessionId);
    Reply packs (bool idOnly, const juce::String& user);
    Reply configuration();
    Reply telemetry (const ReceivedRequest& request, const juce::String& user);
    std::optional<Reply> chargeForGeneration (const juce::String& user);
    Reply sessionReply (const juce::String& sessionId, const Session& session, const juce::String& text, int credits);
    Reply emptyPromptReply (const juce::String& sessionId, int credits);

    std::optional<juce::String> userForToken (const ReceivedRequest& request) const;
    void saveState(); // with the lock held

    bool interruptibleSleep (int milliseconds);
    void buildPacks();

    mutable std::mutex lock;
    mutable std::condition_variable requestArrived;
    std::condition_variable stopping;
    bool stopRequested = false;

    StandInConfig config;
    std::map<juce::String, StandInAccount> accounts; // by user name
    std::map<juce::String, juce::String> tokens;     // token -> user name
    std::map<juce::String, Session> sessions;
    std::map<Endpoint, Fault> faults;
    std::vector<ReceivedRequest> received;
    juce::var builtPacks;
    ChordWriter writer;
    std::mt19937 random;
    int sessionCounter = 0;
    juce::File stateFile;
    bool stateSaveFailed = false;

    void waitUntilListening() const;

    std::unique_ptr<httplib::Server> server;
    std::shared_ptr<std::atomic<bool>> listenEnded;
    std::thread serverThread;
    int port = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInService)
};
} // namespace tolvo::standin
