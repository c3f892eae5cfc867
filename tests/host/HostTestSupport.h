// Shared pieces of the host-harness tests: the built plug-in, loading it,
// feeding keys, and a session history written into this test's data file.
#pragma once

#include "tools/host/PluginHost.h"
#include "tools/host/StateBlob.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvo::host::test
{
/** The OrvaTolvo.vst3 bundle of this build tree. */
juce::File builtPlugin();

/** Loads the built plug-in and creates one instance; fails the test when that does not work. */
std::unique_ptr<HostedPlugin> loadPlugin (PluginHost& host, double sampleRate = 48000.0, int blockSize = 512);

/** One chord of a history fixture: its name, notes and key. */
struct FixtureChord
{
    juce::String name;
    std::vector<int> notes;
    int key = -1;
};

/** One history entry of a fixture. */
struct FixtureBank
{
    juce::String name;
    std::vector<FixtureChord> chords;
    int statusCode = 0;
};

/** Writes a data file holding this session history (oldest first) into the
    test's own per-user folder, where the plug-in reads it; signed out unless a
    token is given. */
juce::File writeHistoryFixture (const std::vector<FixtureBank>& history, const juce::String& apiToken = {});

/** A note-on or note-off for block input. */
BlockMidiEvent keyDown (int block, int key, int channel = 1, int velocity = 100, int samplePosition = 0);
BlockMidiEvent keyUp (int block, int key, int channel = 1, int samplePosition = 0);

/** A message as "block:bytes" text, so expectations read like the stream. */
std::string describe (const BlockMidiEvent& event);
std::vector<std::string> describe (const std::vector<BlockMidiEvent>& events);

/** Note-ons among the events, as (block, channel, note, velocity). */
struct NoteOn
{
    int block, channel, note, velocity;
    bool operator== (const NoteOn&) const = default;
};
std::vector<NoteOn> noteOns (const std::vector<BlockMidiEvent>& events);

/** The processor state of the instance, read back through the VST3 interface. */
ProcessorState readState (HostedPlugin& plugin);

/** A free TCP port on the loopback interface (0 when there is none), and whether something listens on one. */
int freeLoopbackPort();
bool acceptsConnections (int port);

/** The programs of this build that the tests start as processes, and the stand-in's configuration. */
juce::File standInProgram();
juce::File sessionProgram();
juce::File standInConfig();

/** The stand-in's demo account: the first account of its configuration. */
juce::var demoAccount();

/** The stand-in chord service run as a child process for one test; it ends with this object. */
class StandInProcess final
{
public:
    StandInProcess() = default;
    ~StandInProcess() { stop(); }

    /** Starts it on the port (with extra options such as "--delay-ms"); true once it listens
        there, false when it could not start or ended (another program holds the port). Its
        state file is one of this object's in the test's private folder, so a start after a
        stop continues with the same sign-ins and credits, and nothing is written beside the
        committed configuration. */
    bool start (int port, const juce::StringArray& extraArguments = {});
    void stop();
    bool isRunning() const { return process.isRunning(); }

private:
    juce::ChildProcess process;
    juce::File stateFile;

    JUCE_DECLARE_NON_COPYABLE (StandInProcess)
};

/** The stand-in on the port the plug-in was built to call (TOLVO_SERVICE_PORT). Test programs
    that start it there take turns through a lock file per port, and it waits up to a minute
    and a half while another program still holds the port. */
class StandInOnBuiltPort final
{
public:
    explicit StandInOnBuiltPort (const juce::StringArray& extraArguments = {});
    ~StandInOnBuiltPort();

    bool isRunning() const noexcept { return started; }

    /** Stops the stand-in and starts it again on the same state file, keeping the port's lock. */
    bool restart();

private:
    /** Starts the stand-in on the port, trying again every pauseMs while the port is still
        held, until the millisecond counter reaches giveUp; true once it listens. */
    bool startBefore (juce::uint32 giveUp, int pauseMs);

    int lockFd = -1;
    juce::StringArray arguments;
    StandInProcess service;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (StandInOnBuiltPort)
};

/** Starts tolvo-session signing in as the demo account (the password read from a file in the
    test's folder, never given on the command line) and generating a bank from the prompt
    against the stand-in on the port. */
bool startSession (juce::ChildProcess& session, int port, const juce::String& prompt);

/** Fails the test unless the plug-in writes its 26-byte state through the VST3 interface. */
#define TOLVO_ASSERT_FULL_STATE(plugin) \
    ASSERT_EQ ((plugin).getPluginState().getSize(), tolvo::host::ProcessorState::size)
} // namespace tolvo::host::test
