// The chord library (tabs, history rows, pack grid and pack-bank rows) and the
// session history view: layouts against their tables, which rows exist and which
// index each passes to the real processor (then a played key gives that bank's
// chord), scrolling to the newest entry, bad names, vanished entries, artwork that
// does not parse, and the pack refresh against the stand-in service over loopback.
#include "../ProcessorTestUtils.h"
#include "../TestUtils.h"
#include "BinaryData.h"
#include "StandInService.h"
#include "UiTestSupport.h"
#include "core/TolvoApp.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/WebPages.h"
#include "ui/popups/ChordLibrary.h"
#include "ui/popups/ChordPacksGrid.h"
#include "ui/popups/ImageButton.h"
#include "ui/popups/ViewHistoryComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
using tolvo::test::BlockRunner;
using tolvo::test::makeBank;
using uitest::expectBounds;

// The colour the tests expect for a hovered row's text and line, and in the history view's title
// row.
const juce::Colour accent (0xFFF9CC04);

/** A mouse release whose original component is the given child of the row. */
juce::MouseEvent mouseEventFrom (juce::Component& row, juce::Component& originator)
{
    // Positions are zero and the click count is 1. The row's mouseUp uses the originator to tell a
    // click on its label from a click on the row itself.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &row, &originator, now, {}, now, 1, false);
}

// Works for any row type that has a public label member.
template <typename Row>
void clickText (Row& row)
{
    row.mouseUp (mouseEventFrom (row, row.label));
}

// Adds a bank with one chord on key. The new entry's history index is the size the list had before
// the push.
void addEntry (const juce::String& name, int32_t code, const juce::String& response = "Here are your chords.",
               int key = 60, std::initializer_list<int> notes = { 60, 64, 67 })
{
    auto& app = TolvoApp::getInstance();
    ChordBankResponse entry;
    entry.statusCode = code;
    entry.chords = makeBank (name, { { key, notes } });
    entry.rawResponse = response;
    const juce::ScopedLock sl (app.stateLock);
    app.chordBankHistory.push_back (std::move (entry));
}

// Each bank holds one chord "I" on root, root+4 and root+7, and root rises by one per bank. Root
// 48 gives a first bank of {48, 52, 55} and a second of {49, 53, 56}.
ChordPack makePack (const juce::String& id, const juce::String& name, std::initializer_list<const char*> banks, int root = 48)
{
    ChordPack pack;
    pack.packId = id;
    pack.name = name;
    for (auto* bankName : banks)
    {
        PackChordBank bank;
        bank.name = bankName;
        bank.chords = { Chord ("I", { root, root + 4, root + 7 }) };
        pack.chord_banks.push_back (bank);
        ++root;
    }
    return pack;
}

// Replaces every pack under the same lock the application uses.
void setPacks (std::vector<ChordPack> packs)
{
    auto& app = TolvoApp::getInstance();
    const juce::ScopedLock sl (app.stateLock);
    app.chord_packs = std::move (packs);
}

/** The note numbers of the note-ons that a key press on the processor produces. */
std::set<int> chordOfKey (OrvatolvoAudioProcessor& processor, int key)
{
    // A zero strum delay and direction 0 keep the chord's note-ons from being spread past the
    // block whose messages are read.
    processor.player.strumDelayMs = 0;
    processor.player.setStrumDirection (0);
    BlockRunner runner (processor);
    runner.run (64); // the block after a bank change opens with the silencing controllers
    runner.run (256, { juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) });

    std::set<int> notes;
    for (const auto& m : runner.messages())
        if (m.isNoteOn())
            notes.insert (m.getNoteNumber());

    // Releases the key so the next call starts with nothing held.
    runner.run (256, { juce::MidiMessage::noteOff (1, key) });
    return notes;
}

class LibraryTest : public uitest::UiTest
{
protected:
    // The application object is shared by every test, so history and packs are cleared here.
    // Otherwise entries left by an earlier test would shift the indices the rows pass.
    void SetUp() override
    {
        uitest::UiTest::SetUp();
        auto& app = TolvoApp::getInstance();
        app.ensureLoaded();
        const juce::ScopedLock sl (app.stateLock);
        app.chordBankHistory.clear();
        app.chord_packs.clear();
        processor = std::make_unique<OrvatolvoAudioProcessor>();
    }

    /** A library at its popup size, as the overlay lays it out. */
    std::unique_ptr<tolvo::ChordLibrary> openLibrary()
    {
        auto library = std::make_unique<tolvo::ChordLibrary> (*processor);
        // Counts the library's close requests in closes, which each test checks after a click.
        library->setOnClose ([this] { ++closes; });
        library->setBounds (0, 0, 830, 733);
        return library;
    }

    // Built in SetUp, so that a fixture can point the application object at a service first.
    std::unique_ptr<OrvatolvoAudioProcessor> processor;
    int closes = 0;
};

//==============================================================================
TEST_F (LibraryTest, LayoutOpensOnTheKivetTab)
{
    auto library = openLibrary();
    auto& l = *library;

    // Each rectangle is in its parent's coordinates, so the grid sits at the origin of the packs
    // viewport.
    expectBounds ({
        { "generated tab", &l.generatedTab, { 20, 65, 200, 85 } },
        { "kivet tab", &l.kivetTab, { 230, 65, 200, 85 } },
        { "packs view", &l.packsView, { 20, 163, 790, 527 } },
        { "history view", &l.historyView, { 20, 163, 790, 520 } },
        { "footer", &l.footer, { 0, 703, 830, 30 } },
        { "grid", &l.grid, { 0, 0, 800, 504 } },
    });

    EXPECT_EQ (l.packsView.getParentComponent(), &l);
    EXPECT_EQ (l.historyView.getParentComponent(), nullptr);
    EXPECT_EQ (l.packsView.viewport.getViewedComponent(), &l.grid);
    EXPECT_TRUE ((bool) l.kivetTab.getProperties()["active"]);
    // Before the first switch, the generated tab has no "active" property at all, rather than one
    // set to false.
    EXPECT_FALSE (l.generatedTab.getProperties().contains ("active"));
    EXPECT_EQ (l.kivetTab.getComponentID(), "kivetButton");
    EXPECT_EQ (l.kivetTab.getName(), "kivet-tab");
    EXPECT_EQ (l.generatedTab.getComponentID(), "generatedChordsButton");
    EXPECT_EQ (l.generatedTab.getName(), "generated-tab");
    EXPECT_EQ (l.generatedTab.getButtonText(), "Generated Chords");
    EXPECT_NE (l.kivetTab.image, nullptr) << "the embedded tab image parses";
    EXPECT_TRUE (l.packsView.viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (l.packsView.viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (l.packsView.viewport.getScrollBarThickness(), 10);

    // Tabs switch the views; the Kivet tab always brings back the grid.
    l.generatedTab.triggerClick();
    uitest::pumpMessages (20);
    EXPECT_EQ (l.historyView.getParentComponent(), &l);
    EXPECT_EQ (l.packsView.getParentComponent(), nullptr);
    EXPECT_TRUE ((bool) l.generatedTab.getProperties()["active"]);
    EXPECT_FALSE ((bool) l.kivetTab.getProperties()["active"]);

    l.kivetTab.triggerClick();
    uitest::pumpMessages (20);
    EXPECT_EQ (l.packsView.getParentComponent(), &l);
    EXPECT_EQ (l.historyView.getParentComponent(), nullptr);
}

TEST_F (LibraryTest, HistoryRowsSkipFailedEntriesAndSelectTheirOwnIndex)
{
    addEntry ("Zero", ChordBankResponse::success, {}, 60, { 60, 64, 67 });
    addEntry ("One", ChordBankResponse::noSuccess);
    addEntry ("Two", ChordBankResponse::success, {}, 60, { 62, 65, 69, 72 });

    auto library = openLibrary();
    auto& rows = library->historyRows;
    // Entry 1 failed, so two rows remain: row 0 shows entry 0, and row 1 shows entry 2. At 40
    // pixels each, the list is 80 high.
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0]->label.getText(), "Zero");
    EXPECT_EQ (rows[1]->label.getText(), "Two");
    EXPECT_EQ (library->historyRowsList.getBounds().getHeight(), 80);
    EXPECT_EQ (rows[1]->getBounds(), juce::Rectangle<int> (0, 40, 750, 40));

    clickText (*rows[1]);
    // The reference carries the entry's own history index, 2, not the row's position, 1.
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (2));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (chordOfKey (*processor, 60), (std::set<int> { 62, 65, 69, 72 }));

    clickText (*rows[0]);
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));
    EXPECT_EQ (chordOfKey (*processor, 60), (std::set<int> { 60, 64, 67 }));

    // A click on the row itself (not its text) does nothing.
    rows[0]->mouseUp (mouseEventFrom (*rows[0], *rows[0]));
    // The count is still 2, from the two label clicks above, so a click on the row's own body
    // neither selects nor closes.
    EXPECT_EQ (closes, 2);
}

TEST_F (LibraryTest, RowClickedAfterItsEntryVanishedSelectsNothingButCloses)
{
    addEntry ("Only", ChordBankResponse::success);
    auto library = openLibrary();
    ASSERT_EQ (library->historyRows.size(), 1u);

    {
        auto& app = TolvoApp::getInstance();
        const juce::ScopedLock sl (app.stateLock);
        app.chordBankHistory.clear();
    }
    clickText (*library->historyRows[0]);
    // The row's index no longer names an entry, so no bank is set, yet the close request still
    // runs.
    EXPECT_EQ (processor->getBankRef(), 0u);
    EXPECT_EQ (processor->getCurrentBank(), nullptr);
    EXPECT_EQ (closes, 1);

    // An empty onClose: the click still selects and nothing breaks.
    addEntry ("Back", ChordBankResponse::success);
    library->setOnClose (nullptr);
    clickText (*library->historyRows[0]);
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));
}

TEST_F (LibraryTest, LongHistoryOpensScrolledToTheNewest)
{
    for (int i = 0; i < 30; ++i)
        addEntry ("Bank " + juce::String (i), ChordBankResponse::success);

    auto library = openLibrary();
    auto& viewport = library->historyView.viewport;
    // 30 rows of 40 make the list 1200 high. With a view of 500, the newest row is shown by
    // scrolling to 1200 − 500 = 700.
    EXPECT_EQ (library->historyRowsList.getHeight(), 1200);
    EXPECT_EQ (viewport.getViewHeight(), 500);
    EXPECT_EQ (viewport.getViewPositionY(), 700);

    // A short list stays at its top.
    {
        auto& app = TolvoApp::getInstance();
        const juce::ScopedLock sl (app.stateLock);
        // Three rows make 120 pixels, which fits in the 500-high view, so a newly opened library
        // stays at position 0.
        app.chordBankHistory.resize (3);
    }
    auto shortOne = openLibrary();
    EXPECT_EQ (shortOne->historyView.viewport.getViewPositionY(), 0);
}

TEST_F (LibraryTest, BadNamesShowWithoutBreakingTheLayout)
{
    // The names are an empty string, a 10,000-character string, non-ASCII UTF-8 text, and text
    // with control characters, quotes and markup. Each one is also used as its own entry's
    // response.
    const juce::String names[] = {
        {},
        juce::String::repeatedString ("Very long bank name ", 500),
        juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xd0\xa0\xd1\x83\xd1\x81 \xe0\xa4\xb9\xe0\xa4\xbf "
                                              "\xed\x95\x9c \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xf0\x9f\x8e\xb9")),
        "line\nbreak\ttab \"quotes\" <b>&amp;</b>",
    };
    for (const auto& name : names)
        addEntry (name, ChordBankResponse::success, name);
    // One pack is named with names[2], and its two banks are named with the long string and the
    // empty string.
    setPacks ({ makePack ("pk-velvet-hours", names[2], { names[1].toRawUTF8(), "" }) });

    auto library = openLibrary();
    ASSERT_EQ (library->historyRows.size(), std::size (names));
    for (size_t i = 0; i < std::size (names); ++i)
    {
        EXPECT_EQ (library->historyRows[i]->label.getText(), names[i]);
        EXPECT_EQ (library->historyRows[i]->getBounds(), juce::Rectangle<int> (0, 40 * (int) i, 750, 40));
    }

    library->openPack ("pk-velvet-hours");
    ASSERT_EQ (library->packRows.size(), 2u);
    // The label is "<pack> - <bank>", so an empty bank name leaves the trailing " - ".
    EXPECT_EQ (library->packRows[1]->label.getText(), names[2] + " - ");
    // The first pack row is at y 40 because the back button takes the top 40 pixels of the list.
    EXPECT_EQ (library->packRows[0]->getBounds(), juce::Rectangle<int> (0, 40, 750, 40));

    EXPECT_TRUE (uitest::snapshot (*library).isValid());

    ViewHistoryComponent history (*processor);
    history.setBounds (0, 0, 680, 560);
    // The history view lists each entry as a title row followed by a response row. rows[1] is
    // entry 0's empty response, and rows[3] is entry 1's 10,000-character response.
    ASSERT_EQ (history.rows.size(), 2 * std::size (names));
    EXPECT_EQ (history.rows[1]->getListHeight(), 30) << "an empty response is a 30-high row";
    EXPECT_GT (history.rows[3]->getListHeight(), 300) << "a long response grows its row";
    for (const auto& row : history.rows)
        EXPECT_EQ (row->getWidth(), 600);
    EXPECT_TRUE (uitest::snapshot (history).isValid());
}

//==============================================================================
TEST_F (LibraryTest, PackRowsListEveryMatchingPackWithItsOwnIndex)
{
    // Two packs share the id "pk-velvet-hours". The rows for that id list the banks of both packs
    // in list order, and each row keeps its own pack index: 1 for Sunrise and 2 for Sunrise II.
    setPacks ({ makePack ("pk-blue-corner", "Other", { "X" }, 40),
                makePack ("pk-velvet-hours", "Sunrise", { "Intro", "Verse" }, 48),
                makePack ("pk-velvet-hours", "Sunrise II", { "Outro" }, 55) });

    auto library = openLibrary();
    auto* artwork = library->grid.artworkButtons[0].get();
    artwork->triggerClick();
    uitest::pumpMessages (20);

    auto& list = library->packRowsList;
    EXPECT_EQ (library->packsView.viewport.getViewedComponent(), &list);
    ASSERT_EQ (library->packRows.size(), 3u);
    // The back button's 40 pixels plus 3 rows of 40 give 160.
    EXPECT_EQ (list.getHeight(), 160);
    EXPECT_EQ (list.getWidth(), 790);
    EXPECT_EQ (library->backToPacksButton.getParentComponent(), &list);
    EXPECT_EQ (library->backToPacksButton.getBounds(), juce::Rectangle<int> (0, 0, 750, 40));
    EXPECT_EQ (library->backToPacksButton.getButtonText(), "Back to Packs");
    EXPECT_EQ (library->backToPacksButton.getComponentID(), "backButton");
    EXPECT_EQ (library->packRows[0]->label.getText(), "Sunrise - Intro");
    EXPECT_EQ (library->packRows[1]->label.getText(), "Sunrise - Verse");
    EXPECT_EQ (library->packRows[2]->label.getText(), "Sunrise II - Outro");
    EXPECT_EQ (library->packRows[2]->getBounds(), juce::Rectangle<int> (0, 120, 750, 40));

    clickText (*library->packRows[1]);
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makePackRef (1, 1));
    EXPECT_EQ (closes, 1);
    // makePackRef(1, 1) is Sunrise's second bank, Verse, built with root 49. Key 48 plays a pack
    // bank's first chord, so the result is {49, 53, 56}.
    EXPECT_EQ (chordOfKey (*processor, 48), (std::set<int> { 49, 53, 56 }));

    clickText (*library->packRows[2]);
    // Outro is bank 0 of the pack at index 2, even though it is the third row.
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makePackRef (2, 0));

    library->backToPacksButton.triggerClick();
    uitest::pumpMessages (20);
    EXPECT_EQ (library->packsView.viewport.getViewedComponent(), &library->grid);

    // The Kivet tab also leaves a pack list.
    library->openPack ("pk-velvet-hours");
    library->kivetTab.triggerClick();
    uitest::pumpMessages (20);
    EXPECT_EQ (library->packsView.viewport.getViewedComponent(), &library->grid);
}

TEST_F (LibraryTest, PackWithoutBanksShowsOnlyTheBackButton)
{
    setPacks ({ makePack ("pk-tape-dust", "Empty", {}) });
    auto library = openLibrary();
    library->openPack ("pk-tape-dust");
    EXPECT_TRUE (library->packRows.empty());
    // With no banks, the list holds only the back button, which is 40 high.
    EXPECT_EQ (library->packRowsList.getHeight(), 40);
    EXPECT_EQ (library->backToPacksButton.getParentComponent(), &library->packRowsList);
}

TEST_F (LibraryTest, GridLayoutAndBuyButtonStates)
{
    setPacks ({ makePack ("pk-glass-horizon", "Glass", { "A" }) });
    tolvo::ChordPacksGrid grid;
    grid.setSize (800, 504);

    // The grid has four columns 187 pixels apart starting at x 20, and two rows at y 35 and y 277.
    // Under each 167-pixel artwork, the name label starts 172 down and the buy button 197 down.
    const int xs[] = { 20, 207, 394, 581, 20, 207, 394 };
    const int ys[] = { 35, 35, 35, 35, 277, 277, 277 };
    std::set<juce::String> ids;
    for (size_t k = 0; k < tolvo::packTable.size(); ++k)
    {
        SCOPED_TRACE (tolvo::packTable[k].packId);
        ids.insert (tolvo::packTable[k].packId);
        auto& buy = grid.buyButtons[k];
        auto& art = *grid.artworkButtons[k];
        EXPECT_EQ (art.getBounds(), juce::Rectangle<int> (xs[k], ys[k], 167, 167));
        EXPECT_EQ (grid.nameLabels[k].getBounds(), juce::Rectangle<int> (xs[k], ys[k] + 172, 167, 25));
        EXPECT_EQ (buy.getBounds(), juce::Rectangle<int> (xs[k], ys[k] + 197, buy.textWidth + 25, 27));
        EXPECT_EQ (grid.nameLabels[k].getText(), juce::String (tolvo::packTable[k].displayName));
        EXPECT_EQ (art.getComponentID(), juce::String ("kivetButton-") + tolvo::packTable[k].tag);
        EXPECT_EQ (art.getName(), juce::String ("kivet-") + tolvo::packTable[k].tag);
        EXPECT_NE (art.image, nullptr) << "the embedded artwork parses";

        // Ownership comes from the packs list set above. Only "pk-glass-horizon" is in it, and
        // that pack sits at table index 2.
        const bool owned = k == 2;
        EXPECT_EQ (tolvo::ChordPacksGrid::isPackOwned (tolvo::packTable[k].packId), owned);
        EXPECT_EQ (buy.getName(), owned ? "purchasedButton" : "buyNowButton");
        EXPECT_EQ (buy.getButtonText(), owned ? "Purchased" : "Buy Now");
        // An owned pack's button has no click action, so "Purchased" cannot start a purchase.
        EXPECT_EQ (buy.onClick == nullptr, owned);
        EXPECT_GT (buy.textWidth, 0);
    }
    EXPECT_EQ (ids.size(), tolvo::packTable.size()) << "pack ids are distinct";

    const int m = grid.refreshButton.textWidth;
    EXPECT_GT (m, 0);
    // The width is m + 36 and the x is 800 − m − 86, so the right edge is always 50 pixels from
    // the grid's edge. For example, m = 50 gives x 664 and width 86.
    EXPECT_EQ (grid.refreshButton.getBounds(), juce::Rectangle<int> (800 - m - 86, 2, m + 36, 25));
    EXPECT_EQ (grid.refreshButton.getProperties()["button-kind"].toString(), "text");
    EXPECT_EQ (grid.refreshButton.getProperties()["icon-name"].toString(), "refresh");
    EXPECT_EQ (grid.refreshButton.getButtonText(), "Refresh");

    // Only an owned pack's artwork opens it; ids compare exactly.
    std::vector<juce::String> opened;
    grid.onPackClicked = [&opened] (juce::String id) { opened.push_back (id); };
    for (auto& art : grid.artworkButtons)
        art->triggerClick();
    uitest::pumpMessages (30);
    // Every artwork is clicked, but only the owned pack calls onPackClicked, with its id exactly
    // as stored.
    EXPECT_EQ (opened, std::vector<juce::String> { "pk-glass-horizon" });
    // The upper-case id is not owned, so the comparison is case-sensitive.
    EXPECT_FALSE (tolvo::ChordPacksGrid::isPackOwned ("PK-GLASS-HORIZON"));
    EXPECT_TRUE (tolvo::web::kivetPlans().toString (true).endsWith ("/kivet#plans"));
}

TEST_F (LibraryTest, ArtworkThatDoesNotParseLeavesAUsableButton)
{
    int size = 0;
    // The first table entry's real artwork is used twice below: cut in half as a broken case, and
    // whole as the control.
    const auto* real = BinaryData::getNamedResource (tolvo::packTable[0].artworkResource, size);
    ASSERT_NE (real, nullptr);

    const auto bytesOf = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    // 64 zeroed bytes that begin with the JPEG start-of-image marker, 0xFF 0xD8, followed by one
    // more 0xFF.
    juce::MemoryBlock jpegLike (64, true);
    jpegLike[0] = (char) 0xff;
    jpegLike[1] = (char) 0xd8;
    jpegLike[2] = (char) 0xff;

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "PNG signature, then garbage", bytesOf ("\x89PNG\r\n\x1a\n but not really an image") },
        { "PNG cut in half", juce::MemoryBlock (real, (size_t) size / 2) },
        { "JPEG signature, then zeros", jpegLike },
        { "random text", bytesOf ("just some words") },
        { "unfinished SVG", bytesOf ("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect") },
    };

    for (const auto& [what, data] : cases)
    {
        SCOPED_TRACE (what);
        tolvo::ImageButton button ("broken", data.getData(), data.getSize());
        // No image means only the hover frame is ever drawn, but the button still takes its size
        // and clicks.
        EXPECT_EQ (button.image, nullptr);
        button.setSize (167, 167);
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };
        button.triggerClick();
        uitest::pumpMessages (20);
        EXPECT_EQ (clicks, 1);

        // The host places the button at (10, 10), so pixel (90, 90) is near its middle and row 11
        // is one pixel inside its top edge. The frame check allows a tolerance of 40 per channel.
        uitest::Host host (button, { 10, 10, 167, 167 });
        uitest::expectPixel (uitest::snapshot (host), 90, 90, juce::Colour (0xFF1A1A1A), "nothing painted");
        button.hovered = true;
        const auto image = uitest::snapshot (host);
        uitest::expectPixel (image, 90, 11, juce::Colour (0xFFA9C1FF), "the frame while hovered", 40);
        uitest::expectPixel (image, 90, 90, juce::Colour (0xFF1A1A1A), "no fill while hovered");
    }

    tolvo::ImageButton whole ("whole", real, (size_t) size);
    EXPECT_NE (whole.image, nullptr) << "the intact artwork still parses";
}

TEST_F (LibraryTest, RowLightsUpUnderThePointer)
{
    // The row is built with a null action, which the click at the end of the test relies on.
    tolvo::ChordLibraryRow row ("Hover me", nullptr);
    uitest::Host host (row, { 0, 0, 750, 40 });
    EXPECT_EQ (row.label.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));
    uitest::expectPixel (uitest::snapshot (host), 300, 39, juce::Colour (0xFF555555), "grey line");

    // The hover change goes through the row's watcher, which sets hovered and switches both the
    // label colour and the bottom line.
    row.watcher.mouseEnter (mouseEventFrom (row, row.label));
    EXPECT_TRUE (row.hovered);
    EXPECT_EQ (row.label.findColour (juce::Label::textColourId), accent);
    uitest::expectPixel (uitest::snapshot (host), 300, 39, accent, "yellow line");

    row.watcher.mouseExit (mouseEventFrom (row, row.label));
    EXPECT_FALSE (row.hovered);
    EXPECT_EQ (row.label.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));

    clickText (row); // an empty action is skipped
}

//==============================================================================
class HistoryViewTest : public LibraryTest
{
};

TEST_F (HistoryViewTest, LayoutRowsAndSelection)
{
    addEntry ("Good", ChordBankResponse::success, "Here you go.", 60, { 57, 60, 64 });
    addEntry ("Failed", ChordBankResponse::noSuccess, "Sorry.");

    ViewHistoryComponent view (*processor);
    view.setOnClose ([this] { ++closes; });
    view.setBounds (0, 0, 680, 560);

    expectBounds ({
        { "title", &view.titleLabel, { 25, 40, 150, 25 } },
        { "list view", &view.listView, { 20, 90, 640, 400 } },
        { "Close", &view.dismissButton, { 552, 490, 67, 35 } },
    });
    EXPECT_EQ (view.titleLabel.getText(), "Session history");
    EXPECT_EQ (view.dismissButton.getComponentID(), "dismissButton");
    EXPECT_FALSE (view.listView.drawOutline);

    ASSERT_EQ (view.rows.size(), 4u);
    EXPECT_EQ (view.rows[0]->label.getText(), "Good");
    EXPECT_EQ (view.rows[1]->label.getText(), "Here you go.");
    EXPECT_EQ (view.rows[2]->label.getText(), "Failed");
    EXPECT_EQ (view.rows[0]->getBounds(), juce::Rectangle<int> (0, 0, 600, 40));
    EXPECT_EQ (view.rows[1]->getY(), 40);
    // A response row is 25 pixels taller than its rowHeight.
    EXPECT_EQ (view.rows[1]->getHeight(), view.rows[1]->rowHeight + 25);
    int total = 0;
    for (auto& row : view.rows)
        total += row->getHeight();
    // The rows are stacked with no gaps, so the list is exactly as high as all of them together.
    EXPECT_EQ (view.historyList.getHeight(), total);
    EXPECT_EQ (view.historyList.getWidth(), 640);

    // Rows of the failed entry do nothing; both rows of the good one select index 0 and close.
    clickText (*view.rows[2]);
    clickText (*view.rows[3]);
    // Rows 2 and 3 belong to the failed entry. Clicking either one leaves the bank at 0 and sends
    // no close request.
    EXPECT_EQ (processor->getBankRef(), 0u);
    EXPECT_EQ (closes, 0);

    clickText (*view.rows[1]);
    EXPECT_EQ (processor->getBankRef(), OrvatolvoAudioProcessor::makeHistoryRef (0));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (chordOfKey (*processor, 60), (std::set<int> { 57, 60, 64 }));

    view.dismissButton.triggerClick();
    uitest::pumpMessages (20);
    EXPECT_EQ (closes, 2);
}

TEST_F (HistoryViewTest, RowColoursAndPanel)
{
    addEntry ("Title", ChordBankResponse::success, "Response");
    ViewHistoryComponent view (*processor);
    uitest::Host host (view, { 75, 86, 680, 560 });
    const auto image = uitest::snapshot (host);

    // This is the list's top-left corner in the snapshot: the host offset (75, 86), plus the list
    // view's position, plus 10 in each direction.
    const auto listOrigin = view.listView.getPosition() + juce::Point<int> (75 + 10, 86 + 10);
    uitest::expectPixel (image, listOrigin.x + 500, listOrigin.y + 20, juce::Colour (0xFF3F3F3F), "title row");
    uitest::expectPixel (image, listOrigin.x + 500, listOrigin.y + 50, juce::Colour (0xFF1A1A1A), "response row");
    // The accent colour appears somewhere in the 300 × 40 area of the title row.
    EXPECT_TRUE (uitest::areaContains (image, { listOrigin.x, listOrigin.y, 300, 40 }, accent));
    EXPECT_EQ (view.rows[1]->label.findColour (juce::Label::textColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (view.rows[1]->iconComponent.getBounds(), juce::Rectangle<int> (16, 9, 25, 25));
    EXPECT_EQ (view.rows[1]->label.getBounds().getX(), 55);
    uitest::expectPixel (image, 75 + 340, 86 + 520, juce::Colour (0xFF000000), "panel");
    // Pixel (76, 87) is one pixel inside the host's top-left corner, where the panel's rounded
    // corner leaves the background showing.
    uitest::expectPixel (image, 76, 87, juce::Colour (0xFF1A1A1A), "outside the rounded corner");
}

TEST_F (HistoryViewTest, EmptyAndLongHistories)
{
    {
        ViewHistoryComponent view (*processor);
        view.setBounds (0, 0, 680, 560);
        EXPECT_TRUE (view.rows.empty());
        // An empty history gives an empty list of height 0, while the title and Close button still
        // show.
        EXPECT_EQ (view.historyList.getHeight(), 0);
        EXPECT_TRUE (view.titleLabel.isVisible() && view.dismissButton.isVisible());
    }

    // Entries 0, 3, 6, 9, 12, 15 and 18 fail, but the history view lists failed entries too. That
    // gives 20 entries × 2 rows = 40 rows.
    for (int i = 0; i < 20; ++i)
        addEntry ("Bank " + juce::String (i), i % 3 == 0 ? ChordBankResponse::noSuccess : ChordBankResponse::success);

    ViewHistoryComponent view (*processor);
    view.setBounds (0, 0, 680, 560);
    ASSERT_EQ (view.rows.size(), 40u) << "failed entries are listed too";
    auto& viewport = view.listView.viewport;
    // The view opens scrolled to the bottom, with its lowest visible pixel on the list's last one.
    EXPECT_EQ (viewport.getViewPositionY(), view.historyList.getHeight() - viewport.getViewHeight());
    EXPECT_TRUE (viewport.getViewArea().contains (view.rows.back()->getBounds())) << "the newest entry is in view";
}

//==============================================================================
// The pack refresh against the stand-in service, with the shipped packs data:
// the demo account owns some of the seven packs; a purchase then a "Refresh"
// turns that pack's "Buy Now" into "Purchased".
class PackRefreshTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        tolvo::standin::StandInConfig config;
        juce::String error;
        const auto file = juce::File (TOLVO_SOURCE_DIR).getChildFile ("tools/standin/standin-config.json");
        ASSERT_TRUE (tolvo::standin::StandInConfig::load (file, config, error)) << error;
        account = config.accounts.front();
        service = std::make_unique<tolvo::standin::StandInService> (config, 3u);
        // Port 0 lets the OS pick a free loopback port. The application is pointed at that port's
        // URLs before LibraryTest::SetUp builds the processor.
        ASSERT_GT (service->start (0), 0);
        TolvoApp::useServiceAddresses (service->getBaseUrl(), service->getLoginUrl());
        LibraryTest::SetUp();
    }

    void TearDown() override
    {
        // Waits for any pack request still in flight before the service stops, so it does not fail
        // against a stopped service or land during a later test.
        tolvo::test::runMessageLoopUntil ([] { return ! TolvoApp::getInstance().packsLoading; }, 5000);
        service->stop();
    }

    std::unique_ptr<tolvo::standin::StandInService> service;
    tolvo::standin::StandInAccount account;
};

TEST_F (PackRefreshTest, PurchaseThenRefreshTurnsBuyNowIntoPurchased)
{
    auto& app = TolvoApp::getInstance();
    ASSERT_TRUE (app.login (account.username, account.password).success);
    // Login starts the pack load. The test waits until it has finished and filled the list, so the
    // grid is built from owned packs.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&app] { return ! app.packsLoading && ! app.chord_packs.empty(); }, 10000));

    auto library = openLibrary();
    auto& grid = library->grid;

    ASSERT_TRUE (account.ownedPacks.has_value()) << "the demo account lists the packs it owns";
    std::vector<size_t> forSale;
    for (size_t k = 0; k < tolvo::packTable.size(); ++k)
    {
        // The expected button state for each pack comes from the owned list in the account's
        // configuration.
        const bool owned = account.ownedPacks->contains (tolvo::packTable[k].packId);
        EXPECT_EQ (grid.buyButtons[k].getName(), owned ? "purchasedButton" : "buyNowButton") << tolvo::packTable[k].packId;
        if (! owned)
            forSale.push_back (k);
    }
    ASSERT_FALSE (forSale.empty()) << "the demo account has packs left to buy";
    // The test needs at least one pack to buy and at least one already owned.
    ASSERT_LT (forSale.size(), tolvo::packTable.size()) << "the demo account owns some packs";

    const auto k = forSale.front();
    const juce::String packId (tolvo::packTable[k].packId);
    // The purchase is recorded only in the service. The grid keeps "Buy Now" until the refresh
    // fetches the list again.
    service->grantPack (account.username, packId);

    grid.refreshButton.triggerClick();
    // The refresh is asynchronous, so the message loop is polled until the button's name changes.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&] { return grid.buyButtons[k].getName() == "purchasedButton"; }, 10000));
    EXPECT_EQ (grid.buyButtons[k].getButtonText(), "Purchased");
    EXPECT_EQ (grid.buyButtons[k].onClick, nullptr);
    EXPECT_EQ (grid.buyButtons[k].getWidth(), grid.buyButtons[k].textWidth + 25) << "laid out again";

    // Its artwork now opens its banks, and a bank plays through the processor.
    grid.artworkButtons[k]->triggerClick();
    uitest::pumpMessages (30);
    ASSERT_FALSE (library->packRows.empty());
    EXPECT_TRUE (library->packRows[0]->label.getText().startsWith (tolvo::packTable[k].displayName));
    clickText (*library->packRows[0]);
    const auto selected = processor->getCurrentBank();
    ASSERT_NE (selected, nullptr);
    EXPECT_TRUE (selected->fromPack);
    // Key 48 plays the bank's first chord. Its exact notes come from the shipped data, so only
    // that some notes sound is checked.
    const auto expected = chordOfKey (*processor, 48);
    EXPECT_FALSE (expected.empty()) << "key 48 plays the bank's first chord";
}

TEST_F (PackRefreshTest, RefreshArrivingAfterTheGridIsGoneReachesNothing)
{
    auto& app = TolvoApp::getInstance();
    ASSERT_TRUE (app.login (account.username, account.password).success);
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&app] { return ! app.packsLoading; }, 10000));

    int updates = 0;
    // Counts every packs-updated notification.
    auto token = app.packsUpdatedEvent.addListener ([&updates] (bool) { ++updates; });

    auto library = openLibrary();
    service->grantPack (account.username, "pk-salt-coast");
    service->grantPack (account.username, "pk-copper-sky");
    tolvo::standin::StandInService::Fault slow;
    slow.delayMs = 300;
    // Delays the packs endpoint by 300 ms so the refresh is still running when the library is
    // destroyed.
    service->setFault (tolvo::standin::StandInService::Endpoint::packs, slow);

    library->grid.refreshButton.triggerClick();
    // The test waits until loading has begun, so the reset falls in the middle of the request
    // rather than before it.
    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&app] { return app.packsLoading.load(); }, 2000));
    library.reset(); // the library closes while the request runs

    ASSERT_TRUE (tolvo::test::runMessageLoopUntil ([&updates] { return updates > 0; }, 10000));
    // The grant reaches the application's state even though no grid is left to show it.
    EXPECT_TRUE (tolvo::ChordPacksGrid::isPackOwned ("pk-salt-coast"));
}
} // namespace
