#include "ui/ClickFocusKeeper.h"

ClickFocusKeeper::ClickFocusKeeper (juce::Component& rootToWatch) : root (rootToWatch)
{
    root.addMouseListener (this, true);
    root.addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ClickFocusKeeper::~ClickFocusKeeper()
{
    endHold();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeKeyListener (this);
    root.removeMouseListener (this);
}

void ClickFocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    // Listeners hear the press after the component has taken the focus for it.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto tookFocus = focused != nullptr && root.isParentOf (focused)
                           && (focused == e.originalComponent || focused->isParentOf (e.originalComponent));

    endHold();

    if (! tookFocus)
        return;

    // A key goes first to the focused component's own listeners, before the
    // component or the peer can act on it (Tab moves the focus only after them).
    clicked = focused;
    clicked->addKeyListener (this);
    clickTime = juce::Time::getMillisecondCounterHiRes();
}

bool ClickFocusKeeper::keyPressed (const juce::KeyPress&, juce::Component*)
{
    endHold();
    return false;
}

void ClickFocusKeeper::endHold()
{
    if (auto* target = clicked.getComponent(); target != nullptr && target != &root)
        target->removeKeyListener (this);

    clicked = nullptr;
}

void ClickFocusKeeper::globalFocusChanged (juce::Component* focusedComponent)
{
    auto* target = clicked.getComponent();

    if (target == nullptr || focusedComponent == target)
        return;

    if (juce::Time::getMillisecondCounterHiRes() - clickTime > holdMs)
    {
        endHold();
        return;
    }

    // Only a change inside the editor's own window is undone (nullptr means the
    // window has lost the focus for now; it comes back through another change).
    auto* window = root.getTopLevelComponent();

    if (focusedComponent == nullptr || ! (focusedComponent == window || window->isParentOf (focusedComponent)))
        return;

    endHold();

    if (target->isShowing() && target->getWantsKeyboardFocus())
        target->grabKeyboardFocus();
}
