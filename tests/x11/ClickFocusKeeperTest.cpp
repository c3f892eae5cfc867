// ClickFocusKeeper in a real top-level window, driven through the window's
// peer as the X event loop drives it: a click gives a field the focus, and
// what the user does next with the keyboard is not undone.
#include "ui/ClickFocusKeeper.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace
{
struct TwoFields : public juce::Component
{
    TwoFields()
    {
        for (auto* field : { &first, &second })
            addAndMakeVisible (field);

        setSize (300, 100);
    }

    void resized() override
    {
        first.setBounds (10, 10, 280, 30);
        second.setBounds (10, 60, 280, 30);
    }

    juce::TextEditor first, second;
    ClickFocusKeeper keeper { *this };
};

/** A left-button press and release at a point of the window, as the peer gets them from X. */
void clickAt (juce::Component& window, juce::Point<int> position)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = position.toFloat();
    const auto now = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
    peer->handleMouseEvent (source, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 60);
}

void pressKey (juce::Component& window, const juce::KeyPress& key)
{
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (key);
}
} // namespace

TEST (ClickFocusKeeper, KeysPressedSoonAfterAClickMoveTheFocusForGood)
{
    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool landsOnSecond;
    };

    const Case cases[] {
        { "Tab", juce::KeyPress (juce::KeyPress::tabKey), true },
        { "shift-Tab back from the second field", juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), false },
    };

    for (const auto& c : cases)
    {
        TwoFields window;
        OnDesktop shown (window);

        // The click into the field the key starts from.
        const auto& start = c.landsOnSecond ? window.first : window.second;
        clickAt (window, start.getBounds().getCentre());
        ASSERT_TRUE (waitFor ([&] { return start.hasKeyboardFocus (false); })) << c.name;

        // The key, well within the hold time of the click, moves the focus on...
        pressKey (window, c.key);
        const auto& target = c.landsOnSecond ? window.second : window.first;
        ASSERT_TRUE (target.hasKeyboardFocus (false)) << c.name;

        // ...and the focus stays where the key put it.
        pumpMessages (200);
        EXPECT_TRUE (target.hasKeyboardFocus (false)) << c.name;
        for (auto ch : juce::String ("xy"))
            pressKey (window, juce::KeyPress ((int) ch, {}, ch));
        EXPECT_EQ (target.getText(), "xy") << c.name;
        EXPECT_TRUE (start.isEmpty()) << c.name;
    }
}

TEST (ClickFocusKeeper, ClickedFieldGetsTheFocusBackWhenTheWindowHandsItElsewhere)
{
    TwoFields window;
    OnDesktop shown (window);

    window.first.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return window.first.hasKeyboardFocus (false); }));

    // The click into the second field; then, with no key pressed, the focus goes back
    // to the field that had it before the click (as JUCE hands it back when a window
    // manager refocuses the host's window on a click).
    clickAt (window, window.second.getBounds().getCentre());
    ASSERT_TRUE (window.second.hasKeyboardFocus (false));
    window.first.grabKeyboardFocus();

    EXPECT_TRUE (waitFor ([&] { return window.second.hasKeyboardFocus (false); }));
}
