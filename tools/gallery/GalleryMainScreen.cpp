// Gallery shots of the main screen: a bank with its markers, a favourite and a
// held key; the modify panel's states (error line, generating popup, toast);
// the settings menu; and the screen built in a non-Latin language.
#include "tools/gallery/Gallery.h"

#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/screens/MainComponent.h"

namespace
{
std::shared_ptr<tolvo::ChordBank> makeShowcaseBank()
{
    auto bank = std::make_shared<tolvo::ChordBank> ("Late night neo-soul", "gallery-session");
    const Chord chords[] {
        Chord ("Dm9", { 50, 53, 57, 60, 64 }),
        Chord ("G13", { 43, 53, 57, 59, 64 }),
        Chord ("Cmaj9", { 48, 52, 55, 59, 62 }),
        Chord ("Am11", { 45, 55, 60, 62, 64 }),
        Chord ("Fmaj7#11", { 41, 52, 57, 59, 64 }),
        Chord ("E7b9", { 40, 50, 56, 59, 65 }),
        Chord ("Bm7b5", { 47, 50, 53, 57 }),
        Chord ("Em9", { 40, 50, 54, 55, 59 }),
    };

    int key = 60;
    for (const auto& chord : chords)
        bank->addChord (chord, key++);

    bank->chords[2].favorited = true;
    bank->chords[1].transpose = 2;
    return bank;
}

/** Owns the processor that the main screen is built on, and plays a key through it. */
struct MainScreenShot : public juce::Component
{
    explicit MainScreenShot (const juce::String& language = "en")
    {
        if (language != "en")
            TolvoApp::getInstance().setLanguage (language);

        auto bank = makeShowcaseBank();
        {
            auto& app = TolvoApp::getInstance();
            ChordBankResponse entry;
            entry.statusCode = ChordBankResponse::success;
            entry.chords = bank;
            const juce::ScopedLock sl (app.stateLock);
            app.chordBankHistory.push_back (entry);
        }

        processor.player.strumDelayMs = 45;
        processor.player.velocityLevel = 96;
        processor.player.velocityHumanize = 18;
        processor.player.strumHumanize = 0.35;
        processor.player.setStrumDirection (2);
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        processor.selectLatestBank();

        main = std::make_unique<MainComponent> (processor);
        addAndMakeVisible (*main);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ~MainScreenShot() override
    {
        main.reset();

        if (TolvoApp::getInstance().getLanguage() != "en")
            TolvoApp::getInstance().setLanguage ("en");
    }

    void resized() override { main->setBounds (getLocalBounds()); }

    /** Plays a key as a click would and lets the screen see what the audio thread did:
        blocks enough for every note of a ten-note chord at the longest humanized strum
        step, so that the picture does not depend on the random draws. */
    void playKey (int note, bool on)
    {
        processor.triggerNoteFromUi ((uint8_t) note, on);

        for (int i = 0; i < 60; ++i)
        {
            juce::AudioBuffer<float> audio (2, 512);
            juce::MidiBuffer midi;
            processor.processBlock (audio, midi);
        }

        processor.player.deliverPendingEvents();
    }

    void paint (juce::Graphics&) override {}

    void paintOverChildren (juce::Graphics& g) override
    {
        if (menuImage.isValid())
            g.drawImageAt (menuImage, menuPosition.x, menuPosition.y);
    }

    OrvatolvoAudioProcessor processor;
    std::unique_ptr<MainComponent> main;
    juce::Image menuImage;
    juce::Point<int> menuPosition;
};

MainScreenShot& shotOf (juce::Component& c) { return static_cast<MainScreenShot&> (c); }

/** The standard picture: a favourite, a transposed chord that played earlier and a held key. */
void playShowcase (juce::Component& c)
{
    auto& shot = shotOf (c);
    shot.playKey (61, true);
    shot.playKey (61, false);
    shot.playKey (63, true);
}

/** Opens the settings menu, photographs its window and draws the picture under the settings button. */
void openSettingsMenu (juce::Component& c)
{
    auto& shot = shotOf (c);
    playShowcase (c);

    // The menu window exists as soon as it is shown; it is photographed before the
    // message loop runs, since a process without a focused window closes menus.
    shot.main->createSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 600, 60, 1, 1 }), [] (int) {});

    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
        {
            const auto& button = shot.main->settingsButton;
            shot.menuImage = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
            shot.menuPosition = { juce::jmin (c.getWidth() - window->getWidth() - 4, button.getX()), button.getBottom() + 2 };
            break;
        }
    }

    juce::PopupMenu::dismissAllActiveMenus();
}

void signedInWithCredits()
{
    gallery::signIn ("demo");
    gallery::setCredits (250);
}

const gallery::Registration reg ([] {
    const auto make = [] { return std::make_unique<MainScreenShot>(); };

    gallery::add ({ "main-screen", 830, 733, make, playShowcase, signedInWithCredits });

    gallery::add ({ "main-screen-modify-error", 830, 733, make,
                    [] (juce::Component& c) {
                        playShowcase (c);
                        auto& panel = shotOf (c).main->modifyPanel;
                        panel.inputContainer.promptEditor.setText ("make it darker");
                        TolvoApp::getInstance().statusMessageEvent.send (std::make_tuple (true, juce::String ("Unexpected server error")));
                    },
                    signedInWithCredits });

    gallery::add ({ "main-screen-modify-empty-prompt", 830, 733, make,
                    [] (juce::Component& c) { shotOf (c).main->modifyPanel.inputContainer.modifyChords(); },
                    signedInWithCredits });

    gallery::add ({ "main-screen-generating", 830, 733, make,
                    [] (juce::Component& c) {
                        playShowcase (c);
                        TolvoApp::getInstance().requestInProgressEvent.send (true);
                    },
                    signedInWithCredits });

    gallery::add ({ "main-screen-toast", 830, 733, make,
                    [] (juce::Component& c) {
                        playShowcase (c);
                        TolvoApp::getInstance().generationCancelled = false;
                        TolvoApp::getInstance().requestInProgressEvent.send (true);
                        TolvoApp::getInstance().requestInProgressEvent.send (false);
                    },
                    signedInWithCredits });

    gallery::add ({ "main-screen-settings-menu", 830, 733, make, openSettingsMenu, signedInWithCredits });

    gallery::add ({ "main-screen-japanese", 830, 733, [] { return std::make_unique<MainScreenShot> ("jp"); },
                    playShowcase, signedInWithCredits });
});
} // namespace
