// Keeps the keyboard focus on the component a mouse click gave it to.
//
// Inside a host's window the editor lives in an embedded child window. Some
// window managers give the host's top-level window the focus on every click;
// the editor's window then loses the focus and gets it back an instant later,
// and JUCE hands it back to whatever had it before the click, so a click on a
// second text field would leave the caret in the first one. This puts the
// focus back on the component the click gave it to, once, shortly after the
// click. A key pressed after the click ends that hold: a focus change that
// follows it (Tab, a shortcut) is the user's own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClickFocusKeeper final : private juce::MouseListener,
                               private juce::FocusChangeListener,
                               private juce::KeyListener
{
public:
    /** Watches clicks on the component and everything inside it. */
    explicit ClickFocusKeeper (juce::Component& root);
    ~ClickFocusKeeper() override;

    /** How long after a click a focus change away from the clicked component is undone. */
    static constexpr double holdMs = 1000.0;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void endHold();

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> clicked;
    double clickTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ClickFocusKeeper)
};
