// Gallery shots of the sign-in form, centred in the editor's 830 by 733 area.
#include "tools/gallery/Gallery.h"

#include "ui/screens/OnlineUnlockForm.h"
#include "ui/style/CustomLookAndFeel.h"

namespace
{
// Paints the ink background behind the sign-in form, which fills the whole area.
struct LoginScreen : public juce::Component
{
    LoginScreen() { addAndMakeVisible (form); }
    void paint (juce::Graphics& g) override { g.fillAll (CustomLookAndFeel::getInstance().ink); }
    void resized() override { form.setBounds (getLocalBounds()); }
    OnlineUnlockForm form;
};

const gallery::Registration reg ([] {
    const auto make = [] { return std::make_unique<LoginScreen>(); };

    gallery::add ("login-form", 830, 733, make);
    // After sizing, both fields are filled and then the error is shown, so the picture holds the
    // typed values together with the error line.
    gallery::add ("login-form-error", 830, 733, make, [] (juce::Component& c) {
        auto& form = static_cast<LoginScreen&> (c).form;
        form.emailEditor.setText ("musician@orva.example");
        form.passwordEditor.setText ("not-the-password");
        form.showError ("Invalid username or password");
    });
});
} // namespace
