// Text fields in a real window: the prompt field's placeholder and outline
// follow keyboard focus, and the sign-in form's fields take typed keys.
#include "ui/UiTestSupport.h"

#include "ui/screens/OnlineUnlockForm.h"

using namespace uitest;

namespace
{
// A window with the prompt field and a second control that can take keyboard focus, so focus can
// be moved off the prompt and back onto it.
struct PromptWindow : public juce::Component
{
    PromptWindow()
    {
        prompt.setComponentID ("userPrompt");
        prompt.setLookAndFeel (&CustomLookAndFeel::getInstance());
        prompt.setMultiLine (true);
        prompt.setFont (juce::Font (19.0f));
        other.setWantsKeyboardFocus (true);
        addAndMakeVisible (prompt);
        addAndMakeVisible (other);
        setSize (420, 120);
    }

    // Detaches the prompt from the shared look-and-feel before the prompt is destroyed, so it no
    // longer refers to it afterwards.
    ~PromptWindow() override { prompt.setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1A1A1A)); }

    void resized() override
    {
        prompt.setBounds (10, 10, 300, 100);
        // The button sits to the right of the prompt without overlapping it, so it never covers
        // the area that showsPlaceholder samples.
        other.setBounds (320, 10, 90, 30);
    }

    juce::TextEditor prompt;
    juce::TextButton other { "other" };
};

bool showsPlaceholder (PromptWindow& window)
{
    const auto image = snapshot (window);
    // The sampled area is 120 by 24, with its corner 40 right of and 10 below the prompt's
    // top-left corner (window point 50, 20), so it lies inside the prompt's 300 by 100 bounds.
    const auto core = extremePixel (image, { 10 + 40, 10 + 10, 120, 24 }, true);
    return isNear (core, juce::Colour (0xFF808080), 30);
}
} // namespace

TEST (TextFieldFocusTest, PromptPlaceholderFollowsKeyboardFocus)
{
    PromptWindow window;
    OnDesktop shown (window);

    // Focus starts on the other control so that the prompt starts unfocused; the ASSERT stops the
    // test if focus never arrives, since the pixel checks would then mean nothing.
    window.other.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return window.other.hasKeyboardFocus (false); }));
    EXPECT_TRUE (showsPlaceholder (window)) << "an unfocused prompt shows \"Type something\"";

    window.prompt.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return window.prompt.hasKeyboardFocus (false); }));
    EXPECT_FALSE (showsPlaceholder (window)) << "the focused prompt hides the placeholder";

    // Typing goes to the focused field.
    window.prompt.keyPressed (juce::KeyPress ('a', {}, 'a'));
    // The keys go straight to the editor's keyPressed rather than through the window's peer, so
    // two presses leave exactly "am".
    window.prompt.keyPressed (juce::KeyPress ('m', {}, 'm'));
    EXPECT_EQ (window.prompt.getText(), "am");

    window.other.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return ! window.prompt.hasKeyboardFocus (false); }));
    // By now the field holds "am", yet the test expects the placeholder check to pass once focus
    // has left it.
    EXPECT_TRUE (showsPlaceholder (window)) << "the placeholder returns, over the typed text";
}

TEST (TextFieldFocusTest, SignInFieldsTakeKeysAndThePasswordShowsBullets)
{
    OnlineUnlockForm form;
    OnDesktop shown (form);

    form.passwordEditor.grabKeyboardFocus();
    ASSERT_TRUE (waitFor ([&] { return form.passwordEditor.hasKeyboardFocus (false); }));

    // Each character is sent as a KeyPress whose key code and text character are both that
    // character.
    for (auto c : juce::String ("s3cret"))
        form.passwordEditor.keyPressed (juce::KeyPress ((int) c, {}, c));

    EXPECT_EQ (form.passwordEditor.getText(), "s3cret");

    // Six bullets, drawn in white on the panel-coloured field.
    const auto image = snapshot (form);
    const auto field = form.passwordEditor.getBounds();
    // The field is shrunk by 6 pixels on each side and 8 on top and bottom before the search, so
    // its outline stays out of the searched area; 60 is the allowed colour distance.
    EXPECT_TRUE (areaContains (image, field.reduced (6, 8), juce::Colours::white, 60));
}
