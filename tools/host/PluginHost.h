// The host side of the harness: finds the plug-in types in a .vst3 bundle with
// JUCE's VST3 format and creates instances on the message thread, as a DAW's
// plug-in scanner and loader do.
#pragma once

#include "tools/host/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tolvo::host
{
class PluginHost final
{
public:
    PluginHost();

    /** Scans a .vst3 bundle; fails when it holds no plug-in type. */
    juce::Result scan (const juce::File& bundle);

    /** The plug-in types of the last successful scan. */
    const juce::OwnedArray<juce::PluginDescription>& getDescriptions() const noexcept { return descriptions; }

    /** Creates an instance of the first type of the last scan (message thread).
        Returns nothing and fills errorMessage when that fails. */
    std::unique_ptr<HostedPlugin> createInstance (double initialSampleRate, int initialBlockSize, juce::String& errorMessage);

    /** Scans the bundle and creates an instance in one go. */
    std::unique_ptr<HostedPlugin> load (const juce::File& bundle, double initialSampleRate, int initialBlockSize,
                                        juce::String& errorMessage);

    /** Unloads every plug-in module the process holds open (their exit function,
        then the library is closed), as a DAW does when it drops a plug-in file.
        Destroy every instance first. This also deletes the process's other
        JUCE objects that live until shut-down; they come back when next used. */
    static void unloadAllModules();

private:
    juce::AudioPluginFormatManager formatManager;
    juce::OwnedArray<juce::PluginDescription> descriptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};
} // namespace tolvo::host
