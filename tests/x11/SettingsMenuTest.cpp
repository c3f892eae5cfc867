// The settings menu in real windows: chosen with the keyboard it reaches the
// main screen that opened it; a choice made after that screen was destroyed is
// ignored; dismissing it does nothing.
#include "ProcessorTestUtils.h"
#include "TestUtils.h"

#include "ui/screens/MainComponent.h"

#include <gtest/gtest.h>

using namespace tolvo::test;

namespace
{
/** The open menu's window, if any (the top-level window that is not the screen's). */
juce::Component* findMenuWindow (juce::Component* except)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != except && window->isShowing())
            return window;

    return nullptr;
}

/** Moves the highlight down to the given item and chooses it, as the arrow keys and Return do. */
void chooseWithKeys (juce::Component& menuWindow, int itemIndex)
{
    for (int i = 0; i <= itemIndex; ++i)
        menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menuWindow.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

class SettingsMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<OrvatolvoAudioProcessor>();
        main = std::make_unique<MainComponent> (*processor);
        main->setSize (830, 733);
        main->onLogout = [this] { ++logouts; };
        main->addToDesktop (0);
        main->setVisible (true);
        runMessageLoopFor (50);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoopFor (50);
        if (main != nullptr)
            main->removeFromDesktop();
        main.reset();
    }

    juce::Component* openMenu()
    {
        main->showPopupMenu();
        runMessageLoopUntil ([this] { return findMenuWindow (main.get()) != nullptr; }, 3000);
        return findMenuWindow (main.get());
    }

    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    std::unique_ptr<MainComponent> main;
    int logouts = 0;
};
} // namespace

TEST_F (SettingsMenu, ChoosingLogoutReachesTheScreen)
{
    auto* window = openMenu();
    ASSERT_NE (window, nullptr);

    chooseWithKeys (*window, 6); // the seventh item: Logout
    EXPECT_TRUE (runMessageLoopUntil ([this] { return logouts == 1; }, 3000));
}

TEST_F (SettingsMenu, ChoiceAfterTheScreenClosedIsIgnored)
{
    auto* window = openMenu();
    ASSERT_NE (window, nullptr);

    int lateLogouts = 0;
    main->onLogout = [&lateLogouts] { ++lateLogouts; };
    main->removeFromDesktop();
    main.reset();

    // The menu outlives the screen; a choice made now must not reach it.
    if (auto* stillOpen = findMenuWindow (nullptr))
        chooseWithKeys (*stillOpen, 6);

    runMessageLoopFor (200);
    EXPECT_EQ (lateLogouts, 0);
}

TEST_F (SettingsMenu, DismissingDoesNothing)
{
    ASSERT_NE (openMenu(), nullptr);
    const auto language = TolvoApp::getInstance().getLanguage();

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoopFor (100);

    EXPECT_EQ (logouts, 0);
    EXPECT_EQ (TolvoApp::getInstance().getLanguage(), language);
}
