#include "tools/host/PluginWindow.h"

namespace tolvo::host
{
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
