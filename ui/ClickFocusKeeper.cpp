#include "ui/ClickFocusKeeper.h"

ClickFocusKeeper::ClickFocusKeeper (juce::Component& rootToWatch) : root (rootToWatch)
{
    root.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ClickFocusKeeper::~ClickFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeMouseListener (this);
}

void ClickFocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    // Listeners hear the press after the component has taken the focus for it.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto tookFocus = focused != nullptr && root.isParentOf (focused)
                           && (focused == e.originalComponent || focused->isParentOf (e.originalComponent));

    clicked = tookFocus ? focused : nullptr;
    clickTime = juce::Time::getMillisecondCounterHiRes();
}

void ClickFocusKeeper::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* target = clicked.getComponent();

    if (target == nullptr || focusedComponent == target)
        return;

    if (juce::Time::getMillisecondCounterHiRes() - clickTime > holdMs)
    {
        clicked = nullptr;
        return;
    }

    // Only a change inside the editor's own window is undone (nullptr means the
    // window has lost the focus for now; it comes back through another change).
    auto* window = root.getTopLevelComponent();

    if (focusedComponent == nullptr || ! (focusedComponent == window || window->isParentOf (focusedComponent)))
        return;

    clicked = nullptr;

    if (target->isShowing() && target->getWantsKeyboardFocus())
        target->grabKeyboardFocus();
}
