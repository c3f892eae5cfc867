// Helpers for the editor's component tests: bounds tables, pixel checks on
// component snapshots, message pumping and child look-ups. Every test process
// already runs inside juce::ScopedJuceInitialiser_GUI with a private config
// folder (TestMain.cpp).
#pragma once

#include "ui/style/CustomLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace uitest
{
//==============================================================================
/** One row of a layout table: a label for messages, the component, its expected bounds. */
struct ExpectedBounds
{
    std::string name;
    const juce::Component* component;
    juce::Rectangle<int> bounds;
};

/** Checks every row of a layout table, naming each wrong row. */
inline void expectBounds (std::initializer_list<ExpectedBounds> table)
{
    for (const auto& row : table)
    {
        ASSERT_NE (row.component, nullptr) << row.name;
        EXPECT_EQ (row.component->getBounds(), row.bounds)
            << row.name << " is at " << row.component->getBounds().toString()
            << ", expected " << row.bounds.toString();
    }
}

//==============================================================================
/** Renders the component (and its children) at scale 1, as it would appear on screen. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The colour at (x, y) of a snapshot, opaque or not. */
inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

/** True when every channel (alpha included) differs by at most tolerance. */
inline bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 8)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance
           && std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance;
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

/** EXPECTs the pixel at (x, y) to be near the colour, naming both on failure. */
inline void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected,
                         const std::string& what, int tolerance = 8)
{
    const auto actual = pixelAt (image, x, y);
    EXPECT_TRUE (isNear (actual, expected, tolerance))
        << what << ": pixel (" << x << ", " << y << ") is " << describe (actual)
        << ", expected " << describe (expected);
}

/** True when some pixel inside area is near the colour (text strokes are thin and antialiased). */
inline bool areaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNear (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

/** The darkest or lightest (by brightness) pixel of an area: the core of a text stroke. */
inline juce::Colour extremePixel (const juce::Image& image, juce::Rectangle<int> area, bool brightest)
{
    area = area.getIntersection (image.getBounds());
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (brightest ? c.getPerceivedBrightness() > best.getPerceivedBrightness()
                          : c.getPerceivedBrightness() < best.getPerceivedBrightness())
                best = c;
        }

    return best;
}

//==============================================================================
/** Delivers posted messages (callAsync, sendAsync, repaints) for a while. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps messages until the condition holds; false when it still fails after the timeout. */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (10);
    }

    return true;
}

/** Shows a component as a top-level window for its lifetime (tests in tests/x11 only:
    it needs an X display with a window manager, see scripts/with-display.sh). */
struct OnDesktop
{
    explicit OnDesktop (juce::Component& c) : component (c)
    {
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
        component.toFront (true);
        waitFor ([this] { return component.isShowing() && component.getPeer() != nullptr; });
        pumpMessages (100);
    }

    ~OnDesktop() { component.removeFromDesktop(); }

    juce::Component& component;
};

/** The first descendant with the component id, or nullptr. */
inline juce::Component* findById (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;

        if (auto* found = findById (*child, id))
            return found;
    }

    return nullptr;
}

/** Puts a component on a fixed-size ink background, as a screen would hold it. */
struct Host : public juce::Component
{
    explicit Host (juce::Component& child, juce::Rectangle<int> childBounds, int w = 830, int h = 733)
    {
        setSize (w, h);
        addAndMakeVisible (child);
        child.setBounds (childBounds);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1A1A1A)); }
};

/** The base of UI test fixtures: makes sure the shared look-and-feel (and with it
    the embedded default typeface) exists before a component is built. */
class UiTest : public ::testing::Test
{
protected:
    void SetUp() override { lookAndFeel = &CustomLookAndFeel::getInstance(); }

    CustomLookAndFeel* lookAndFeel = nullptr;
};
} // namespace uitest
