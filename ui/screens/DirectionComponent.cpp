/*
 * Runs a four-state toggle. The constructor parses one icon per state from embedded image data.
 * Each mouse release advances currentIndex modulo numStates and reports it through onChange. paint
 * draws a rounded dark box with the current icon inside. The icons are stored in index order:
 * random, up, down, alternating.
 */
#include "ui/screens/DirectionComponent.h"

#include "BinaryData.h"

namespace
{
std::unique_ptr<juce::Drawable> parseIcon (const char* data, int size)
{
    // Returns null for data that does not parse; getIcon then yields null and paint skips the
    // icon.
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

//==============================================================================
DirectionComponent::DirectionComponent()
{
    icons[0] = parseIcon (BinaryData::strum_direction_random_svg, BinaryData::strum_direction_random_svgSize);
    icons[1] = parseIcon (BinaryData::strum_direction_up_svg, BinaryData::strum_direction_up_svgSize);
    icons[2] = parseIcon (BinaryData::strum_direction_down_svg, BinaryData::strum_direction_down_svgSize);
    icons[3] = parseIcon (BinaryData::strum_direction_alternating_svg, BinaryData::strum_direction_alternating_svgSize);
}

DirectionComponent::~DirectionComponent() = default;

void DirectionComponent::mouseUp (const juce::MouseEvent&)
{
    // Advances on mouse release and wraps from 3 back to 0.
    currentIndex = (currentIndex + 1) % numStates;

    if (onChange)
        onChange ((int) currentIndex);

    repaint();
}

void DirectionComponent::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r (0.5f, 0.5f,
                                    (float) std::max (0, getWidth() - 1),
                                    (float) std::max (0, getHeight() - 1));
    juce::Path shape;
    shape.addRoundedRectangle (r, 4.0f);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        g.setColour (juce::Colour (0xFF1A1A1A));
        g.fillPath (shape);
    }

    // The outline changes colour whenever the state is not 0.
    g.setColour (currentIndex != 0 ? juce::Colour (0xFFF9CC04) : juce::Colour (0xFF9F9F9F));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    if (auto* icon = getIcon (currentIndex))
        icon->drawWithin (g,
                          juce::Rectangle<float> (6.5f, 6.5f,
                                                  (float) std::max (0, getWidth() - 13),
                                                  (float) std::max (0, getHeight() - 13)),
                          juce::RectanglePlacement::centred, 1.0f);
}
