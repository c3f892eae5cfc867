// The main screen's two piano keyboards: the input keyboard (trigger keys, with
// chord markers, favourite colours and the last-trigger highlight) and the output
// keyboard (the notes the chord engine emits), plus the listener that turns keys
// played on the input keyboard into clicked notes for the processor.
#pragma once

#include "core/ChordModel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class OrvatolvoAudioProcessor;

//==============================================================================
/** A JUCE keyboard that also follows one note channel of the chord engine.

    The input variant listens to the trigger keys pressed and released and draws
    a marker on every key of the current bank; the output variant listens to the
    notes emitted. Both run on the message thread only: the note events reach them
    through the engine's broadcasters, and the last trigger key is read from the
    engine's atomic.
*/
class CustomMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    CustomMidiKeyboardComponent (juce::MidiKeyboardState& state,
                                 Orientation orientation,
                                 OrvatolvoAudioProcessor& processor,
                                 bool isInput);
    ~CustomMidiKeyboardComponent() override;

    /** Shows the trigger map of this bank (none clears it) and repaints. */
    void setChordBank (std::shared_ptr<tolvo::ChordBank> bank);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

    /** The label under a white C key: "C0" for note 24, "-1" for note 12 (nothing for other keys). */
    static juce::String getCLabel (int midiNoteNumber);

    //==============================================================================
    bool isInputVariant() const noexcept { return isInput; }
    const std::shared_ptr<tolvo::ChordBank>& getChordBank() const noexcept { return chordBank; }
    bool isNoteActive (int note) const noexcept { return note >= 0 && note < 128 && activeNotes[(size_t) note] != 0; }
    std::optional<uint8_t> getLastTriggeredKey() const noexcept { return lastTriggeredKey; }

    /** True: no chord markers are drawn (the output keyboard). */
    bool hideChordMarkers = false;

    /** False: mouse presses and drags on keys do nothing. */
    bool mouseEnabled = true;

private:
    void handleNoteEvent (uint8_t note, bool on);
    const Chord* chordOnKey (int note) const noexcept;
    void drawKeyBody (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isWhite);
    void drawChordMarker (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown);

    OrvatolvoAudioProcessor& processor;
    const bool isInput;

    std::shared_ptr<tolvo::ChordBank> chordBank;
    std::array<uint8_t, 128> activeNotes {};
    std::optional<uint8_t> lastTriggeredKey;
    std::shared_ptr<int> noteEventToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMidiKeyboardComponent)
};

//==============================================================================
/** Hands every key pressed or released on the input keyboard's state to the
    processor as a clicked note (channel and velocity are the processor's own). */
class Keyboard2Listener : public juce::MidiKeyboardState::Listener
{
public:
    explicit Keyboard2Listener (OrvatolvoAudioProcessor& processor);
    ~Keyboard2Listener() override;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

private:
    OrvatolvoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keyboard2Listener)
};
