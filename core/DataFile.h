// Where the per-user files live and how they are written: the data file holds the
// sign-in token, so it and its folder are private to the user and replaced atomically.
#pragma once

#include <juce_core/juce_core.h>


namespace tolvo::datafile
{
/** The per-user application-data folder, given the value of $XDG_CONFIG_HOME (or
    nullptr when unset) and the folder the platform reports. An absolute
    $XDG_CONFIG_HOME wins; otherwise the platform folder when it is an absolute path;
    otherwise none (juce::File()), never a relative path. */
juce::File resolveUserDataRoot (const char* xdgConfigHome, const juce::File& platformFolder);

/** The per-user application-data folder of this process, or juce::File() when none
    can be found. JUCE 7 on Linux ignores $XDG_CONFIG_HOME, so it is read here. */
juce::File userDataRoot();

/** Creates the folder (and its missing parents) and restricts the folder itself to
    its owner (0700 on POSIX), also when it existed before. */
bool makePrivateFolder (const juce::File& folder);

/** Replaces target atomically with the given bytes: they go to a hidden temporary
    file beside target that is created owner-only (0600 on POSIX) before anything is
    written, are flushed to disk, and the file then takes target's place. When the
    bytes cannot all be written, target is left as it was. The folder must exist. */
bool replacePrivately (const juce::File& target, const void* data, size_t numBytes);

/** replacePrivately with text written as 8-bit characters without a byte-order
    mark and every line feed written as CR LF (the format of juce::File::replaceWithText). */
bool replaceWithPrivateText (const juce::File& target, const juce::String& text);

/** Copies source byte for byte to target with replacePrivately; false when source
    cannot be read or target cannot be written. */
bool copyPrivately (const juce::File& source, const juce::File& target);
} // namespace tolvo::datafile
