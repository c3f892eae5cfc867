// A top-level window that shows a hosted plug-in's editor, as a DAW shows it:
// the editor is created by the plug-in instance and owned by the window,
// which must therefore be deleted before the instance.
//
// On Linux the plug-in draws into an X window of its own, embedded in this
// window (JUCE's XEmbedComponent). While that component holds this window's
// keyboard focus, JUCE sends the X focus on to the plug-in's window whenever
// the window manager focuses this one; otherwise it parks it on a 1x1 key
// window of the host and the keys typed into the plug-in are lost. So the
// window never takes the focus itself and passes it to the embedded one.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tolvo::host
{
class PluginWindow final : public juce::DocumentWindow
{
public:
    /** Opens the editor of this instance in a new window at the given position;
        isShowing() tells whether the plug-in gave an editor. Message thread. */
    PluginWindow (juce::AudioPluginInstance& instance, const juce::String& title, juce::Point<int> position);

    /** Deletes the editor, then the window. */
    ~PluginWindow() override;

    /** Called when the user presses the window's close button. */
    std::function<void()> onCloseButton;

    bool hasEditor() const noexcept { return getContentComponent() != nullptr; }

    /** The X window id of the top-level window, 0 before it is on screen. */
    juce::uint64 getNativeWindowId() const;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
} // namespace tolvo::host
