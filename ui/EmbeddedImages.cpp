/*
 * Decodes each embedded image once and returns the same juce::Image on later calls, through a
 * singleton cache that is deleted at shutdown. The cache is keyed by the data's address under a
 * mutex, so the size given on the first call for an address decides what is decoded.
 */
#include "ui/EmbeddedImages.h"

#include <juce_events/juce_events.h>

#include <map>
#include <mutex>

namespace
{
class SharedImages final : public juce::DeletedAtShutdown
{
public:
    SharedImages() = default;
    ~SharedImages() override { clearSingletonInstance(); }

    juce::Image get (const void* data, int size)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto found = images.find (data);

        if (found == images.end())
            found = images.emplace (data, juce::ImageFileFormat::loadFrom (data, (size_t) size)).first;

        return found->second;
    }

    JUCE_DECLARE_SINGLETON (SharedImages, false)

private:
    std::mutex mutex;
    std::map<const void*, juce::Image> images;
};

JUCE_IMPLEMENT_SINGLETON (SharedImages)
} // namespace

namespace tolvo::embeddedImages
{
juce::Image get (const void* data, int size)
{
    // A null pointer or a size of zero or less returns an invalid image without creating the
    // cache.
    if (data == nullptr || size <= 0)
        return {};

    return SharedImages::getInstance()->get (data, size);
}
} // namespace tolvo::embeddedImages
