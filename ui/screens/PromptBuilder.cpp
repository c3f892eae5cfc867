/*
 * Builds the new-session screen and runs its two service exchanges. The constructor styles the
 * children, adds the Close button only when the history has entries, and asks for the model
 * configuration; onConfigReceived fills the model selector, and requestConfigAfterSignIn, run on
 * each show and re-parent, asks again once a newer token exists while no models are held.
 * generateChords checks the prompt, leaves through onClose, picks a model id and starts the
 * session; onGenerationDone then selects the processor's latest bank. The look-and-feel splits
 * each item text at " || " and draws name and tag apart.
 */
#include "ui/screens/PromptBuilder.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
constexpr juce::uint32 screenColour = 0xff1a1a1a;
// Joins a model's display name and tag in the selector's item text; splitNameAndTag cuts at its
// first occurrence, so a display name that itself holds it is cut there.
constexpr const char* nameTagSeparator = " || ";

// Rounds a text's width up, so a box sized from it never clips the last pixel fraction.
int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

//==============================================================================
std::pair<juce::String, juce::String> ModelSelectorLookAndFeel::splitNameAndTag (const juce::String& itemText)
{
    // For "Model A || fast", the separator is at 7, the name is "Model A", and the tag starts at 7
    // + 4 = 11, giving "fast".
    const auto separator = itemText.indexOf (nameTagSeparator);

    if (separator < 0)
        return { itemText, {} };

    return { itemText.substring (0, separator), itemText.substring (separator + juce::String (nameTagSeparator).length()) };
}

void ModelSelectorLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                  bool isActive, bool isHighlighted, bool isTicked, bool /*hasSubMenu*/,
                                                  const juce::String& text, const juce::String& /*shortcutKeyText*/,
                                                  const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        const auto h = juce::jmax (0, area.getHeight());
        r.removeFromTop ((int) (h * 0.5 - 0.5));
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto colour = textColour != nullptr ? *textColour : juce::Colour (0xffffffff);
    // A ticked item, the one currently chosen, is painted like a highlighted one: a light fill
    // with black text.
    const auto highlighted = isHighlighted || isTicked;

    if (highlighted)
    {
        g.setColour (juce::Colour (0xffa9c1ff));
        g.fillRect (area);
        colour = juce::Colour (0xff000000);
    }

    g.setColour (colour);

    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = getPopupMenuFont();
    auto rest = area;
    int margin = 10;

    // An icon takes a strip at the left 5/4 of the item height wide, never wider than the item,
    // and the text then starts with no margin instead of 10 pixels.
    if (icon != nullptr)
    {
        auto iconArea = rest.removeFromLeft (juce::jmin (rest.getWidth(), (area.getHeight() * 5) / 4)).reduced (3).toFloat();
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        margin = 0;
    }

    const auto [name, tag] = splitNameAndTag (text);
    g.setFont (font);
    drawNameAndTag (g, rest, name, tag, font, margin, highlighted);
}

void ModelSelectorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its editor shows the text, so only the background is filled.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont (label);
    g.setFont (font);
    // The text area is the label's bounds minus its border, drawn with no margin and never
    // highlighted.
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto [name, tag] = splitNameAndTag (label.getText());
    drawNameAndTag (g, area, name, tag, font, 0, false);
}

void ModelSelectorLookAndFeel::drawNameAndTag (juce::Graphics& g, juce::Rectangle<int> area, juce::String name,
                                               juce::String tag, const juce::Font& font, int margin, bool highlighted)
{
    // An item with nothing before the separator, such as " || fast", shows its tag in the name's
    // place and no tag at the right end.
    if (name.isEmpty())
    {
        name = tag;
        tag = {};
    }

    g.setColour (juce::Colour (highlighted ? 0xff000000 : 0xffffffff));
    // The name is fitted on one line into the area minus the margin on both sides; jmax keeps a
    // narrow area from going negative.
    g.drawFittedText (name, area.getX() + margin, area.getY(), juce::jmax (0, area.getWidth() - 2 * margin),
                      juce::jmax (0, area.getHeight()), juce::Justification::centredLeft, 1);

    if (tag.isEmpty())
        return;

    const auto nameWidth = ceilWidth (font, name);
    // The tag font is 85 percent of the item font, clamped to a positive height: a 20-pixel font
    // gives 17.
    const auto tagFont = font.withHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * 0.85f));
    const auto tagWidth = ceilWidth (tagFont, tag);
    // The tag ends 6 pixels before the right edge: in a 150-pixel area at x 0, a 30-pixel tag
    // starts at 114, which with margin 10 clears a 60-pixel name (114 > 80) but not a 110-pixel
    // one (114 < 130).
    const auto tagX = area.getX() + area.getWidth() - tagWidth - 6;

    // A tag that would touch the name is left out rather than shortened.
    if (tagX > area.getX() + margin + nameWidth + 10)
    {
        // The tag is drawn dimmer than the name: translucent black on the highlight, grey
        // otherwise.
        g.setColour (juce::Colour (highlighted ? 0x99000000 : 0xff808080));
        g.setFont (tagFont);
        g.drawFittedText (tag, tagX, area.getY(), tagWidth, area.getHeight(), juce::Justification::centred, 1);
    }
}

//==============================================================================
PromptBuilder::PromptBuilder (OrvatolvoAudioProcessor& processorToUse)
    : processor (processorToUse),
      generateHandler ([this] (juce::Button*) { generateChords(); }),
      overlay (processorToUse),
      buttonHandler ([this] (juce::Button* button) {
          // The handler serves only the examples button; any other button passed to it does
          // nothing.
          if (button == &examplePromptsButton)
              showOverlay (Popup::newChordInspiration);
      })
{
    // A function-level static, so one selector style is shared by every PromptBuilder and outlives
    // each of them; the destructor still resets the selector's look-and-feel.
    static ModelSelectorLookAndFeel modelSelectorLookAndFeel;
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();

    logo = juce::Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);

    if (logo != nullptr)
        logo->setTransformToFit ({ 27.0f, 15.0f, 102.0f, 34.0f }, juce::RectanglePlacement::centred);

    // The version text is the plugin's build-time version string after a V.
    versionLabel.setText ("V" + juce::String (JucePlugin_VersionString), juce::dontSendNotification);
    versionLabel.setFont (juce::Font (17.0f));

    titleLabel.setText (juce::translate (tolvo::texts::generateNewChordBank), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (24.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa9c1ff));

    exampleLabel.setText (juce::translate (tolvo::texts::newSessionExample), juce::dontSendNotification);
    exampleLabel.setFont (juce::Font (19.0f));
    exampleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    // It lies over the bottom of the prompt field; clicks there still reach the field.
    exampleLabel.setInterceptsMouseClicks (false, false);

    errorLabel.setFont (juce::Font (19.0f));
    errorLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff6262));

    promptEditor.setComponentID ("userPrompt");
    // Multi-line with word wrap, but Return inserts no line: onReturnKey starts generation
    // instead.
    promptEditor.setMultiLine (true, true);
    promptEditor.setReturnKeyStartsNewLine (false);
    promptEditor.onReturnKey = [this] { generateChords(); };
    promptEditor.setScrollbarsShown (false);
    promptEditor.setFont (juce::Font (19.0f));
    promptEditor.setBorder (juce::BorderSize<int> (10));
    promptEditor.setLookAndFeel (&sharedLookAndFeel);
    promptEditor.setInputRestrictions (maxPromptLength);

    examplePromptsButton.setButtonText (juce::translate (tolvo::texts::needInspiration));
    examplePromptsButton.setComponentID ("examplePromptsButton");
    examplePromptsButton.setLookAndFeel (&sharedLookAndFeel);
    examplePromptsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    examplePromptsButton.addListener (&buttonHandler);

    generateButton.setButtonText (juce::translate (tolvo::texts::generate));
    generateButton.setLookAndFeel (&sharedLookAndFeel);
    generateButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    generateButton.addListener (&generateHandler);

    closeButton.setTextAndMeasure (juce::translate (tolvo::texts::close));
    closeButton.setComponentID ("closeButton");
    closeButton.setLookAndFeel (&sharedLookAndFeel);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // If onClose is unset, the click does nothing.
    closeButton.onClick = [this] {
        if (onClose != nullptr)
            onClose();
    };

    modelSelector.setEditableText (false);
    modelSelector.setJustificationType (juce::Justification::centredLeft);
    modelSelector.setTextWhenNothingSelected (juce::translate ("Select Model"));
    modelSelector.setLookAndFeel (&modelSelectorLookAndFeel);

    // The Close button is offered only to a user who has banks to go back to; the
    // decision stands for the life of the screen.
    auto& app = TolvoApp::getInstance();
    // The history is loaded before its size is read; a zero size leaves Close out for the life of
    // the screen.
    app.ensureLoaded();

    if (app.getHistorySize() > 0)
        addAndMakeVisible (closeButton);

    if (logo != nullptr)
        addAndMakeVisible (*logo);

    addAndMakeVisible (versionLabel);
    addAndMakeVisible (credits);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (exampleLabel);
    addAndMakeVisible (promptEditor);
    addAndMakeVisible (examplePromptsButton);
    addAndMakeVisible (errorLabel);
    errorLabel.setVisible (false);
    addAndMakeVisible (generateButton);
    addAndMakeVisible (modelSelector);
    addAndMakeVisible (footer);

    // The first configuration request goes out as the screen is built, with whatever token the
    // client holds now.
    requestConfig();
}

PromptBuilder::~PromptBuilder()
{
    // Listeners are removed and every child lent a style is reset before the children are
    // destroyed.
    examplePromptsButton.removeListener (&buttonHandler);
    generateButton.removeListener (&generateHandler);

    for (auto* component : std::initializer_list<juce::Component*> { &promptEditor, &examplePromptsButton, &generateButton,
                                                                     &closeButton, &modelSelector })
        component->setLookAndFeel (nullptr);
}

void PromptBuilder::requestConfig()
{
    auto& client = TolvoApp::getInstance().getApiClient();
    // The token sent is remembered so that requestConfigAfterSignIn can tell whether it has
    // changed since.
    configRequestToken = client.getApiToken();

    // The reply may come after the screen is gone (the editor was closed meanwhile).
    client.fetchConfig ([safeThis = juce::Component::SafePointer<PromptBuilder> (this)] (ConfigResponse reply) {
        if (auto* screen = safeThis.getComponent())
            screen->onConfigReceived (reply);
    });
}

void PromptBuilder::requestConfigAfterSignIn()
{
    // Nothing is asked while models are held, or while the screen is hidden or has no parent; both
    // visibilityChanged and parentHierarchyChanged call this, so whichever comes last with the
    // screen shown makes the check.
    if (! models.empty() || ! isVisible() || getParentComponent() == nullptr)
        return;

    // Only a new token can change the service's answer: a request that failed with this
    // one, or is still running, is not repeated.
    const auto token = TolvoApp::getInstance().getApiClient().getApiToken();

    // An empty token never starts a request.
    if (token.isNotEmpty() && token != configRequestToken)
        requestConfig();
}

void PromptBuilder::visibilityChanged()
{
    requestConfigAfterSignIn();
}

void PromptBuilder::parentHierarchyChanged()
{
    requestConfigAfterSignIn();
}

//==============================================================================
void PromptBuilder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (screenColour));
}

void PromptBuilder::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Layout works in a width 10 pixels narrower than the screen, never below 0.
    const auto wPrime = juce::jmax (0, w - 10);
    auto rest = juce::jmax (0, h);

    versionLabel.setBounds (135, 27, 100, 20);
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff9f9f9f));

    // Close is as wide as its measured text plus 36, 20 pixels in from the narrowed right edge:
    // with w 800 and a 40-pixel text, bw is 76 and x is 790 - 20 - 76 = 694.
    const auto bw = closeButton.textWidth + 36;
    closeButton.setBounds (wPrime - 20 - bw, 19, bw, 30);

    // The credits keep their place left of the Close button's, also when it is not shown.
    const auto cw = credits.creditsLabel.textWidth + 17;
    // With a 50-pixel credits text, cw is 67 and x is 790 - 20 - 67 - 76 - 10 = 617.
    credits.setBounds (wPrime - 20 - cw - bw - 10, 19, cw, 28);

    // Takes up to amount from the height left and returns what it took, so on a short screen the
    // later bands shrink to 0 instead of going negative: with h 400 the bands are 118, 20, 20, 242
    // and 0.
    const auto cut = [&rest] (int amount) {
        const auto taken = juce::jmin (rest, amount);
        rest -= taken;
        return taken;
    };

    const auto top = cut (118);
    const auto t = cut (20);
    const auto gap = cut (20);
    const auto e = cut (276);
    const auto n = cut (25);
    const auto band = juce::jmax (0, wPrime - 50);

    titleLabel.setBounds (25, top, juce::jmax (0, wPrime - 40), t);
    promptEditor.setBounds (30, top + t + gap, band, e);
    // The example text covers the bottom 50 pixels of the prompt field, 10 pixels further in, and
    // toFront keeps it above the field without taking focus.
    exampleLabel.setBounds (40, top + t + gap + e - 50, band, 50);
    exampleLabel.toFront (false);

    const auto y2 = top + t + gap + e + n;
    // The examples button is as wide as its text in a 19-pixel font plus 9.
    examplePromptsButton.setBounds (30, y2, ceilWidth (juce::Font (19.0f), examplePromptsButton.getButtonText()) + 9, 25);
    // The error line, Generate and the model selector share the row: with wPrime 790, band is 740,
    // the error line is at 320, Generate at 660 and the selector at 500.
    errorLabel.setBounds (band / 2 - 50, y2, 150, 25);
    generateButton.setBounds (band - 80, y2, 110, 35);
    modelSelector.setBounds (generateButton.getX() - 160, y2, 150, 35);

    // The footer is the bottom 30 pixels, or the whole height of a shorter screen.
    const auto footerHeight = juce::jmin (h, 30);
    footer.setBounds (0, h - footerHeight, w, footerHeight);
}

//==============================================================================
void PromptBuilder::showOverlay (Popup popup)
{
    // The popup is chosen before the overlay is sized to the whole screen and added; each close
    // removes it as a child, and the next call adds it back.
    overlay.showPopup (popup);
    overlay.setBounds (getLocalBounds());
    overlay.onClose = [this] { removeChildComponent (&overlay); };
    addAndMakeVisible (overlay);
}

void PromptBuilder::generateChords()
{
    const auto prompt = promptEditor.getText();

    // Only an empty prompt is refused; whitespace alone passes.
    if (prompt.isEmpty())
    {
        errorLabel.setText (juce::translate (tolvo::texts::noPromptProvided), juce::dontSendNotification);
        errorLabel.setVisible (true);
        return;
    }

    errorLabel.setVisible (false);

    // The screen is left before the request starts, whatever its outcome.
    if (onClose != nullptr)
        onClose();

    const auto selected = modelSelector.getSelectedId();
    juce::String model;

    // Selector ids are one-based indexes into models, so id 2 picks models[1]; with nothing
    // selected (id 0) or an id out of range the first model is used, and with no models model
    // stays empty.
    if (selected >= 1 && selected <= (int) models.size())
        model = models[(size_t) selected - 1].id;
    else if (! models.empty())
        model = models.front().id;

    // The request may end after this screen (and its processor) are gone: the
    // callback then reaches nothing.
    TolvoApp::getInstance().generateNewSession (prompt, model,
                                                [safeThis = juce::Component::SafePointer<PromptBuilder> (this)] (bool success) {
                                                    if (auto* screen = safeThis.getComponent())
                                                        screen->onGenerationDone (success);
                                                });

    // The prompt is cleared only after the request has been handed on, and listeners are notified.
    promptEditor.setText ({}, true);
}

void PromptBuilder::onConfigReceived (const ConfigResponse& reply)
{
    // An empty list leaves models and the selector as they were, so requestConfigAfterSignIn may
    // still ask again after a token change.
    if (reply.models.empty())
        return;

    models = reply.models;

    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    auto wanted = reply.defaultModel;

    // The newest history entry's model, when it names one, wins over the service's default, so a
    // new session starts with the model last used.
    if (const auto size = app.getHistorySize(); size > 0)
        if (const auto newest = app.getHistoryEntry (size - 1); newest.has_value() && newest->chords != nullptr
                                                                && newest->chords->model.isNotEmpty())
            wanted = newest->chords->model;

    modelSelector.clear (juce::dontSendNotification);
    // If no model's id matches wanted, the first model is selected.
    int idToSelect = 1;

    for (size_t i = 0; i < models.size(); ++i)
    {
        const auto& model = models[i];
        modelSelector.addItem (model.displayName + nameTagSeparator + model.tag, (int) i + 1);

        if (model.id == wanted)
            idToSelect = (int) i + 1;
    }

    // The selection is announced asynchronously, so its listeners run after this method returns.
    modelSelector.setSelectedId (idToSelect, juce::sendNotificationAsync);
}

void PromptBuilder::onGenerationDone (bool success)
{
    // A failed generation leaves the processor's bank as it was.
    if (success)
        processor.selectLatestBank();
}
