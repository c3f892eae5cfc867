// Gallery shots of the popups: each one shown by an overlay over a dimmed
// 830 by 733 screen, as the main screen, the modify panel and the new-session
// screen show them; and the toast at the top of a screen.
#include "tools/gallery/Gallery.h"

#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/OverlayComponent.h"
#include "ui/popups/ToastWindow.h"

namespace
{
// The popup stages use the editor's size; the toast stage keeps this width but is only 120 pixels
// tall.
constexpr int screenWidth = 830;
constexpr int screenHeight = 733;

/** Something screen-like under the overlay, so the dimming shows. */
void paintScreen (juce::Graphics& g, int w, int h)
{
    g.fillAll (juce::Colour (0xFF1A1A1A));
    g.setColour (juce::Colour (0xFF3F3F3F));
    g.fillRoundedRectangle (20.0f, 70.0f, (float) w - 40.0f, 260.0f, 10.0f);
    g.fillRoundedRectangle (20.0f, 350.0f, (float) w - 40.0f, 180.0f, 10.0f);
    g.setColour (juce::Colour (0xFFF9CC04));
    g.fillRoundedRectangle (20.0f, 560.0f, 200.0f, 40.0f, 16.0f);
    g.setColour (juce::Colour (0xFFA9C1FF));
    g.fillRect (0, h - 70, w, 40);
    g.setColour (juce::Colours::black);
    g.fillRect (0, h - 30, w, 30);
}

/** A screen that owns a processor and an overlay showing one popup. */
struct PopupStage : public juce::Component
{
    // The popup is chosen before the overlay is added, and closing the overlay removes it from the
    // stage.
    explicit PopupStage (Popup value) : popup (value)
    {
        overlay.showPopup (popup);
        overlay.onClose = [this] { removeChildComponent (&overlay); };
        addAndMakeVisible (overlay);
    }

    void paint (juce::Graphics& g) override { paintScreen (g, getWidth(), getHeight()); }
    void resized() override { overlay.setBounds (getLocalBounds()); }

    Popup popup;
    // The processor is declared before the overlay, so it already exists when the overlay is built
    // with a reference to it.
    OrvatolvoAudioProcessor processor;
    OverlayComponent overlay { processor };
};

/** The toast at the top of a screen, as the modify panel shows it. */
struct ToastStage : public juce::Component
{
    // The text member is declared before the toast, so it has its value when the label is set from
    // it here.
    ToastStage()
    {
        toast.label.setText (text, juce::dontSendNotification);
        addAndMakeVisible (toast);
    }

    void paint (juce::Graphics& g) override { paintScreen (g, getWidth(), getHeight()); }
    // The toast is 300 by 40 and centred 10 pixels from the top: at width 830 its left edge is at
    // (830 - 300) / 2 = 265.
    void resized() override { toast.setBounds ((getWidth() - 300) / 2, 10, 300, 40); }

    juce::String text { "Chords generated!" };
    ToastWindow toast;
};

// The popup is captured by value, so every call to the returned function builds a new stage with
// its own processor.
std::function<std::unique_ptr<juce::Component>()> stage (Popup value)
{
    return [value] { return std::make_unique<PopupStage> (value); };
}

tolvo::ChordLibrary* libraryOf (juce::Component& c)
{
    // Returns nullptr when the component is not a PopupStage or its popup is not a ChordLibrary,
    // and the prepare steps below then do nothing.
    auto* s = dynamic_cast<PopupStage*> (&c);
    return s != nullptr ? dynamic_cast<tolvo::ChordLibrary*> (s->overlay.getPopup()) : nullptr;
}

//==============================================================================
// Application states for the shots.

ChordBankResponse historyEntry (const juce::String& name, int32_t code, const juce::String& response)
{
    // Each entry holds one Dm9 chord on key 60, with the given status code and reply text.
    ChordBankResponse entry;
    entry.statusCode = code;
    entry.chords = std::make_shared<tolvo::ChordBank> (name, "gallery");
    entry.chords->addChord (Chord ("Dm9", { 50, 53, 57, 60, 64 }), 60);
    entry.rawResponse = response;
    return entry;
}

void withHistory()
{
    gallery::signIn();
    gallery::setCredits (87);
    auto& app = TolvoApp::getInstance();
    const juce::ScopedLock sl (app.stateLock);
    // The history is replaced rather than added to: five entries, one of them with the noSuccess
    // status.
    app.chordBankHistory = {
        historyEntry ("Late-night neo-soul in D minor", ChordBankResponse::success,
                      "Here are eight chords in D minor with a dreamy, late-night neo-soul feel. Dm9 sets the mood with "
                      "its open ninth; G13 lifts it before Cmaj9 settles on the relative major."),
        historyEntry ("Bright pop in C", ChordBankResponse::noSuccess, "Sorry, I could not write chords for that prompt."),
        historyEntry ("Bebop turnarounds", ChordBankResponse::success, "Four classic turnarounds in Bb major, with tritone subs."),
        historyEntry ("Ambient pads in E", ChordBankResponse::success, "Open fifths and added ninths for a wide, slow ambient bed."),
        historyEntry ("Modal folk in D dorian", ChordBankResponse::success, "Dorian colours: Dm, Em7, Fmaj7 and a bright G major."),
    };
}

ChordPack pack (const char* id, const char* name, std::initializer_list<const char*> banks)
{
    ChordPack p;
    p.packId = id;
    p.name = name;
    for (auto* b : banks)
    {
        PackChordBank bank;
        bank.name = b;
        // Every bank in a pack holds a single Cmaj7 chord.
        bank.chords = { Chord ("Cmaj7", { 48, 52, 55, 59 }) };
        p.chord_banks.push_back (bank);
    }
    return p;
}

void withPacks()
{
    // withHistory takes and releases stateLock itself before this function takes it again.
    withHistory();
    auto& app = TolvoApp::getInstance();
    const juce::ScopedLock sl (app.stateLock);
    app.chord_packs = { pack ("pk-velvet-hours", "Velvet Hours", { "Late Train", "Porch Light", "Slow Bloom" }),
                        pack ("pk-glass-horizon", "Glass Horizon", { "Northern Drift", "Final Reel", "Hymn" }),
                        pack ("pk-tape-dust", "Tape Dust", { "Rainy Desk", "Night Bus", "First Light" }),
                        pack ("pk-night-garden", "Night Garden", { "Moth Waltz", "Fern Light", "Dew" }) };
}

const gallery::Registration reg ([] {
    gallery::add ({ "popup-chord-library", screenWidth, screenHeight, stage (Popup::chordLibrary), {}, withPacks });
    gallery::add ({ "popup-chord-library-pack", screenWidth, screenHeight, stage (Popup::chordLibrary),
                    [] (juce::Component& c) {
                        // The id matches the first pack that withPacks stores.
                        if (auto* library = libraryOf (c))
                            library->openPack ("pk-velvet-hours");
                    },
                    withPacks });
    gallery::add ({ "popup-chord-library-generated", screenWidth, screenHeight, stage (Popup::chordLibrary),
                    [] (juce::Component& c) {
                        if (auto* library = libraryOf (c))
                        {
                            // The click is followed by a short dispatch loop, which lets messages
                            // it posts be handled before the prepare step ends.
                            library->generatedTab.triggerClick();
                            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                        }
                    },
                    withHistory });
    // An empty setup leaves the reset state: signed out, with no balance, history or packs.
    gallery::add ({ "popup-chord-examples", screenWidth, screenHeight, stage (Popup::chordInspiration), {}, {} });
    gallery::add ({ "popup-example-prompts", screenWidth, screenHeight, stage (Popup::newChordInspiration), {}, {} });
    gallery::add ({ "popup-generating", screenWidth, screenHeight, stage (Popup::generating), {}, {} });
    gallery::add ({ "popup-session-history", screenWidth, screenHeight, stage (Popup::sessionHistory), {}, withHistory });
    // The only state this shot changes is latestVersion, set before the stage is made.
    gallery::add ({ "popup-update-available", screenWidth, screenHeight, stage (Popup::updateAvailable), {}, [] { TolvoApp::getInstance().latestVersion = "1.7.2"; } });
    gallery::add ({ "popup-need-more-credits", screenWidth, screenHeight, stage (Popup::needMoreCredits), {}, {} });
    // The toast stage is only 120 pixels tall.
    gallery::add ({ "toast-chords-generated", screenWidth, 120, [] { return std::make_unique<ToastStage>(); }, {}, {} });
});
} // namespace
