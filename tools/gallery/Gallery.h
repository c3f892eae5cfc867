// The screen gallery's registry. Each area of the editor adds its shots from
// its own file in this folder, with a static registration:
//
//     static gallery::Registration reg ([] {
//         gallery::add ("login-form", 525, 671,
//                       [] { return std::make_unique<OnlineUnlockForm>(); });
//     });
//
// The program renders every shot at its real size to <out>/<name>.png.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace gallery
{
struct Shot
{
    /** The file name without ".png"; lower-case words joined by '-'. */
    juce::String name;
    int width = 0, height = 0;

    /** Builds the component; it is then given the size width by height. */
    std::function<std::unique_ptr<juce::Component>()> make;

    /** Optional: puts the sized component into the state to show (typed text, a popup open, ...). */
    std::function<void (juce::Component&)> prepare {};

    /** Optional: puts the application object into a state before make runs
        (signed in, a balance, a history); the state is reset before every shot. */
    std::function<void()> setup {};
};

/** Adds a shot to the registry; call it from a Registration. */
void add (Shot shot);

/** The same, field by field; prepare and setup may be left out. */
void add (juce::String name, int width, int height,
          std::function<std::unique_ptr<juce::Component>()> make,
          std::function<void (juce::Component&)> prepare = {},
          std::function<void()> setup = {});

/** Runs its function once at static-initialisation time to add shots. */
struct Registration
{
    explicit Registration (std::function<void()> fn);
};

//==============================================================================
// States of the application object for shots (message thread).

/** Signed out, no balance, no history, no packs: the state every shot starts in. */
void resetAppState();

/** Signed in as user with a stored token (no service is contacted). */
void signIn (const juce::String& user = "demo");

/** Sets the balance and announces it, as a sign-in or a session reply does. */
void setCredits (int32_t balance);
} // namespace gallery
