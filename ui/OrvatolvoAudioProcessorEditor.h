// The plug-in's editor window: shows one of the three screens (login form, main
// screen, new-session screen) as the application object's route says, signs in
// and out, and follows route changes made in any open editor of the plug-in.
#pragma once

#include "core/TolvoApp.h"
#include "ui/ClickFocusKeeper.h"
#include "ui/screens/MainComponent.h"
#include "ui/screens/OnlineUnlockForm.h"
#include "ui/screens/PromptBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class OrvatolvoAudioProcessor;

class OrvatolvoAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit OrvatolvoAudioProcessorEditor (OrvatolvoAudioProcessor& processor);
    ~OrvatolvoAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Replaces the shown screen by the one of the current route. */
    void showRoute();

    /** Signs in with the login form's two fields; blocks until the service has answered. */
    void onLoginClicked();

    /** Forgets the token (also the client's copy), saves, and sends every editor to the login form. */
    void signOut();

    // What tests reach.
    Route getRoute() const noexcept { return route; }
    juce::Component* getShownScreen() const noexcept { return shownScreen; }
    MainComponent& getMainScreen() noexcept { return mainScreen; }
    PromptBuilder& getPromptBuilder() noexcept { return promptBuilder; }
    OnlineUnlockForm& getLoginForm() noexcept { return loginForm; }
    bool isLoggedIn() const noexcept { return loggedIn; }

private:
    // The plug-in's own processor type, under the name JUCE's base gives its plain reference.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    OrvatolvoAudioProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    MainComponent mainScreen;
    PromptBuilder promptBuilder;
    OnlineUnlockForm loginForm;
    std::shared_ptr<int> routeToken;
    Route route = Route::loginForm;
    juce::Component* shownScreen = nullptr;
    bool loggedIn = false;
    ClickFocusKeeper clickFocusKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvatolvoAudioProcessorEditor)
};
