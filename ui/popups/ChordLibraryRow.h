// One clickable row of the chord library's lists, and the mouse watcher that
// lights it up while the pointer is over it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvo
{
//==============================================================================
/** Forwards mouse enter and exit to two functions (an empty one is skipped). */
class MouseWatcher : public juce::MouseListener
{
public:
    MouseWatcher() = default;
    ~MouseWatcher() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void()> onEnter;
    std::function<void()> onExit;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseWatcher)
};

//==============================================================================
/** A row of white text with a grey bottom line; both turn yellow while the pointer
    is over the row. A click on the text runs the row's action. */
class ChordLibraryRow : public juce::Component
{
public:
    ChordLibraryRow (const juce::String& text, std::function<void()> clickAction);
    ~ChordLibraryRow() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label label;
    bool hovered = false;
    std::function<void()> onClick;
    MouseWatcher watcher;

private:
    void setHovered (bool isOver);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLibraryRow)
};
} // namespace tolvo
