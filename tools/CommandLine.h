// The command line of the project's console programs (tolvo-standin,
// tolvo-session, tolvo-host): "--name value" options and "--name" switches.
//
// Header-only on purpose: the host harness has its own JUCE build and never
// links the plug-in's library, so this may use nothing but juce_core's headers,
// which every JUCE build of the project provides.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>
#include <iostream>

namespace tolvo::tools
{
/** The program's arguments without its name, as UTF-8 strings. */
inline juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

/** The value that follows the option "name", or fallback when the option or its value is missing. */
inline juce::String option (const juce::StringArray& args, const juce::String& name, const juce::String& fallback = {})
{
    const auto index = args.indexOf (name);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
}

/** The file named by the option "name" (relative to the working directory), or fallback when the
    option or its value is missing. */
inline juce::File fileOption (const juce::StringArray& args, const juce::String& name, const juce::File& fallback = {})
{
    const auto path = option (args, name);
    return path.isEmpty() ? fallback : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The first argument that is not one of the options (each with the value after it), or empty when every
    argument is known. An option without its value counts as unknown. */
inline juce::String unknownArgument (const juce::StringArray& args, std::initializer_list<const char*> options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto known = std::any_of (options.begin(), options.end(), [&] (const char* name) { return args[i] == name; });

        if (! known || i + 1 >= args.size())
            return args[i];

        ++i; // its value
    }

    return {};
}

/** One line on standard output, flushed at once so that a program reading the output sees it at once. */
inline void print (const juce::String& line)
{
    std::cout << line << std::endl;
}
} // namespace tolvo::tools
