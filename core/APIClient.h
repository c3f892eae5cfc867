// The HTTP client of the chord service and of the account service's sign-in.
#pragma once

#include "core/ChordModel.h"
#include "core/ServiceMessages.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
/** The system's only HTTP client: sign-in, new session, modify, telemetry, chord packs
    and configuration, over juce::URL's web input streams, with transport failures and
    HTTP statuses turned into result values.

    Sign-in blocks the calling thread, for about the connection time-out at most when the
    service stalls; every other request runs on a thread of its own
    and hands its result to a callback on the message thread. New-session and modify
    requests run one at a time (`busy`); `cancelRequested` turns the running one's
    result into "Cancelled".

    Secrets never travel in the clear: a request whose address is neither https nor a
    loopback address (127.0.0.0/8, localhost, ::1) is never sent and ends like a request
    whose stream did not open. The same happens when a header value (the token or the
    install id, both read from files and replies) holds a CR or LF: such a request is not
    sent at all, so no header can be injected.

    Destroying the client while requests run is safe: running streams are cancelled, the
    destructor waits a bounded time for the request threads and joins them, and no
    callback is delivered after the client has gone. The request threads share only a
    small state object with the client, never the client itself; one that cannot end in
    time is left running and keeps that state alive. JUCE's shutdown (in a plug-in: when
    its last instance goes, before the plug-in file is unloaded) cancels and joins the
    request threads of every client in the same way.
*/
class APIClient
{
public:
    /** The version sent in "X-Tolvo-Version". */
    static constexpr const char* versionText = "1.6.0";

    /** How long a new-session or modify request may wait for the service before it fails. */
    static constexpr int sessionRequestTimeoutMs = 5 * 60 * 1000;

    /** The time-out of sign-in and telemetry: how long connecting may take, and how long
        the service may send nothing, before the request fails as a stream that did not
        open. Set explicitly because not every platform's network layer has a default. */
    static constexpr int defaultConnectionTimeoutMs = 30 * 1000;

    /** A client for the addresses compiled into this build (TOLVO_SERVICE_URL, TOLVO_LOGIN_URL). */
    APIClient();

    /** A client for other addresses: serviceUrl is the base address whose path is "/api",
        signInUrl the sign-in address whose path is "/api/v1/login". */
    APIClient (const juce::String& serviceUrl, const juce::String& signInUrl);

    /** Cancels running requests, waits a bounded time for their threads and drops every
        result not yet delivered. */
    ~APIClient();

    /** Cancels every running request (its result, if any, is still posted) and waits up
        to maxWaitMs for the request threads to end; true when none runs any more. Threads
        that end in time are joined. The client stays usable. JUCE's shutdown does the same
        for every client with a request thread, before a plug-in file is unloaded. */
    bool cancelRunningRequests (int maxWaitMs);

    /** How many request threads are still working. Any thread. */
    int getNumRunningRequests() const;

    //==============================================================================
    /** Replaces the token sent in "Authorization"; requests already launched keep the old one. */
    void setApiToken (const juce::String& token);
    juce::String getApiToken() const;

    /** Sets the install id sent in "X-Tolvo-InstallId"; done once by the application object. */
    void setInstallId (const std::string& id);
    std::string getInstallId() const;

    //==============================================================================
    /** Signs in on the calling thread and returns the result. Only a 2xx reply whose body
        holds a token counts as success. A service that stalls for the connection time-out
        ends the request like a stream that did not open. */
    LoginResponse login (juce::String username, juce::String password);

    /** Starts a new service session from a prompt, optionally seeded with an existing bank.
        The callback runs exactly once: at once on this thread when the request is refused
        (codes 3 and 4), else on the message thread. */
    void startSessionFromChordBank (juce::String message,
                                    juce::String model,
                                    std::shared_ptr<tolvo::ChordBank> seed,
                                    std::function<void (ChordBankResponse)> callback);

    /** Modifies the service session sessionId with a follow-up prompt; the callback runs
        exactly once, as for startSessionFromChordBank. */
    void modify (juce::String sessionId, juce::String message, std::function<void (ChordBankResponse)> callback);

    /** Sends a telemetry report; the callback runs on the message thread only for status 200. */
    void sendTelemetry (TelemetryRequest& request, std::function<void (std::optional<TelemetryResponse>)> callback);

    /** Downloads the chord packs (only their ids when idOnly is true); the callback runs only for status 200. */
    void fetchPacks (bool idOnly, std::function<void (ChordPackResponse)> callback);

    /** Downloads the service configuration (the model list); the callback runs only for status 200. */
    void fetchConfig (std::function<void (ConfigResponse)> callback);

    /** Claims `busy` for a new-session or modify request. On refusal (another request
        running: code 4; no token: code 3) the callback has already run, `busy` is
        unchanged and a pending cancel stays in place; on acceptance a pending cancel is
        cleared. */
    bool checkCanStartRequest (std::function<void (ChordBankResponse)> callback);

    /** The request header block: "key: value" lines in list order, joined by CR LF. */
    static juce::String buildHeaderString (const juce::StringPairArray& headers);

    //==============================================================================
    /** True for an https address and for an http address on a loopback host. */
    static bool isAllowedAddress (const juce::String& address);

    /** A session id as one path segment: every byte but letters, digits, '-', '_', '.'
        and '~' percent-escaped, and the segments "." and ".." escaped whole. */
    static juce::String escapePathSegment (const juce::String& segment);

    /** For tests only: shortens the time limit of new-session and modify requests. */
    void setSessionRequestTimeoutMs (int milliseconds) noexcept { sessionTimeoutMs = milliseconds; }

    /** The time-out of sign-in and telemetry (defaultConnectionTimeoutMs unless changed);
        a value of 0 or less is taken as the default. Any thread. */
    void setConnectionTimeoutMs (int milliseconds) noexcept { connectionTimeoutMs = milliseconds > 0 ? milliseconds : defaultConnectionTimeoutMs; }
    int getConnectionTimeoutMs() const noexcept { return connectionTimeoutMs; }

private:
    struct SharedState;
    struct Request;
    struct Outcome;
    struct ShutdownHook;

    std::shared_ptr<SharedState> shared;

public:
    /** Base address of the chord service; request paths are appended to it. */
    const juce::String baseUrl;

    /** Address of the account service's sign-in endpoint. */
    const juce::String loginUrl;

    /** Set by the generating popup to cancel the running new-session or modify request. */
    std::atomic<bool>& cancelRequested;

    /** True from the moment a new-session or modify request is accepted until its thread has posted its result. */
    std::atomic<bool>& busy;

private:
    juce::StringPairArray makeHeaders (bool withAuthorization) const;
    Request makeRequest (juce::String address, bool withAuthorization, int timeoutMs, juce::String command, std::optional<juce::String> body) const;
    void launchSessionRequest (Request request, bool isModify, juce::String bankName, int firstKey, std::function<void (ChordBankResponse)> callback);
    bool launch (std::function<void()> job);

    static Outcome perform (SharedState& state, const Request& request, const std::function<bool (int)>& wantsBody);
    static ChordBankResponse readSessionOutcome (const Outcome& outcome, bool isModify, const juce::String& bankName, int firstKey);
    static void post (const std::shared_ptr<SharedState>& state, std::function<void()> call);
    static bool finishRequests (SharedState& state, int maxWaitMs, bool abandonLateThreads);
    static void takeEndedThreads (SharedState& state, std::vector<std::thread>& ended);

    mutable std::mutex identityLock; // guards apiToken and installId, which request launches copy
    juce::String apiToken;
    std::string installId;
    int sessionTimeoutMs = sessionRequestTimeoutMs;
    std::atomic<int> connectionTimeoutMs { defaultConnectionTimeoutMs };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (APIClient)
};
