#include "StandInService.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvo::standin
{
namespace
{
    juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
    std::string toStd (const juce::String& s) { return s.toStdString(); }

    juce::var object() { return juce::var (new juce::DynamicObject()); }

    // Does nothing when o does not hold an object, so callers need no checks.
    void set (juce::var& o, const char* key, const juce::var& value)
    {
        if (auto* d = o.getDynamicObject())
            d->setProperty (key, value);
    }

    juce::String errorBody (const juce::String& text)
    {
        auto o = object();
        set (o, "error", text);
        return juce::JSON::toString (o, true);
    }

    /** The version rule the client itself uses: the first three dot-separated fields compared as numbers. */
    bool isOlder (const juce::String& version, const juce::String& minimum)
    {
        // Missing fields read as 0. "1.2" against "1.10.0" compares 1 with 1, then 2 with 10, so
        // it is older. An empty version is older than any minimum above 0.0.0, and an empty
        // minimum reads as 0.0.0.
        juce::StringArray a, b;
        a.addTokens (version, ".", "");
        b.addTokens (minimum, ".", "");
        for (int i = 0; i < 3; ++i)
        {
            const auto x = a[i].getIntValue(), y = b[i].getIntValue();
            if (x != y)
                return x < y;
        }
        return false;
    }

    bool sameSecret (const juce::String& a, const juce::String& b)
    {
        // Compares every byte whatever the first difference, so the time taken says nothing about the password.
        const auto x = a.toStdString(), y = b.toStdString();
        // Different lengths start the difference at 1. Bytes beyond the end of b are compared
        // against 0.
        unsigned char diff = x.size() == y.size() ? 0 : 1;
        for (size_t i = 0; i < x.size(); ++i)
            diff |= (unsigned char) (x[i] ^ (i < y.size() ? y[i] : 0));
        return diff == 0;
    }

    juce::String randomHex (size_t bytes)
    {
        // Each byte becomes two lower-case hex digits, so 32 bytes make a 64-character token. The
        // values come from std::random_device, not the seeded engine, so tokens differ between
        // runs that use the same seed.
        std::random_device device;
        std::ostringstream text;
        for (size_t i = 0; i < bytes; ++i)
            text << std::hex << std::setw (2) << std::setfill ('0') << (device() & 0xff);
        return text.str();
    }

    // Arrays, numbers and failed parses all give nothing; only a JSON object is returned.
    std::optional<juce::var> parseObject (const juce::String& text)
    {
        juce::var parsed;
        if (juce::JSON::parse (text, parsed).failed() || ! parsed.isObject())
            return std::nullopt;
        return parsed;
    }

    // localForm adds favorited and transpose with default values, the form pack banks are sent in;
    // session replies carry name and notes only.
    juce::var chordsToVar (const std::vector<WrittenChord>& chords, bool localForm)
    {
        juce::Array<juce::var> list;
        for (const auto& c : chords)
        {
            auto o = object();
            set (o, "name", c.name);
            juce::Array<juce::var> notes;
            for (auto n : c.notes)
                notes.add (n);
            set (o, "notes", notes);
            if (localForm)
            {
                set (o, "favorited", false);
                set (o, "transpose", 0);
            }
            list.add (o);
        }
        return list;
    }

    // A value that is not an array gives no chords. Each chord keeps at most its first 10 notes,
    // each clamped to 0..127, and an item without a notes array becomes a chord with no notes.
    std::vector<WrittenChord> chordsFromVar (const juce::var& list)
    {
        std::vector<WrittenChord> chords;
        if (const auto* array = list.getArray())
        {
            for (const auto& item : *array)
            {
                WrittenChord c;
                c.name = item["name"].toString();
                if (const auto* notes = item["notes"].getArray())
                    for (const auto& n : *notes)
                        if (c.notes.size() < 10)
                            c.notes.push_back (juce::jlimit (0, 127, (int) n));
                chords.push_back (std::move (c));
            }
        }
        return chords;
    }

    /** Writes the file whole or not at all: into a new file beside it, readable by its owner
        only, that then takes its name. */
    bool replacePrivately (const juce::File& file, const juce::String& text, juce::String& error)
    {
        if (! file.getParentDirectory().createDirectory())
        {
            error = "cannot create the folder " + file.getParentDirectory().getFullPathName();
            return false;
        }

        // mkstemp fills in the trailing XXXXXX in place, so pattern then holds the real temporary
        // path. The leading dot hides the file from ordinary listings.
        auto pattern = file.getSiblingFile ("." + file.getFileName() + ".XXXXXX").getFullPathName().toStdString();
        const int fd = ::mkstemp (pattern.data());
        if (fd < 0)
        {
            error = "cannot create a file beside " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return false;
        }

        const auto bytes = text.toStdString();
        // The mode is set to owner read and write before any byte is written.
        auto ok = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0;
        // write may take only part of the buffer, so the loop carries on from done. An EINTR
        // interruption retries, while any other failure or a write of zero bytes ends the loop
        // with ok false.
        for (size_t done = 0; ok && done < bytes.size();)
        {
            const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? (size_t) n : 0;
        }
        // fsync comes before rename, so the new name never points at data that is still only in
        // memory.
        ok = ok && ::fsync (fd) == 0;
        // close runs whatever happened before it, so the descriptor is released on every path, and
        // a failed close also counts as a failure.
        ok = ::close (fd) == 0 && ok;
        // rename replaces the old file in one step, so a reader sees either the old text or the
        // new, never a mixture.
        ok = ok && ::rename (pattern.c_str(), file.getFullPathName().toRawUTF8()) == 0;

        if (! ok)
        {
            // The temporary file is removed so that a failed save leaves no copy beside the state
            // file.
            error = "cannot write " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
            ::unlink (pattern.c_str());
        }
        return ok;
    }

    bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

    /** The accounts' state as the state file holds it. */
    struct SavedState
    {
        struct Account
        {
            juce::String username;
            int credits = 0;
            bool verified = true;
            std::optional<juce::StringArray> ownedPacks;
        };
        std::vector<Account> accounts;
        std::vector<std::pair<juce::String, juce::String>> tokens; // token, user name
    };

    /** Reads the state file's text; on failure says why in error and returns nothing. */
    std::optional<SavedState> parseState (const juce::String& text, juce::String& error)
    {
        juce::var root;
        if (const auto result = juce::JSON::parse (text, root); result.failed() || ! root.isObject())
        {
            error = "not a JSON object";
            return std::nullopt;
        }
        const auto* accounts = root["accounts"].getArray();
        const auto* tokens = root["tokens"].getArray();
        if (accounts == nullptr || tokens == nullptr)
        {
            error = "no \"accounts\" and \"tokens\" lists";
            return std::nullopt;
        }

        SavedState state;
        for (const auto& a : *accounts)
        {
            const auto& owned = a["ownedPacks"];
            // One malformed account rejects the whole file. An account with no ownedPacks key is
            // restored with no list, which packs treats as owning every pack.
            if (! a["username"].isString() || ! isNumber (a["credits"]) || ! a["verified"].isBool() || ! (owned.isVoid() || owned.isArray()))
            {
                error = "an account without \"username\", \"credits\" and \"verified\"";
                return std::nullopt;
            }
            SavedState::Account account { a["username"].toString(), (int) a["credits"], (bool) a["verified"], std::nullopt };
            if (const auto* ids = owned.getArray())
            {
                account.ownedPacks.emplace();
                for (const auto& id : *ids)
                    account.ownedPacks->add (id.toString());
            }
            state.accounts.push_back (std::move (account));
        }
        for (const auto& t : *tokens)
        {
            // Tokens must be non-empty strings; one bad entry rejects the file, as a bad account
            // does.
            if (! t["token"].isString() || ! t["username"].isString() || t["token"].toString().isEmpty())
            {
                error = "a sign-in without \"token\" and \"username\"";
                return std::nullopt;
            }
            state.tokens.emplace_back (t["token"].toString(), t["username"].toString());
        }
        return state;
    }

    std::uint32_t stableHash (const juce::String& text)
    {
        // Mixes in each character by xor and multiply, wrapping modulo 2^32, so the same text
        // gives the same seed on every run and platform, which std::hash does not promise.
        std::uint32_t h = 2166136261u;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            h = (h ^ (std::uint32_t) *p) * 16777619u;
        return h;
    }
} // namespace

//==============================================================================
StandInConfig StandInConfig::defaults()
{
    StandInConfig c;
    // Three built-in models with level biases 0, -1 and 1.
    c.models = {
        { "tolvo-chords-2", "Chord Writer 2", "New", 0 },
        { "tolvo-chords-2-lite", "Chord Writer 2 Lite", "Fast", -1 },
        { "tolvo-harmony-pro", "Harmony Pro", "Rich", 1 },
    };
    c.defaultModel = "tolvo-chords-2";
    // An empty array, so that parse's array check passes when the configuration names no packs.
    c.packs = juce::Array<juce::var>();
    return c;
}

bool StandInConfig::load (const juce::File& file, StandInConfig& config, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    // A relative packsFile is resolved against the configuration file's folder.
    return parse (file.loadFileAsString(), file.getParentDirectory(), config, error);
}

bool StandInConfig::parse (const juce::String& json, const juce::File& baseFolder, StandInConfig& config, juce::String& error)
{
    juce::var root;
    if (const auto result = juce::JSON::parse (json, root); result.failed() || ! root.isObject())
    {
        error = "the configuration is not a JSON object: " + result.getErrorMessage();
        return false;
    }

    // Every key that is left out keeps its default. When false is returned, config may already
    // hold part of the new values.
    config = defaults();
    if (root.hasProperty ("minimumVersion"))
        config.minimumVersion = root["minimumVersion"].toString();
    if (root.hasProperty ("latestVersion"))
        config.latestVersion = root["latestVersion"].toString();
    // startingCredits is read before the accounts, because an account that gives no credits takes
    // this value.
    if (root.hasProperty ("startingCredits"))
        config.startingCredits = (int) root["startingCredits"];
    if (root.hasProperty ("costPerGeneration"))
        config.costPerGeneration = std::max (0, (int) root["costPerGeneration"]);

    if (const auto* accounts = root["accounts"].getArray())
    {
        for (const auto& a : *accounts)
        {
            StandInAccount account;
            account.username = a["username"].toString();
            account.email = a["email"].toString();
            account.password = a["password"].toString();
            account.credits = a.hasProperty ("credits") ? (int) a["credits"] : config.startingCredits;
            // verified defaults to true. ownedPacks stays absent unless it is given, and then the
            // account sees every pack.
            account.verified = a.hasProperty ("verified") ? (bool) a["verified"] : true;
            if (const auto* owned = a["ownedPacks"].getArray())
            {
                account.ownedPacks.emplace();
                for (const auto& id : *owned)
                    account.ownedPacks->add (id.toString());
            }
            // An account with an empty username or password fails the whole configuration.
            if (account.username.isEmpty() || account.password.isEmpty())
            {
                error = "every account needs a \"username\" and a \"password\"";
                return false;
            }
            config.accounts.push_back (account);
        }
    }

    if (const auto* models = root["models"].getArray())
    {
        // A models list replaces the three defaults entirely. The default model becomes its first
        // entry, or empty for an empty list, unless defaultModel below sets it.
        config.models.clear();
        for (const auto& m : *models)
            config.models.push_back ({ m["id"].toString(), m["displayName"].toString(), m["tag"].toString(), (int) m["levelBias"] });
        config.defaultModel = config.models.empty() ? juce::String() : config.models.front().id;
    }
    if (root.hasProperty ("defaultModel"))
        config.defaultModel = root["defaultModel"].toString();

    // packsFile takes precedence over an inline packs value. The file may hold the array itself or
    // an object whose packs field holds it.
    if (root.hasProperty ("packsFile"))
    {
        const auto file = baseFolder.getChildFile (root["packsFile"].toString());
        juce::var packs;
        if (! file.existsAsFile() || juce::JSON::parse (file.loadFileAsString(), packs).failed())
        {
            error = "cannot read the packs file " + file.getFullPathName();
            return false;
        }
        config.packs = packs.isObject() ? packs["packs"] : packs;
    }
    else if (root.hasProperty ("packs"))
    {
        config.packs = root["packs"];
    }
    // This also fails when a packs file's object has no packs array.
    if (! config.packs.isArray())
    {
        error = "\"packs\" must be an array";
        return false;
    }
    return true;
}

//==============================================================================
juce::String StandInService::ReceivedRequest::header (const juce::String& name) const
{
    // Case-insensitive, and the first match wins. An absent header gives an empty string;
    // hasHeader tells that apart from a header sent with an empty value.
    for (const auto& [n, v] : headers)
        if (n.equalsIgnoreCase (name))
            return v;
    return {};
}

bool StandInService::ReceivedRequest::hasHeader (const juce::String& name) const
{
    return std::any_of (headers.begin(), headers.end(), [&] (const auto& h) { return h.first.equalsIgnoreCase (name); });
}

juce::String StandInService::ReceivedRequest::headerBlock() const
{
    // Headers in arrival order, one per line, joined by CRLF with no trailing line break.
    juce::StringArray lines;
    for (const auto& [n, v] : headers)
        lines.add (n + ": " + v);
    return lines.joinIntoString ("\r\n");
}

//==============================================================================
StandInService::StandInService (StandInConfig c, std::uint32_t randomSeed)
    : config (std::move (c)), writer (randomSeed), random (randomSeed ^ 0x5bd1e995u)
{
    // Accounts are keyed by username, so a later configured account with the same name replaces an
    // earlier one. The service's own engine shares the seed but mixes it with a constant, so its
    // values differ from the writer's.
    for (const auto& a : config.accounts)
        accounts[a.username] = a;
    buildPacks();
}

StandInService::~StandInService() { stop(); }

void StandInService::buildPacks()
{
    // Pack banks given as a prompt are written once, with a seed taken from
    // the pack and bank names, so that a pack sounds the same on every run.
    juce::Array<juce::var> packs;
    if (const auto* list = config.packs.getArray())
    {
        for (const auto& p : *list)
        {
            auto pack = object();
            set (pack, "packId", p["packId"].toString());
            set (pack, "name", p["name"].toString());
            set (pack, "artist", p["artist"].toString());
            set (pack, "artist_url", p["artist_url"].toString());
            juce::Array<juce::var> banks;
            if (const auto* bankList = p["chord_banks"].getArray())
            {
                for (const auto& b : *bankList)
                {
                    auto bank = object();
                    set (bank, "name", b["name"].toString());
                    if (b.hasProperty ("prompt"))
                    {
                        // Each bank gets its own writer, so the session writer's random state
                        // never changes how a pack sounds. Pack banks are written with a level
                        // bias of 0.
                        ChordWriter packWriter (stableHash (p["packId"].toString() + "/" + b["name"].toString()));
                        juce::String unused;
                        auto music = packWriter.generate (b["prompt"].toString(), 0, unused);
                        set (bank, "chords", chordsToVar (packWriter.render (music), true));
                    }
                    else
                    {
                        // A bank without a prompt passes its chords through chordsFromVar, so
                        // their notes are capped and clamped like client input.
                        set (bank, "chords", chordsToVar (chordsFromVar (b["chords"]), true));
                    }
                    banks.add (bank);
                }
            }
            set (pack, "chord_banks", banks);
            packs.add (pack);
        }
    }
    builtPacks = packs;
}

int StandInService::start (int wantedPort)
{
    // Any running server is stopped first, so start can be called again to move to another port.
    stop();

    auto newServer = std::make_unique<httplib::Server>();
    // Every method on every path reaches handle, which decides what is known; the library's own
    // routing only forwards.
    auto handler = [this] (const httplib::Request& request, httplib::Response& response) { handle (request, response); };
    newServer->Get (".*", handler);
    newServer->Post (".*", handler);
    newServer->Put (".*", handler);
    newServer->Patch (".*", handler);
    newServer->Delete (".*", handler);
    // The library refuses request bodies larger than 4 MiB before handle runs.
    newServer->set_payload_max_length (4 * 1024 * 1024);
    // The library's own socket options share the port (SO_REUSEPORT), so a second
    // service on a port that one already serves would start, and the kernel would
    // split the connections between them. Without it binding a served port fails;
    // SO_REUSEADDR still allows a port whose last connections are closing.
    newServer->set_socket_options ([] (int socket) {
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });

    int bound = -1;
    // Port 0 asks the library for any free port. Binding is to the loopback address only, so only
    // this machine can connect.
    if (wantedPort == 0)
        bound = newServer->bind_to_any_port ("127.0.0.1");
    else if (newServer->bind_to_port ("127.0.0.1", wantedPort))
        bound = wantedPort;
    // A failed bind returns -1 with nothing started.
    if (bound <= 0)
        return -1;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // stopRequested is cleared so that interruptibleSleep waits again after an earlier stop.
        stopRequested = false;
        port = bound;
    }
    server = std::move (newServer);
    // The thread holds this flag through a shared pointer; it lets waitUntilListening give up when
    // listen_after_bind returns without the server ever running.
    listenEnded = std::make_shared<std::atomic<bool>> (false);
    serverThread = std::thread ([s = server.get(), ended = listenEnded] {
        s->listen_after_bind();
        *ended = true;
    });
    waitUntilListening();
    // listen_after_bind can return at once when it fails; the half-started service is then torn
    // down and -1 returned.
    if (! server->is_running())
    {
        stop();
        return -1;
    }
    return bound;
}

void StandInService::stop()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The flag and the port change under the lock first, so getPort reports -1 and any
        // sleeping fault delay sees the stop before the server goes down.
        stopRequested = true;
        port = -1;
    }
    // Wakes requests sleeping in interruptibleSleep, so they answer 503 instead of holding up the
    // join.
    stopping.notify_all();
    if (server != nullptr)
    {
        waitUntilListening();
        server->stop();
    }
    // Joining waits for listen to return. A second call finds no server and no thread, and only
    // sets the flags again.
    if (serverThread.joinable())
        serverThread.join();
    server.reset();
}

void StandInService::waitUntilListening() const
{
    // The server library's stop() does nothing before its accept loop runs, so
    // a stop() straight after start() would leave the loop running for ever.
    while (! server->is_running() && ! *listenEnded)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// Running means a port is recorded; stop sets it to -1 before it tears anything down.
bool StandInService::isRunning() const { return getPort() > 0; }

int StandInService::getPort() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return port;
}

// Built from the current port, so after stop it names port -1.
juce::String StandInService::getBaseUrl() const { return "http://127.0.0.1:" + juce::String (getPort()) + "/api"; }
juce::String StandInService::getLoginUrl() const { return getBaseUrl() + "/v1/login"; }

//==============================================================================
juce::File StandInService::defaultStateFileFor (const juce::File& configFile)
{
    return configFile.getSiblingFile ("standin-state.json");
}

StandInService::StateLoad StandInService::keepStateIn (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // The lock is held while the file is read and applied, so requests wait until the restore is
    // done.
    const std::lock_guard<std::mutex> guard (lock);
    stateFile = file;
    stateSaveFailed = false;

    // A missing file is not an error; the first save creates it.
    if (! file.exists())
        return { false, "no state file at " + path + " yet: starting from the configuration" };

    juce::FileInputStream input (file);
    // A path that exists but is not a file, such as a folder, ends here.
    if (! file.existsAsFile() || ! input.openedOk())
        return { false, "cannot read the state file " + path + ": starting from the configuration" };

    juce::String error;
    const auto state = parseState (input.readEntireStreamAsString(), error);
    if (! state)
        return { false, "the state file " + path + " is damaged (" + error + "): starting from the configuration" };

    int restoredAccounts = 0, restoredTokens = 0;
    // Only accounts that are in the configuration are restored, and tokens only for those users.
    // Saved entries for any other name are dropped. Passwords and emails always come from the
    // configuration.
    for (const auto& saved : state->accounts)
    {
        if (const auto it = accounts.find (saved.username); it != accounts.end())
        {
            it->second.credits = saved.credits;
            it->second.verified = saved.verified;
            it->second.ownedPacks = saved.ownedPacks;
            ++restoredAccounts;
        }
    }
    for (const auto& [token, username] : state->tokens)
    {
        if (accounts.count (username) > 0)
        {
            tokens[token] = username;
            ++restoredTokens;
        }
    }
    return { true, "continuing from the state file " + path + " (" + juce::String (restoredAccounts) + " account(s), "
                       + juce::String (restoredTokens) + " sign-in(s))" };
}

void StandInService::saveState()
{
    // Every caller holds the lock. With no state file set, a default File, nothing is written.
    if (stateFile == juce::File())
        return;

    juce::Array<juce::var> accountList, tokenList;
    // Only username, credits, verification and owned packs are written; passwords and emails stay
    // in the configuration file.
    for (const auto& [username, account] : accounts)
    {
        auto a = object();
        set (a, "username", username);
        set (a, "credits", account.credits);
        set (a, "verified", account.verified);
        if (account.ownedPacks)
        {
            juce::Array<juce::var> ids;
            for (const auto& id : *account.ownedPacks)
                ids.add (id);
            set (a, "ownedPacks", ids);
        }
        accountList.add (a);
    }
    // Sign-in tokens are saved too, so a client stays signed in across restarts of the service.
    for (const auto& [token, username] : tokens)
    {
        auto t = object();
        set (t, "token", token);
        set (t, "username", username);
        tokenList.add (t);
    }
    auto root = object();
    set (root, "version", 1);
    set (root, "accounts", accountList);
    set (root, "tokens", tokenList);

    // Written with the lock held, so the file never goes back to an older state.
    juce::String error;
    const auto saved = replacePrivately (stateFile, juce::JSON::toString (root), error);
    // The error is printed only for the first of a run of failures. A successful save clears the
    // flag, so a later failure is printed again.
    if (! saved && ! stateSaveFailed)
        std::cerr << "tolvo-standin: " << error << " (the state of this run will not be kept)" << std::endl;
    stateSaveFailed = ! saved;
}

void StandInService::addAccount (const StandInAccount& account)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Replaces any account with the same username and saves at once.
    accounts[account.username] = account;
    saveState();
}

std::optional<StandInAccount> StandInService::getAccount (const juce::String& username) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = accounts.find (username); it != accounts.end())
        return it->second;
    return std::nullopt;
}

void StandInService::setCredits (const juce::String& username, int credits)
{
    const std::lock_guard<std::mutex> guard (lock);
    // An unknown username is ignored and nothing is saved.
    if (const auto it = accounts.find (username); it != accounts.end())
    {
        it->second.credits = credits;
        saveState();
    }
}

void StandInService::setVerified (const juce::String& username, bool verified)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = accounts.find (username); it != accounts.end())
    {
        it->second.verified = verified;
        saveState();
    }
}

void StandInService::grantPack (const juce::String& username, const juce::String& packId)
{
    const std::lock_guard<std::mutex> guard (lock);
    // An account without an ownedPacks list already sees every pack, so nothing is added for it.
    if (const auto it = accounts.find (username); it != accounts.end() && it->second.ownedPacks)
    {
        it->second.ownedPacks->addIfNotAlreadyThere (packId);
        saveState();
    }
}

juce::String StandInService::issueToken (const juce::String& username)
{
    // The token is drawn before the lock is taken. One user may hold many tokens at once.
    const auto token = randomHex (32);
    const std::lock_guard<std::mutex> guard (lock);
    tokens[token] = username;
    saveState();
    return token;
}

void StandInService::setMinimumVersion (const juce::String& version)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Version settings are not part of the state file, so nothing is saved here.
    config.minimumVersion = version;
}

void StandInService::setLatestVersion (const juce::String& version)
{
    const std::lock_guard<std::mutex> guard (lock);
    config.latestVersion = version;
}

void StandInService::setCostPerGeneration (int credits)
{
    const std::lock_guard<std::mutex> guard (lock);
    config.costPerGeneration = std::max (0, credits);
}

std::vector<WrittenChord> StandInService::getSessionChords (const juce::String& sessionId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // Returns a copy of the chords last rendered for the session, or nothing for an unknown id.
    if (const auto it = sessions.find (sessionId); it != sessions.end())
        return it->second.written;
    return {};
}

juce::String StandInService::getSessionKey (const juce::String& sessionId) const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = sessions.find (sessionId); it != sessions.end())
        return it->second.music.key.name();
    return {};
}

void StandInService::setFault (Endpoint endpoint, const Fault& fault)
{
    const std::lock_guard<std::mutex> guard (lock);
    // One fault per endpoint: setting it again replaces the old one, countdown included.
    faults[endpoint] = fault;
}

void StandInService::clearFaults()
{
    const std::lock_guard<std::mutex> guard (lock);
    faults.clear();
}

std::vector<StandInService::ReceivedRequest> StandInService::getRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

void StandInService::clearRequests()
{
    const std::lock_guard<std::mutex> guard (lock);
    received.clear();
}

bool StandInService::waitForRequests (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // Counts every request recorded since the last clearRequests, not only those that arrive
    // during the wait. With two already recorded, a count of 2 returns true at once.
    return requestArrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
}

bool StandInService::interruptibleSleep (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    // True when the whole time passed; false as soon as stop is requested, and at once if it
    // already was.
    return ! stopping.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopRequested; });
}

//==============================================================================
std::optional<StandInService::Endpoint> StandInService::endpointOf (const juce::String& method, const juce::String& path) const
{
    // Paths are matched exactly, after handle has removed the query.
    if (method == "POST" && path == "/api/v1/login")
        return Endpoint::login;
    if (method == "POST" && path == "/api/sessions")
        return Endpoint::newSession;
    if (method == "GET" && path == "/api/sessions/config")
        return Endpoint::config;
    // "/api/sessions/" is 14 characters, and the rest is the session id, which must be non-empty
    // and contain no slash. A POST to /api/sessions/config is therefore a change to a session
    // named config.
    if (method == "POST" && path.startsWith ("/api/sessions/") && path.length() > 14 && ! path.substring (14).containsChar ('/'))
        return Endpoint::modify;
    if (method == "GET" && path == "/api/packs")
        return Endpoint::packs;
    if (method == "POST" && path == "/api/telemetry")
        return Endpoint::telemetry;
    return std::nullopt;
}

void StandInService::handle (const httplib::Request& request, httplib::Response& response)
{
    ReceivedRequest r;
    r.method = fromStd (request.method);
    r.target = fromStd (request.target);
    for (const auto& [name, value] : request.headers)
    {
        // The server library adds these for its own bookkeeping; they did not come from the client.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
            continue;
        r.headers.emplace_back (fromStd (name), fromStd (value));
    }
    r.body = fromStd (request.body);

    const auto path = r.target.upToFirstOccurrenceOf ("?", false, false);
    const auto endpoint = endpointOf (r.method, path);

    std::optional<Fault> fault;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Every request is recorded before any fault or routing, even one for an unknown path.
        received.push_back (r);
        if (endpoint)
        {
            if (auto it = faults.find (*endpoint); it != faults.end())
            {
                fault = it->second;
                // A fault with times above 0 counts down and is removed when it reaches 0; with
                // times 0 or below it stays for every request. With times 2, the first two
                // requests get the fault and the third is served normally.
                if (it->second.times > 0 && --it->second.times == 0)
                    faults.erase (it);
            }
        }
    }
    // Waiters are woken after the lock is released, so they can take it at once.
    requestArrived.notify_all();

    Reply reply;
    // A delay alone falls through to the branches below once it has passed, so a slow but correct
    // answer needs no status. A stop during the delay answers 503.
    if (fault && fault->delayMs > 0 && ! interruptibleSleep (fault->delayMs))
    {
        reply = { 503, errorBody ("The service is shutting down"), true };
    }
    else if (fault && fault->notJson)
    {
        // An HTML body, with status 200 unless the fault gives one, to test clients against a
        // reply that is not JSON.
        reply = { fault->status != 0 ? fault->status : 200, "<html><body>Service temporarily unavailable</body></html>", false };
    }
    else if (fault && fault->status != 0)
    {
        // An empty fault body is replaced by a JSON error.
        reply = { fault->status, fault->body.isNotEmpty() ? fault->body : errorBody ("Injected fault"), true };
    }
    else if (! endpoint)
    {
        reply = { 404, errorBody ("Not found"), true };
    }
    else
    {
        reply = route (r, *endpoint);
    }

    response.status = reply.status;
    response.set_content (toStd (reply.body), reply.json ? "application/json" : "text/html");
}

std::optional<juce::String> StandInService::userForToken (const ReceivedRequest& request) const
{
    const auto authorization = request.header ("Authorization");
    // The "Bearer " prefix is case-sensitive. The token after it is trimmed and must belong to an
    // account that still exists.
    if (! authorization.startsWith ("Bearer "))
        return std::nullopt;
    const auto token = authorization.substring (7).trim();
    const std::lock_guard<std::mutex> guard (lock);
    if (const auto it = tokens.find (token); token.isNotEmpty() && it != tokens.end() && accounts.count (it->second) > 0)
        return it->second;
    return std::nullopt;
}

StandInService::Reply StandInService::route (const ReceivedRequest& request, Endpoint endpoint)
{
    // Login is the only endpoint reachable without a token; every other known endpoint answers 401
    // without one.
    if (endpoint == Endpoint::login)
        return login (request);

    const auto user = userForToken (request);
    if (! user)
        return { 401, errorBody ("Unauthorized"), true };

    const auto path = request.target.upToFirstOccurrenceOf ("?", false, false);
    switch (endpoint)
    {
        case Endpoint::newSession: return newSession (request, *user);
        case Endpoint::modify: return modify (request, *user, path.substring (14));
        // id-only=1 is looked for anywhere in the query string.
        case Endpoint::packs: return packs (request.target.fromFirstOccurrenceOf ("?", false, false).contains ("id-only=1"), *user);
        case Endpoint::config: return configuration();
        case Endpoint::telemetry: return telemetry (request, *user);
        case Endpoint::login: break;
    }
    return { 404, errorBody ("Not found"), true };
}

//==============================================================================
StandInService::Reply StandInService::login (const ReceivedRequest& request)
{
    const auto body = parseObject (request.body);
    // Unlike the other errors, this 400 is sent as plain text with an HTML content type, not as
    // JSON.
    if (! body)
        return { 400, "Bad request: the body must be a JSON object with \"email\" and \"password\"", false };

    const auto name = (*body)["email"].toString();
    const auto password = (*body)["password"].toString();

    const std::lock_guard<std::mutex> guard (lock);
    // The email field matches either the username or the email, ignoring case, and the first
    // account whose password also matches signs in. Each login adds a new token and leaves older
    // ones valid. An unknown name and a wrong password give the same 404.
    for (const auto& [username, account] : accounts)
    {
        const bool nameMatches = name.isNotEmpty() && (name.equalsIgnoreCase (account.username) || name.equalsIgnoreCase (account.email));
        if (nameMatches && sameSecret (password, account.password))
        {
            const auto token = randomHex (32);
            tokens[token] = username;
            saveState();

            auto user = object();
            set (user, "username", account.username);
            set (user, "email", account.email);
            set (user, "aiChordsCredits", account.credits);
            set (user, "verified", account.verified);
            auto reply = object();
            set (reply, "token", token);
            set (reply, "user", user);
            return { 200, juce::JSON::toString (reply, true), true };
        }
    }
    return { 404, errorBody ("Incorrect username or password"), true };
}

std::optional<StandInService::Reply> StandInService::chargeForGeneration (const juce::String& user)
{
    // Called with the lock held.
    auto& account = accounts[user];
    // Verification is checked before credits, so an unverified account with credits still gets
    // 428.
    if (! account.verified)
        return Reply { 428, errorBody ("Verify your account to get additional credits"), true };
    // Zero credits always refuse, even when a generation costs nothing. With 3 credits and a cost
    // of 5 the reply is 402; with 1 credit and a cost of 0 the request passes and the balance
    // stays 1.
    if (account.credits <= 0 || account.credits < config.costPerGeneration)
        return Reply { 402, errorBody ("Not enough credits"), true };
    account.credits -= config.costPerGeneration;
    saveState();
    return std::nullopt;
}

StandInService::Reply StandInService::sessionReply (const juce::String& sessionId, const Session& session, const juce::String& text, int credits)
{
    auto reply = object();
    set (reply, "success", true);
    set (reply, "id", sessionId);
    set (reply, "model", session.model);
    set (reply, "rawResponse", text);
    // credits is the balance after any charge.
    set (reply, "newCreditBalance", credits);
    set (reply, "chords", chordsToVar (session.written, false));
    return { 200, juce::JSON::toString (reply, true), true };
}

StandInService::Reply StandInService::emptyPromptReply (const juce::String& sessionId, int credits)
{
    // Nothing to write from: the service answers without success and charges nothing.
    auto reply = object();
    set (reply, "success", false);
    set (reply, "id", sessionId);
    set (reply, "rawResponse", "Describe the chords you would like, for example \"dreamy neo-soul chords in D minor\".");
    set (reply, "newCreditBalance", credits);
    set (reply, "chords", juce::Array<juce::var>());
    return { 200, juce::JSON::toString (reply, true), true };
}

StandInService::Reply StandInService::newSession (const ReceivedRequest& request, const juce::String& user)
{
    // The whole request, chord writing included, runs under the lock, so sessions are written one
    // at a time with the shared writer.
    const std::lock_guard<std::mutex> guard (lock);
    // The version check comes first, so an old client is refused before its body is read or
    // anything is charged. A missing header reads as an empty version, which counts as older.
    if (isOlder (request.header ("X-Tolvo-Version"), config.minimumVersion))
        return { 409, errorBody ("Client is too old; please update to " + config.minimumVersion + " or newer"), true };

    const auto body = parseObject (request.body);
    if (! body || ! (*body)["message"].isString())
        return { 400, errorBody ("The body must be a JSON object with a \"message\""), true };

    const auto prompt = (*body)["message"].toString().trim();
    auto& account = accounts[user];
    // An empty or blank prompt is answered without success and without a charge, and no session is
    // made.
    if (prompt.isEmpty())
        return emptyPromptReply ({}, account.credits);

    // The charge comes before any writing, so a refused request leaves no session behind.
    if (auto refusal = chargeForGeneration (user))
        return *refusal;

    Session session;
    session.owner = user;
    session.model = config.defaultModel;
    int levelBias = 0;
    // A requested model is used only when its id is in the configured list; otherwise the default
    // stays. The second loop then takes the bias of whichever model the session ended with, so a
    // default-model session gets the default's bias.
    if (const auto wanted = (*body)["model"].toString(); wanted.isNotEmpty())
        for (const auto& m : config.models)
            if (m.id == wanted)
            {
                session.model = m.id;
                levelBias = m.levelBias;
            }
    if (levelBias == 0)
        for (const auto& m : config.models)
            if (m.id == session.model)
                levelBias = m.levelBias;

    juce::String text;
    const auto seed = (*body)["existingBank"];
    // With a readable seed bank, the prompt is applied as a change to it. A bank whose chords
    // cannot be read falls back to a fresh session written from the prompt.
    if (seed.isObject())
    {
        session.music = writer.fromChords (chordsFromVar (seed["chords"]));
        if (session.music.chords.empty())
            session.music = writer.generate (prompt, levelBias, text);
        else
            text = "Started from \"" + seed["name"].toString() + "\" (" + session.music.key.name() + "). " + writer.modify (session.music, prompt);
    }
    else
    {
        session.music = writer.generate (prompt, levelBias, text);
    }
    session.written = writer.render (session.music);

    // The id joins a running counter with 12 random hex digits, so no two ids repeat within one
    // run.
    const auto id = "ses_" + juce::String (++sessionCounter) + "_" + randomHex (6);
    sessions[id] = session;
    // account refers to the map entry the charge reduced, so the reply shows the balance after the
    // charge.
    return sessionReply (id, session, text, account.credits);
}

StandInService::Reply StandInService::modify (const ReceivedRequest& request, const juce::String& user, const juce::String& sessionId)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = sessions.find (sessionId);
    // A session owned by another user answers the same 404 as a missing one.
    if (it == sessions.end() || it->second.owner != user)
        return { 404, errorBody ("No such session"), true };

    const auto body = parseObject (request.body);
    if (! body || ! (*body)["message"].isString())
        return { 400, errorBody ("The body must be a JSON object with a \"message\""), true };

    const auto prompt = (*body)["message"].toString().trim();
    if (prompt.isEmpty())
        return emptyPromptReply (sessionId, accounts[user].credits);

    if (auto refusal = chargeForGeneration (user))
        return *refusal;

    auto& session = it->second;
    // The follow-up changes the stored music in place, and the rendered chords are replaced, so
    // getSessionChords sees the new state.
    const auto text = writer.modify (session.music, prompt);
    session.written = writer.render (session.music);
    return sessionReply (sessionId, session, text, accounts[user].credits);
}

StandInService::Reply StandInService::packs (bool idOnly, const juce::String& user)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Only the packs the account owns are listed, in the order of the packs file.
    const auto account = accounts.find (user);
    // An account without an ownedPacks list sees every pack.
    const auto owns = [&] (const juce::var& pack) {
        return account == accounts.end() || ! account->second.ownedPacks
               || account->second.ownedPacks->contains (pack["packId"].toString());
    };

    juce::Array<juce::var> list;
    if (const auto* all = builtPacks.getArray())
        for (const auto& p : *all)
        {
            if (! owns (p))
                continue;

            // The id-only form keeps just packId and name for each pack.
            if (idOnly)
            {
                auto o = object();
                set (o, "packId", p["packId"]);
                set (o, "name", p["name"]);
                list.add (o);
            }
            else
            {
                list.add (p);
            }
        }

    auto reply = object();
    set (reply, "packs", list);
    return { 200, juce::JSON::toString (reply, true), true };
}

StandInService::Reply StandInService::configuration()
{
    const std::lock_guard<std::mutex> guard (lock);
    // levelBias stays on the service's side; clients see only id, display name and tag.
    juce::Array<juce::var> models;
    for (const auto& m : config.models)
    {
        auto o = object();
        set (o, "id", m.id);
        set (o, "displayName", m.displayName);
        set (o, "tag", m.tag);
        models.add (o);
    }
    auto reply = object();
    set (reply, "models", models);
    set (reply, "defaultModel", config.defaultModel);
    return { 200, juce::JSON::toString (reply, true), true };
}

StandInService::Reply StandInService::telemetry (const ReceivedRequest& request, const juce::String& user)
{
    // The body must be a JSON object, but nothing in it is used. The reply carries the caller's
    // credits and the latest version.
    if (! parseObject (request.body))
        return { 400, errorBody ("The body must be a JSON object"), true };

    const std::lock_guard<std::mutex> guard (lock);
    const auto& account = accounts[user];
    auto u = object();
    set (u, "username", account.username);
    set (u, "aiChordsCredits", account.credits);
    auto reply = object();
    set (reply, "user", u);
    set (reply, "latestVersion", config.latestVersion);
    return { 200, juce::JSON::toString (reply, true), true };
}
} // namespace tolvo::standin
