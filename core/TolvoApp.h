// The process-wide application object: the user's standing with the chord service,
// the session history, the chord packs, the per-user data file, the service client,
// file logging and the events through which the screens learn of changes.
#pragma once

#include "core/APIClient.h"
#include "core/ChordModel.h"
#include "core/DataFile.h"
#include "core/ServiceMessages.h"
#include "core/TolvoBroadcaster.h"
#include "core/TolvoChangeEvent.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

/** Which screen the editors show. */
enum class Route : int
{
    loginForm = 0,
    mainScreen = 1,
    newSession = 2
};

/** True when latest names a newer version than current: the first three dot-separated
    fields are compared as decimal numbers (atoi rules); an empty latest is never newer. */
bool isNewerVersion (const juce::String& current, const juce::String& latest);

//==============================================================================
/** The one application object of a loaded plug-in file, shared by every plug-in
    instance and editor that the file creates (TolvoApp::getInstance).

    Threads. The message thread runs the screens, the account and session operations
    and every reply. Host threads construct the object, call setLanguage, and save when
    a processor's state is asked for or the processor is destroyed. The audio thread
    only counts chord triggers (countChordTrigger), lock-free.

    The history, the packs, the token, the user name, the credits, the language and
    the host description are guarded by one lock: they change only through this
    object's operations, on the message thread (the language and the host description
    also on host threads, the history and the packs also in saves, see below), and
    every save copies them under that lock, so a save on a host thread always writes a
    consistent snapshot. Code on the message thread may read the other fields
    directly; other threads use the accessors (getLanguage, getPluginHostDesc).

    The history and the packs: a save, on whichever thread it runs, first appends the
    entries and packs that other processes saved into the data file. So nothing
    outside this object reads those two lists in place, on any thread: every reader
    works on a copy taken under the lock (getHistorySnapshot, getHistoryEntry,
    getHistorySize, getPacksSnapshot, hasPack, makePackBank). Once the file is read,
    history entries are only appended, so an index taken from a copy of the history
    still names the same entry later.

    Saves are serialised by a second lock that the audio thread never touches.
*/
class TolvoApp
{
public:
    /** The one instance; the first call, from any thread, constructs it (reading the data file once). */
    static TolvoApp& getInstance();

    /** Points the service client of the instance not yet constructed at other addresses
        (a stand-in service on a test port). Only for tests and tools: call it before the
        first getInstance; later calls have no effect on the existing instance. */
    static void useServiceAddresses (const juce::String& serviceUrl, const juce::String& signInUrl);

    /** Does not save; restores JUCE's logger if the file logger is current. */
    ~TolvoApp();

    //==============================================================================
    // Account state, events and settings.

    /** Loads the data file if needed; true when a sign-in token is stored. Any thread. */
    bool isLoggedIn();

    /** Replaces the token; touches neither the changed-data mark nor the client's copy (sign-out passes ""). */
    void setApiToken (const juce::String& token);

    /** Stores the language code, marks the data changed, installs its translation ("en"
        removes any; a code without a table row changes nothing on screen) and announces
        the code on languageEvent, on the message thread also when called from another thread. */
    void setLanguage (const juce::String& code);

    /** Starts writing every log line to a new date-stamped file in "orva-tolvo-logs". */
    void enableFileLogging();

    /** Counts one chord trigger: both counters up by one, data marked changed. Lock-free, for the audio thread. */
    void countChordTrigger() noexcept;

    /** Stores the host description that telemetry reports. Any thread. */
    void setPluginHostDesc (const juce::String& description);
    juce::String getPluginHostDesc() const;

    /** The stored language code. Any thread. */
    juce::String getLanguage() const;

    /** Copies of the session history, one of its entries (nothing when the index is out
        of range) and the packs, taken under the same lock as every save's snapshot. Any thread. */
    std::vector<ChordBankResponse> getHistorySnapshot() const;
    std::optional<ChordBankResponse> getHistoryEntry (size_t index) const;
    size_t getHistorySize() const;
    std::vector<ChordPack> getPacksSnapshot() const;

    /** True when a downloaded pack has this id. Any thread. */
    bool hasPack (const juce::String& packId) const;

    /** A new bank made from one bank of a pack (PackChordBank::toChordBank), or nullptr
        when either index is out of range. Any thread but the audio thread. */
    std::shared_ptr<tolvo::ChordBank> makePackBank (size_t packIndex, size_t bankIndex) const;

    /** The service client. */
    APIClient& getApiClient() noexcept { return apiClient; }

    //==============================================================================
    // The per-user data file.

    /** "orva-tolvo/data.json" in the user's application-data folder, or juce::File()
        when there is none (then the data lives in memory only). Does not touch the disk. */
    static juce::File getDataFile();

    /** The folder of the log files, or juce::File() when there is no application-data folder. */
    static juce::File getLogFolder();

    /** Reads the data file once; later calls return at once. True when a file was found. */
    bool ensureLoaded();

    /** Applies a parsed data file to the fields. */
    void fromJSON (const juce::var& value);

    /** The data file's object, built from a consistent copy of the fields. */
    juce::var toJSON() const;

    /** Writes the whole data file (owner-only, replaced atomically). True when data.json was
        replaced; on failure the data stays marked changed so that the next save retries.
        Any thread but the audio thread; two saves never write at the same time, in this
        process or any other: each holds a lock on the data folder from its check of the
        file to the end of its write. History entries and packs that another process
        saved since this one last read or wrote the file are first added to this one's
        (history entries identified by session id, bank name and response text, packs by
        id), so a save never drops them. */
    bool save();

    /** The data file's bytes as save writes them: juce::JSON::toString of toJSON, with
        each history entry's text kept from the previous save while the entry is unchanged. */
    std::string toFileText();

    /** A new random install id of the form xxxx-xx-4xx-axx-xxxxxxxxxxxx. */
    static std::string generateInstallId();

    //==============================================================================
    // Account and session operations (message thread, except sendTelemetry and loadPacks).

    /** Signs in, blocking until the request has ended. On success stores the token, user
        name and credits, saves, announces the credits and refreshes the packs. A reply
        without a token fails and changes nothing. */
    LoginResponse login (juce::String username, juce::String password);

    /** Starts a new session from a prompt; done gets true when a bank was added to the history. */
    void generateNewSession (juce::String prompt, juce::String model, std::function<void (bool)> done);

    /** Modifies the bank with a follow-up prompt (a pack bank starts a new session seeded with it). */
    void modifyChords (juce::String prompt, std::shared_ptr<tolvo::ChordBank> bank, std::function<void (bool)> done);

    /** Applies a session reply by its result code (balance, history, save, messages, popups). */
    void handleChordBankResponse (ChordBankResponse reply, std::function<void (bool)> done, std::shared_ptr<tolvo::ChordBank> seed);

    /** Adds the seed's favourite chords to the reply's bank on their old keys. */
    static void carryOverFavourites (ChordBankResponse& reply, const std::shared_ptr<tolvo::ChordBank>& seed);

    /** The generating popup's cancel: the client's cancel flag, generationCancelled, request-in-progress false. */
    void cancelGeneration();

    /** Sends the telemetry report, once per process and only when signed in. Any thread. */
    void sendTelemetry();

    /** Refreshes the chord packs when signed in and no refresh is running. Any thread. */
    void loadPacks();

    //==============================================================================
    // Fields. Those marked "locked" change only under the state lock (see the class comment).

    std::atomic<bool> loaded { false };
    std::atomic<bool> dirty { false };
    juce::String apiToken;        // locked
    juce::String username;        // locked
    std::string installId;        // set once, while loading
    uint8_t velocityLevel = 80;   // kept only for the data file
    int32_t strumDelayMs = 5;     // kept only for the data file
    double strumHumanize = 0.0;   // kept only for the data file
    uint8_t velocityHumanize = 0; // kept only for the data file
    int32_t strumDirection = 0;   // kept only for the data file
    int32_t credits = 0;          // locked
    std::atomic<bool> updateHasNagged { false };
    juce::String lang;                                              // locked
    std::vector<std::shared_ptr<tolvo::ChordBank>> savedChordBanks; // kept only for the data file; locked
    std::vector<ChordBankResponse> chordBankHistory;                // locked; read only through copies
    std::vector<ChordPack> chord_packs;                             // locked; read only through copies
    bool fileLoggingEnabled = false;                                // set once, while loading
    std::atomic<int32_t> chordTriggerCount { 0 };
    std::atomic<int32_t> chordTriggerDeltaCount { 0 };
    APIClient apiClient;
    juce::String pluginHostDesc; // locked
    juce::String latestVersion;  // message thread only
    std::atomic<bool> telemetrySent { false };
    std::atomic<bool> packsLoading { false };
    std::atomic<bool> generationCancelled { false };
    std::unique_ptr<juce::FileLogger> fileLogger;

    TolvoBroadcaster<Route> routeEvent;
    TolvoChangeEvent<int> creditsEvent;
    TolvoChangeEvent<bool> requestInProgressEvent;
    TolvoChangeEvent<std::tuple<bool, juce::String>> statusMessageEvent;
    TolvoBroadcaster<juce::String> languageEvent;
    TolvoBroadcaster<juce::String, bool> updateAvailableEvent;
    TolvoBroadcaster<bool> popupRequestEvent;
    TolvoBroadcaster<bool> packsUpdatedEvent;

    /** Guards the "locked" fields; held only briefly, never while writing a file or calling out. */
    juce::CriticalSection stateLock;

private:
    TolvoApp();

    struct Snapshot;
    struct PackRequestEnd;

    /** Lets a request thread that outlives this object find out that it is gone. */
    struct Liveness
    {
        std::mutex lock;
        TolvoApp* owner = nullptr;
    };

    /** One history entry's text as the data file holds it, with what it was made from. */
    struct EntryText;

    Snapshot takeSnapshot() const;
    static juce::var snapshotToVar (const Snapshot&, bool withHistory = true);
    bool writeFileText (const Snapshot&, juce::OutputStream&);
    void addChangesFromFile (const juce::File& file);

    void keepUnreadableDataFile (const juce::File& file);
    void handleTelemetryReply (const std::optional<TelemetryResponse>& reply);
    void handlePackIds (const ChordPackResponse& reply);
    void handleFullPacks (const ChordPackResponse& reply);

    juce::CriticalSection saveLock;
    std::vector<EntryText> historyTexts; // guarded by saveLock, one per entry of the last snapshot
    tolvo::datafile::SeenFile lastFile;  // guarded by saveLock
    std::shared_ptr<Liveness> liveness;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolvoApp)
};
