// One row of the session history view: a bank name (title row) or the
// service's response text beside the product icon (response row).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A title row (yellow text on 0xFF3F3F3F, 40 high) or a response row (the icon and
    white text on 0xFF1A1A1A, as high as its wrapped text plus 5). A click on the
    text runs the row's action. */
class HistoryRowComponent : public juce::Component
{
public:
    HistoryRowComponent (const juce::String& text, std::function<void()> clickAction, bool attributed, int textWidth);
    ~HistoryRowComponent() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The row's height in the list: rowHeight for a title row, rowHeight + 25 for a response row. */
    int getListHeight() const noexcept { return attributed ? rowHeight + 25 : rowHeight; }

    juce::Image icon;
    juce::ImageComponent iconComponent;
    juce::Label label;
    bool attributed = false;
    juce::Colour background { 0x00000000 };
    std::function<void()> onClick;
    int rowHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryRowComponent)
};
