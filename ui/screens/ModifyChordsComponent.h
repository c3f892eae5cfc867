// The main screen's bottom panel: a follow-up prompt that modifies the current
// bank, the session history and the modification examples, a red message line,
// and the progress of every generate and modify request (the generating popup
// while one runs, a toast when it ends).
#pragma once

#include "core/TolvoChangeEvent.h"
#include "ui/popups/OverlayComponent.h"
#include "ui/popups/ToastWindow.h"
#include "ui/widgets/ButtonHandler.h"
#include "ui/widgets/TolvoTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class OrvatolvoAudioProcessor;

//==============================================================================
/** The rounded prompt strip of the modify panel: a one-line editor and "Submit". */
class ModifyInputContainer : public juce::Component
{
public:
    ModifyInputContainer (OrvatolvoAudioProcessor& processor, std::function<void (bool)> showPromptError);
    ~ModifyInputContainer() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The longest follow-up prompt the field takes, typed or pasted: the new-session
        screen's limit, far above any real prompt. */
    static constexpr int maxPromptLength = 1000;

    /** Sends the prompt for the processor's current bank; an empty prompt only shows the error. */
    void modifyChords();

    OrvatolvoAudioProcessor& processor;
    juce::TextEditor promptEditor;
    TolvoTextButton submitButton;
    std::function<void (bool)> showPromptError;

private:
    ButtonHandler submitHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifyInputContainer)
};

//==============================================================================
/** The modify panel. Its overlay and toast are shown on the main screen through
    the three hooks that the owner sets before the panel is used. Message thread. */
class ModifyChordsComponent : public juce::Component
{
public:
    explicit ModifyChordsComponent (OrvatolvoAudioProcessor& processor);
    ~ModifyChordsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows a popup in the panel's overlay, laid over the owner's whole screen. */
    void showOverlay (Popup value);

    /** Shows or hides the red message line with the given text. */
    void setMessage (bool visible, const juce::String& text);

    /** The request-in-progress event: true shows the generating popup, false ends it with the toast. */
    void onRequestInProgress (bool inProgress);

    /** The status-message event: an error shows in red and suppresses the next toast. */
    void onStatusMessage (bool isError, const juce::String& text);

    //==============================================================================
    std::function<juce::Rectangle<int>()> getParentBounds;
    std::function<void (juce::Component*)> addToParent;
    std::function<void (juce::Component*)> removeFromParent;

    juce::Label titleLabel;
    TolvoTextButton viewHistoryButton;
    juce::TextButton examplePromptsButton;
    ModifyInputContainer inputContainer;
    juce::Label messageLabel;
    OverlayComponent overlay;
    ToastWindow toast;

    bool getHasError() const noexcept { return hasError; }

private:
    std::unique_ptr<TolvoChangeListener> busyListener;
    std::unique_ptr<TolvoChangeListener> statusListener;
    bool hasError = false;
    ButtonHandler buttonHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifyChordsComponent)
};
