/*
 * Picks which of three screens fills the editor and moves between them on route events from the
 * application object. The constructor sets the first route from the sign-in state and the history
 * size, subscribes to route changes, and wires the login form, logout and close callbacks;
 * showRoute then swaps the child screen. Signing in and out change the application's state and
 * send a new route asynchronously, so every open editor, this one included, switches through the
 * same listener rather than directly.
 */
#include "ui/OrvatolvoAudioProcessorEditor.h"

#include "processor/OrvatolvoAudioProcessor.h"

OrvatolvoAudioProcessorEditor::OrvatolvoAudioProcessorEditor (OrvatolvoAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      mainScreen (processorToUse),
      promptBuilder (processorToUse)
{
    auto& app = TolvoApp::getInstance();
    loggedIn = app.isLoggedIn();

    if (! loggedIn)
    {
        route = Route::loginForm;
    }
    else
    {
        app.ensureLoaded();
        // A signed-in user with no session history starts on the new-session screen, everyone else
        // on the main screen.
        route = app.getHistorySize() == 0 ? Route::newSession : Route::mainScreen;
    }

    // The safe pointer turns a route delivered after this editor is gone into a no-op.
    routeToken = app.routeEvent.addListener ([safeThis = juce::Component::SafePointer<OrvatolvoAudioProcessorEditor> (this)] (Route newRoute) {
        if (auto* editor = safeThis.getComponent())
        {
            editor->route = newRoute;
            editor->showRoute();
        }
    });

    mainScreen.onLogout = [this] { signOut(); };
    promptBuilder.onClose = [] { TolvoApp::getInstance().routeEvent.sendAsync (Route::mainScreen); };

    // Set before showRoute so that the first screen gets these bounds.
    setSize (830, 733);

    loginForm.emailEditor.onReturnKey = [this] { onLoginClicked(); };
    loginForm.passwordEditor.onReturnKey = [this] { onLoginClicked(); };
    loginForm.loginButton.onClick = [this] { onLoginClicked(); };

    showRoute();
}

OrvatolvoAudioProcessorEditor::~OrvatolvoAudioProcessorEditor()
{
    // No route may arrive while the screens are taken down.
    routeToken.reset();
}

//==============================================================================
void OrvatolvoAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a1a));
}

void OrvatolvoAudioProcessorEditor::resized()
{
    // Only the login form is inset by 10 on each side, e.g. 830 by 733 gives it 810 by 713,
    // clamped at zero for tiny windows.
    if (! loggedIn)
        loginForm.setBounds (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20));
}

void OrvatolvoAudioProcessorEditor::showRoute()
{
    if (shownScreen != nullptr)
        removeChildComponent (shownScreen);

    switch (route)
    {
        case Route::loginForm: shownScreen = &loginForm; break;
        case Route::mainScreen: shownScreen = &mainScreen; break;
        case Route::newSession: shownScreen = &promptBuilder; break;
        // Any other route keeps the previous screen pointer, so that screen is added back.
        default: break;
    }

    if (shownScreen != nullptr)
    {
        shownScreen->setBounds (0, 0, getWidth(), getHeight());
        addAndMakeVisible (shownScreen);
    }
}

//==============================================================================
void OrvatolvoAudioProcessorEditor::onLoginClicked()
{
    auto& app = TolvoApp::getInstance();
    const auto response = app.login (loginForm.emailEditor.getText(), loginForm.passwordEditor.getText());

    if (! response.success)
    {
        loginForm.showError (response.errorMessage);
        return;
    }

    loginForm.showError ({});
    loginForm.emailEditor.clear();
    loginForm.passwordEditor.clear();
    loggedIn = true;

    app.ensureLoaded();
    app.routeEvent.sendAsync (Route::mainScreen);

    if (app.getHistorySize() == 0)
    {
        juce::Thread::sleep (50);
        app.routeEvent.sendAsync (Route::newSession);
    }
}

void OrvatolvoAudioProcessorEditor::signOut()
{
    auto& app = TolvoApp::getInstance();
    app.setApiToken ({});
    // The client keeps its own copy of the token; a signed-out plug-in must not use it.
    app.getApiClient().setApiToken ({});
    app.save();
    loggedIn = false;
    app.routeEvent.sendAsync (Route::loginForm);
}
