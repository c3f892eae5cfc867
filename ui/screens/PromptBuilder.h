// The new-session screen: the user describes the chords wanted, picks one of the
// service's AI models and starts a new session; and the look-and-feel of its
// model selector, which draws each model's name and tag apart.
#pragma once

#include "core/ServiceMessages.h"
#include "ui/popups/OverlayComponent.h"
#include "ui/style/CustomLookAndFeel.h"
#include "ui/widgets/ButtonHandler.h"
#include "ui/widgets/CreditsComponent.h"
#include "ui/widgets/FooterComponent.h"
#include "ui/widgets/TolvoDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class OrvatolvoAudioProcessor;

//==============================================================================
/** The model selector's style: an item text "name || tag" is drawn as the name on
    the left and the smaller tag at the right end, the tag only when it clears the
    name. Everything else is CustomLookAndFeel's. */
class ModelSelectorLookAndFeel final : public CustomLookAndFeel
{
public:
    ModelSelectorLookAndFeel() = default;
    ~ModelSelectorLookAndFeel() override = default;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Draws the name (white, or black when highlighted) and, when it fits more than
        10 pixels clear of the name, the tag in a 0.85 times smaller font ending 6
        pixels before the area's right edge. */
    static void drawNameAndTag (juce::Graphics&, juce::Rectangle<int> area, juce::String name, juce::String tag,
                                const juce::Font& font, int margin, bool highlighted);

    /** The name before the first " || " and the tag after it (the whole text and an empty tag without one). */
    static std::pair<juce::String, juce::String> splitNameAndTag (const juce::String& itemText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelSelectorLookAndFeel)
};

//==============================================================================
/** The screen of the new-session route. It asks the service for its model list
    when it is built, and once more when it is next shown after a sign-in while it
    still holds no models (the service refuses the list without a token, and an
    editor opened signed out builds the screen before the sign-in); "Generate" (or
    Return in the prompt) leaves the screen through onClose and starts the session
    with the chosen model. */
class PromptBuilder final : public juce::Component
{
public:
    explicit PromptBuilder (OrvatolvoAudioProcessor& processor);
    ~PromptBuilder() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    /** The longest prompt the field takes, typed or pasted. Far above any real prompt,
        and low enough that the word wrap of one unbroken word of that length (which
        JUCE lays out again for every wrapped line) keeps each key quick. */
    static constexpr int maxPromptLength = 1000;

    /** Shows a popup of the screen's overlay over the whole screen. */
    void showOverlay (Popup popup);

    /** Checks the prompt, leaves the screen and starts a new session. */
    void generateChords();

    /** Fills the model selector from the service's configuration reply. */
    void onConfigReceived (const ConfigResponse& reply);

    /** The end of a generation started here: on success the processor plays the new bank. */
    void onGenerationDone (bool success);

    /** Leaves the screen; set by the owner before the screen is used. */
    std::function<void()> onClose;

    // The parts that tests and the owner reach.
    juce::TextEditor& getPromptEditor() noexcept { return promptEditor; }
    juce::TextButton& getGenerateButton() noexcept { return generateButton; }
    juce::TextButton& getExamplePromptsButton() noexcept { return examplePromptsButton; }
    juce::ComboBox& getModelSelector() noexcept { return modelSelector; }
    juce::Label& getErrorLabel() noexcept { return errorLabel; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getExampleLabel() noexcept { return exampleLabel; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    TolvoDrawableButton& getCloseButton() noexcept { return closeButton; }
    CreditsComponent& getCredits() noexcept { return credits; }
    FooterComponent& getFooter() noexcept { return footer; }
    OverlayComponent& getOverlay() noexcept { return overlay; }
    const std::vector<ModelInfo>& getModels() const noexcept { return models; }

private:
    /** Asks the service for the model list with the client's current token. */
    void requestConfig();

    /** Asks again when the screen is shown without models and the token has changed
        since the last request (a sign-in came between). */
    void requestConfigAfterSignIn();

    OrvatolvoAudioProcessor& processor;
    std::unique_ptr<juce::Drawable> logo;
    CreditsComponent credits;
    juce::Label versionLabel;
    juce::Label titleLabel;
    juce::Label exampleLabel;
    juce::Label errorLabel;
    juce::TextEditor promptEditor;
    ButtonHandler generateHandler;
    juce::TextButton examplePromptsButton;
    juce::TextButton generateButton;
    FooterComponent footer;
    OverlayComponent overlay;
    TolvoDrawableButton closeButton;
    juce::ComboBox modelSelector;
    ButtonHandler buttonHandler;
    std::vector<ModelInfo> models;
    juce::String configRequestToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromptBuilder)
};
