// Gallery shots of the shared widgets, drawn on the editor's background.
#include "tools/gallery/Gallery.h"

#include "ui/style/CustomLookAndFeel.h"
#include "ui/widgets/CreditsComponent.h"
#include "ui/widgets/FooterComponent.h"
#include "ui/widgets/StartSessionComponent.h"

namespace
{
/** Shows one widget at its real size over the editor's ink background. */
template <typename Widget>
struct OnInk : public juce::Component
{
    OnInk() { addAndMakeVisible (widget); }
    void paint (juce::Graphics& g) override { g.fillAll (CustomLookAndFeel::getInstance().ink); }
    // The widget fills the whole component, so the width and height registered below are the
    // widget's own size.
    void resized() override { widget.setBounds (getLocalBounds()); }
    Widget widget;
};

// Returns a factory with no captures; each call builds a fresh wrapper.
template <typename Widget>
std::function<std::unique_ptr<juce::Component>()> onInk()
{
    return [] { return std::make_unique<OnInk<Widget>>(); };
}

const gallery::Registration reg ([] {
    // The three credits shots each pass a different count to gallery::setCredits: 250, 100001 and
    // the smallest int32_t value. This captures the one widget at three values.
    gallery::add ("widget-credits", 160, 32, onInk<CreditsComponent>(), {}, [] { gallery::setCredits (250); });
    gallery::add ("widget-credits-unlimited", 200, 32, onInk<CreditsComponent>(), {}, [] { gallery::setCredits (100001); });
    gallery::add ("widget-credits-minimum", 220, 32, onInk<CreditsComponent>(), {},
                  [] { gallery::setCredits (std::numeric_limits<int32_t>::min()); });
    gallery::add ("widget-footer", 830, 30, onInk<FooterComponent>());
    gallery::add ("widget-start-session", 830, 40, onInk<StartSessionComponent>());
});
} // namespace
