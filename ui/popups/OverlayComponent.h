// The layer through which a screen shows a popup: it dims the screen, holds
// one popup centred on it and puts a close button over the popup's corner.
#pragma once

#include "ui/popups/PopupComponent.h"

#include <cstdint>
#include <functional>
#include <memory>

class OrvatolvoAudioProcessor;

/** Which popup the overlay shows. The values 2 and 5 name no popup. */
enum class Popup : int32_t
{
    chordLibrary = 1,
    chordInspiration = 3,    // chord modification examples
    newChordInspiration = 4, // example prompts
    generating = 6,
    sessionHistory = 7,
    updateAvailable = 8,
    needMoreCredits = 9
};

//==============================================================================
/** Covers its owner's screen, dims it and shows one popup by Popup value.

    The owner calls showPopup, then sets the overlay's bounds and onClose and adds
    it on top of its screen. The popup's own closing buttons and the overlay's
    close button all call onClose; the owner's callback takes the overlay off the
    screen. The popup stays held (off screen) until the next showPopup replaces it
    or the overlay is destroyed. Message thread only. */
class OverlayComponent : public juce::Component
{
public:
    explicit OverlayComponent (OrvatolvoAudioProcessor& processor);
    ~OverlayComponent() override;

    /** Builds a new popup for the value (a value that names no popup keeps the one
        already held), adds it and the close button, and lays them out. */
    void showPopup (Popup value);

    /** Sets up and adds the close button; showPopup calls it every time. */
    void renderCloseButton();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The fixed size of a popup, or an empty rectangle for a value that names none. */
    static juce::Rectangle<int> popupSize (Popup value);

    Popup getPopupType() const noexcept { return popupType; }
    PopupComponent* getPopup() const noexcept { return popup.get(); }

    std::function<void()> onClose;

private:
    void requestClose();

    Popup popupType { 0 };
    OrvatolvoAudioProcessor& processor;
    std::unique_ptr<PopupComponent> popup;

public:
    // Declared last so that it goes first: the close button, then the popup, then
    // onClose (with whatever its callback holds).
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageFitted };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
