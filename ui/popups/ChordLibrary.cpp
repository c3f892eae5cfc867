/*
 * Builds the chord library popup: a logo, two tabs, a scrolling pack view, a scrolling history
 * view and a footer. The tabs call tabClicked, which swaps which of the two views is a child; the
 * pack view in turn switches between the pack grid and one pack's bank list through openPack and
 * backToGrid. Rows are rebuilt from snapshots of the application's history and packs. Each row
 * carries the indices that the processor uses to load the chosen bank, after which the popup asks
 * to close.
 */
#include "ui/popups/ChordLibrary.h"

#include "BinaryData.h"
#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/style/CustomLookAndFeel.h"

namespace tolvo
{
namespace
{
    // Embedded resources, looked up by name.
    constexpr const char* kivetTabResource = "kivet_tab_png";
    constexpr const char* logoResource = "logo_svg";

    struct Resource
    {
        const char* data = nullptr;
        size_t size = 0;
    };

    // Returns an empty Resource when the name is unknown or the reported size is not positive, so
    // callers only need to test data.
    Resource findResource (const char* name)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        if (data == nullptr || size <= 0)
            return {};
        return { data, (size_t) size };
    }

    std::unique_ptr<juce::Drawable> parseDrawable (const char* resourceName)
    {
        const auto resource = findResource (resourceName);
        if (resource.data == nullptr)
            return {};
        // The stream reads the embedded bytes in place without copying them; a null result from
        // the decoder leaves the logo absent.
        juce::MemoryInputStream stream (resource.data, resource.size, false);
        return juce::Drawable::createFromImageDataStream (stream);
    }

    // tabClicked clears the flag on both tabs before setting it on the clicked one, so at most one
    // tab is marked.
    void setActive (juce::Component& c, bool active)
    {
        c.getProperties().set ("active", active);
    }
} // namespace

ChordLibrary::ChordLibrary (OrvatolvoAudioProcessor& p)
    : tabHandler ([this] (juce::Button* clicked) { tabClicked (clicked); }),
      processor (p),
      kivetTab (juce::String(), findResource (kivetTabResource).data, findResource (kivetTabResource).size),
      generatedTab (juce::translate (tolvo::texts::generatedChords), juce::DrawableButton::ImageFitted),
      backToPacksButton (juce::translate (tolvo::texts::backToPacks), juce::DrawableButton::ImageFitted)
{
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();

    logo = parseDrawable (logoResource);
    if (logo != nullptr)
    {
        // Fits the logo into the 102 by 34 box at (27, 15), keeping its proportions.
        logo->setTransformToFit ({ 27.0f, 15.0f, 102.0f, 34.0f }, juce::RectanglePlacement::centred);
        addAndMakeVisible (*logo);
    }

    backToPacksButton.setLookAndFeel (&sharedLookAndFeel);
    backToPacksButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    backToPacksButton.setComponentID ("backButton");
    backToPacksButton.onClick = [this] { backToGrid(); };

    kivetTab.setLookAndFeel (&sharedLookAndFeel);
    kivetTab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    kivetTab.setComponentID ("kivetButton");
    kivetTab.setName ("kivet-tab");
    // The Kivet tab starts marked because only the pack view is added below.
    setActive (kivetTab, true);
    addAndMakeVisible (kivetTab);

    generatedTab.setLookAndFeel (&sharedLookAndFeel);
    generatedTab.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    generatedTab.setComponentID ("generatedChordsButton");
    generatedTab.setName ("generated-tab");
    addAndMakeVisible (generatedTab);

    kivetTab.addListener (&tabHandler);
    generatedTab.addListener (&tabHandler);

    loadHistoryRows();

    // Sized for the rows just built, e.g. 5 successful entries give a height of 200; resized sets
    // the real width later.
    historyRowsList.setSize (800, rowHeight * (int) historyRows.size());
    grid.setSize (800, 504);

    grid.onPackClicked = [this] (juce::String packId) { openPack (packId); };

    packsView.showComponent (grid);
    historyView.showComponent (historyRowsList);
    packsView.setLookAndFeel (&sharedLookAndFeel);
    historyView.setLookAndFeel (&sharedLookAndFeel);

    // The history view is not added here; it becomes a child only when the Generated tab is
    // clicked.
    addAndMakeVisible (packsView);
    addAndMakeVisible (footer);
}

ChordLibrary::~ChordLibrary()
{
    kivetTab.removeListener (&tabHandler);
    generatedTab.removeListener (&tabHandler);
}

void ChordLibrary::tabClicked (juce::Button* clicked)
{
    setActive (kivetTab, false);
    setActive (generatedTab, false);
    if (clicked != nullptr)
        setActive (*clicked, true);

    if (clicked == &kivetTab)
    {
        // Each view is removed only while it is a child, and the clicked tab's view is added, so
        // exactly one of the two is shown; returning to Kivet also puts the grid back.
        if (historyView.getParentComponent() == this)
            removeChildComponent (&historyView);
        packsView.showComponent (grid);
        addAndMakeVisible (packsView);
    }
    else if (clicked == &generatedTab)
    {
        if (packsView.getParentComponent() == this)
            removeChildComponent (&packsView);
        addAndMakeVisible (historyView);
    }

    repaint();
}

void ChordLibrary::loadHistoryRows()
{
    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();

    // The children are detached before the rows that own them are destroyed.
    historyRowsList.removeAllChildren();
    historyRows.clear();

    const auto history = app.getHistorySnapshot();
    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& entry = history[i];
        // The row keeps the history index, not its own position, so with entries [success,
        // failure, success] the two rows select indices 0 and 2.
        if (entry.statusCode != ChordBankResponse::success)
            continue;

        const auto name = entry.chords != nullptr ? entry.chords->name : juce::String();
        historyRows.push_back (std::make_unique<ChordLibraryRow> (name, [this, i] { selectHistoryEntry ((uint64_t) i); }));
        historyRowsList.addAndMakeVisible (*historyRows.back());
    }
}

void ChordLibrary::loadPackRows (const juce::String& packId)
{
    auto& app = TolvoApp::getInstance();

    packRowsList.removeAllChildren();
    packRows.clear();

    const auto packs = app.getPacksSnapshot();
    for (size_t p = 0; p < packs.size(); ++p)
    {
        const auto& pack = packs[p];
        if (pack.packId != packId)
            continue;

        // Added once for each matching pack; resized places the button in row 0.
        packRowsList.addAndMakeVisible (backToPacksButton);
        for (size_t b = 0; b < pack.chord_banks.size(); ++b)
        {
            // Each row keeps the pack's index in the snapshot and the bank's index within that
            // pack.
            packRows.push_back (std::make_unique<ChordLibraryRow> (pack.name + " - " + pack.chord_banks[b].name,
                                                                   [this, p, b] { selectPackBank ((uint64_t) p, (uint64_t) b); }));
            packRowsList.addAndMakeVisible (*packRows.back());
        }
    }
}

void ChordLibrary::openPack (const juce::String& packId)
{
    loadPackRows (packId);
    packRowsList.setSize (800, packRowsList.getHeight());
    packsView.showComponent (packRowsList);
    resized();
}

void ChordLibrary::backToGrid()
{
    packsView.showComponent (grid);
    resized();
}

void ChordLibrary::selectHistoryEntry (uint64_t index)
{
    processor.selectBankFromHistory (index);
    requestClose();
}

void ChordLibrary::selectPackBank (uint64_t packIndex, uint64_t bankIndex)
{
    processor.selectBankFromPack (packIndex, bankIndex);
    requestClose();
}

void ChordLibrary::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF1A1A1A));
}

void ChordLibrary::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    generatedTab.setBounds (20, 65, 200, 85);
    kivetTab.setBounds (230, 65, 200, 85);
    packsView.setBounds (20, 163, w - 40, h - 206);
    historyView.setBounds (20, 163, w - 40, h - 213);

    // One extra row for the back button, e.g. 3 banks give 4 rows and a height of 160.
    packRowsList.setSize (packsView.getWidth(), rowHeight * ((int) packRows.size() + 1));
    historyRowsList.setSize (historyView.getWidth(), rowHeight * (int) historyRows.size());

    const int packRowWidth = packRowsList.getWidth() - 40;
    backToPacksButton.setBounds (0, 0, packRowWidth, rowHeight);
    for (size_t i = 0; i < packRows.size(); ++i)
        packRows[i]->setBounds (0, rowHeight + rowHeight * (int) i, packRowWidth, rowHeight);

    const int historyRowWidth = historyRowsList.getWidth() - 40;
    for (size_t i = 0; i < historyRows.size(); ++i)
        historyRows[i]->setBounds (0, rowHeight * (int) i, historyRowWidth, rowHeight);

    footer.setBounds (0, h - 30, w, 30);

    // Scrolls so that the last, newest row sits at the bottom, e.g. 10 rows are 400 high, and a
    // 300-high view gives position 100.
    historyView.setViewPosition (0, historyRowsList.getHeight() - historyView.viewport.getViewHeight());
}
} // namespace tolvo
