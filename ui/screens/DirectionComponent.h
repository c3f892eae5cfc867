// The main screen's four-state strum direction button: random, up, down and
// alternating, one icon per state; each click moves to the next state.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

//==============================================================================
/** A small button that cycles through four states and draws the icon of the
    current one. It knows only indices; its owner maps them to the chord
    engine's strum direction. */
class DirectionComponent : public juce::Component
{
public:
    static constexpr size_t numStates = 4;

    DirectionComponent();
    ~DirectionComponent() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The icon drawn for a state (0 to 3). */
    const juce::Drawable* getIcon (size_t index) const noexcept { return index < numStates ? icons[index].get() : nullptr; }

    /** The current state, 0 to 3; the owner writes it before the control is shown. */
    size_t currentIndex = 0;

    /** Called with the new index after each click. */
    std::function<void (int)> onChange;

private:
    std::array<std::unique_ptr<juce::Drawable>, numStates> icons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionComponent)
};
