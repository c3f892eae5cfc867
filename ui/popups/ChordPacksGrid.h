// The grid of the seven chord packs of the Kivet line in the chord library.
#pragma once

#include "ui/popups/ImageButton.h"
#include "ui/widgets/TolvoDrawableButton.h"
#include "ui/widgets/TolvoTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tolvo
{
/** One pack of the fixed pack table. */
struct PackTableEntry
{
    const char* packId;          // compared with ChordPack::packId of the downloaded packs
    const char* displayName;     // shown under the artwork, not translated
    const char* tag;             // the artwork button is "kivetButton-<tag>" / "kivet-<tag>"
    const char* artworkResource; // the embedded PNG's resource name
};

/** The seven packs, in grid order (row by row). */
inline constexpr std::array<PackTableEntry, 7> packTable { {
    { "pk-velvet-hours", "Velvet Hours", "velvet", "pack_velvet_png" },
    { "pk-blue-corner", "Blue Corner", "blue", "pack_blue_png" },
    { "pk-glass-horizon", "Glass Horizon", "glass", "pack_glass_png" },
    { "pk-tape-dust", "Tape Dust", "tape", "pack_tape_png" },
    { "pk-copper-sky", "Copper Sky", "copper", "pack_copper_png" },
    { "pk-night-garden", "Night Garden", "garden", "pack_garden_png" },
    { "pk-salt-coast", "Salt Coast", "salt", "pack_salt_png" },
} };

//==============================================================================
/** Seven pack cells (artwork, name, "Purchased" or "Buy Now") and a "Refresh"
    button. A pack is owned when its id is among the downloaded packs; the artwork
    of an owned pack opens its banks (onPackClicked), "Buy Now" opens the pack
    plans page. The grid follows every pack refresh while it lives. */
class ChordPacksGrid : public juce::Component
{
public:
    ChordPacksGrid();
    ~ChordPacksGrid() override;

    void resized() override;

    /** "Purchased" (no action) or "Buy Now" (opens the pack plans page). */
    void setupBuyButton (TolvoTextButton& button, const juce::String& packId);

    /** setupBuyButton for the seven buttons, in table order. */
    void refreshBuyButtons();

    /** True when a downloaded pack has exactly this id. Does not load the data file. */
    static bool isPackOwned (const juce::String& packId);

    std::array<juce::Label, packTable.size()> nameLabels;
    std::array<TolvoTextButton, packTable.size()> buyButtons;
    TolvoDrawableButton refreshButton;
    std::function<void (juce::String)> onPackClicked;
    std::shared_ptr<int> packsToken;
    std::array<std::unique_ptr<ImageButton>, packTable.size()> artworkButtons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPacksGrid)
};
} // namespace tolvo
