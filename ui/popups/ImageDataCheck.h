// A check that embedded or received image data decodes, made before JUCE's own
// loaders see it: with the system's libpng and libjpeg (which this build links)
// JUCE 7.0.5's loaders return from the libraries' fatal-error callbacks, which
// crashes the process on a damaged PNG or JPEG instead of failing.
#pragma once

#include <cstddef>

namespace tolvo
{
/** False for PNG or JPEG data (recognised as JUCE does, by its first bytes) that
    does not decode completely; true for everything else, which JUCE's loaders
    reject safely when they cannot read it. Decodes the picture once. */
bool isSafeImageData (const void* data, size_t size);
} // namespace tolvo
