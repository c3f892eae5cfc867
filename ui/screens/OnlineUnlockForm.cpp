/*
 * Builds the sign-in form's children once in the constructor: each label gets its text, font
 * height and colour, and both fields share the style and a length cap. Every child is added, with
 * the error line then hidden. paint fills a rounded black panel with a thin grey outline, and
 * resized places each child at fixed coordinates through layOutChildren, so the layout holds only
 * at formWidth by formHeight. After construction, showError toggles the error line.
 */
#include "ui/screens/OnlineUnlockForm.h"

#include "BinaryData.h"
#include "core/APIClient.h"
#include "core/UiTexts.h"
#include "ui/EmbeddedImages.h"
#include "ui/WebPages.h"
#include "ui/style/CustomLookAndFeel.h"

namespace
{
// Sets the text without notifying listeners and a plain font of the given height; the colour is
// left to each caller.
void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight));
}
} // namespace

OnlineUnlockForm::OnlineUnlockForm()
    : makerLink ("Orva", tolvo::web::home()),
      forgotPasswordLink (TRANS (tolvo::texts::forgotPassword), tolvo::web::passwordReset()),
      loginButton ("Login"),
      createAccountLink (TRANS (tolvo::texts::orCreateAccount), tolvo::web::createAccount())
{
    // The shared look-and-feel is lent to the two editors and the login button below, and the
    // destructor resets each of them to none.
    auto& style = CustomLookAndFeel::getInstance();
    const juce::Colour grey (0xFF9F9F9F);

    // The logo is optional: if the embedded data does not parse, the pointer stays null and the
    // logo is neither fitted nor added, so every later use checks it.
    logo = juce::Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);
    if (logo != nullptr)
        logo->setTransformToFit ({ 50.0f, 76.05f, 144.5f, 47.9f }, juce::RectanglePlacement::centred);

    greetingImage = tolvo::embeddedImages::get (BinaryData::greeting_png, BinaryData::greeting_pngSize);
    greetingImageView.setImage (greetingImage, juce::RectanglePlacement::centred);

    setUpLabel (versionLabel, juce::String ("V") + APIClient::versionText, 19.0f);
    versionLabel.setColour (juce::Label::textColourId, grey);

    setUpLabel (poweredByLabel, TRANS (tolvo::texts::poweredBy), 20.0f);
    poweredByLabel.setColour (juce::Label::textColourId, grey);

    makerLink.setColour (juce::HyperlinkButton::textColourId, grey);

    setUpLabel (helloLabel, TRANS (tolvo::texts::hiHello), 28.0f);
    helloLabel.setColour (juce::Label::textColourId, style.lilac);

    setUpLabel (taglineLabel, TRANS (tolvo::texts::loginGreeting), 26.0f);
    taglineLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    setUpLabel (emailLabel, TRANS (tolvo::texts::emailUsername), 19.0f);
    setUpLabel (passwordLabel, TRANS (tolvo::texts::password), 19.0f);

    // Both fields are single-line, use the shared style and cap their text at maxFieldLength
    // characters, which holds for pasted text as well as typed.
    for (auto* editor : { &emailEditor, &passwordEditor })
    {
        editor->setMultiLine (false);
        editor->setFont (juce::Font (19.0f));
        editor->setLookAndFeel (&style);
        editor->setInputRestrictions (maxFieldLength);
    }
    // Component IDs let these children be found by ID from outside the form.
    emailEditor.setComponentID ("emailEditor");
    passwordEditor.setComponentID ("passwordEditor");
    // Each typed character is shown as the given substitute character, while getText still returns
    // the real text.
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);

    errorLabel.setFont (juce::Font (19.0f));
    errorLabel.setColour (juce::Label::textColourId, juce::Colour (CustomLookAndFeel::errorTextColour));

    forgotPasswordLink.setColour (juce::HyperlinkButton::textColourId, style.accent);

    loginButton.setButtonText (TRANS (tolvo::texts::login));
    loginButton.setLookAndFeel (&style);
    loginButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    loginButton.setComponentID ("loginButton");

    createAccountLink.setColour (juce::HyperlinkButton::textColourId, style.accent);

    if (logo != nullptr)
        addAndMakeVisible (*logo);

    // Add order sets the z-order, so errorLabel, added last, is drawn over forgotPasswordLink
    // where their bounds overlap.
    for (auto* child : std::initializer_list<juce::Component*> {
             &makerLink, &greetingImageView, &versionLabel, &poweredByLabel, &helloLabel, &taglineLabel,
             &emailLabel, &emailEditor, &passwordLabel, &passwordEditor, &forgotPasswordLink, &loginButton,
             &createAccountLink, &errorLabel })
        addAndMakeVisible (child);

    // The loop made it visible, so it is hidden at once; only showError with a non-empty message
    // shows it.
    errorLabel.setVisible (false);

    // Setting the fixed size also calls resized, which lays out the children.
    setSize (formWidth, formHeight);
}

OnlineUnlockForm::~OnlineUnlockForm()
{
    // Each child lent the shared style is reset to none before it is destroyed, so none of them
    // keeps a reference to it.
    emailEditor.setLookAndFeel (nullptr);
    passwordEditor.setLookAndFeel (nullptr);
    loginButton.setLookAndFeel (nullptr);
}

void OnlineUnlockForm::showError (const juce::String& message)
{
    if (message.isNotEmpty())
        errorLabel.setText (message, juce::dontSendNotification);

    errorLabel.setVisible (message.isNotEmpty());
}

void OnlineUnlockForm::paint (juce::Graphics& g)
{
    // Inset half a pixel so the 1-pixel stroke falls on whole pixels inside the bounds, and jmax
    // keeps the size non-negative; a 525 by 671 form gives a 524 by 670 rectangle at 0.5, 0.5.
    const juce::Rectangle<float> shape (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f),
                                        juce::jmax (0.0f, (float) getHeight() - 1.0f));
    juce::Path outline;
    outline.addRoundedRectangle (shape, 20.0f);

    {
        // The clip to the rounded outline ends with this scope, so the stroke below is drawn
        // unclipped and the corners outside the outline stay unpainted.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outline);
        g.fillAll (juce::Colours::black);
    }

    g.setColour (juce::Colour (0xFF555555));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void OnlineUnlockForm::resized()
{
    // The form keeps its size and centres itself by the size it was given; the
    // centre comes from the size alone, not from the position.
    const auto w = getWidth();
    const auto h = getHeight();
    setBounds ((w - formWidth) / 2, (h - formHeight) / 2, formWidth, formHeight);
    setCentrePosition (w / 2, h / 2);
    layOutChildren();
}

void OnlineUnlockForm::layOutChildren()
{
    // Fixed positions in form coordinates for the 525 by 671 form; the version label's height
    // follows its 19-pixel font, and the error line sits between the password field, which ends at
    // 415, and the login button at 507.
    greetingImageView.setBounds (133, 151, 22, 22);
    versionLabel.setBounds (430, 75, 50, (int) versionLabel.getFont().getHeight());
    poweredByLabel.setBounds (352, 94, 85, 25);
    makerLink.setBounds (437, 92, 38, 28);
    helloLabel.setBounds (45, 155, 435, 20);
    taglineLabel.setBounds (45, 195, 435, 50);
    emailLabel.setBounds (45, 275, 435, 20);
    passwordLabel.setBounds (45, 355, 435, 20);
    emailEditor.setBounds (50, 300, 425, 35);
    passwordEditor.setBounds (50, 380, 425, 35);
    errorLabel.setBounds (159, 420, 250, 30);
    forgotPasswordLink.setBounds (25, 441, 170, 30);
    loginButton.setBounds (50, 507, 425, 50);
    createAccountLink.setBounds (162, 582, 200, 30);
}
