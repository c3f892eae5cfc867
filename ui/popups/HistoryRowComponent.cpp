/*
 * Builds one history row. A response row gets the product icon, white text and a height measured
 * from its wrapped text. A title row gets yellow text and a fixed 40-pixel height. The row listens
 * to its children's mouse events, and mouseUp runs the click action only when the press ended on
 * the label.
 */
#include "ui/popups/HistoryRowComponent.h"

#include "BinaryData.h"
#include "ui/EmbeddedImages.h"
#include "ui/popups/ImageDataCheck.h"

namespace
{
constexpr const char* productIconResource = "product_icon_png";

juce::Image productIcon()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (productIconResource, size);
    // Being static, the decode check runs on the first call only; later calls reuse its result.
    static const bool decodes = data != nullptr && size > 0 && tolvo::isSafeImageData (data, (size_t) size);
    if (! decodes)
        return {};
    return tolvo::embeddedImages::get (data, size);
}
} // namespace

HistoryRowComponent::HistoryRowComponent (const juce::String& text, std::function<void()> clickAction, bool isAttributed, int textWidth)
    : iconComponent (juce::String()), attributed (isAttributed), onClick (std::move (clickAction))
{
    label.setFont (juce::Font (19.0f));
    label.setText (text, juce::dontSendNotification);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (label);

    if (attributed)
    {
        icon = productIcon();
        iconComponent.setImage (icon, juce::RectanglePlacement::centred);
        addAndMakeVisible (iconComponent);

        label.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
        background = juce::Colour (0xFF1A1A1A);

        // The text's wrapped height decides the row's height; an empty text is 0 high.
        juce::AttributedString measured;
        measured.append (text, label.getFont());
        measured.setJustification (juce::Justification::centred);
        juce::TextLayout layout;
        // The height limit is effectively unbounded, so the layout wraps only at textWidth + 275;
        // a layout 57.3 high gives a rowHeight of 62 and a getListHeight of 87.
        layout.createLayout (measured, (float) (textWidth + 275), 10000000.0f);
        rowHeight = (int) layout.getHeight() + 5;
    }
    else
    {
        label.setColour (juce::Label::textColourId, juce::Colour (0xFFF9CC04));
        background = juce::Colour (0xFF3F3F3F);
        rowHeight = 40;
    }

    // Listening with true makes events on the label arrive here too; the destructor removes the
    // listener.
    addMouseListener (this, true);
}

HistoryRowComponent::~HistoryRowComponent()
{
    removeMouseListener (this);
}

void HistoryRowComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.originalComponent == &label && onClick)
        onClick();
}

void HistoryRowComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void HistoryRowComponent::resized()
{
    const int w = getWidth();
    const int h = juce::jmax (getHeight(), 0);
    const int c = juce::jmax (w - 20, 0);

    if (attributed)
    {
        // For a width of 600, c is 580, m is 45 and the label spans 55 to 590; at width 30 the
        // label shrinks to 0 wide.
        const int m = juce::jmin (c, 45);
        iconComponent.setBounds (16, 9, 25, 25);
        label.setBounds (m + 10, 0, c - m, h);
    }
    else
    {
        label.setBounds (10, 0, c, h);
    }
}
