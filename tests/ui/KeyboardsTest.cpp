// The two on-screen keyboards and the strum direction control against a real
// processor: clicked keys played through processBlock, emitted notes shown on
// the output keyboard, chord markers and their colours in snapshots.
#include "../ProcessorTestUtils.h"
#include "../TestUtils.h"

#include "ui/screens/CustomMidiKeyboardComponent.h"
#include "ui/screens/DirectionComponent.h"

#include <gtest/gtest.h>

#include <set>

using namespace tolvo::test;

namespace
{
const juce::Colour keyBlue (0xFF426BFF);
const juce::Colour favouriteYellow (0xFFF9CC04);
const juce::Colour highlightLilac (0xE6A9C1FF);

juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, 1, false);
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** A pixel clearly tinted yellow (the accent blended over ink). */
bool hasYellowPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() - c.getBlue() > 80)
                return true;
    return false;
}

/** A light neutral pixel (the grey arrow, not the ink background). */
bool hasGreyPixel (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 0x60 && std::abs (c.getRed() - c.getBlue()) < 8)
                return true;
    return false;
}

/** The colour of the snapshot pixel at the given point of a key: dx across its middle, dy up from its bottom. */
juce::Colour keyPixel (CustomMidiKeyboardComponent& keyboard, const juce::Image& snapshot, int note, float fromBottom)
{
    const auto key = keyboard.getRectangleForKey (note);
    return snapshot.getPixelAt ((int) key.getCentreX(), (int) (key.getBottom() - fromBottom));
}

class KeyboardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keys 60 (C3) and 62 (D3) carry chords; a chord on 64 gets a map entry past the chord list.
        bank = makeBank ("Bank", { { 60, { 60, 64, 67 } }, { 62, { 62, 65, 69 } } });
        bank->triggerMap[64] = (int32_t) bank->chords.size();
        bank->triggerMap[65] = -3;
        addHistoryEntry (bank);

        processor = std::make_unique<OrvatolvoAudioProcessor>();
        runner = std::make_unique<BlockRunner> (*processor);
        processor->player.strumDelayMs = 0;

        input = std::make_unique<CustomMidiKeyboardComponent> (processor->inputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, *processor, true);
        output = std::make_unique<CustomMidiKeyboardComponent> (processor->outputKeyboardState, juce::KeyboardComponentBase::horizontalKeyboard, *processor, false);
        output->hideChordMarkers = true;
        output->mouseEnabled = false;
        output->setWantsKeyboardFocus (false);

        for (auto* k : { input.get(), output.get() })
        {
            k->setSize (760, 60);
            k->setLowestVisibleKey (48);
        }

        listener = std::make_unique<Keyboard2Listener> (*processor);
        processor->inputKeyboardState.addListener (listener.get());
    }

    void TearDown() override
    {
        processor->inputKeyboardState.removeListener (listener.get());
        input.reset();
        output.reset();
    }

    void selectBank()
    {
        processor->selectLatestBank();
        input->setChordBank (processor->getCurrentBank());
        output->setChordBank (processor->getCurrentBank());
    }

    /** Runs blocks until the player has sent everything due, collecting the note-ons. */
    std::set<int> playBlocks (int count = 4)
    {
        std::set<int> notes;

        for (int i = 0; i < count; ++i)
            for (const auto& m : (runner->run (480), runner->messages()))
                if (m.isNoteOn())
                    notes.insert (m.getNoteNumber());

        return notes;
    }

    std::shared_ptr<tolvo::ChordBank> bank;
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<BlockRunner> runner;
    std::unique_ptr<CustomMidiKeyboardComponent> input, output;
    std::unique_ptr<Keyboard2Listener> listener;
};
} // namespace

//==============================================================================
TEST_F (KeyboardsTest, ClickOnInputKeyPlaysChordAndOutputKeyboardShowsEmittedNotes)
{
    selectBank();

    // What a mouse press on the key does: the keyboard's state reports the note.
    processor->inputKeyboardState.noteOn (1, 60, 1.0f);

    EXPECT_EQ (playBlocks(), (std::set<int> { 60, 64, 67 }));

    // Nothing is shown before the engine's events reach the message thread.
    EXPECT_FALSE (output->isNoteActive (64));
    processor->player.deliverPendingEvents();

    for (int note : { 60, 64, 67 })
        EXPECT_TRUE (output->isNoteActive (note)) << note;
    EXPECT_FALSE (output->isNoteActive (62));
    EXPECT_TRUE (input->isNoteActive (60));
    EXPECT_EQ (input->getLastTriggeredKey(), std::optional<uint8_t> (60));

    // An emitted note is an inset blue rectangle; its outline stays black.
    const auto shot = output->createComponentSnapshot (output->getLocalBounds());
    EXPECT_EQ (keyPixel (*output, shot, 64, 20.0f), keyBlue);
    EXPECT_EQ (keyPixel (*output, shot, 65, 20.0f), juce::Colours::white);

    // Releasing the key ends the chord and clears both keyboards.
    processor->inputKeyboardState.noteOff (1, 60, 0.0f);
    playBlocks();
    processor->player.deliverPendingEvents();
    EXPECT_FALSE (output->isNoteActive (64));
    EXPECT_FALSE (input->isNoteActive (60));
}

TEST_F (KeyboardsTest, ChordMarkersFavouritesAndLastTriggerHighlight)
{
    selectBank();

    auto shot = input->createComponentSnapshot (input->getLocalBounds());
    EXPECT_EQ (keyPixel (*input, shot, 60, 4.0f), keyBlue); // chord bar
    EXPECT_EQ (keyPixel (*input, shot, 60, 20.0f), juce::Colours::white);
    EXPECT_EQ (keyPixel (*input, shot, 64, 4.0f), juce::Colours::white); // entry equals the chord count
    EXPECT_EQ (keyPixel (*input, shot, 65, 4.0f), juce::Colours::white); // negative entry
    EXPECT_EQ (keyPixel (*input, shot, 67, 4.0f), juce::Colours::white); // no entry

    // A favourite changes the bar's colour at the next repaint.
    bank->chords[0].favorited = true;
    ASSERT_EQ (input->getChordBank(), bank);
    input->repaint();
    shot = input->createComponentSnapshot (input->getLocalBounds());
    EXPECT_EQ (keyPixel (*input, shot, 60, 4.0f), favouriteYellow);

    // The key that triggered last is highlighted once the event arrives.
    processor->triggerNoteFromUi (62, true);
    playBlocks (1);
    processor->triggerNoteFromUi (62, false);
    playBlocks (1);
    processor->player.deliverPendingEvents();
    EXPECT_EQ (input->getLastTriggeredKey(), std::optional<uint8_t> (62));
    shot = input->createComponentSnapshot (input->getLocalBounds());
    EXPECT_TRUE (isNear (keyPixel (*input, shot, 62, 20.0f), juce::Colours::white.overlaidWith (highlightLilac)));
    EXPECT_EQ (keyPixel (*input, shot, 62, 4.0f), keyBlue);
    EXPECT_EQ (keyPixel (*input, shot, 60, 20.0f), juce::Colours::white);

    // A key held down on the keyboard's state shows neither highlight nor bar.
    processor->inputKeyboardState.removeListener (listener.get()); // keeps the press local to the keyboard
    processor->inputKeyboardState.noteOn (1, 62, 1.0f);
    input->repaint();
    shot = input->createComponentSnapshot (input->getLocalBounds());
    EXPECT_EQ (keyPixel (*input, shot, 62, 20.0f), keyBlue);
    EXPECT_EQ (keyPixel (*input, shot, 62, 4.0f), keyBlue);
    processor->inputKeyboardState.noteOff (1, 62, 0.0f);
    processor->inputKeyboardState.addListener (listener.get());
}

TEST_F (KeyboardsTest, EventsWithoutBankOrChordLeaveLastTriggerUnset)
{
    // No bank: the played key fills, but nothing is marked as triggered.
    processor->triggerNoteFromUi (60, true);
    playBlocks (1); // no bank yet: the click waits in the processor
    processor->selectLatestBank();
    playBlocks (1);
    processor->player.deliverPendingEvents();
    EXPECT_TRUE (input->isNoteActive (60));
    EXPECT_FALSE (input->getLastTriggeredKey().has_value());

    auto shot = input->createComponentSnapshot (input->getLocalBounds());
    EXPECT_EQ (keyPixel (*input, shot, 62, 4.0f), juce::Colours::white); // no markers without a bank

    // With the bank shown: keys whose entry is out of range do not count as triggers.
    input->setChordBank (processor->getCurrentBank());
    processor->triggerNoteFromUi (64, true);
    processor->triggerNoteFromUi (65, true);
    playBlocks (1);
    processor->player.deliverPendingEvents();
    EXPECT_FALSE (input->getLastTriggeredKey().has_value());

    // A note-off for a note that never sounded leaves it off.
    processor->triggerNoteFromUi (71, false);
    playBlocks (1);
    processor->player.deliverPendingEvents();
    EXPECT_FALSE (input->isNoteActive (71));
}

TEST_F (KeyboardsTest, DestroyedKeyboardStopsListening)
{
    const auto before = processor->player.outputNoteEvents.getNumListeners();
    output.reset();
    processor->player.outputNoteEvents.send (60, true); // drops the expired subscription
    EXPECT_EQ (processor->player.outputNoteEvents.getNumListeners(), before - 1);
}

TEST (KeyboardLabels, CKeysCarryOctaveLabels)
{
    const std::pair<int, const char*> cases[] { { 0, "-2" }, { 12, "-1" }, { 24, "C0" }, { 60, "C3" }, { 120, "C8" }, { 61, "" } };

    for (const auto& [note, label] : cases)
        EXPECT_EQ (CustomMidiKeyboardComponent::getCLabel (note), juce::String (label)) << note;
}

//==============================================================================
TEST (DirectionControl, FourClicksCycleBackAndEachReportsOnce)
{
    DirectionComponent control;
    control.setSize (38, 38);
    control.currentIndex = 2;

    std::vector<int> reported;
    control.onChange = [&] (int index) { reported.push_back (index); };

    for (int i = 0; i < 4; ++i)
        control.mouseUp (mouseEventAt (control, { 19.0f, 19.0f }));

    EXPECT_EQ (reported, (std::vector<int> { 3, 0, 1, 2 }));
    EXPECT_EQ (control.currentIndex, 2u);
}

TEST (DirectionControl, OutlineAndArrowColoursFollowTheState)
{
    DirectionComponent control;
    control.setSize (38, 38);

    // The upper arrow lies in the icon's top half, the lower one in its bottom half.
    const juce::Rectangle<int> upperHalf (6, 6, 26, 13), lowerHalf (6, 19, 26, 13);

    const struct
    {
        size_t index;
        juce::Colour outline;
        bool upperYellow, lowerYellow;
    } cases[] {
        { 0, juce::Colour (0xFF9F9F9F), false, false },
        { 1, juce::Colour (0xFFF9CC04), true, false },
        { 2, juce::Colour (0xFFF9CC04), false, true },
        { 3, juce::Colour (0xFFF9CC04), true, true },
    };

    for (const auto& c : cases)
    {
        control.currentIndex = c.index;
        const auto shot = control.createComponentSnapshot (control.getLocalBounds());

        EXPECT_TRUE (isNear (shot.getPixelAt (0, 19), c.outline)) << c.index;      // left edge: the outline
        EXPECT_EQ (shot.getPixelAt (19, 3), juce::Colour (0xFF1A1A1A)) << c.index; // ink inside
        EXPECT_EQ (hasYellowPixel (shot, upperHalf), c.upperYellow) << c.index;
        EXPECT_EQ (hasYellowPixel (shot, lowerHalf), c.lowerYellow) << c.index;
        EXPECT_EQ (hasGreyPixel (shot, upperHalf), ! c.upperYellow) << c.index;
        EXPECT_EQ (hasGreyPixel (shot, lowerHalf), ! c.lowerYellow) << c.index;
    }
}
