/*
 * Decodes the picture data into a Drawable once the image-data check passes, and refits it to the
 * button's bounds whenever they change. Painting clips the picture to a rounded rectangle and adds
 * a frame when the pointer is over the button or the "active" property is set. The hover flag
 * follows mouseEnter and mouseExit.
 */
#include "ui/popups/ImageButton.h"

#include "ui/popups/ImageDataCheck.h"

namespace tolvo
{
ImageButton::ImageButton (const juce::String& name, const void* imageData, size_t imageDataSize)
    : juce::DrawableButton (name, juce::DrawableButton::ImageStretched)
{
    if (imageData != nullptr && imageDataSize > 0 && isSafeImageData (imageData, imageDataSize))
    {
        juce::MemoryInputStream stream (imageData, imageDataSize, false);
        image = juce::Drawable::createFromImageDataStream (stream);
    }

    // resized repeats this fit whenever the bounds change and are not empty.
    if (image != nullptr)
        image->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

ImageButton::~ImageButton() = default;

void ImageButton::mouseEnter (const juce::MouseEvent& e)
{
    // The base class updates its button state first; the repaint then shows or removes the frame.
    juce::DrawableButton::mouseEnter (e);
    hovered = true;
    repaint();
}

void ImageButton::mouseExit (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseExit (e);
    hovered = false;
    repaint();
}

void ImageButton::resized()
{
    juce::DrawableButton::resized();

    if (image != nullptr && ! getLocalBounds().isEmpty())
        image->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
}

void ImageButton::paint (juce::Graphics& g)
{
    const bool active = getProperties().getWithDefault ("active", false);
    const auto bounds = getLocalBounds().toFloat();
    constexpr float corner = 12.0f;

    if (image != nullptr)
    {
        juce::Path rounded;
        rounded.addRoundedRectangle (bounds, corner);
        g.reduceClipRegion (rounded);
        image->draw (g, 1.0f);
    }

    if (active || hovered)
    {
        g.setColour (juce::Colour (0xFFA9C1FF));
        g.drawRoundedRectangle (bounds, corner, 5.0f);
    }
}
} // namespace tolvo
