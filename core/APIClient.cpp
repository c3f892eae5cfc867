#include "core/APIClient.h"

#include "core/JsonValues.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <system_error>
#include <thread>
#include <vector>

//==============================================================================
// What the request threads share with the client. A request thread holds it by
// std::shared_ptr and never touches the client itself, so the client can go away
// while requests still run.
struct APIClient::SharedState
{
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> busy { false };

    // Delivery of results: a posted callback runs only while the client lives. The
    // lock is recursive so that a callback may destroy the client.
    std::recursive_mutex deliveryLock;
    bool clientAlive = true;

    // One request thread. Its entry stays in the list until the thread has been joined
    // (or, when it could not end in time at the client's destruction, detached).
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };

    // Running requests: their streams (so that a shutdown can cancel them), their
    // threads and the number still working.
    std::mutex requestsLock;
    std::condition_variable requestsDone;
    std::vector<juce::WebInputStream*> openStreams;
    std::list<Worker> workers;
    int runningRequests = 0;
    int shutdowns = 0; // while above 0, a request gives up before it connects

    bool registeredForShutdown = false; // guarded by the shutdown hook's lock
};

struct APIClient::Request
{
    juce::String address;
    juce::String headerBlock;
    std::optional<juce::String> body; // POST body; none for a GET
    juce::String command;             // set explicitly, or empty to follow the body
    int timeoutMs = 0;                // 0 keeps JUCE's default
    bool allowed = true;              // false: never sent, ends like an unopened stream
};

struct APIClient::Outcome
{
    bool opened = false;
    int status = 0;
    juce::String body;
};

namespace
{
constexpr int maxRedirects = 5;
constexpr int shutdownWaitMs = 3000;

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "localhost." || host == "::1")
        return true;

    // Only a plain dotted quad counts; "127.0.0.1.example" is a name, not an address.
    juce::StringArray parts;
    parts.addTokens (host, ".", "");

    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return parts[0].getIntValue() == 127;
}

bool isHeaderValueSafe (const juce::String& value)
{
    return ! value.containsAnyOf ("\r\n");
}
} // namespace

//==============================================================================
APIClient::APIClient() : APIClient (TOLVO_SERVICE_URL, TOLVO_LOGIN_URL) {}

APIClient::APIClient (const juce::String& serviceUrl, const juce::String& signInUrl)
    : shared (std::make_shared<SharedState>()),
      baseUrl (serviceUrl),
      loginUrl (signInUrl),
      cancelRequested (shared->cancelRequested),
      busy (shared->busy)
{
    // JUCE's network layer keeps function-local statics (on Linux the lock around every
    // libcurl call) that its streams first build when they are made. Making one stream
    // here builds them before this client, so a client that lives in a static object (the
    // application object) is destroyed before them, and its destructor can still cancel
    // the requests that run at that moment.
    const juce::WebInputStream warmUp (juce::URL ("http://127.0.0.1/"), false);
}

APIClient::~APIClient()
{
    {
        const std::lock_guard<std::recursive_mutex> lock (shared->deliveryLock);
        shared->clientAlive = false;
    }

    // A cancelled stream gives up within about a second; a thread that still runs after
    // the wait is left to itself and touches only the shared state, which it keeps alive.
    finishRequests (*shared, shutdownWaitMs, true);
}

bool APIClient::cancelRunningRequests (int maxWaitMs)
{
    return finishRequests (*shared, maxWaitMs, false);
}

int APIClient::getNumRunningRequests() const
{
    const std::lock_guard<std::mutex> lock (shared->requestsLock);
    return shared->runningRequests;
}

//==============================================================================
void APIClient::takeEndedThreads (SharedState& state, std::vector<std::thread>& ended)
{
    for (auto worker = state.workers.begin(); worker != state.workers.end();)
    {
        if (worker->finished)
        {
            if (worker->thread.joinable())
                ended.push_back (std::move (worker->thread));

            worker = state.workers.erase (worker);
        }
        else
        {
            ++worker;
        }
    }
}

bool APIClient::finishRequests (SharedState& state, int maxWaitMs, bool abandonLateThreads)
{
    std::vector<std::thread> ended;
    bool allEnded = false;

    {
        std::unique_lock<std::mutex> lock (state.requestsLock);
        ++state.shutdowns;

        for (auto* stream : state.openStreams)
            stream->cancel();

        allEnded = state.requestsDone.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, maxWaitMs)),
                                                [&state] { return state.runningRequests == 0; });

        takeEndedThreads (state, ended);

        // Detached threads keep their entries (and the shared state) until they end, and
        // none of them connects from now on.
        if (abandonLateThreads)
        {
            for (auto& worker : state.workers)
                if (worker.thread.joinable())
                    worker.thread.detach();
        }
        else
        {
            --state.shutdowns;
        }
    }

    // Joined rather than merely counted: once this returns, no code of these threads runs,
    // so the library that holds that code may be unloaded.
    for (auto& thread : ended)
        thread.join();

    return allEnded;
}

//==============================================================================
/** Cancels the requests of every client when JUCE shuts down, which a plug-in does when
    its last instance goes, before the plug-in file is unloaded and its static objects
    are destroyed. Registered by a client's first request after each shutdown. */
struct APIClient::ShutdownHook final : private juce::DeletedAtShutdown
{
    static void add (const std::shared_ptr<SharedState>& state)
    {
        const std::lock_guard<std::mutex> lock (registryLock());

        if (state->registeredForShutdown)
            return;

        auto*& hook = current();

        if (hook == nullptr)
            hook = new ShutdownHook();

        std::erase_if (hook->states, [] (const std::weak_ptr<SharedState>& s) { return s.expired(); });
        hook->states.push_back (state);
        state->registeredForShutdown = true;
    }

    ~ShutdownHook() override
    {
        std::vector<std::weak_ptr<SharedState>> toFinish;

        {
            const std::lock_guard<std::mutex> lock (registryLock());
            toFinish.swap (states);

            if (current() == this)
                current() = nullptr;

            for (auto& weak : toFinish)
                if (auto state = weak.lock())
                    state->registeredForShutdown = false;
        }

        for (auto& weak : toFinish)
            if (auto state = weak.lock())
                finishRequests (*state, shutdownWaitMs, false);
    }

private:
    ShutdownHook() = default;

    // Trivially destructible, so both stay usable while static objects are destroyed.
    static std::mutex& registryLock()
    {
        static std::mutex lock;
        return lock;
    }

    static ShutdownHook*& current()
    {
        static ShutdownHook* hook = nullptr;
        return hook;
    }

    std::vector<std::weak_ptr<SharedState>> states;
};

//==============================================================================
void APIClient::setApiToken (const juce::String& token)
{
    const std::lock_guard<std::mutex> lock (identityLock);
    apiToken = token;
}

juce::String APIClient::getApiToken() const
{
    const std::lock_guard<std::mutex> lock (identityLock);
    return apiToken;
}

void APIClient::setInstallId (const std::string& id)
{
    const std::lock_guard<std::mutex> lock (identityLock);
    installId = id;
}

std::string APIClient::getInstallId() const
{
    const std::lock_guard<std::mutex> lock (identityLock);
    return installId;
}

//==============================================================================
juce::String APIClient::buildHeaderString (const juce::StringPairArray& headers)
{
    juce::StringArray lines;

    for (int i = 0; i < headers.size(); ++i)
        lines.add (headers.getAllKeys()[i] + ": " + headers.getAllValues()[i]);

    return lines.joinIntoString ("\r\n");
}

bool APIClient::isAllowedAddress (const juce::String& address)
{
    const auto schemeEnd = address.indexOf ("://");

    if (schemeEnd <= 0)
        return false;

    const auto scheme = address.substring (0, schemeEnd).toLowerCase();

    if (scheme == "https")
        return true;

    if (scheme != "http")
        return false;

    auto authority = address.substring (schemeEnd + 3);
    const auto end = authority.indexOfAnyOf ("/?#");

    if (end >= 0)
        authority = authority.substring (0, end);

    // Anything a URL parser might read differently from this one is refused.
    if (authority.containsAnyOf ("\\ \t\r\n") || authority.containsChar ('%'))
        return false;

    auto host = authority.fromLastOccurrenceOf ("@", false, false);

    if (host.startsWithChar ('['))
    {
        if (! host.containsChar (']'))
            return false;

        host = host.substring (1, host.indexOfChar (']'));
    }
    else
    {
        host = host.upToFirstOccurrenceOf (":", false, false);
    }

    return isLoopbackHost (host.toLowerCase());
}

juce::String APIClient::escapePathSegment (const juce::String& segment)
{
    if (segment == "." || segment == "..")
        return segment.replace (".", "%2E");

    const char* hex = "0123456789ABCDEF";
    juce::MemoryOutputStream out;

    for (auto* p = segment.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char> (*p);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '-' || c == '_' || c == '.' || c == '~';

        if (unreserved)
        {
            out.writeByte (static_cast<char> (c));
        }
        else
        {
            out.writeByte ('%');
            out.writeByte (hex[c >> 4]);
            out.writeByte (hex[c & 15]);
        }
    }

    return out.toString();
}

//==============================================================================
juce::StringPairArray APIClient::makeHeaders (bool withAuthorization) const
{
    const std::lock_guard<std::mutex> lock (identityLock);

    juce::StringPairArray headers (true);
    headers.set ("Content-Type", "application/json");

    if (withAuthorization)
        headers.set ("Authorization", "Bearer " + apiToken);

    headers.set ("X-Tolvo-Version", versionText);
    headers.set ("X-Tolvo-InstallId", juce::String::fromUTF8 (installId.c_str(), (int) installId.size()));
    return headers;
}

APIClient::Request APIClient::makeRequest (juce::String address,
                                           bool withAuthorization,
                                           int timeoutMs,
                                           juce::String command,
                                           std::optional<juce::String> body) const
{
    const auto headers = makeHeaders (withAuthorization);

    Request request;
    request.allowed = isAllowedAddress (address);

    for (const auto& value : headers.getAllValues())
        request.allowed = request.allowed && isHeaderValueSafe (value);

    request.address = std::move (address);
    request.headerBlock = buildHeaderString (headers);
    request.body = std::move (body);
    request.command = std::move (command);
    request.timeoutMs = timeoutMs;
    return request;
}

APIClient::Outcome APIClient::perform (SharedState& state, const Request& request, const std::function<bool (int)>& wantsBody)
{
    Outcome outcome;

    if (! request.allowed)
        return outcome;

    auto url = juce::URL (request.address);

    if (request.body.has_value())
        url = url.withPOSTData (*request.body);

    // The same steps as juce::URL::createInputStream with parameters in the address,
    // done by hand so that shutdown can cancel the stream while it waits.
    juce::WebInputStream stream (url, false);
    stream.withExtraHeaders (request.headerBlock);

    if (request.timeoutMs != 0)
        stream.withConnectionTimeout (request.timeoutMs);

    if (request.command.isNotEmpty())
        stream.withCustomRequestCommand (request.command);

    stream.withNumRedirectsToFollow (maxRedirects);

    {
        const std::lock_guard<std::mutex> lock (state.requestsLock);

        if (state.shutdowns > 0)
            return outcome;

        state.openStreams.push_back (&stream);
    }

    const bool connected = stream.connect (nullptr);
    outcome.status = stream.getStatusCode();
    outcome.opened = connected && ! stream.isError();

    if (outcome.opened && wantsBody (outcome.status))
        outcome.body = stream.readEntireStreamAsString();

    {
        const std::lock_guard<std::mutex> lock (state.requestsLock);
        std::erase (state.openStreams, &stream);
    }

    return outcome;
}

void APIClient::post (const std::shared_ptr<SharedState>& state, std::function<void()> call)
{
    juce::MessageManager::callAsync ([state, call = std::move (call)] {
        const std::lock_guard<std::recursive_mutex> lock (state->deliveryLock);

        if (state->clientAlive)
            call();
    });
}

bool APIClient::launch (std::function<void()> job)
{
    ShutdownHook::add (shared);

    std::vector<std::thread> ended;
    bool started = true;

    {
        const std::lock_guard<std::mutex> lock (shared->requestsLock);
        takeEndedThreads (*shared, ended);

        auto worker = shared->workers.emplace (shared->workers.end());
        ++shared->runningRequests;

        // A std::thread rather than juce::Thread::launch: it can be joined, so that no
        // request thread still runs when the client or JUCE shuts down. Started under
        // the lock, so that no one looks at the entry before it holds the thread.
        try
        {
            worker->thread = std::thread ([state = shared, worker, job = std::move (job)]() mutable {
                job();
                job = nullptr; // its captures go before anyone waiting is told

                const std::lock_guard<std::mutex> l (state->requestsLock);
                worker->finished = true;

                if (--state->runningRequests == 0)
                    state->requestsDone.notify_all();
            });
        }
        catch (const std::system_error&)
        {
            started = false;
            shared->workers.erase (worker);

            if (--shared->runningRequests == 0)
                shared->requestsDone.notify_all();
        }
    }

    for (auto& thread : ended)
        thread.join();

    return started;
}

//==============================================================================
LoginResponse APIClient::login (juce::String username, juce::String password)
{
    juce::Logger::writeToLog ("Making login attempt with username=" + username
                              + " and len(password)=" + juce::String (password.length()));

    const auto bodyText = juce::JSON::toString (buildLoginRequestBody (username, password)) + "\r\n";

    ShutdownHook::add (shared);
    const auto request = makeRequest (loginUrl, false, connectionTimeoutMs.load(), "POST", bodyText);
    const auto outcome = perform (*shared, request, [] (int status) { return status >= 200 && status <= 299; });

    const auto failure = [] (const char* text) {
        LoginResponse response;
        response.success = false;
        response.errorMessage = text;
        return response;
    };

    if (! outcome.opened)
    {
        juce::Logger::writeToLog (juce::String::formatted ("HTTP stream is nullptr, status = %d", outcome.status));
        return failure ("Failed to open http stream");
    }

    if (outcome.status == 404)
        return failure ("Incorrect username or password");

    if (outcome.status >= 500)
        return failure ("Server Error");

    if (outcome.status < 200)
        return failure ("Could not connect to server");

    // Every refusal of the account service (401, 403, 422, ...) is a failed sign-in,
    // whatever its body says.
    if (outcome.status >= 400)
        return failure ("Incorrect username or password");

    if (outcome.status >= 300)
        return failure (loginReplyFailureText);

    return parseLoginResponse (outcome.body);
}

//==============================================================================
bool APIClient::checkCanStartRequest (std::function<void (ChordBankResponse)> callback)
{
    bool expected = false;

    if (! shared->busy.compare_exchange_strong (expected, true))
    {
        callback (ChordBankResponse (4, "Another request is already in-progress."));
        return false;
    }

    if (getApiToken().isEmpty())
    {
        shared->busy = false;
        callback (ChordBankResponse (3, "Not logged in (API token missing)"));
        return false;
    }

    shared->cancelRequested = false;
    return true;
}

void APIClient::startSessionFromChordBank (juce::String message,
                                           juce::String model,
                                           std::shared_ptr<tolvo::ChordBank> seed,
                                           std::function<void (ChordBankResponse)> callback)
{
    if (! checkCanStartRequest (callback))
        return;

    auto bankName = message;
    int firstKey = 60;

    if (seed != nullptr)
    {
        bankName = seed->name + " - " + message;
        firstKey = 81;

        for (int key = 0; key <= 81; ++key)
        {
            if (seed->triggerMap[(size_t) key] >= 0)
            {
                firstKey = key;
                break;
            }
        }
    }

    const auto body = buildSessionRequestBody (message, model, seed) + "\r\n";
    auto request = makeRequest (baseUrl + "/sessions", true, sessionTimeoutMs, {}, body);
    launchSessionRequest (std::move (request), false, bankName, firstKey, std::move (callback));
}

void APIClient::modify (juce::String sessionId, juce::String message, std::function<void (ChordBankResponse)> callback)
{
    if (! checkCanStartRequest (callback))
        return;

    const auto body = buildSessionRequestBody (message, {}, nullptr) + "\r\n";
    auto request = makeRequest (baseUrl + "/sessions/" + escapePathSegment (sessionId), true, sessionTimeoutMs, {}, body);
    launchSessionRequest (std::move (request), true, message, 60, std::move (callback));
}

ChordBankResponse APIClient::readSessionOutcome (const Outcome& outcome, bool isModify, const juce::String& bankName, int firstKey)
{
    if (! outcome.opened)
        return ChordBankResponse (5, isModify ? "Could not open HTTP stream" : "Could not open input stream");

    const auto status = outcome.status;

    if (status == 200)
        return parseChordBankResponse (outcome.body, bankName, firstKey);

    if (status == 402)
        return ChordBankResponse (2, "Not enough credits");

    if (status == 428)
        return ChordBankResponse (7, "Not enough credits, please verify account");

    if (isModify)
        return ChordBankResponse (5, "Failed to get a response from the server");

    if (status == 409)
        return ChordBankResponse (6, "Client is too old");

    if (status < 100)
        return ChordBankResponse (8, "Could not connect to server");

    return ChordBankResponse (5, "Unexpected response from server: " + juce::String (status));
}

void APIClient::launchSessionRequest (Request request,
                                      bool isModify,
                                      juce::String bankName,
                                      int firstKey,
                                      std::function<void (ChordBankResponse)> callback)
{
    // The callback lives outside the thread's function, so that it can still be called
    // when no thread could be started.
    auto sharedCallback = std::make_shared<std::function<void (ChordBankResponse)>> (std::move (callback));

    auto deliver = [state = shared, sharedCallback] (ChordBankResponse result) {
        post (state, [sharedCallback, result = std::move (result)] { (*sharedCallback) (result); });
        state->busy = false;
    };

    const bool started = launch ([state = shared, request = std::move (request), isModify, bankName, firstKey, deliver] {
        auto result = readSessionOutcome (perform (*state, request, [] (int status) { return status == 200; }),
                                          isModify, bankName, firstKey);

        if (state->cancelRequested)
            result = ChordBankResponse (9, "Cancelled");

        deliver (std::move (result));
    });

    if (! started)
        deliver (ChordBankResponse (5, isModify ? "Could not open HTTP stream" : "Could not open input stream"));
}

//==============================================================================
void APIClient::sendTelemetry (TelemetryRequest& request, std::function<void (std::optional<TelemetryResponse>)> callback)
{
    const auto body = juce::JSON::toString (request.toVar()) + "\r\n";
    auto httpRequest = makeRequest (baseUrl + "/telemetry", true, connectionTimeoutMs.load(), {}, body);

    launch ([state = shared, httpRequest = std::move (httpRequest), callback = std::move (callback)] {
        const auto outcome = perform (*state, httpRequest, [] (int status) { return status == 200; });

        if (outcome.opened && outcome.status == 200)
            post (state, [callback, result = parseTelemetryResponse (outcome.body)] { callback (result); });
    });
}

void APIClient::fetchPacks (bool idOnly, std::function<void (ChordPackResponse)> callback)
{
    auto request = makeRequest (baseUrl + "/packs" + (idOnly ? "?id-only=1" : ""), true, -1, "GET", std::nullopt);

    launch ([state = shared, request = std::move (request), callback = std::move (callback)] {
        const auto outcome = perform (*state, request, [] (int status) { return status == 200; });

        if (outcome.opened && outcome.status == 200)
        {
            ChordPackResponse response;
            response.packs = parsePacks (tolvo::json::parse (outcome.body));
            post (state, [callback, response = std::move (response)] { callback (response); });
        }
    });
}

void APIClient::fetchConfig (std::function<void (ConfigResponse)> callback)
{
    auto request = makeRequest (baseUrl + "/sessions/config", true, -1, "GET", std::nullopt);

    launch ([state = shared, request = std::move (request), callback = std::move (callback)] {
        const auto outcome = perform (*state, request, [] (int status) { return status == 200; });

        if (outcome.opened && outcome.status == 200)
            post (state, [callback, response = ConfigResponse (tolvo::json::parse (outcome.body))] { callback (response); });
    });
}
