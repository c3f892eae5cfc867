// A private per-user folder for a test or tool process.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace tolvo::test
{
/** Makes a new folder under the temporary folder, with a .config folder inside, and points HOME and
    XDG_CONFIG_HOME at them, so that nothing the process does touches the real user's data file or logs.
    Returns the new folder, or a nonexistent file when it could not be made.

    mkdtemp picks and creates the folder in one step, so processes started at the same moment never share
    (and then delete) each other's folder. */
inline juce::File usePrivateHome (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (::mkdtemp (pattern.data()) == nullptr)
        return {};

    const juce::File home (pattern);
    const auto config = home.getChildFile (".config");
    config.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace tolvo::test
