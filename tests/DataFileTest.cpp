// The per-user data file: its place, the reader's rules, the writer's format, owner-only
// permissions, atomic replacement and what happens when reading or writing fails.
// Every test runs in its own process, so each one meets a fresh application object.
#include "core/DataFile.h"
#include "core/TolvoApp.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
// The data file lives in the orva-tolvo folder under the test's user data folder.
juce::File dataFolder() { return tolvo::test::userDataFolder().getChildFile ("orva-tolvo"); }
juce::File dataFile() { return dataFolder().getChildFile ("data.json"); }

// Creates the folder first and writes the text as plain bytes with LF line ends and no byte-order
// mark.
void writeDataFile (const juce::String& text)
{
    ASSERT_TRUE (dataFolder().createDirectory().wasOk());
    ASSERT_TRUE (dataFile().replaceWithText (text, false, false, "\n"));
}

juce::var readSavedFile()
{
    return juce::JSON::parse (dataFile().loadFileAsString());
}

// Returns only the permission bits, for example 0600, or -1 if stat fails.
int modeOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return (int) (info.st_mode & 0777);
}

bool matchesInstallIdPattern (const std::string& id)
{
    // Lowercase hex groups of 4, 2, 3, 3 and 12 digits with fixed characters where shown: 24 hex
    // digits and 4 dashes, 28 characters in all.
    static const std::regex pattern ("^[0-9a-f]{4}-[0-9a-f]{2}-4[0-9a-f]{2}-a[0-9a-f]{2}-[0-9a-f]{12}$");
    return std::regex_match (id, pattern);
}

// The members of a saved file, in the order they must appear.
const juce::StringArray memberOrder { "version", "apiToken", "username", "credits", "updateHasNagged",
                                      "fileLoggingEnabled", "lang", "velocityLevel", "strumDelayMs",
                                      "velocityHumanize", "strumDirection", "strumHumanize", "chordTriggerCount",
                                      "chordTriggerDeltaCount", "installId", "savedChordBanks", "chordBankHistory",
                                      "chord_packs" };

// Keeps the object's property order, so comparing with memberOrder also checks the order. A value
// that is not an object gives an empty list.
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());
    return names;
}

/** Catches log lines written while it is current. */
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override
    {
        // The lock keeps log calls from several threads from adding to lines at the same time.
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }
    juce::CriticalSection lock;
    juce::StringArray lines;
};
} // namespace

//==============================================================================
TEST (DataFile, FirstStartHasDefaultsAndFirstSaveCreatesPrivateFileWithAllMembers)
{
    // The defaults below come from the fact that no data file exists yet in this test's folder.
    auto& app = TolvoApp::getInstance();

    EXPECT_EQ (TolvoApp::getDataFile(), dataFile());
    EXPECT_FALSE (dataFolder().exists()) << "nothing is written before the first save";
    EXPECT_FALSE (app.isLoggedIn());
    EXPECT_EQ (app.velocityLevel, 80);
    EXPECT_EQ (app.strumDelayMs, 5);
    EXPECT_EQ (app.credits, 0);
    EXPECT_TRUE (app.lang.isEmpty());
    EXPECT_TRUE (matchesInstallIdPattern (app.installId)) << app.installId;

    // The first save creates the folder with mode 0700 and the file with mode 0600.
    EXPECT_TRUE (app.save());

    EXPECT_EQ (modeOf (dataFolder()), 0700);
    EXPECT_EQ (modeOf (dataFile()), 0600);
    // Counts only files, so the check shows that the temporary file of the replacement is gone.
    EXPECT_EQ (dataFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left behind";

    const auto saved = readSavedFile();
    EXPECT_EQ (memberNames (saved), memberOrder);
    EXPECT_EQ ((int) saved["version"], 1);
    EXPECT_EQ (saved["installId"].toString(), juce::String (app.installId));
    EXPECT_EQ ((int) saved["velocityLevel"], 80);
    EXPECT_TRUE (saved["chordBankHistory"].isArray());
}

TEST (DataFile, InstallIdsFollowThePatternAndDiffer)
{
    std::set<std::string> seen;

    for (int i = 0; i < 200; ++i)
    {
        const auto id = TolvoApp::generateInstallId();
        // Every id is 28 characters: four groups of hex digits joined by dashes.
        EXPECT_EQ (id.size(), 28u);
        EXPECT_TRUE (matchesInstallIdPattern (id)) << id;
        seen.insert (id);
    }

    // Allows for up to ten repeats among the 200 ids.
    EXPECT_GT (seen.size(), 190u);
}

//==============================================================================
// The reading table, one process per file.
struct ReadCase
{
    // The case name, used by PrintTo and in the test names below.
    const char* name;
    const char* fileText;
    // Runs after the app has read fileText and checks what it took from it.
    std::function<void (TolvoApp&)> check;
};

// Makes googletest print a case by its name instead of its raw bytes.
static void PrintTo (const ReadCase& c, std::ostream* os) { *os << c.name; }

class DataFileReading : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (DataFileReading, AppliesTheReadingRules)
{
    // Must run before getInstance, because the app reads the file when it is first created.
    writeDataFile (GetParam().fileText);
    auto& app = TolvoApp::getInstance();
    GetParam().check (app);

    // Whatever was read, the next save writes every member.
    ASSERT_TRUE (app.save());
    EXPECT_EQ (memberNames (readSavedFile()), memberOrder);
}

static const ReadCase readCases[] = {
    { "OnlyToken", R"({ "apiToken": "tok-1" })", [] (TolvoApp& app) {
         // A file holding only a token still yields every default, a freshly made install id, and
         // an API client that got both the token and the id.
         EXPECT_TRUE (app.isLoggedIn());
         EXPECT_EQ (app.apiToken, "tok-1");
         EXPECT_TRUE (app.username.isEmpty());
         EXPECT_EQ (app.credits, 0);
         EXPECT_EQ (app.velocityLevel, 80);
         EXPECT_EQ (app.strumDelayMs, 5);
         EXPECT_EQ (app.strumDirection, 0);
         EXPECT_DOUBLE_EQ (app.strumHumanize, 0.0);
         EXPECT_FALSE (app.fileLoggingEnabled);
         EXPECT_TRUE (app.chordBankHistory.empty());
         EXPECT_TRUE (matchesInstallIdPattern (app.installId)) << "a fresh id for an absent member";
         EXPECT_EQ (app.getApiClient().getApiToken(), "tok-1");
         EXPECT_EQ (app.getApiClient().getInstallId(), app.installId);
     } },
    { "HistoryAsString", R"({ "chordBankHistory": "not a list", "chord_packs": 7 })", [] (TolvoApp& app) {
         // A member of the wrong type is treated as empty, and the next save writes the history
         // back as an empty array.
         EXPECT_TRUE (app.chordBankHistory.empty());
         EXPECT_TRUE (app.chord_packs.empty());
         app.save();
         EXPECT_TRUE (readSavedFile()["chordBankHistory"].isArray());
         EXPECT_EQ (readSavedFile()["chordBankHistory"].size(), 0);
     } },
    { "VelocityLevelKeepsLow8Bits", R"({ "velocityLevel": 300, "velocityHumanize": -1, "strumDelayMs": 12 })", [] (TolvoApp& app) {
         // Only the low 8 bits are kept: 300 is 256 + 44, giving 44, and -1 becomes 255.
         EXPECT_EQ (app.velocityLevel, 44);
         EXPECT_EQ (app.velocityHumanize, 255);
         EXPECT_EQ (app.strumDelayMs, 12);
     } },
    { "StrumHumanizeTextWithAHugeExponentIsIgnored", R"({ "strumHumanize": "1e0000000000000000000099999", "strumDelayMs": 7 })", [] (TolvoApp& app) {
         // A number written as text with a huge exponent leaves strumHumanize at 0 but does not
         // stop the other members from being read.
         EXPECT_DOUBLE_EQ (app.strumHumanize, 0.0);
         EXPECT_EQ (app.strumDelayMs, 7);
     } },
    { "EmptyInstallIdStaysEmpty", R"({ "installId": "" })", [] (TolvoApp& app) {
         // A present but empty id is kept as it is, unlike an absent member, which gets a fresh
         // id.
         EXPECT_TRUE (app.installId.empty());
     } },
    { "NullFileIsMissing", "null", [] (TolvoApp& app) {
         EXPECT_FALSE (app.isLoggedIn());
         EXPECT_TRUE (matchesInstallIdPattern (app.installId));
     } },
    { "EmptyFileIsMissing", "", [] (TolvoApp& app) {
         EXPECT_TRUE (matchesInstallIdPattern (app.installId));
         // A file that is empty or holds only null is read as missing. An empty one is not copied
         // aside as unreadable.
         EXPECT_FALSE (dataFolder().getChildFile ("data.json.bak").exists()) << "an empty file holds nothing to keep";
     } },
    { "HistoryElementsThatAreNoObjectsAreSkipped",
      R"({ "username": "ann", "lang": "de", "credits": 12, "updateHasNagged": true,
           "chordBankHistory": [ 3, "x", { "statusCode": 0 }, { "statusCode": 1, "credits": 4, "rawResponse": "r",
             "chords": { "name": "B", "sessionId": "s1", "chords": [ { "name": "C", "notes": [ 60, 64, 67 ] } ],
                         "triggerMap": { "60": 0 } } } ],
           "chord_packs": [ { "packId": "p1", "name": "Pack", "chord_banks": [ { "name": "b", "chords": [] } ] } ] })",
      [] (TolvoApp& app) {
          EXPECT_EQ (app.username, "ann");
          EXPECT_EQ (app.lang, "de");
          EXPECT_EQ (app.credits, 12);
          EXPECT_TRUE (app.updateHasNagged);
          // The number 3 and the string "x" are skipped. Both objects are kept, and the one
          // without chords still gets a bank.
          ASSERT_EQ (app.chordBankHistory.size(), 2u);
          ASSERT_NE (app.chordBankHistory[0].chords, nullptr) << "every entry holds a bank";
          EXPECT_EQ (app.chordBankHistory[1].chords->name, "B");
          EXPECT_EQ (app.chordBankHistory[1].chords->getChordIndexForKey (60), 0);
          ASSERT_EQ (app.chord_packs.size(), 1u);
          EXPECT_EQ (app.chord_packs[0].packId, "p1");
          EXPECT_EQ (app.getHistorySnapshot().size(), 2u);
          EXPECT_EQ (app.getPacksSnapshot().size(), 1u);
          // Only indices 0 and 1 exist, so index 2 yields no entry.
          EXPECT_FALSE (app.getHistoryEntry (2).has_value());
      } },
};

// Names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P (Cases, DataFileReading, ::testing::ValuesIn (readCases),
                          [] (const ::testing::TestParamInfo<ReadCase>& param) { return std::string (param.param.name); });

//==============================================================================
TEST (DataFile, UnreadableFileIsCopiedAsideBeforeAnySave)
{
    // The text is cut off inside the history array, so it cannot be parsed.
    const juce::String garbage = "{ \"apiToken\": \"tok\", \"chordBankHistory\": [ trunc";
    writeDataFile (garbage);
    dataFolder().getChildFile ("data.json.bak").replaceWithText ("an older copy");

    CapturingLogger log;
    auto& app = TolvoApp::getInstance();

    EXPECT_FALSE (app.isLoggedIn());
    const auto backup = dataFolder().getChildFile ("data.json.bak");
    // The unreadable file is copied aside when it is read, before any save, and replaces the older
    // backup.
    EXPECT_EQ (backup.loadFileAsString(), garbage) << "the older copy is replaced";
    EXPECT_EQ (modeOf (backup), 0600);
    // The log names where the copy went.
    EXPECT_TRUE (log.lines.joinIntoString ("\n").contains ("kept a copy at " + backup.getFullPathName()));

    ASSERT_TRUE (app.save());
    EXPECT_EQ (backup.loadFileAsString(), garbage) << "the save leaves the copy alone";
    EXPECT_TRUE (readSavedFile().isObject());
}

TEST (DataFile, SavingTwiceWritesTheSameTextWithCrLfOnly)
{
    // Input with a raw response holding a newline, a favourite, and LF line ends.
    writeDataFile (R"({ "apiToken": "t", "username": "u", "strumHumanize": 0.25,
                       "chordBankHistory": [ { "statusCode": 0, "credits": 3, "rawResponse": "line1\nline2",
                         "chords": { "name": "B", "sessionId": "s", "model": "m",
                                     "chords": [ { "name": "C", "notes": [ 60, 64 ], "favorited": true } ],
                                     "triggerMap": { "60": 0 } } } ] })");
    auto& app = TolvoApp::getInstance();

    ASSERT_TRUE (app.save());
    juce::MemoryBlock first;
    ASSERT_TRUE (dataFile().loadFileAsData (first));

    ASSERT_TRUE (app.save());
    juce::MemoryBlock second;
    ASSERT_TRUE (dataFile().loadFileAsData (second));

    // Saving the same data twice yields byte-identical files.
    EXPECT_EQ (first, second);

    const auto* bytes = static_cast<const char*> (first.getData());
    int lineFeeds = 0;
    for (size_t i = 0; i < first.getSize(); ++i)
    {
        // Every LF must be preceded by CR. The check below that the file holds no CR CR rules out
        // CRLF becoming CRCRLF.
        if (bytes[i] == '\n')
        {
            ++lineFeeds;
            ASSERT_GT (i, 0u);
            EXPECT_EQ (bytes[i - 1], '\r') << "bare LF at byte " << i;
        }
    }
    // The content spreads over more than 18 lines.
    EXPECT_GT (lineFeeds, 18);
    EXPECT_FALSE (dataFile().loadFileAsString().contains ("\r\r")) << "no doubled CR";
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";

    const auto saved = readSavedFile();
    EXPECT_DOUBLE_EQ ((double) saved["strumHumanize"], 0.25);
    // The newline inside the raw response is stored escaped and reads back as the same text.
    EXPECT_EQ (saved["chordBankHistory"][0]["rawResponse"].toString(), "line1\nline2");
}

TEST (DataFile, SaveClearsTheChangedMarkAndTightensOldPermissions)
{
    writeDataFile (R"({ "apiToken": "secret" })");
    // Loosens the folder and file first, so the save has to tighten both back to owner-only.
    ASSERT_EQ (::chmod (dataFolder().getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (dataFile().getFullPathName().toRawUTF8(), 0644), 0);

    auto& app = TolvoApp::getInstance();
    app.dirty = true;
    ASSERT_TRUE (app.save());

    EXPECT_FALSE (app.dirty);
    EXPECT_EQ (modeOf (dataFolder()), 0700);
    EXPECT_EQ (modeOf (dataFile()), 0600);
}

TEST (DataFile, FailedWriteKeepsOldContentAndLeavesDataMarkedChanged)
{
    auto& app = TolvoApp::getInstance();
    app.setApiToken ("first");
    ASSERT_TRUE (app.save());
    const auto before = dataFile().loadFileAsString();

    app.setApiToken ("second");
    app.dirty = true;

    // A file-size limit makes every write fail, also for a privileged user.
    struct rlimit old
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit would otherwise raise SIGXFSZ and end the process. Ignoring it makes the
    // write fail with an error instead.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    // 16 bytes is too small for any saved data file, so the save cannot complete.
    tiny.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);

    const bool saved = app.save();

    // The limit and the handler are restored before any assertion, so a failing check cannot leave
    // them set for the rest of the test.
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &old), 0);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (saved);
    EXPECT_EQ (dataFile().loadFileAsString(), before) << "the old content stays whole";
    EXPECT_TRUE (app.dirty) << "the next save must try again";
    // The failed save leaves only the original file, with no partial or temporary file beside it.
    EXPECT_EQ (dataFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    // With the limit lifted, the same data saves and the changed mark is cleared.
    ASSERT_TRUE (app.save());
    EXPECT_FALSE (app.dirty);
    EXPECT_EQ (readSavedFile()["apiToken"].toString(), "second");
}

TEST (DataFile, FolderInPlaceOfTheFileReadsAsMissingAndSaveFails)
{
    // A folder sits where data.json should be. Reading treats it as missing and gives a fresh id,
    // saving fails, and the data stays marked changed.
    ASSERT_TRUE (dataFile().getChildFile ("inside").createDirectory().wasOk());

    auto& app = TolvoApp::getInstance();
    EXPECT_TRUE (matchesInstallIdPattern (app.installId));
    EXPECT_FALSE (app.save());
    EXPECT_TRUE (app.dirty);
    EXPECT_TRUE (dataFile().isDirectory());
}

TEST (DataFile, LaterChangesOfTheFileAreOverwrittenByTheNextSave)
{
    writeDataFile (R"({ "apiToken": "kept", "credits": 5 })");
    auto& app = TolvoApp::getInstance();
    ASSERT_EQ (app.credits, 5);

    // Edits made after the app has read the file are not picked up. ensureLoaded does not read
    // again, and the next save writes the app's own values over them.
    writeDataFile (R"({ "apiToken": "hand edit", "credits": 99 })");
    EXPECT_TRUE (app.ensureLoaded()) << "returns at once";
    EXPECT_EQ (app.credits, 5);

    ASSERT_TRUE (app.save());
    EXPECT_EQ (readSavedFile()["apiToken"].toString(), "kept");
    EXPECT_EQ ((int) readSavedFile()["credits"], 5);
}

//==============================================================================
TEST (DataFile, UserDataRootPrefersAnAbsoluteXdgConfigHomeAndNeverARelativePath)
{
    const juce::File platform ("/home/someone/.config");

    struct Case
    {
        const char* xdg;
        juce::File platform;
        juce::File expected;
    };

    // An absolute XDG_CONFIG_HOME wins. A relative, empty or unset one falls back to the platform
    // folder. With no platform folder the result is empty.
    const Case cases[] = {
        { "/tmp/cfg", platform, juce::File ("/tmp/cfg") },
        { "relative/cfg", platform, platform },
        { "", platform, platform },
        { nullptr, platform, platform },
        { nullptr, juce::File(), juce::File() },
        { "relative", juce::File(), juce::File() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tolvo::datafile::resolveUserDataRoot (c.xdg, c.platform), c.expected)
            << (c.xdg != nullptr ? c.xdg : "(unset)");

    // The test setup points the user data root at its own folder.
    EXPECT_EQ (tolvo::datafile::userDataRoot(), tolvo::test::userDataFolder());
}

TEST (DataFile, WithoutAFolderNothingIsWritten)
{
    // An empty file or folder path makes both helpers fail instead of writing.
    EXPECT_FALSE (tolvo::datafile::replaceWithPrivateText (juce::File(), "x"));
    EXPECT_FALSE (tolvo::datafile::makePrivateFolder (juce::File()));
}

//==============================================================================
// Other processes saving into the same file.
namespace
{
ChordBankResponse entryFrom (const juce::String& writer, int n)
{
    // Session id and raw response both name the writer and the number, for example "here-1" and
    // "reply 1 of here", so the source of every saved entry can be told apart.
    ChordBankResponse entry (0, {});
    entry.credits = n;
    entry.rawResponse = "reply " + juce::String (n) + " of " + writer;
    entry.chords = std::make_shared<tolvo::ChordBank> ("bank " + juce::String (n), writer + "-" + juce::String (n));
    entry.chords->addChord (Chord ("C", { 60, 64, 67 }), 60);
    entry.chords->addChord (Chord ("G", { 55, 59, 62 }), 61);
    return entry;
}

// Adds the entry under the app's lock and marks the data changed, so the next save writes it.
void append (TolvoApp& app, const ChordBankResponse& entry)
{
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.push_back (entry);
    app.dirty = true;
}

// Lists each saved entry as "sessionId/rawResponse", in file order.
juce::StringArray savedEntryNames()
{
    juce::StringArray names;
    const auto saved = readSavedFile();
    for (const auto& entry : *saved["chordBankHistory"].getArray())
        names.add (entry["chords"]["sessionId"].toString() + "/" + entry["rawResponse"].toString());
    return names;
}
} // namespace

TEST (DataFileSharing, EntriesAndPacksSavedElsewhereAreKeptAndWhatThisProcessDroppedStaysDropped)
{
    auto& app = TolvoApp::getInstance();
    append (app, entryFrom ("here", 1));
    ASSERT_TRUE (app.save());

    // Another process read the same file, added an entry and a pack, and saved.
    {
        auto other = readSavedFile();
        auto* history = other["chordBankHistory"].getArray();
        // An entry and a pack are added as another process would. A token is also set, which this
        // process must not take over.
        history->add (entryFrom ("there", 2).toVar());
        // The same session and bank with another response is another entry.
        auto sameBankOtherReply = entryFrom ("here", 1);
        sameBankOtherReply.rawResponse = "a different reply";
        history->add (sameBankOtherReply.toVar());
        ChordPack pack;
        pack.packId = "p-there";
        pack.name = "Pack from there";
        other["chord_packs"].getArray()->add (pack.toVar());
        other.getDynamicObject()->setProperty ("apiToken", "token of the other process");
        ASSERT_TRUE (dataFile().replaceWithText (juce::JSON::toString (other)));
    }

    // This process, which only played chords or generated one more bank, saves.
    append (app, entryFrom ("here", 3));
    ASSERT_TRUE (app.save());

    EXPECT_EQ (savedEntryNames(), juce::StringArray ({ "here-1/reply 1 of here", "here-3/reply 3 of here",
                                                       "there-2/reply 2 of there", "here-1/a different reply" }));
    EXPECT_EQ (readSavedFile()["chord_packs"].size(), 1);
    EXPECT_EQ (readSavedFile()["apiToken"].toString(), "") << "everything else is this process's own";
    EXPECT_EQ (app.getHistorySize(), 4u) << "the kept entries are in this process's history too";
    EXPECT_EQ (app.getPacksSnapshot().size(), 1u);

    // Saving again without changes elsewhere changes nothing.
    ASSERT_TRUE (app.save());
    EXPECT_EQ (savedEntryNames().size(), 4);

    // What this process let go of since it last wrote the file does not come back.
    {
        const juce::ScopedLock sl (app.stateLock);
        // Drops this process's first entry and every pack, including the one taken from the other
        // process. None of them may return from the file on the next save.
        app.chordBankHistory.erase (app.chordBankHistory.begin());
        app.chord_packs.clear();
    }
    ASSERT_TRUE (app.save());
    EXPECT_EQ (savedEntryNames().size(), 3);
    EXPECT_EQ (readSavedFile()["chord_packs"].size(), 0);
}

TEST (DataFileSharing, FileReplacedByTextThatIsNoDataFileIsCopiedAsideAndOverwritten)
{
    auto& app = TolvoApp::getInstance();
    append (app, entryFrom ("here", 1));
    ASSERT_TRUE (app.save());

    // Something else (a hand, a writer cut off) left text that is no data file.
    const juce::String garbage = "{ \"chordBankHistory\": [ trunc";
    // The last save left a valid file, which is now replaced by text that cannot be parsed.
    ASSERT_TRUE (dataFile().replaceWithText (garbage));

    append (app, entryFrom ("here", 2));
    ASSERT_TRUE (app.save());
    // The save copies the unreadable text aside and writes only this process's two entries.
    EXPECT_EQ (dataFolder().getChildFile ("data.json.bak").loadFileAsString(), garbage);
    EXPECT_EQ (savedEntryNames(), juce::StringArray ({ "here-1/reply 1 of here", "here-2/reply 2 of here" }));
    EXPECT_EQ (app.getHistorySize(), 2u);
}

TEST (DataFileSharing, FileTextIsJuceJsonAndFollowsFavourites)
{
    auto& app = TolvoApp::getInstance();
    for (int i = 0; i < 5; ++i)
        append (app, entryFrom ("here", i));

    // The expected text: JUCE's JSON output for the app's current data.
    const auto juceText = [&app] { return juce::JSON::toString (app.toJSON()).toStdString(); };

    EXPECT_EQ (app.toFileText(), juceText());
    ASSERT_TRUE (app.save());
    EXPECT_EQ (dataFile().loadFileAsString().toStdString(), juceText());

    // A favourite marked on a stored bank reaches the next save.
    app.getHistoryEntry (3)->chords->chords[1].favorited = true;
    ASSERT_TRUE (app.save());
    EXPECT_TRUE ((bool) readSavedFile()["chordBankHistory"][3]["chords"]["chords"][1]["favorited"]);
    EXPECT_EQ (dataFile().loadFileAsString().toStdString(), juceText());

    // A history replaced as a whole (as the reader does) is written anew.
    app.fromJSON (juce::JSON::parse (R"({ "chordBankHistory": [ { "statusCode": 1, "rawResponse": "only" } ] })"));
    EXPECT_EQ (app.toFileText(), juceText());

    {
        const juce::ScopedLock sl (app.stateLock);
        app.chordBankHistory.clear();
    }
    EXPECT_EQ (app.toFileText(), juceText());
}

// Runs only as a child of the test below: one process of several that save into the
// same data file, each adding entries and, in between, saving after only playing chords.
TEST (DataFileSharing, ChildProcess)
{
    const auto* writer = std::getenv ("TOLVO_DATAFILE_WRITER");
    const auto* folder = std::getenv ("TOLVO_DATAFILE_FOLDER");

    // Run on its own, this test skips; it needs both variables set by the parent.
    if (writer == nullptr || folder == nullptr)
        GTEST_SKIP() << "started by DataFileSharing.ConcurrentProcessesKeepEveryEntry";

    ::setenv ("XDG_CONFIG_HOME", folder, 1);
    // The app must be created after XDG_CONFIG_HOME is set, so it uses the parent's folder.
    auto& app = TolvoApp::getInstance();

    // Each round saves once with a new entry. It then saves again after only counting a chord
    // trigger; that save must not drop entries other writers added in between.
    for (int i = 0; i < 20; ++i)
    {
        append (app, entryFrom (writer, i));
        ASSERT_TRUE (app.save());
        app.countChordTrigger();
        ASSERT_TRUE (app.save());
    }
}

TEST (DataFileSharing, ConcurrentProcessesKeepEveryEntry)
{
    auto& app = TolvoApp::getInstance();
    append (app, entryFrom ("parent", 0));
    ASSERT_TRUE (app.save());

    // Four children each add 20 entries, so the file must end up with 1 + 4 * 20 entries.
    constexpr int writers = 4;
    ::setenv ("TOLVO_DATAFILE_FOLDER", tolvo::test::userDataFolder().getFullPathName().toRawUTF8(), 1);
    juce::OwnedArray<juce::ChildProcess> children;

    for (int w = 0; w < writers; ++w)
    {
        ::setenv ("TOLVO_DATAFILE_WRITER", ("writer" + juce::String (w)).toRawUTF8(), 1);
        // A child copies the environment when it starts, so each one is started right after its
        // own writer name is set.
        ASSERT_TRUE (children.add (new juce::ChildProcess())
                         ->start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=DataFileSharing.ChildProcess" }));
    }

    ::unsetenv ("TOLVO_DATAFILE_WRITER");
    ::unsetenv ("TOLVO_DATAFILE_FOLDER");

    for (auto* child : children)
    {
        // Waits up to 120 s for each child. A skipped child would report "[  PASSED  ] 0 tests",
        // so the output check proves the child's test really ran.
        const auto output = child->readAllProcessOutput();
        ASSERT_TRUE (child->waitForProcessToFinish (120000));
        EXPECT_EQ (child->getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }

    // This process still holds only its first entry, and saves after playing a chord.
    app.countChordTrigger();
    ASSERT_TRUE (app.save());

    const auto names = savedEntryNames();
    EXPECT_EQ (names.size(), 1 + writers * 20);

    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE (names.contains ("writer" + juce::String (w) + "-" + juce::String (i) + "/reply " + juce::String (i) + " of writer" + juce::String (w)))
                << "writer " << w << " entry " << i;

    // Each entry must appear once, and the parent's own history must now hold all of them.
    std::set<juce::String> unique (names.begin(), names.end());
    EXPECT_EQ (unique.size(), (size_t) names.size()) << "each entry once";
    EXPECT_EQ (app.getHistorySize(), (size_t) names.size());
}
