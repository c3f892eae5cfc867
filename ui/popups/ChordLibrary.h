// Popup 1: the chord library, from which the user loads a bank into the plug-in:
// the banks generated in this account's sessions, or a bank of a chord pack.
#pragma once

#include "ui/popups/ChordLibraryRow.h"
#include "ui/popups/ChordPacksGrid.h"
#include "ui/popups/CustomViewportContainer.h"
#include "ui/popups/ImageButton.h"
#include "ui/popups/PopupComponent.h"
#include "ui/widgets/ButtonHandler.h"
#include "ui/widgets/FooterComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

class OrvatolvoAudioProcessor;

namespace tolvo
{
//==============================================================================
/** Two tabs: "Generated Chords" lists the successful entries of the session history
    (oldest first, scrolled to the newest); the Kivet tab shows the pack grid, and
    an owned pack's artwork opens the list of its banks. Clicking a row selects that
    bank in the processor and asks to close. Opens on the Kivet tab. The rows are
    built from the history as it is when the library opens. */
class ChordLibrary : public PopupComponent
{
public:
    static constexpr int rowHeight = 40;

    explicit ChordLibrary (OrvatolvoAudioProcessor& processor);
    ~ChordLibrary() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Rebuilds the history rows: one per entry whose result code is 0, each selecting
        its own history index. */
    void loadHistoryRows();

    /** Rebuilds the pack-bank rows for every downloaded pack with this id, behind a
        "Back to Packs" button. */
    void loadPackRows (const juce::String& packId);

    /** Shows the banks of the pack in the Kivet tab. */
    void openPack (const juce::String& packId);

    /** Shows the grid again in the Kivet tab. */
    void backToGrid();

    ButtonHandler tabHandler;
    OrvatolvoAudioProcessor& processor;
    ImageButton kivetTab;
    juce::DrawableButton generatedTab;
    CustomViewportContainer packsView;
    ChordPacksGrid grid;
    CustomViewportContainer historyView;
    juce::Component packRowsList;
    juce::Component historyRowsList;
    std::vector<std::unique_ptr<ChordLibraryRow>> packRows;
    std::vector<std::unique_ptr<ChordLibraryRow>> historyRows;
    juce::DrawableButton backToPacksButton;
    std::unique_ptr<juce::Drawable> logo;
    FooterComponent footer;

private:
    void tabClicked (juce::Button* clicked);
    void selectHistoryEntry (uint64_t index);
    void selectPackBank (uint64_t packIndex, uint64_t bankIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLibrary)
};
} // namespace tolvo
