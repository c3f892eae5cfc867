#include "tools/host/PluginWindow.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace tolvo::host
{
namespace
{
    juce::Component* findEmbeddedWindow (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
#if JUCE_LINUX || JUCE_BSD
            if (dynamic_cast<juce::XEmbedComponent*> (child) != nullptr)
                return child;
#endif

            if (auto* found = findEmbeddedWindow (*child))
                return found;
        }

        return nullptr;
    }
} // namespace

PluginWindow::PluginWindow (juce::AudioPluginInstance& instance, const juce::String& title, juce::Point<int> position)
    : juce::DocumentWindow (title, juce::Colour (0xff202020), juce::DocumentWindow::closeButton)
{
    // The window manager draws the title bar, as for any window of a DAW.
    setUsingNativeTitleBar (true);
    setResizable (false, false);

    if (auto* editor = instance.createEditorIfNeeded())
    {
        setContentOwned (editor, true);
        setTopLeftPosition (position);
        setVisible (true);

        // The plug-in's window is embedded once the editor is on the desktop.
        // Whenever this window gets the focus and remembers no component of its
        // own, JUCE hands it to the first child that wants it: the embedded window.
        if (auto* embedded = findEmbeddedWindow (*editor))
        {
            setWantsKeyboardFocus (false);

            if (isActiveWindow())
                embedded->grabKeyboardFocus();
        }
    }
}

PluginWindow::~PluginWindow()
{
    clearContentComponent();
}

juce::uint64 PluginWindow::getNativeWindowId() const
{
    if (auto* peer = getPeer())
        return (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle();

    return 0;
}

void PluginWindow::closeButtonPressed()
{
    if (onCloseButton != nullptr)
        onCloseButton();
}
} // namespace tolvo::host
