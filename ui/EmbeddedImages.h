// The editor's embedded pictures (the sign-in greeting, the product icon of the
// session history), decoded once and shared by every screen that shows them.
//
// They are kept by a holder that JUCE deletes with its other shut-down objects,
// not by juce::ImageCache: the cache runs a timer while it holds pictures, and
// in a plug-in JUCE shuts down on whatever thread the host releases the last
// instance from, where a running timer must not be destroyed.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tolvo::embeddedImages
{
/** The picture that the embedded data decodes to, decoded on the first call for
    that data and shared until JUCE shuts down (a later call decodes it again);
    an invalid image when the data does not decode. Any thread. */
juce::Image get (const void* data, int size);
} // namespace tolvo::embeddedImages
