#include "core/TolvoApp.h"

#include "core/DataFile.h"
#include "core/JsonValues.h"
#include "core/LanguageInfo.h"
#include "core/UiTexts.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <mutex>
#include <random>

namespace
{
constexpr const char* pluginVersion = "1.6.0";
constexpr const char* dataFolderName = "orva-tolvo";
constexpr const char* dataFileName = "data.json";
constexpr const char* backupFileName = "data.json.bak";
constexpr const char* logFolderName = "orva-tolvo-logs";

/** How long a save waits for another process's save of the same data file. */
constexpr int folderLockTimeoutMs = 10000;

//==============================================================================
// JUCE's leak detector counts each class in a function-local static, made when
// the class's first object is made, and reports the objects still counted when
// that static is destroyed. The one instance is a function-local static too, and
// statics are destroyed in the reverse order of their construction: the counter
// of a class whose first object the instance takes only later (the first bank
// generated in a process with no history) would be destroyed, and report it,
// before the instance lets go of it when the plug-in file unloads. The instance
// makes the counters of the classes it owns while it is being constructed, so
// that they outlive it.
template <typename... Classes>
void makeLeakCounters()
{
#if JUCE_CHECK_MEMORY_LEAKS
    ((void) juce::LeakedObjectDetector<Classes>(), ...);
#endif
}

//==============================================================================
// Service addresses for the instance not yet constructed (tests point it at a stand-in).
struct ServiceAddresses
{
    std::mutex lock;
    juce::String serviceUrl { TOLVO_SERVICE_URL };
    juce::String signInUrl { TOLVO_LOGIN_URL };
};

ServiceAddresses& serviceAddresses()
{
    static ServiceAddresses addresses;
    return addresses;
}

juce::String configuredServiceUrl()
{
    auto& a = serviceAddresses();
    const std::lock_guard<std::mutex> sl (a.lock);
    return a.serviceUrl;
}

juce::String configuredSignInUrl()
{
    auto& a = serviceAddresses();
    const std::lock_guard<std::mutex> sl (a.lock);
    return a.signInUrl;
}

/** The low 8 bits of an integer member, unsigned ("velocityLevel" 300 reads as 44). */
uint8_t readUint8 (const juce::var& value)
{
    return static_cast<uint8_t> (tolvo::json::readInt (value) & 0xff);
}

/** A finite double; JSON cannot hold anything else, and writing an infinity back would
    make the whole file unreadable at the next start. */
double readFiniteDouble (const juce::var& value, double fallback)
{
    const auto d = tolvo::json::readDouble (value, fallback);
    return std::isfinite (d) ? d : fallback;
}
} // namespace

//==============================================================================
/** A copy of everything the data file holds, taken under the state lock. */
struct TolvoApp::Snapshot
{
    juce::String apiToken, username;
    int32_t credits = 0;
    bool updateHasNagged = false, fileLoggingEnabled = false;
    juce::String lang;
    uint8_t velocityLevel = 0;
    int32_t strumDelayMs = 0;
    uint8_t velocityHumanize = 0;
    int32_t strumDirection = 0;
    double strumHumanize = 0.0;
    int32_t chordTriggerCount = 0, chordTriggerDeltaCount = 0;
    std::string installId;
    std::vector<std::shared_ptr<tolvo::ChordBank>> savedChordBanks;
    std::vector<ChordBankResponse> chordBankHistory;
    std::vector<ChordPack> chord_packs;
};

/** One history entry's text at the indentation of the data file's history, with what it
    was made from: the entry's bank and response text (shared, so that the same ones are
    recognised by address) and the only parts of a stored entry that change, the
    favourite marks of its chords. */
struct TolvoApp::EntryText
{
    std::shared_ptr<tolvo::ChordBank> bank;
    juce::String rawResponse;
    int32_t statusCode = 0, credits = 0;
    std::vector<bool> favourites;
    std::string text;

    bool matches (const ChordBankResponse& entry) const noexcept
    {
        if (bank != entry.chords || statusCode != entry.statusCode || credits != entry.credits
            || rawResponse.getCharPointer().getAddress() != entry.rawResponse.getCharPointer().getAddress()
            || favourites.size() != bank->chords.size())
            return false;

        for (size_t i = 0; i < favourites.size(); ++i)
            if (favourites[i] != bank->chords[i].favorited.load (std::memory_order_relaxed))
                return false;

        return true;
    }

    void make (const ChordBankResponse& entry)
    {
        bank = entry.chords;
        rawResponse = entry.rawResponse;
        statusCode = entry.statusCode;
        credits = entry.credits;
        favourites.clear();

        // The marks are read before the text, so a mark changed in between makes the
        // next save write the entry again.
        for (const auto& chord : bank->chords)
            favourites.push_back (chord.favorited.load (std::memory_order_relaxed));

        // juce::JSON's layout at the top level, moved in by the two levels of the file's
        // object and its history array (juce escapes every line break inside texts).
        const auto topLevel = juce::JSON::toString (entry.toVar());
        const auto* bytes = topLevel.toRawUTF8();
        text.clear();
        text.reserve (topLevel.getNumBytesAsUTF8() + 512);

        for (auto* c = bytes; *c != 0; ++c)
        {
            text += *c;

            if (*c == '\n')
                text += "    ";
        }
    }
};

//==============================================================================
bool isNewerVersion (const juce::String& current, const juce::String& latest)
{
    if (latest.isEmpty())
        return false;

    juce::StringArray currentFields, latestFields;
    currentFields.addTokens (current, ".", "");
    latestFields.addTokens (latest, ".", "");

    for (int field = 0; field < 3; ++field)
    {
        const auto a = tolvo::json::readDecimalPrefix (currentFields[field]);
        const auto b = tolvo::json::readDecimalPrefix (latestFields[field]);

        if (b > a)
            return true;

        if (b < a)
            return false;
    }

    return false;
}

//==============================================================================
TolvoApp& TolvoApp::getInstance()
{
    // A function-local static: constructed once, thread-safely, by the first caller.
    static TolvoApp instance;
    return instance;
}

void TolvoApp::useServiceAddresses (const juce::String& serviceUrl, const juce::String& signInUrl)
{
    auto& a = serviceAddresses();
    const std::lock_guard<std::mutex> sl (a.lock);
    a.serviceUrl = serviceUrl;
    a.signInUrl = signInUrl;
}

TolvoApp::TolvoApp()
    : apiClient (configuredServiceUrl(), configuredSignInUrl()),
      liveness (std::make_shared<Liveness>())
{
    liveness->owner = this;
    makeLeakCounters<tolvo::ChordBank, juce::FileLogger>();

    ensureLoaded();

    if (fileLoggingEnabled)
        enableFileLogging();

    apiClient.setApiToken (apiToken);
    apiClient.setInstallId (installId);
}

TolvoApp::~TolvoApp()
{
    // The request threads end (or are given up on) while the whole object still exists.
    apiClient.cancelRunningRequests (3000);

    {
        const std::lock_guard<std::mutex> sl (liveness->lock);
        liveness->owner = nullptr;
    }

    if (fileLogger != nullptr && juce::Logger::getCurrentLogger() == fileLogger.get())
        juce::Logger::setCurrentLogger (nullptr);
}

//==============================================================================
bool TolvoApp::isLoggedIn()
{
    ensureLoaded();
    const juce::ScopedLock sl (stateLock);
    return apiToken.isNotEmpty();
}

void TolvoApp::setApiToken (const juce::String& token)
{
    const juce::ScopedLock sl (stateLock);
    apiToken = token;
}

void TolvoApp::setLanguage (const juce::String& code)
{
    {
        const juce::ScopedLock sl (stateLock);
        dirty = true;
        lang = code;
    }

    // "en" removes any translation; a code without a row leaves the current one.
    LanguageInfo::installTranslation (code);

    // The listeners touch components, so they hear of it on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
        languageEvent.send (code);
    else
        languageEvent.sendAsync (code);
}

void TolvoApp::enableFileLogging()
{
    const auto folder = getLogFolder();

    if (folder == juce::File() || ! folder.createDirectory().wasOk())
        return;

    // The name that juce::FileLogger::createDateStampedLogger gives, in this system's log folder.
    const auto file = folder.getChildFile (juce::String ("tolvo-plugin")
                                           + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"))
                          .withFileExtension (".log")
                          .getNonexistentSibling();

    auto logger = std::make_unique<juce::FileLogger> (file, "Orva Tolvo Plugin Logs", 0);
    juce::Logger::setCurrentLogger (logger.get());
    fileLogger = std::move (logger); // the previous logger goes only after the new one is current
}

void TolvoApp::countChordTrigger() noexcept
{
    // The counters go up before the mark is set: a save that cleared the mark before
    // reading them either sees the new counts or leaves the mark set for the next save.
    chordTriggerCount.fetch_add (1);
    chordTriggerDeltaCount.fetch_add (1);
    dirty = true;
}

void TolvoApp::setPluginHostDesc (const juce::String& description)
{
    const juce::ScopedLock sl (stateLock);
    pluginHostDesc = description;
}

juce::String TolvoApp::getPluginHostDesc() const
{
    const juce::ScopedLock sl (stateLock);
    return pluginHostDesc;
}

juce::String TolvoApp::getLanguage() const
{
    const juce::ScopedLock sl (stateLock);
    return lang;
}

std::vector<ChordBankResponse> TolvoApp::getHistorySnapshot() const
{
    const juce::ScopedLock sl (stateLock);
    return chordBankHistory;
}

std::optional<ChordBankResponse> TolvoApp::getHistoryEntry (size_t index) const
{
    const juce::ScopedLock sl (stateLock);

    if (index < chordBankHistory.size())
        return chordBankHistory[index];

    return std::nullopt;
}

size_t TolvoApp::getHistorySize() const
{
    const juce::ScopedLock sl (stateLock);
    return chordBankHistory.size();
}

std::vector<ChordPack> TolvoApp::getPacksSnapshot() const
{
    const juce::ScopedLock sl (stateLock);
    return chord_packs;
}

bool TolvoApp::hasPack (const juce::String& packId) const
{
    const juce::ScopedLock sl (stateLock);

    for (const auto& pack : chord_packs)
        if (pack.packId == packId)
            return true;

    return false;
}

std::shared_ptr<tolvo::ChordBank> TolvoApp::makePackBank (size_t packIndex, size_t bankIndex) const
{
    const juce::ScopedLock sl (stateLock);

    if (packIndex >= chord_packs.size() || bankIndex >= chord_packs[packIndex].chord_banks.size())
        return nullptr;

    const auto& pack = chord_packs[packIndex];
    return pack.chord_banks[bankIndex].toChordBank (pack.name);
}

//==============================================================================
juce::File TolvoApp::getDataFile()
{
    const auto root = tolvo::datafile::userDataRoot();

    if (root == juce::File())
        return {};

    return root.getChildFile (dataFolderName).getChildFile (dataFileName);
}

juce::File TolvoApp::getLogFolder()
{
    const auto root = tolvo::datafile::userDataRoot();

    if (root == juce::File())
        return {};

    return root.getChildFile (logFolderName);
}

bool TolvoApp::ensureLoaded()
{
    if (loaded)
        return true;

    const auto file = getDataFile();

    if (file == juce::File() || ! file.existsAsFile())
    {
        installId = generateInstallId();
        loaded = true;
        return false;
    }

    // Read while no other process replaces the file, so the stamp is that of the text.
    // Without the lock the file is read all the same: a stamp that does not match only
    // makes the next save read the file again.
    juce::var parsed;
    {
        const juce::ScopedLock writing (saveLock);
        const tolvo::datafile::FolderLock folderLock (file.getParentDirectory(), folderLockTimeoutMs);
        lastFile.stamp = tolvo::datafile::stampOf (file);

        juce::FileInputStream in (file);

        if (in.openedOk())
            parsed = tolvo::json::parse (in.readEntireStreamAsString());
    }

    if (parsed.isObject())
    {
        fromJSON (parsed);

        const juce::ScopedLock writing (saveLock);
        const juce::ScopedLock sl (stateLock);
        lastFile.remember (lastFile.stamp, chordBankHistory, chord_packs);
    }
    else
    {
        keepUnreadableDataFile (file);
        installId = generateInstallId();
    }

    loaded = true;
    return true;
}

void TolvoApp::keepUnreadableDataFile (const juce::File& file)
{
    // An empty file holds nothing worth keeping.
    if (file.getSize() == 0)
        return;

    const auto backup = file.getSiblingFile (backupFileName);

    if (tolvo::datafile::copyPrivately (file, backup))
        juce::Logger::writeToLog ("Data file could not be read; kept a copy at " + backup.getFullPathName());
    else
        juce::Logger::writeToLog ("Data file could not be read, and no copy of it could be kept at " + backup.getFullPathName());
}

void TolvoApp::fromJSON (const juce::var& value)
{
    using namespace tolvo::json;

    const auto has = [&value] (const char* key) { return value.hasProperty (key); };
    const auto get = [&value] (const char* key) { return member (value, key); };

    const juce::ScopedLock sl (stateLock);

    apiToken = readText (get ("apiToken"));

    if (has ("username"))
        username = readText (get ("username"));

    credits = readInt (get ("credits"));
    updateHasNagged = readBool (get ("updateHasNagged"));
    fileLoggingEnabled = readBool (get ("fileLoggingEnabled"));

    if (has ("lang"))
        lang = readText (get ("lang"));

    if (has ("velocityLevel"))
        velocityLevel = readUint8 (get ("velocityLevel"));

    if (has ("strumDelayMs"))
        strumDelayMs = readInt (get ("strumDelayMs"));

    if (has ("velocityHumanize"))
        velocityHumanize = readUint8 (get ("velocityHumanize"));

    if (has ("strumDirection"))
        strumDirection = readInt (get ("strumDirection"));

    if (has ("strumHumanize"))
        strumHumanize = readFiniteDouble (get ("strumHumanize"), strumHumanize);

    if (has ("installId"))
        installId = readText (get ("installId")).toStdString();
    else
        installId = generateInstallId();

    chordTriggerCount = readInt (get ("chordTriggerCount"));
    chordTriggerDeltaCount = readInt (get ("chordTriggerDeltaCount"));

    if (const auto* banks = get ("savedChordBanks").getArray())
    {
        savedChordBanks.clear();

        for (const auto& element : *banks)
            savedChordBanks.push_back (tolvo::ChordBank::fromVar (element));
    }

    if (const auto* history = get ("chordBankHistory").getArray())
    {
        chordBankHistory.clear();

        for (const auto& element : *history)
            if (auto entry = ChordBankResponse::fromVar (element))
                chordBankHistory.push_back (std::move (*entry));
    }

    if (const auto* packs = get ("chord_packs").getArray())
    {
        chord_packs.clear();

        for (const auto& element : *packs)
            chord_packs.push_back (ChordPack::fromVar (element));
    }
}

TolvoApp::Snapshot TolvoApp::takeSnapshot() const
{
    Snapshot s;
    s.apiToken = apiToken;
    s.username = username;
    s.credits = credits;
    s.updateHasNagged = updateHasNagged;
    s.fileLoggingEnabled = fileLoggingEnabled;
    s.lang = lang;
    s.velocityLevel = velocityLevel;
    s.strumDelayMs = strumDelayMs;
    s.velocityHumanize = velocityHumanize;
    s.strumDirection = strumDirection;
    s.strumHumanize = strumHumanize;
    s.chordTriggerCount = chordTriggerCount;
    s.chordTriggerDeltaCount = chordTriggerDeltaCount;
    s.installId = installId;
    s.savedChordBanks = savedChordBanks;
    s.chordBankHistory = chordBankHistory;
    s.chord_packs = chord_packs;
    return s;
}

juce::var TolvoApp::snapshotToVar (const Snapshot& s, bool withHistory)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty ("version", 1);
    object->setProperty ("apiToken", s.apiToken);
    object->setProperty ("username", s.username);
    object->setProperty ("credits", s.credits);
    object->setProperty ("updateHasNagged", s.updateHasNagged);
    object->setProperty ("fileLoggingEnabled", s.fileLoggingEnabled);
    object->setProperty ("lang", s.lang);
    object->setProperty ("velocityLevel", (int) s.velocityLevel);
    object->setProperty ("strumDelayMs", s.strumDelayMs);
    object->setProperty ("velocityHumanize", (int) s.velocityHumanize);
    object->setProperty ("strumDirection", s.strumDirection);
    object->setProperty ("strumHumanize", s.strumHumanize);
    object->setProperty ("chordTriggerCount", s.chordTriggerCount);
    object->setProperty ("chordTriggerDeltaCount", s.chordTriggerDeltaCount);
    object->setProperty ("installId", juce::String (s.installId));

    juce::Array<juce::var> banks;
    for (const auto& bank : s.savedChordBanks)
        if (bank != nullptr)
            banks.add (bank->toVar());
    object->setProperty ("savedChordBanks", banks);

    juce::Array<juce::var> history;

    if (withHistory)
    {
        history.ensureStorageAllocated ((int) s.chordBankHistory.size());
        for (const auto& entry : s.chordBankHistory)
            if (entry.chords != nullptr)
                history.add (entry.toVar());
    }

    object->setProperty ("chordBankHistory", history);

    juce::Array<juce::var> packs;
    for (const auto& pack : s.chord_packs)
        packs.add (pack.toVar());
    object->setProperty ("chord_packs", packs);

    return result;
}

juce::var TolvoApp::toJSON() const
{
    Snapshot s;
    {
        const juce::ScopedLock sl (stateLock);
        s = takeSnapshot();
    }
    return snapshotToVar (s);
}

bool TolvoApp::writeFileText (const Snapshot& s, juce::OutputStream& out)
{
    // Everything but the history through juce::JSON, then the history written where
    // juce wrote its empty array, from the entries' kept texts.
    const auto head = juce::JSON::toString (snapshotToVar (s, false));
    const juce::String marker ("\r\n  \"chordBankHistory\": []");
    const auto at = head.indexOf (marker);

    if (at < 0)
    {
        jassertfalse;
        return out.writeText (juce::JSON::toString (snapshotToVar (s)), false, false, nullptr);
    }

    const auto& history = s.chordBankHistory;
    historyTexts.resize (history.size());

    for (size_t i = 0; i < history.size(); ++i)
    {
        auto& kept = historyTexts[i];

        if (history[i].chords == nullptr)
            kept = {};
        else if (! kept.matches (history[i]))
            kept.make (history[i]);
    }

    const std::string headText (head.toRawUTF8());
    const auto split = (size_t) head.substring (0, at + marker.length() - 2).getNumBytesAsUTF8();
    const auto put = [&out] (const char* data, size_t size) { return out.write (data, size); };

    bool ok = put (headText.data(), split);
    bool first = true;

    for (const auto& kept : historyTexts)
    {
        if (kept.bank == nullptr)
            continue;

        ok = ok && (first ? put ("[\r\n    ", 7) : put (",\r\n    ", 7)) && put (kept.text.data(), kept.text.size());
        first = false;
    }

    ok = ok && (first ? put ("[]", 2) : put ("\r\n  ]", 5));
    return ok && put (headText.data() + split + 2, headText.size() - split - 2);
}

std::string TolvoApp::toFileText()
{
    const juce::ScopedLock writing (saveLock);

    Snapshot s;
    {
        const juce::ScopedLock sl (stateLock);
        s = takeSnapshot();
    }

    juce::MemoryOutputStream text;
    writeFileText (s, text);
    return { static_cast<const char*> (text.getData()), text.getDataSize() };
}

void TolvoApp::addChangesFromFile (const juce::File& file)
{
    const auto changes = tolvo::datafile::addChangesFromFile (file, lastFile, chordBankHistory, chord_packs, stateLock);

    if (changes.unreadable)
        keepUnreadableDataFile (file);

    if (changes.addedEntries > 0 || changes.addedPacks > 0)
        juce::Logger::writeToLog ("Data file: kept " + juce::String ((int) changes.addedEntries) + " history entries and "
                                  + juce::String ((int) changes.addedPacks) + " packs saved by another process");

    if (changes.addedPacks > 0)
        packsUpdatedEvent.sendAsync (true);
}

bool TolvoApp::save()
{
    const auto file = getDataFile();

    // Without an application-data folder the data lives in memory only.
    if (file == juce::File())
        return false;

    // Held from the snapshot to the end of the write, so two saves never write at once
    // and the one that writes last also holds the newest snapshot.
    const juce::ScopedLock writing (saveLock);
    const auto folder = file.getParentDirectory();
    bool written = false;

    if (tolvo::datafile::makePrivateFolder (folder))
    {
        // The same for every process that saves into this folder, from the check of
        // the file to the end of the write.
        const tolvo::datafile::FolderLock folderLock (folder, folderLockTimeoutMs);

        if (folderLock.isLocked())
        {
            addChangesFromFile (file);

            Snapshot s;
            {
                const juce::ScopedLock sl (stateLock);
                // Cleared before the copy: whatever changes from here on marks the data again.
                dirty = false;
                s = takeSnapshot();
            }

            written = tolvo::datafile::replacePrivatelyWith (file, [this, &s] (juce::OutputStream& out) { return writeFileText (s, out); });

            if (written)
                lastFile.remember (tolvo::datafile::stampOf (file), std::move (s.chordBankHistory), s.chord_packs);
        }
    }

    if (! written)
        dirty = true; // so the next save tries again

    return written;
}

std::string TolvoApp::generateInstallId()
{
    std::random_device device;
    std::mt19937 generator (device());

    uint8_t bytes[11];
    for (auto& b : bytes)
        b = static_cast<uint8_t> (generator() >> 24);

    const auto hex = [&bytes] (int index) { return juce::String::toHexString (bytes[index]).paddedLeft ('0', 2); };

    juce::String id;
    id << hex (0) << hex (1) << "-" << hex (2) << "-4" << hex (3) << "-a" << hex (4) << "-";

    for (int i = 5; i < 11; ++i)
        id << hex (i);

    return id.toStdString();
}

//==============================================================================
LoginResponse TolvoApp::login (juce::String user, juce::String password)
{
    auto reply = apiClient.login (user, password);

    // A reply without a token would leave the user signed out while reporting success.
    if (reply.success && reply.token.isEmpty())
    {
        reply.success = false;
        reply.errorMessage = loginReplyFailureText;
    }

    if (! reply.success)
        return reply;

    int newCredits = 0;
    {
        const juce::ScopedLock sl (stateLock);
        apiToken = reply.token;
        username = reply.username;
        credits = newCredits = reply.credits;
        dirty = true;
    }

    apiClient.setApiToken (reply.token);
    save();
    creditsEvent.send (newCredits);
    loadPacks();
    return reply;
}

void TolvoApp::generateNewSession (juce::String prompt, juce::String model, std::function<void (bool)> done)
{
    if (! isLoggedIn())
    {
        if (done)
            done (false);

        return;
    }

    requestInProgressEvent.send (true);
    statusMessageEvent.send (std::make_tuple (false, juce::String()));
    generationCancelled = false;

    apiClient.startSessionFromChordBank (prompt, model, nullptr, [this, done] (ChordBankResponse reply) { handleChordBankResponse (std::move (reply), done, nullptr); });
}

void TolvoApp::modifyChords (juce::String prompt, std::shared_ptr<tolvo::ChordBank> bank, std::function<void (bool)> done)
{
    const auto finish = [&done] {
        if (done)
            done (false);
    };

    if (! isLoggedIn())
        return finish();

    if (bank == nullptr)
    {
        statusMessageEvent.send (std::make_tuple (true, juce::translate (tolvo::texts::selectBankOrStartSession)));
        return finish();
    }

    if (bank->sessionId.isEmpty() && ! bank->fromPack)
        return finish();

    requestInProgressEvent.send (true);
    statusMessageEvent.send (std::make_tuple (false, juce::String()));
    generationCancelled = false;

    auto callback = [this, done, bank] (ChordBankResponse reply) { handleChordBankResponse (std::move (reply), done, bank); };

    // Pack banks carry the session id "pack", so the flag is tested first.
    if (bank->fromPack)
        apiClient.startSessionFromChordBank (prompt, {}, bank, std::move (callback));
    else
        apiClient.modify (bank->sessionId, prompt, std::move (callback));
}

void TolvoApp::handleChordBankResponse (ChordBankResponse reply, std::function<void (bool)> done, std::shared_ptr<tolvo::ChordBank> seed)
{
    bool addedBank = false;
    std::optional<juce::String> errorText;
    std::optional<bool> popup;
    bool balanceFromReply = false, appendToHistory = false;

    switch (reply.statusCode)
    {
        case ChordBankResponse::success:
            balanceFromReply = appendToHistory = addedBank = true;
            break;

        case ChordBankResponse::noSuccess:
            balanceFromReply = appendToHistory = true;
            reply.message = "Failed to generate chords. Please try again with a new prompt.";
            errorText = reply.message;
            break;

        case ChordBankResponse::notEnoughCredits:
            balanceFromReply = true;
            errorText = "Insufficient credits!";
            popup = false;
            break;

        case ChordBankResponse::needsVerification:
            balanceFromReply = true;
            errorText = "Verify your account to get additional credits.";
            popup = true;
            break;

        case ChordBankResponse::clientTooOld:
            errorText = "Please update Tolvo to continue generating chords.";
            break;

        case ChordBankResponse::noConnection:
            errorText = "Failed to connect to server.";
            break;

        case ChordBankResponse::cancelled:
            break;

        default:
            errorText = "Unexpected server error";
            break;
    }

    // Every entry of the history holds a bank.
    if (appendToHistory && reply.chords == nullptr)
    {
        appendToHistory = addedBank = false;
    }

    if (addedBank && seed != nullptr)
        carryOverFavourites (reply, seed);

    int balance = 0;

    if (balanceFromReply)
    {
        {
            const juce::ScopedLock sl (stateLock);
            credits = reply.credits;
            dirty = true;

            if (appendToHistory)
                chordBankHistory.push_back (reply);

            balance = credits;
        }

        save();
    }
    else
    {
        const juce::ScopedLock sl (stateLock);
        balance = credits;
    }

    if (errorText.has_value())
        statusMessageEvent.send (std::make_tuple (true, *errorText));

    if (popup.has_value())
        popupRequestEvent.send (*popup);

    creditsEvent.send (balance);
    requestInProgressEvent.send (false);

    if (done)
        done (addedBank);
}

void TolvoApp::carryOverFavourites (ChordBankResponse& reply, const std::shared_ptr<tolvo::ChordBank>& seed)
{
    if (reply.chords == nullptr || seed == nullptr)
        return;

    for (int key = 0; key < tolvo::ChordBank::numKeys; ++key)
    {
        const auto index = seed->triggerMap[(size_t) key];

        if (index < 0 || index >= (int) seed->chords.size())
            continue;

        const auto& chord = seed->chords[(size_t) index];

        if (chord.favorited)
            reply.chords->addChord (chord, key);
    }
}

void TolvoApp::cancelGeneration()
{
    apiClient.cancelRequested.exchange (true);
    generationCancelled = true;
    requestInProgressEvent.send (false);
}

//==============================================================================
void TolvoApp::sendTelemetry()
{
    if (! isLoggedIn())
        return;

    // Tested and set in one step: the start-up jobs of several processors may race here.
    if (telemetrySent.exchange (true))
        return;

    juce::String hostDesc, language;
    int32_t historySize = 0;
    {
        const juce::ScopedLock sl (stateLock);
        hostDesc = pluginHostDesc;
        language = lang;
        historySize = (int32_t) chordBankHistory.size();
    }

    // Taken and reset in one step, so a trigger counted meanwhile is reported next time.
    const auto delta = chordTriggerDeltaCount.exchange (0);
    const auto total = chordTriggerCount.load();
    dirty = true;

    TelemetryRequest request (hostDesc,
                              total,
                              delta,
                              (int32_t) juce::SystemStats::getOperatingSystemType(),
                              juce::SystemStats::getOperatingSystemName(),
                              juce::SystemStats::getUserLanguage(),
                              juce::SystemStats::getUserRegion(),
                              language,
                              historySize,
                              pluginVersion);

    apiClient.sendTelemetry (request, [this] (std::optional<TelemetryResponse> reply) { handleTelemetryReply (reply); });
}

void TolvoApp::handleTelemetryReply (const std::optional<TelemetryResponse>& reply)
{
    if (! reply.has_value())
        return;

    int balance = 0;
    {
        const juce::ScopedLock sl (stateLock);
        dirty = true;
        credits = balance = reply->credits;
    }

    creditsEvent.send (balance);
    latestVersion = reply->latestVersion;

    if (isNewerVersion (pluginVersion, latestVersion))
    {
        const bool show = ! updateHasNagged;
        updateAvailableEvent.send (latestVersion, show);

        if (show)
            updateHasNagged = true;
    }
    else
    {
        updateHasNagged = false;
    }
}

//==============================================================================
/** Notices a pack request that ended without delivering its reply: the client calls a
    pack callback only for status 200 and otherwise just drops it, so the end of a failed
    request is the moment the last copy of its callback goes. Shared by those copies. */
struct TolvoApp::PackRequestEnd
{
    std::shared_ptr<Liveness> app;
    std::atomic<bool> delivered { false };

    ~PackRequestEnd()
    {
        if (delivered)
            return;

        const std::lock_guard<std::mutex> sl (app->lock);

        if (app->owner != nullptr)
            app->owner->packsLoading = false;
    }
};

void TolvoApp::loadPacks()
{
    if (! isLoggedIn())
        return;

    // Tested and set in one step: the start-up job and the message thread may both get here.
    if (packsLoading.exchange (true))
        return;

    auto end = std::make_shared<PackRequestEnd>();
    end->app = liveness;

    apiClient.fetchPacks (true, [this, end] (ChordPackResponse reply) {
        end->delivered = true;
        handlePackIds (reply);
    });
}

void TolvoApp::handlePackIds (const ChordPackResponse& reply)
{
    ensureLoaded();

    juce::StringArray knownIds;
    {
        const juce::ScopedLock sl (stateLock);
        for (const auto& pack : chord_packs)
            knownIds.add (pack.packId);
    }

    bool anyNew = false;
    for (const auto& pack : reply.packs)
        if (! knownIds.contains (pack.packId, false))
            anyNew = true;

    if (! anyNew)
    {
        packsLoading = false;
        return;
    }

    auto end = std::make_shared<PackRequestEnd>();
    end->app = liveness;

    apiClient.fetchPacks (false, [this, end] (ChordPackResponse full) {
        end->delivered = true;
        handleFullPacks (full);
    });
}

void TolvoApp::handleFullPacks (const ChordPackResponse& reply)
{
    packsLoading = false;

    {
        const juce::ScopedLock sl (stateLock);
        chord_packs = reply.packs;
        dirty = true;
    }

    save();
    packsUpdatedEvent.send (true);
}
