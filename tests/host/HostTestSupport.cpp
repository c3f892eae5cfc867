/*
 * Supports the host-harness tests by locating and loading the built VST3 bundle, writing a
 * session-history data file where the plug-in reads it, building and decoding block MIDI events,
 * reading back the processor state, and running the service and session programs as child
 * processes. StandInProcess owns one service process and keeps one state file across its starts,
 * so a stop and start continues from the same data. StandInOnBuiltPort first takes an exclusive
 * flock on a per-port file under /tmp, then starts a StandInProcess on TOLVO_SERVICE_PORT,
 * retrying while the port is still busy. It holds the lock until it is destroyed, so test programs
 * that share the built port take turns.
 */
#include "host/HostTestSupport.h"

#include "TestUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolvo::host::test
{
// Each ancestor that is a directory ending in .vst3 replaces the result, so the outermost one
// wins: for "A.vst3/Contents/arch/lib.so" the walk passes "arch" and "Contents" and returns
// "A.vst3". With no such ancestor, the path from the build is returned unchanged.
juce::File builtPlugin()
{
    // The build may name a file inside the bundle (the library's output folder
    // plus the bundle name); a DAW is given the outermost .vst3 folder.
    auto bundle = juce::File (TOLVO_VST3_PATH);

    // The loop ends at the filesystem root, whose parent is itself.
    for (auto folder = bundle.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
        if (folder.hasFileExtension ("vst3") && folder.isDirectory())
            bundle = folder;

    return bundle;
}

std::unique_ptr<HostedPlugin> loadPlugin (PluginHost& host, double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = host.load (builtPlugin(), sampleRate, blockSize, error);
    // The check does not stop the test, so a caller still gets nullptr and must assert on it
    // before using the plug-in.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Each history entry becomes an object with statusCode, credits and rawResponse, and the bank sits
// under its "chords" key. The bank's triggerMap maps a key number, written as decimal text, to the
// index of its chord within that bank. The juce::var wrappers hold the DynamicObjects by reference
// count, so the raw new calls need no delete.
juce::File writeHistoryFixture (const std::vector<FixtureBank>& history, const juce::String& apiToken)
{
    juce::Array<juce::var> entries;

    for (const auto& bank : history)
    {
        juce::Array<juce::var> chords;
        auto* triggerMap = new juce::DynamicObject();

        for (size_t i = 0; i < bank.chords.size(); ++i)
        {
            const auto& chord = bank.chords[i];
            juce::Array<juce::var> notes;

            for (const auto note : chord.notes)
                notes.add (note);

            auto* chordObject = new juce::DynamicObject();
            chordObject->setProperty ("name", chord.name);
            chordObject->setProperty ("notes", notes);
            chordObject->setProperty ("favorited", false);
            chordObject->setProperty ("transpose", 0);
            chords.add (juce::var (chordObject));

            // The default key of -1 leaves a chord out of the triggerMap, so no key plays it.
            if (chord.key >= 0)
                triggerMap->setProperty (juce::String (chord.key), (int) i);
        }

        auto* bankObject = new juce::DynamicObject();
        bankObject->setProperty ("name", bank.name);
        bankObject->setProperty ("sessionId", "session-" + bank.name);
        bankObject->setProperty ("model", "");
        bankObject->setProperty ("chords", chords);
        bankObject->setProperty ("triggerMap", juce::var (triggerMap));

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("statusCode", bank.statusCode);
        entry->setProperty ("credits", 10);
        entry->setProperty ("rawResponse", "");
        entry->setProperty ("chords", juce::var (bankObject));
        entries.add (juce::var (entry));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("apiToken", apiToken);
    // An empty token writes an empty username as well, which is the signed-out case.
    root->setProperty ("username", apiToken.isEmpty() ? juce::String() : juce::String ("tester"));
    root->setProperty ("lang", "en");
    root->setProperty ("chordBankHistory", entries);
    root->setProperty ("chord_packs", juce::Array<juce::var>());

    // The same path is overwritten on every call, so each test writes the history it needs before
    // it loads an instance.
    const auto file = tolvo::test::userDataFolder().getChildFile ("orva-tolvo").getChildFile ("data.json");
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (root))));
    return file;
}

// The channel is 1-based, as juce::MidiMessage expects, and the velocity is narrowed to a byte.
BlockMidiEvent keyDown (int block, int key, int channel, int velocity, int samplePosition)
{
    return { block, samplePosition, juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity) };
}

BlockMidiEvent keyUp (int block, int key, int channel, int samplePosition)
{
    return { block, samplePosition, juce::MidiMessage::noteOff (channel, key, (juce::uint8) 0) };
}

// The result looks like "3:90 3c 64", or "3:@17:90 3c 64" when the message sits at sample 17. The
// "@" part appears only for a non-zero position.
std::string describe (const BlockMidiEvent& event)
{
    juce::String text;
    text << event.block << ":";

    if (event.samplePosition != 0)
        text << "@" << event.samplePosition << ":";

    text << juce::String::toHexString (event.message.getRawData(), event.message.getRawDataSize());
    return text.toStdString();
}

std::vector<std::string> describe (const std::vector<BlockMidiEvent>& events)
{
    std::vector<std::string> texts;

    for (const auto& event : events)
        texts.push_back (describe (event));

    return texts;
}

std::vector<NoteOn> noteOns (const std::vector<BlockMidiEvent>& events)
{
    std::vector<NoteOn> result;

    for (const auto& event : events)
        if (event.message.isNoteOn (true))
            result.push_back ({ event.block, event.message.getChannel(), event.message.getNoteNumber(), event.message.getVelocity() });

    return result;
}

ProcessorState readState (HostedPlugin& plugin)
{
    const auto state = ProcessorState::fromBytes (plugin.getPluginState());
    // When the bytes do not parse, the failure is recorded and a default state is returned, so the
    // comparison that follows also fails instead of crashing.
    EXPECT_TRUE (state.has_value());
    return state.value_or (ProcessorState {});
}
//==============================================================================
int freeLoopbackPort()
{
    juce::StreamingSocket socket;
    // Port 0 lets the OS choose a port. The socket closes on return, so the port is free but could
    // be taken by something else before the caller binds it.
    return socket.createListener (0, "127.0.0.1") ? socket.getBoundPort() : 0;
}

bool acceptsConnections (int port)
{
    juce::StreamingSocket socket;
    // Waits at most 200 ms for the connection.
    return socket.connect ("127.0.0.1", port, 200);
}

juce::File standInProgram()
{
    return juce::File (TOLVO_BINARY_DIR).getChildFile ("tools/standin/tolvo-standin");
}

juce::File sessionProgram()
{
    return juce::File (TOLVO_BINARY_DIR).getChildFile ("tools/session/tolvo-session");
}

juce::File standInConfig()
{
    return juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
}

juce::var demoAccount()
{
    // Re-reads and parses the configuration on every call.
    return juce::JSON::parse (standInConfig().loadFileAsString())["accounts"][0];
}

bool StandInProcess::start (int port, const juce::StringArray& extraArguments)
{
    // Stopping first lets start be called again on a running object without leaving an older
    // process behind.
    stop();

    if (stateFile == juce::File())
        stateFile = tolvo::test::userDataFolder().getChildFile ("standin-state-" + juce::Uuid().toString() + ".json");

    juce::StringArray arguments { standInProgram().getFullPathName(), "--config", standInConfig().getFullPathName(),
                                  "--port", juce::String (port), "--state", stateFile.getFullPathName() };
    arguments.addArray (extraArguments);

    if (port <= 0 || ! process.start (arguments, 0))
        return false;

    // Binding fails at once, so a process still running once the port answers is the listener.
    if (! tolvo::test::runMessageLoopUntil ([&] { return ! process.isRunning() || acceptsConnections (port); }, 10000))
        return false;

    // A process that lost the bind to another listener exits soon after. This pause lets that
    // happen before isRunning is trusted.
    tolvo::test::runMessageLoopFor (300);
    return process.isRunning();
}

void StandInProcess::stop()
{
    if (process.isRunning())
    {
        // Killed outright. The wait of up to 5 s gives the port and state file time to be released
        // before a restart binds again.
        process.kill();
        process.waitForProcessToFinish (5000);
    }
}

StandInOnBuiltPort::StandInOnBuiltPort (const juce::StringArray& extraArguments) : arguments (extraArguments)
{
    const auto port = TOLVO_SERVICE_PORT;
    const auto lockPath = "/tmp/tolvo-service-port-" + juce::String (port) + ".lock";
    // The lock is per port, so programs using different ports do not wait on each other. If the
    // open fails, the loop never runs and started stays false.
    lockFd = ::open (lockPath.toRawUTF8(), O_CREAT | O_RDWR, 0666);
    const auto giveUp = juce::Time::getMillisecondCounter() + 90000;
    auto locked = false;

    while (lockFd >= 0 && ! locked && juce::Time::getMillisecondCounter() < giveUp)
    {
        // Non-blocking, so the 90-second deadline can be checked between tries every 100 ms.
        locked = ::flock (lockFd, LOCK_EX | LOCK_NB) == 0;

        if (! locked)
            juce::Thread::sleep (100);
    }

    // Another program may still be letting go of the port: try again until it has.
    if (locked)
        startBefore (giveUp, 1000);
}

bool StandInOnBuiltPort::restart()
{
    // Without a start there is no lock held, and starting anyway could collide with another
    // program on the port.
    if (! started) // the port's lock was never taken
        return false;

    service.stop();
    started = false;

    // The old process may hold the port a moment longer.
    return startBefore (juce::Time::getMillisecondCounter() + 30000, 500);
}

bool StandInOnBuiltPort::startBefore (juce::uint32 giveUp, int pauseMs)
{
    while (! started && juce::Time::getMillisecondCounter() < giveUp)
    {
        started = service.start (TOLVO_SERVICE_PORT, arguments);

        if (! started)
        {
            // Clears a process that started but then exited, so the next try begins from nothing.
            service.stop();
            tolvo::test::runMessageLoopFor (pauseMs);
        }
    }

    return started;
}

StandInOnBuiltPort::~StandInOnBuiltPort()
{
    // Stopped before the descriptor closes: closing it releases the flock, and the next program
    // must find the port already let go.
    service.stop();

    if (lockFd >= 0)
        ::close (lockFd);
}

bool startSession (juce::ChildProcess& session, int port, const juce::String& prompt)
{
    const auto account = demoAccount();
    // A fresh file on each call. It is left in the test folder after the session starts.
    const auto passwordFile = tolvo::test::userDataFolder().getNonexistentChildFile ("password", ".txt");

    if (! passwordFile.replaceWithText (account["password"].toString()))
        return false;

    const auto base = "http://127.0.0.1:" + juce::String (port) + "/api";
    return session.start (juce::StringArray { sessionProgram().getFullPathName(), "--user", account["username"].toString(),
                                              "--password-file", passwordFile.getFullPathName(), "--prompt", prompt,
                                              "--service-url", base, "--login-url", base + "/v1/login" });
}
} // namespace tolvo::host::test
