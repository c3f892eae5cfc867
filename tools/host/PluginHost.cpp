/*
 * Finds plug-in types in a bundle with a VST3-only format manager and creates instances of the
 * first type found. load chains scan and createInstance, copying a scan failure into errorMessage.
 * unloadAllModules is static and works on process-wide objects, so it needs no PluginHost.
 */
#include "tools/host/PluginHost.h"

namespace tolvo::host
{
PluginHost::PluginHost()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
}

juce::Result PluginHost::scan (const juce::File& bundle)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! bundle.exists())
        return juce::Result::fail ("No plug-in at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> found;

    for (auto* format : formatManager.getFormats())
        if (format->fileMightContainThisPluginType (bundle.getFullPathName()))
            format->findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
        return juce::Result::fail ("No VST3 plug-in type found in " + bundle.getFullPathName());

    // The descriptions are only replaced after a scan that found something, so a failed scan keeps
    // the previous list.
    descriptions.clear();
    descriptions.addArray (found);
    // Ownership has moved to descriptions, so the pointers are dropped here without deleting them.
    found.clearQuick (false);
    return juce::Result::ok();
}

std::unique_ptr<HostedPlugin> PluginHost::createInstance (double initialSampleRate, int initialBlockSize, juce::String& errorMessage)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (descriptions.isEmpty())
    {
        errorMessage = "Nothing scanned";
        return nullptr;
    }

    const auto& description = *descriptions.getFirst();
    auto instance = formatManager.createPluginInstance (description, initialSampleRate, initialBlockSize, errorMessage);

    if (instance == nullptr)
    {
        // Gives a message when the format reports failure without one, so callers always have text
        // to print.
        if (errorMessage.isEmpty())
            errorMessage = "Could not create an instance of " + description.name;

        return nullptr;
    }

    return std::make_unique<HostedPlugin> (std::move (instance), description);
}

std::unique_ptr<HostedPlugin> PluginHost::load (const juce::File& bundle, double initialSampleRate, int initialBlockSize,
                                                juce::String& errorMessage)
{
    const auto result = scan (bundle);

    if (result.failed())
    {
        errorMessage = result.getErrorMessage();
        return nullptr;
    }

    return createInstance (initialSampleRate, initialBlockSize, errorMessage);
}

void PluginHost::unloadAllModules()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // JUCE's VST3 format keeps every module it opened in a cache that lives
    // until shut-down; deleting the shut-down objects is the only way to let go of it.
    juce::DeletedAtShutdown::deleteAll();
}
} // namespace tolvo::host
