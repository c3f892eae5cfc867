// The generating popup in a real top-level window: once its overlay is put on
// the screen the popup holds the keyboard focus, so an Escape typed into the
// window cancels the request without a click first.
#include "TestUtils.h"
#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/GeneratingComponent.h"
#include "ui/popups/OverlayComponent.h"
#include "ui/style/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
struct Screen : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1A1A1A)); }
};

TEST (GeneratingFocus, EscapeTypedIntoTheWindowCancelsWithoutAClick)
{
    (void) CustomLookAndFeel::getInstance();
    auto& app = TolvoApp::getInstance();
    app.generationCancelled = false;

    std::vector<bool> progress;
    auto listener = app.requestInProgressEvent.on ([&progress] (bool b) { progress.push_back (b); });

    Screen screen;
    screen.setSize (830, 733);
    screen.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    screen.setVisible (true);
    screen.toFront (true);
    ASSERT_NE (screen.getPeer(), nullptr);
    tolvo::test::runMessageLoopFor (200);

    // The owner's order: show the popup first, then put the overlay on screen.
    OrvatolvoAudioProcessor processor;
    OverlayComponent overlay (processor);
    overlay.showPopup (Popup::generating);
    overlay.setBounds (screen.getLocalBounds());
    screen.addAndMakeVisible (overlay);

    auto* popup = dynamic_cast<GeneratingComponent*> (overlay.getPopup());
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (tolvo::test::runMessageLoopUntil ([popup] { return popup->hasKeyboardFocus (false); }, 3000));

    // A key the window receives goes to the focused component.
    screen.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (progress, std::vector<bool> { false });
    EXPECT_TRUE (app.generationCancelled.load());

    screen.removeFromDesktop();
}
} // namespace
