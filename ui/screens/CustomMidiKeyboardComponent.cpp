/*
 * Draws the main screen's keyboards and feeds them note state from the chord engine rather than
 * only from the JUCE keyboard state. Each keyboard subscribes in its constructor to one note
 * broadcaster and keeps a 128-entry on/off array that the draw overrides read. The input variant
 * also records the engine's last trigger key whenever a key carrying a chord goes down. Each key
 * is painted as body, outline, chord marker and then the C label, so later layers sit on top. The
 * destructor drops the subscription token first. Keyboard2Listener works the other way, passing
 * keys played on the state to the processor.
 */
#include "ui/screens/CustomMidiKeyboardComponent.h"

#include "processor/OrvatolvoAudioProcessor.h"

namespace
{
const juce::Colour keyDownColour (0xFF426BFF);
const juce::Colour whiteKeyColour (0xFFFFFFFF);
const juce::Colour blackKeyColour (0xFF000000);
const juce::Colour lastTriggerColour (0xE6A9C1FF);
const juce::Colour favouriteBarColour (0xFFF9CC04);
const juce::Colour chordBarColour (0xFF426BFF);
const juce::Colour labelColour (0xFF000000);

juce::Rectangle<float> insetOf (juce::Rectangle<float> area) noexcept
{
    // Shrinks a key's rectangle by one pixel on every side so fills stay inside the outline; any
    // width or height below 2 px clamps to 0.
    return { area.getX() + 1.0f, area.getY() + 1.0f,
             std::max (0.0f, area.getWidth() - 2.0f), std::max (0.0f, area.getHeight() - 2.0f) };
}
} // namespace

//==============================================================================
CustomMidiKeyboardComponent::CustomMidiKeyboardComponent (juce::MidiKeyboardState& keyboardState,
                                                          Orientation keyboardOrientation,
                                                          OrvatolvoAudioProcessor& p,
                                                          bool isInputKeyboard)
    : juce::MidiKeyboardComponent (keyboardState, keyboardOrientation),
      processor (p),
      isInput (isInputKeyboard)
{
    setColour (keySeparatorLineColourId, juce::Colour (0xFF000000));

    auto callback = [this] (uint8_t note, bool on) { handleNoteEvent (note, on); };

    // The input variant follows the trigger keys the player receives and the output variant the
    // notes it emits; the returned token keeps the subscription alive.
    if (isInput)
        noteEventToken = processor.player.addInputNoteListener (std::move (callback));
    else
        noteEventToken = processor.player.outputNoteEvents.addListener (std::move (callback));
}

CustomMidiKeyboardComponent::~CustomMidiKeyboardComponent()
{
    // Ends the subscription before anything it reaches is destroyed.
    noteEventToken.reset();
}

void CustomMidiKeyboardComponent::setChordBank (std::shared_ptr<tolvo::ChordBank> bank)
{
    chordBank = std::move (bank);
    repaint();
}

//==============================================================================
void CustomMidiKeyboardComponent::handleNoteEvent (uint8_t note, bool on)
{
    // Keeps the index inside the 128-entry array whatever value the broadcaster sends.
    note &= 0x7f;

    if (isInput && on && chordOnKey (note) != nullptr)
        lastTriggeredKey = processor.player.getLastTriggerKey();

    activeNotes[note] = on ? 1 : 0;
    repaint();
}

const Chord* CustomMidiKeyboardComponent::chordOnKey (int note) const noexcept
{
    if (chordBank == nullptr)
        return nullptr;

    // The cast selects the const overload of getChordForKey for this lookup.
    return static_cast<const tolvo::ChordBank&> (*chordBank).getChordForKey (note);
}

//==============================================================================
void CustomMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    // When disabled, the base class never sees the press or drag, so clicking a key changes no
    // keyboard state.
    if (mouseEnabled)
        juce::MidiKeyboardComponent::mouseDown (e);
}

void CustomMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseEnabled)
        juce::MidiKeyboardComponent::mouseDrag (e);
}

//==============================================================================
void CustomMidiKeyboardComponent::drawKeyBody (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isWhite)
{
    // A note the engine reports as on overrides everything else: a flat inset fill, no rounded
    // corners and no further body drawing.
    if (activeNotes[(size_t) (note & 0x7f)] != 0)
    {
        g.setColour (keyDownColour);
        g.fillRect (insetOf (area));
        return;
    }

    // The corner radius is at most 4 px and at most half the key, so even a narrow key gets a
    // valid rounded shape.
    const auto cornerX = std::min (4.0f, area.getWidth() / 2.0f);
    const auto cornerY = std::min (4.0f, area.getHeight() / 2.0f);

    juce::Path shape;
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                               cornerX, cornerY, false, false, true, true);

    g.setColour (isDown ? keyDownColour : (isWhite ? whiteKeyColour : blackKeyColour));
    g.fillPath (shape);
}

void CustomMidiKeyboardComponent::drawChordMarker (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown)
{
    // No marker is drawn while the JUCE key is down, so a pressed key shows only the pressed
    // colour.
    if (hideChordMarkers || isDown)
        return;

    const auto* chord = chordOnKey (note);

    if (chord == nullptr)
        return;

    // The key that last triggered a chord gets a whole-key highlight beneath the bar.
    if (lastTriggeredKey.has_value() && (int) *lastTriggeredKey == note)
    {
        g.setColour (lastTriggerColour);
        g.fillRect (insetOf (area));
    }

    const auto h = area.getHeight();
    // The bar is 8 px tall, or the whole key if that is shorter, and is inset by 1 px; on a 60 px
    // key it covers y 53 to 59 from the key's top.
    const auto b = std::min (h, 8.0f);
    g.setColour (chord->favorited.load (std::memory_order_relaxed) ? favouriteBarColour : chordBarColour);
    g.fillRect (juce::Rectangle<float> (area.getX() + 1.0f, area.getY() + h - b + 1.0f,
                                        std::max (0.0f, area.getWidth() - 2.0f), std::max (0.0f, b - 2.0f)));
}

void CustomMidiKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                 bool isDown, bool /*isOver*/, juce::Colour lineColour, juce::Colour /*textColour*/)
{
    drawKeyBody (midiNoteNumber, g, area, isDown, true);

    // The outline is drawn after the body so the fill never covers it.
    g.setColour (lineColour);
    g.drawRect (area, 1.0f);

    drawChordMarker (midiNoteNumber, g, area, isDown);

    if (midiNoteNumber % 12 == 0)
    {
        g.setColour (labelColour);
        g.setFont (juce::Font (14.0f));
        g.drawText (getCLabel (midiNoteNumber),
                    juce::Rectangle<float> (area.getX(), area.getY() + 6.0f, area.getWidth(), std::max (0.0f, area.getHeight() - 12.0f)),
                    juce::Justification::centredBottom, true);
    }
}

void CustomMidiKeyboardComponent::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                 bool isDown, bool /*isOver*/, juce::Colour noteFillColour)
{
    // Black keys are drawn at 90% of their given height, so 36 px becomes 32.4 px; the outline and
    // the marker use the shortened area.
    area = area.withHeight (area.getHeight() * 0.9f);

    drawKeyBody (midiNoteNumber, g, area, isDown, false);

    g.setColour (noteFillColour);
    g.drawRect (area, 1.0f);

    drawChordMarker (midiNoteNumber, g, area, isDown);
}

juce::String CustomMidiKeyboardComponent::getCLabel (int midiNoteNumber)
{
    if (midiNoteNumber < 0 || midiNoteNumber % 12 != 0)
        return {};

    // Note 24 is octave 0, so note 60 gives C3, note 12 gives -1 and note 0 gives -2; octaves
    // below 0 carry no letter.
    const auto octave = midiNoteNumber / 12 - 2;
    return octave >= 0 ? "C" + juce::String (octave) : juce::String (octave);
}

//==============================================================================
Keyboard2Listener::Keyboard2Listener (OrvatolvoAudioProcessor& p)
    : processor (p)
{
}

Keyboard2Listener::~Keyboard2Listener() = default;

void Keyboard2Listener::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    // Masking keeps the note within 0..127 before narrowing to uint8_t; the channel and velocity
    // are dropped.
    processor.triggerNoteFromUi ((uint8_t) (midiNoteNumber & 0x7f), true);
}

void Keyboard2Listener::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    processor.triggerNoteFromUi ((uint8_t) (midiNoteNumber & 0x7f), false);
}
