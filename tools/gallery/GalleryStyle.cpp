// A gallery sheet of every style the look-and-feel draws: text buttons by id
// and name, drawable buttons by id and properties, toggles, the combo box,
// rotary sliders, groups, text fields and popup-menu items.
#include "tools/gallery/Gallery.h"

#include "ui/style/CustomLookAndFeel.h"
#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoTextButton.h"

namespace
{
// Builds every styled control once in the constructor and owns them as members. resized puts them
// at fixed pixel spots inside the 830 x 430 area registered below, and paint draws the popup-menu
// sample straight through the look-and-feel, because no menu component exists here.
struct StyleSheet : public juce::Component
{
    StyleSheet()
    {
        auto& lf = CustomLookAndFeel::getInstance();
        // The children get no look-and-feel of their own, so they use the sheet's and draw in the
        // custom style.
        setLookAndFeel (&lf);

        // Each row fills either the component ID or the name, never both, so the sheet shows both
        // ways a text button can be styled. The last two rows show disabled drawing without an id
        // and with one.
        const struct
        {
            const char* id;
            const char* name;
            const char* text;
            bool enabled;
        } textButtons[] = {
            { "", "", "Default", true },
            { "loginButton", "", "Login", true },
            { "yesButton", "", "Yes", true },
            { "dismissButton", "", "Dismiss", true },
            { "startSession", "", "Start new session", true },
            { "", "buyNowButton", "Buy Now", true },
            { "", "purchasedButton", "Purchased", true },
            { "viewHistoryButton", "", "View history", true },
            { "", "", "Disabled", false },
            { "resetButton", "", "Reset", false },
        };

        for (const auto& b : textButtons)
        {
            // The OwnedArray takes ownership, so the buttons are deleted with the sheet.
            auto* button = texts.add (new TolvoTextButton());
            button->setComponentID (b.id);
            button->setName (b.name);
            button->setTextAndMeasure (b.text);
            button->setEnabled (b.enabled);
            addAndMakeVisible (button);
        }

        // Writing {} for a juce::var leaves it void. The loop below reads void as "property not
        // set", so a {} column differs from an explicit false: favoriteButton appears once with
        // active false and once with true.
        const struct
        {
            const char* id;
            const char* text;
            juce::var active, kind, icon;
        } drawableButtons[] = {
            { "settingsButton", "Settings", {}, {}, {} },
            { "closeButton", "", {}, {}, {} },
            { "backButton", "Back to Packs", {}, {}, {} },
            { "closeButtonToast", "Close", {}, {}, {} },
            { "favoriteButton", "Favorite", false, {}, {} },
            { "favoriteButton", "Favorite", true, {}, {} },
            { "chordLibraryButton", "Chord Library", {}, {}, {} },
            { "generatedChordsButton", "Generated Chords", false, {}, {} },
            { "generatedChordsButton", "Generated Chords", true, {}, {} },
            { "anyButton", "As text", {}, "text", {} },
            { "anyButton", "Refresh", {}, "text", "refresh" },
            { "unknownId", "Unknown id", {}, {}, {} },
        };

        for (const auto& b : drawableButtons)
        {
            auto* button = drawables.add (new TolvoDrawableButton());
            button->setComponentID (b.id);
            button->setTextAndMeasure (b.text);
            // Only non-void values become properties. The settingsButton row gets no "active"
            // property at all, while the first favoriteButton row gets "active" = false.
            if (! b.active.isVoid())
                button->getProperties().set ("active", b.active);
            if (! b.kind.isVoid())
                button->getProperties().set ("button-kind", b.kind);
            if (! b.icon.isVoid())
                button->getProperties().set ("icon-name", b.icon);
            addAndMakeVisible (button);
        }

        toggleOff.setButtonText ("Off");
        toggleOn.setButtonText ("On");
        toggleOn.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (toggleOff);
        addAndMakeVisible (toggleOn);

        // Item IDs start at 1, so "Model one" has ID 1 and "Model two" has ID 2. Selecting ID 1
        // shows the first item without notifying listeners.
        combo.addItemList ({ "Model one", "Model two" }, 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        addAndMakeVisible (combo);

        // Both knobs get the same setup. A value of 0.65 in the range 0 to 1 puts the pointer at
        // 65 % of the rotary arc, so the enabled and disabled drawings can be compared at the same
        // angle.
        for (auto* slider : { &knob, &disabledKnob })
        {
            slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider->setRange (0.0, 1.0);
            slider->setValue (0.65, juce::dontSendNotification);
            addAndMakeVisible (slider);
        }
        disabledKnob.setEnabled (false);

        // The groups differ only in this "groupType" property value.
        filledGroup.getProperties().set ("groupType", "filledGroup");
        clearGroup.getProperties().set ("groupType", "transparentGroup");
        addAndMakeVisible (filledGroup);
        addAndMakeVisible (clearGroup);

        // email and prompt carry component IDs, while other has none, which shows the editor drawn
        // without a style id.
        email.setComponentID ("emailEditor");
        email.setFont (juce::Font (19.0f));
        email.setText ("musician@orva.example");
        prompt.setComponentID ("userPrompt");
        prompt.setMultiLine (true);
        other.setText ("no style id");
        for (auto* editor : { &email, &prompt, &other })
            addAndMakeVisible (editor);
    }

    // Clears the pointer set in the constructor so the sheet stops referring to the shared
    // look-and-feel once it is gone.
    ~StyleSheet() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        auto& lf = CustomLookAndFeel::getInstance();
        g.fillAll (lf.ink);

        // A popup menu drawn by the look-and-feel's own item rule.
        const juce::Rectangle<int> menu (600, 270, 210, 150);
        {
            // The saved state restores the origin after the block, so later painting is not
            // shifted.
            const juce::Graphics::ScopedSaveState saved (g);
            // With the origin at the menu's corner (600, 270), the item rectangles below are
            // relative to the menu. Its far corner is at (810, 420), inside the 830 x 430 sheet.
            g.setOrigin (menu.getPosition());
            lf.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
            // Items are stacked down the menu: 4–34, 34–64, a 14 px separator at 64–78, then
            // 78–108 and 108–138, all within the 150 px height. Each is 208 wide at x 1, leaving 1
            // px on each side of the 210 px background. The flags after the area are separator,
            // active, highlighted, ticked and sub-menu.
            lf.drawPopupMenuItem (g, { 1, 4, 208, 30 }, false, true, false, false, false, "English", {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 1, 34, 208, 30 }, false, true, true, true, false, "Deutsch (ticked)", {}, nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 1, 64, 208, 14 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
            // This item is inactive, has the sub-menu flag set and carries shortcut text.
            lf.drawPopupMenuItem (g, { 1, 78, 208, 30 }, false, false, false, false, true, "Inactive", "Ctrl+I", nullptr, nullptr);
            lf.drawPopupMenuItem (g, { 1, 108, 208, 30 }, false, true, false, false, false, "With icon", {},
                                  lf.getIcon (CustomLookAndFeel::Icon::settings), nullptr);
        }
    }

    void resized() override
    {
        // Text buttons sit in 5 columns with a 164 px pitch (154 wide plus a 10 px gap) and rows
        // 50 px apart. For example, i = 7 lands at x = 10 + 2·164 = 338, y = 60.
        for (int i = 0; i < texts.size(); ++i)
            texts[i]->setBounds (10 + (i % 5) * 164, 10 + (i / 5) * 50, 154, 40);

        // Drawable buttons sit in 4 columns with a 205 px pitch. The 12 rows of the table fill
        // three rows at y 120, 164 and 208, ending at 244, above the toggles at 260.
        for (int i = 0; i < drawables.size(); ++i)
            drawables[i]->setBounds (10 + (i % 4) * 205, 120 + (i / 4) * 44, 195, 36);

        toggleOff.setBounds (10, 260, 90, 30);
        toggleOn.setBounds (100, 260, 90, 30);
        combo.setBounds (200, 260, 180, 34);
        knob.setBounds (390, 250, 80, 80);
        disabledKnob.setBounds (480, 250, 80, 80);
        filledGroup.setBounds (10, 300, 170, 60);
        clearGroup.setBounds (190, 300, 190, 60);
        email.setBounds (10, 370, 280, 35);
        prompt.setBounds (300, 340, 150, 75);
        other.setBounds (460, 370, 130, 35);
    }

    juce::OwnedArray<TolvoTextButton> texts;
    juce::OwnedArray<TolvoDrawableButton> drawables;
    juce::ToggleButton toggleOff, toggleOn;
    juce::ComboBox combo;
    juce::Slider knob, disabledKnob;
    juce::GroupComponent filledGroup { "filled", "title never drawn" }, clearGroup { "clear", "title never drawn" };
    juce::TextEditor email, prompt, other;
};

/** The ten icons at their drawn sizes (10 and 18 px) and enlarged (50 px), on panel grey. */
struct IconSheet : public juce::Component
{
    // Every icon slot that is not null gets an 80 px column. Its 10 px and 18 px copies share the
    // top strip, and the 50 px copy sits below at y 34, ending at 84 inside the 94 px height.
    void paint (juce::Graphics& g) override
    {
        auto& lf = CustomLookAndFeel::getInstance();
        g.fillAll (lf.panel);

        for (size_t i = 0; i < lf.icons.size(); ++i)
        {
            if (lf.icons[i] == nullptr)
                continue;

            const auto x = 10.0f + (float) i * 80.0f;
            lf.icons[i]->drawWithin (g, { x, 10.0f, 10.0f, 10.0f }, juce::RectanglePlacement::centred, 1.0f);
            lf.icons[i]->drawWithin (g, { x + 20.0f, 6.0f, 18.0f, 18.0f }, juce::RectanglePlacement::centred, 1.0f);
            lf.icons[i]->drawWithin (g, { x, 34.0f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
    }
};

// The sizes match the layouts above: 830 x 430 for the style sheet, and 810 x 94 for the icon
// strip.
const gallery::Registration reg ([] {
    gallery::add ("style-icons", 810, 94, [] { return std::make_unique<IconSheet>(); });
    gallery::add ("style-sheet", 830, 430, [] { return std::make_unique<StyleSheet>(); });
});
} // namespace
