// The sign-in screen: e-mail or user name, password, links to the maker's
// password-reset and account pages, and the failure text of the last sign-in.
// The form does not sign in itself: its owner wires loginButton and the Return
// key of both fields, reads and clears the fields, and calls showError.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class OnlineUnlockForm : public juce::Component
{
public:
    /** The form's fixed size; it centres itself in the area its owner gives it. */
    static constexpr int formWidth = 525;
    static constexpr int formHeight = 671;

    /** The most characters either field takes, typed or pasted: more than any e-mail
        address (254) and any user name or password in real use, so that a stray paste
        of a whole document cannot stall the message thread. */
    static constexpr int maxFieldLength = 256;

    OnlineUnlockForm();
    ~OnlineUnlockForm() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the message under the password field; the empty message hides it (keeping the old text). */
    void showError (const juce::String& message);

    std::unique_ptr<juce::Drawable> logo;
    juce::Image greetingImage;
    juce::ImageComponent greetingImageView;
    juce::Label versionLabel;
    juce::Label poweredByLabel;
    juce::HyperlinkButton makerLink;
    juce::Label helloLabel;
    juce::Label taglineLabel;
    juce::Label emailLabel;
    juce::Label passwordLabel;
    juce::TextEditor emailEditor;
    juce::TextEditor passwordEditor;
    juce::Label errorLabel;
    juce::HyperlinkButton forgotPasswordLink;
    juce::TextButton loginButton;
    juce::HyperlinkButton createAccountLink;

private:
    void layOutChildren();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnlineUnlockForm)
};
