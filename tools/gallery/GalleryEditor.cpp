// Gallery shots of the new-session screen and of the editor at each route.
#include "tools/gallery/Gallery.h"

#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/OrvatolvoAudioProcessorEditor.h"
#include "ui/screens/PromptBuilder.h"

namespace
{
/** A component that owns a processor and one screen or editor made for it. */
template <typename Screen>
struct WithProcessor : public juce::Component
{
    // The processor is declared before the screen, so it is built first and destroyed last; the
    // screen is given a reference to it while it is constructed.
    WithProcessor() : screen (processor) { addAndMakeVisible (screen); }
    void resized() override { screen.setBounds (getLocalBounds()); }

    OrvatolvoAudioProcessor processor;
    Screen screen;
};

struct EditorShot : public juce::Component
{
    // The editor is reset explicitly in the destructor, so it is gone before the processor it
    // refers to is destroyed.
    EditorShot() : editor (std::make_unique<OrvatolvoAudioProcessorEditor> (processor)) { addAndMakeVisible (*editor); }
    ~EditorShot() override { editor.reset(); }
    void resized() override { editor->setBounds (getLocalBounds()); }

    OrvatolvoAudioProcessor processor;
    std::unique_ptr<OrvatolvoAudioProcessorEditor> editor;
};

// Appends under stateLock one history entry whose bank takes the given name and model; its status
// code is left at its default value.
void addHistoryEntry (const juce::String& name, const juce::String& model)
{
    auto& app = TolvoApp::getInstance();
    ChordBankResponse entry;
    entry.chords = std::make_shared<tolvo::ChordBank> ("Kept", "session-kept");
    entry.chords->name = name;
    entry.chords->model = model;
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.push_back (entry);
}

// A config reply listing three models, with the first one as the default.
ConfigResponse standInModels()
{
    ConfigResponse reply;
    reply.defaultModel = "tolvo-chords-2";

    for (const auto& [id, name, tag] : { std::tuple { "tolvo-chords-2", "Chord Writer 2", "New" },
                                         std::tuple { "tolvo-chords-2-lite", "Chord Writer 2 Lite", "Fast" },
                                         std::tuple { "tolvo-harmony-pro", "Harmony Pro", "Rich" } })
    {
        ModelInfo model;
        model.id = id;
        model.displayName = name;
        model.tag = tag;
        reply.models.push_back (model);
    }

    return reply;
}

// A static_cast with no check: it is valid only for components built by the new-session make
// below, which are all WithProcessor<PromptBuilder>.
PromptBuilder& promptBuilderOf (juce::Component& shot)
{
    return static_cast<WithProcessor<PromptBuilder>&> (shot).screen;
}

const gallery::Registration reg ([] {
    using Shot = WithProcessor<PromptBuilder>;
    const auto make = [] { return std::make_unique<Shot>(); };

    // After sizing, the screen is given the reply from standInModels through onConfigReceived
    // rather than one from a service.
    gallery::add ({ "new-session", 830, 733, make,
                    [] (juce::Component& shot) { promptBuilderOf (shot).onConfigReceived (standInModels()); },
                    [] { gallery::signIn(); gallery::setCredits (100); } });

    // With no prepare step, the screen never gets a config reply, so it is shown without any
    // models.
    gallery::add ({ "new-session-no-models", 830, 733, make, {}, [] { gallery::signIn(); gallery::setCredits (100); } });

    gallery::add ({ "new-session-with-history", 830, 733, make,
                    [] (juce::Component& shot) {
                        auto& screen = promptBuilderOf (shot);
                        screen.onConfigReceived (standInModels());
                        screen.getPromptEditor().setText ("warm jazz chords in D minor with a walking feel", false);
                    },
                    [] { gallery::signIn(); gallery::setCredits (99); addHistoryEntry ("Jazz", "tolvo-harmony-pro"); } });

    gallery::add ({ "new-session-no-prompt", 830, 733, make,
                    [] (juce::Component& shot) {
                        auto& screen = promptBuilderOf (shot);
                        screen.onConfigReceived (standInModels());
                        // generateChords runs while the prompt editor is still empty.
                        screen.generateChords();
                    },
                    [] { gallery::signIn(); gallery::setCredits (100); } });

    gallery::add ({ "new-session-example-prompts", 830, 733, make,
                    [] (juce::Component& shot) { promptBuilderOf (shot).showOverlay (Popup::newChordInspiration); },
                    [] { gallery::signIn(); gallery::setCredits (100); } });

    const auto makeEditor = [] { return std::make_unique<EditorShot>(); };
    // Designated initialisers leave prepare and setup empty, so the editor is built in the reset,
    // signed-out state.
    gallery::add ({ .name = "editor-login", .width = 830, .height = 733, .make = makeEditor });
    gallery::add ({ "editor-new-session", 830, 733, makeEditor, {}, [] { gallery::signIn(); gallery::setCredits (100); } });
    // The same signed-in setup as the history shot, here shown through the whole editor.
    gallery::add ({ "editor-main", 830, 733, makeEditor, {}, [] { gallery::signIn(); gallery::setCredits (99); addHistoryEntry ("Jazz", "tolvo-harmony-pro"); } });
});
} // namespace
