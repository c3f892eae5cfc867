/*
 * Forwards every click from the buttons it is registered with to one stored function.
 */
#include "ui/widgets/ButtonHandler.h"

ButtonHandler::ButtonHandler (std::function<void (juce::Button*)> function)
    : handler (std::move (function))
{
    jassert (handler != nullptr);
}

ButtonHandler::~ButtonHandler() = default;

void ButtonHandler::buttonClicked (juce::Button* button)
{
    // The handler is a public member, so it can be emptied after construction; an empty handler
    // ignores clicks.
    if (handler)
        handler (button);
}
