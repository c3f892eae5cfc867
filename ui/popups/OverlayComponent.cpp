/*
 * Holds one popup at a time and swaps it in showPopup. The new popup is built from its Popup value
 * and the old one is destroyed, then the popup and the shared close button are added again and
 * laid out. Each popup's close request and the close button lead to requestClose, which calls the
 * owner's onClose. Layout centres the popup at the fixed size popupSize gives and places the close
 * button by popup type, hiding it for the generating popup.
 */
#include "ui/popups/OverlayComponent.h"

#include "core/UiTexts.h"
#include "ui/popups/ChordInspirationComponent.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/GeneratingComponent.h"
#include "ui/popups/NeedMoreCreditsComponent.h"
#include "ui/popups/NewChordInspirationComponent.h"
#include "ui/popups/UpdateAvailableComponent.h"
#include "ui/popups/ViewHistoryComponent.h"
#include "ui/style/CustomLookAndFeel.h"

OverlayComponent::OverlayComponent (OrvatolvoAudioProcessor& p)
    : processor (p)
{
}

OverlayComponent::~OverlayComponent()
{
    // The members then go in reverse order of declaration: the close button, the
    // popup, onClose.
    removeAllChildren();
}

juce::Rectangle<int> OverlayComponent::popupSize (Popup value)
{
    switch (value)
    {
        case Popup::chordLibrary: return { 830, 733 };
        case Popup::chordInspiration: return { ChordInspirationComponent::popupWidth, ChordInspirationComponent::popupHeight };
        case Popup::newChordInspiration: return { NewChordInspirationComponent::popupWidth, NewChordInspirationComponent::popupHeight };
        case Popup::generating: return { GeneratingComponent::popupWidth, GeneratingComponent::popupHeight };
        case Popup::sessionHistory: return { 680, 560 };
        case Popup::updateAvailable: return { UpdateAvailableComponent::popupWidth, UpdateAvailableComponent::popupHeight };
        case Popup::needMoreCredits: return { NeedMoreCreditsComponent::popupWidth, NeedMoreCreditsComponent::popupHeight };
    }
    // Reached for a value that names no popup, such as the starting value 0.
    return {};
}

void OverlayComponent::showPopup (Popup value)
{
    popupType = value;
    // The old popup and the close button are detached first; if no new popup is built below, the
    // held one is added again as it was.
    removeAllChildren();

    std::unique_ptr<PopupComponent> created;
    switch (value)
    {
        case Popup::chordLibrary: created = std::make_unique<tolvo::ChordLibrary> (processor); break;
        case Popup::chordInspiration: created = std::make_unique<ChordInspirationComponent>(); break;
        case Popup::newChordInspiration: created = std::make_unique<NewChordInspirationComponent>(); break;
        case Popup::generating: created = std::make_unique<GeneratingComponent>(); break;
        case Popup::sessionHistory: created = std::make_unique<ViewHistoryComponent> (processor); break;
        case Popup::updateAvailable: created = std::make_unique<UpdateAvailableComponent>(); break;
        case Popup::needMoreCredits: created = std::make_unique<NeedMoreCreditsComponent>(); break;
    }

    if (created != nullptr)
    {
        // The held popup is destroyed only now, after its successor exists.
        popup = std::move (created);
        // The popup lives inside the overlay, yet the SafePointer makes the callback do nothing
        // once the overlay has been deleted.
        popup->setOnClose ([safe = juce::Component::SafePointer<OverlayComponent> (this)] {
            if (safe != nullptr)
                safe->requestClose();
        });
    }

    if (popup != nullptr)
        addAndMakeVisible (*popup);

    renderCloseButton();
    resized();
}

void OverlayComponent::renderCloseButton()
{
    closeButton.setButtonText (juce::translate (tolvo::texts::close));

    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();
    // The look and feel is set only when it differs, since showPopup calls this every time.
    if (&closeButton.getLookAndFeel() != &sharedLookAndFeel)
        closeButton.setLookAndFeel (&sharedLookAndFeel);

    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.setComponentID ("closeButton");
    closeButton.onClick = [this] { requestClose(); };
    // addAndMakeVisible also undoes the hiding that resized applies for the generating popup.
    addAndMakeVisible (closeButton);
}

void OverlayComponent::requestClose()
{
    if (onClose)
        onClose();
}

void OverlayComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xCC000000));
    g.fillRect (0, 0, getWidth(), getHeight());
}

void OverlayComponent::resized()
{
    const auto size = popupSize (popupType);
    // Nothing is laid out until a popup is held and its type has a size.
    if (size.isEmpty() || popup == nullptr)
        return;

    const int w = getWidth();
    const int h = getHeight();
    // For a 1000 by 800 overlay and the 475 by 385 credits popup, px is 262 and py is 207, which
    // puts the close button at (682, 222); an overlay smaller than the popup gives negative
    // offsets.
    const int px = (w - size.getWidth()) / 2;
    const int py = (h - size.getHeight()) / 2;
    popup->setBounds (px, py, size.getWidth(), size.getHeight());

    switch (popupType)
    {
        case Popup::chordLibrary:
            closeButton.setBounds (w - 85, 19, 80, 30);
            break;
        case Popup::chordInspiration:
        case Popup::newChordInspiration:
            // These popups show no text on the close button; clearing it here overrides the text
            // renderCloseButton set just before.
            closeButton.setButtonText ({});
            closeButton.setBounds (px + 440, py + 15, 90, 34);
            break;
        case Popup::generating:
            closeButton.setVisible (false);
            break;
        case Popup::sessionHistory:
            closeButton.setButtonText ({});
            closeButton.setBounds (w - 135, 115, 90, 34);
            break;
        case Popup::updateAvailable:
            closeButton.setButtonText ({});
            closeButton.setBounds (px + 405, py + 15, 90, 34);
            break;
        case Popup::needMoreCredits:
            closeButton.setButtonText ({});
            closeButton.setBounds (px + 420, py + 15, 90, 34);
            break;
    }
}
