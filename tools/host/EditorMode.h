// tolvo-host's editor mode: the plug-in's editor in a real top-level window
// while its instance keeps processing audio blocks, printing every MIDI
// message that comes out, as a user sees and hears the product in a DAW.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolvo::host
{
/** Runs the editor mode with tolvo-host's command-line arguments; returns the exit code. */
int runEditorMode (const juce::StringArray& args);

/** One MIDI message as the editor mode prints it, e.g. "ch 1  note-on  C3 (60)  vel 100". */
juce::String describeMidiMessage (const juce::MidiMessage& message);
} // namespace tolvo::host
