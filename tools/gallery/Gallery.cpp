// The gallery program: a private config folder, JUCE's message thread, then
// every registered shot rendered to a PNG file.
#include "tools/gallery/Gallery.h"

#include "core/TolvoApp.h"
#include "tests/PrivateHome.h"

#include <cstdlib>
#include <iostream>
#include <vector>

#ifndef TOLVO_GALLERY_DEFAULT_OUT
// The output folder's name, taken relative to the working directory; a build can define the macro
// beforehand to change it.
#define TOLVO_GALLERY_DEFAULT_OUT "gallery"
#endif

namespace gallery
{
namespace
{
    // A function-local static is built on first use, so Registration objects in other files'
    // static initialisers can add shots whatever order those files are initialised in.
    std::vector<Shot>& registry()
    {
        static std::vector<Shot> shots;
        return shots;
    }
} // namespace

void add (Shot shot)
{
    registry().push_back (std::move (shot));
}

void add (juce::String name, int width, int height,
          std::function<std::unique_ptr<juce::Component>()> make,
          std::function<void (juce::Component&)> prepare,
          std::function<void()> setup)
{
    add (Shot { std::move (name), width, height, std::move (make), std::move (prepare), std::move (setup) });
}

// An empty function is skipped, so the registration then adds nothing.
Registration::Registration (std::function<void()> fn)
{
    if (fn)
        fn();
}

// The state is cleared under stateLock, and the zero balance is announced only after the lock is
// released.
void resetAppState()
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    {
        const juce::ScopedLock sl (app.stateLock);
        app.apiToken.clear();
        app.username.clear();
        app.credits = 0;
        app.chordBankHistory.clear();
        app.chord_packs.clear();
    }
    app.creditsEvent.send (0);
}

// Unlike setCredits, this sends no event; the token and name are only stored.
void signIn (const juce::String& user)
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    const juce::ScopedLock sl (app.stateLock);
    app.apiToken = "gallery-token";
    app.username = user;
}

void setCredits (int32_t balance)
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();
    {
        const juce::ScopedLock sl (app.stateLock);
        app.credits = balance;
    }
    app.creditsEvent.send (balance);
}
} // namespace gallery

namespace
{
// The old file is deleted first because a JUCE FileOutputStream appends to an existing file; the
// result is false when the stream could not be opened or the PNG could not be written.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Renders the registered shots in the order they were added. With a non-empty only, a shot is kept
// when its name contains that text, case-sensitively: "--only editor" keeps the three editor
// shots. The result is 1 if any shot failed, even when others were written.
int renderAll (const juce::File& outDir, const juce::String& only)
{
    if (! outDir.createDirectory())
    {
        std::cerr << "tolvo-gallery: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0, written = 0;

    for (auto& shot : gallery::registry())
    {
        if (only.isNotEmpty() && ! shot.name.contains (only))
            continue;

        // Resetting before each setup makes every shot start from the same state, whatever the
        // shots before it left behind.
        gallery::resetAppState();

        if (shot.setup)
            shot.setup();

        auto component = shot.make ? shot.make() : nullptr;

        // A missing make, a null component or a non-positive size counts as a failure, and the
        // loop goes on with the next shot.
        if (component == nullptr || shot.width <= 0 || shot.height <= 0)
        {
            std::cerr << "tolvo-gallery: shot " << shot.name << " made nothing\n";
            ++failures;
            continue;
        }

        component->setSize (shot.width, shot.height);

        if (shot.prepare)
            shot.prepare (*component);

        // Let posted messages (route posts, async layout) arrive before the picture.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The snapshot includes the children, at scale 1.
        const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
        const auto file = outDir.getChildFile (shot.name + ".png");

        if (writePng (image, file))
        {
            std::cout << file.getFullPathName() << "\n";
            ++written;
        }
        else
        {
            std::cerr << "tolvo-gallery: cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }

    std::cout << "tolvo-gallery: " << written << " pictures in " << outDir.getFullPathName() << "\n";
    // Exits with 1 if any shot failed, even when the rest were written.
    return failures == 0 ? 0 : 1;
}
} // namespace

// Any unknown argument, or "--out" or "--only" given as the last argument without a value, prints
// the usage; the exit code is then 0 only for "--help" or "-h" and 2 otherwise.
int main (int argc, char** argv)
{
    juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (TOLVO_GALLERY_DEFAULT_OUT));
    juce::String only;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--out" && i + 1 < argc)
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else
        {
            std::cout << "usage: tolvo-gallery [--out DIR] [--only TEXT]\n"
                         "Renders every registered shot to DIR/<name>.png (default "
                      << TOLVO_GALLERY_DEFAULT_OUT << ").\n";
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    // A new private folder for the per-user files, set before the application
    // object exists, so the gallery never reads or writes the real user's data.
    const auto home = tolvo::test::usePrivateHome ("tolvo-gallery");
    // An empty File means the private folder could not be set up, so nothing is rendered.
    if (home == juce::File())
    {
        std::cerr << "tolvo-gallery: cannot create a private config folder\n";
        return 1;
    }

    int result = 0;
    {
        // The inner block shuts JUCE's GUI side down before the private folder is deleted.
        juce::ScopedJuceInitialiser_GUI juce;
        result = renderAll (outDir, only);
    }

    home.deleteRecursively();
    return result;
}
