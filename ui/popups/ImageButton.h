// A button that shows an embedded picture with rounded corners.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvo
{
//==============================================================================
/** A button covered by a picture (PNG or SVG data, scaled to cover the button,
    centred, corners rounded by 12) that shows a lilac frame while the pointer is
    over it or while its "active" property is true. Data that does not parse
    leaves a usable button that paints only the frame. */
class ImageButton : public juce::DrawableButton
{
public:
    ImageButton (const juce::String& name, const void* imageData, size_t imageDataSize);
    ~ImageButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Drawable> image;
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};
} // namespace tolvo
