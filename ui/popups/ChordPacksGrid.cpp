/*
 * Lays out the seven pack cells from the fixed table and keeps their buy buttons in step with pack
 * ownership. The constructor builds an artwork button, a name label and a buy button for each
 * table entry, then subscribes to the application's pack-update event. Each update reconfigures
 * the buy buttons and lays the grid out again, since their widths follow their text. Ownership is
 * read from the application each time, so artwork clicks and buy buttons reflect the packs last
 * loaded.
 */
#include "ui/popups/ChordPacksGrid.h"

#include "BinaryData.h"
#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "ui/WebPages.h"
#include "ui/style/CustomLookAndFeel.h"

namespace tolvo
{
namespace
{
    std::unique_ptr<ImageButton> makeArtworkButton (const PackTableEntry& pack)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (pack.artworkResource, size);
        // A missing resource gives a button built from no data with size 0.
        return std::make_unique<ImageButton> (juce::String(), data, data != nullptr ? (size_t) size : 0);
    }
} // namespace

ChordPacksGrid::ChordPacksGrid()
{
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();

    for (size_t k = 0; k < packTable.size(); ++k)
        artworkButtons[k] = makeArtworkButton (packTable[k]);

    refreshButton.setTextAndMeasure (juce::translate (tolvo::texts::refresh));
    refreshButton.getProperties().set ("button-kind", "text");
    refreshButton.getProperties().set ("icon-name", "refresh");
    refreshButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    refreshButton.setLookAndFeel (&sharedLookAndFeel);
    // Only reloads the packs; the grid changes when the update event arrives.
    refreshButton.onClick = [] { TolvoApp::getInstance().loadPacks(); };
    addAndMakeVisible (refreshButton);

    // The event is sent on the message thread; the token ends the subscription with
    // the grid, and the safe pointer guards a delivery already under way.
    packsToken = TolvoApp::getInstance().packsUpdatedEvent.addListener (
        [safe = juce::Component::SafePointer<ChordPacksGrid> (this)] (bool) {
            if (safe == nullptr)
                return;
            safe->refreshBuyButtons();
            safe->resized();
        });

    for (size_t k = 0; k < packTable.size(); ++k)
    {
        // The table's names are read as UTF-8 text.
        nameLabels[k].setText (juce::CharPointer_UTF8 (packTable[k].displayName), juce::dontSendNotification);
        nameLabels[k].setFont (juce::Font (19.0f));
        addAndMakeVisible (nameLabels[k]);
    }

    for (size_t k = 0; k < packTable.size(); ++k)
    {
        auto& artwork = *artworkButtons[k];
        const juce::String tag (packTable[k].tag);
        const juce::String packId (packTable[k].packId);
        artwork.setLookAndFeel (&sharedLookAndFeel);
        artwork.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        artwork.setComponentID ("kivetButton-" + tag);
        artwork.setName ("kivet-" + tag);
        // Captures the id by value; the artwork of a pack that is not owned does nothing.
        artwork.onClick = [this, packId] {
            if (isPackOwned (packId) && onPackClicked)
                onPackClicked (packId);
        };
        addAndMakeVisible (artwork);
    }

    refreshBuyButtons();
    for (auto& button : buyButtons)
        addAndMakeVisible (button);
}

ChordPacksGrid::~ChordPacksGrid()
{
    // Ends the subscription before any member is destroyed; the token is declared before the
    // artwork buttons and would otherwise outlive them.
    packsToken.reset();
}

bool ChordPacksGrid::isPackOwned (const juce::String& packId)
{
    return TolvoApp::getInstance().hasPack (packId);
}

void ChordPacksGrid::setupBuyButton (TolvoTextButton& button, const juce::String& packId)
{
    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();

    if (isPackOwned (packId))
    {
        button.setTextAndMeasure (juce::translate (tolvo::texts::purchased));
        button.setName ("purchasedButton");
        button.setLookAndFeel (&sharedLookAndFeel);
        button.setMouseCursor (juce::MouseCursor::NormalCursor);
        button.onClick = nullptr;
    }
    else
    {
        button.setTextAndMeasure (juce::translate (tolvo::texts::buyNow));
        button.setName ("buyNowButton");
        button.setLookAndFeel (&sharedLookAndFeel);
        button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button.onClick = [] { tolvo::web::open (tolvo::web::kivetPlans()); };
    }
    button.repaint();
}

void ChordPacksGrid::refreshBuyButtons()
{
    for (size_t k = 0; k < packTable.size(); ++k)
        setupBuyButton (buyButtons[k], packTable[k].packId);
}

void ChordPacksGrid::resized()
{
    // Cells are 167 square and 187 apart, four per row, e.g. entry 5 falls in column 1 at x 207,
    // on the second row at y 277 (35 + 167 + 75).
    constexpr int cell = 167;
    for (size_t k = 0; k < packTable.size(); ++k)
    {
        const int column = (int) k % 4;
        const int x = 20 + 187 * column;
        const int y = k < 4 ? 35 : 35 + cell + 75;

        artworkButtons[k]->setBounds (x, y, cell, cell);
        nameLabels[k].setBounds (x, y + 172, cell, 25);
        // The buy button is 25 wider than its measured text, so resized must run again after the
        // text changes.
        buyButtons[k].setBounds (x, y + 197, buyButtons[k].textWidth + 25, 27);
    }

    const int m = refreshButton.textWidth;
    // Right-aligned: it is m + 36 wide and starts m + 86 from the right edge, which leaves 50 free
    // on the right.
    refreshButton.setBounds (getWidth() - m - 86, 2, m + 36, 25);
}
} // namespace tolvo
