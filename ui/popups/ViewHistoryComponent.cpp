/*
 * Builds the session-history popup once in its constructor from a snapshot of the application's
 * history: two rows per entry in a plain component held by a scrolling container. Both rows of an
 * entry share one click action that carries the entry's index and status. selectEntry checks that
 * status before handing the index to the processor and closing. resized sizes the list to the
 * summed row heights and scrolls to its end, so the newest entry is in view.
 */
#include "ui/popups/ViewHistoryComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/style/CustomLookAndFeel.h"

ViewHistoryComponent::ViewHistoryComponent (OrvatolvoAudioProcessor& p)
    : processor (p)
{
    titleLabel.setText (juce::translate (tolvo::texts::sessionHistory), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFF9CC04));
    addAndMakeVisible (titleLabel);

    auto& app = TolvoApp::getInstance();
    app.ensureLoaded();

    const auto history = app.getHistorySnapshot();
    // A first size only; resized replaces it with the container width and the rows' summed
    // heights. The response rows' width below is taken from this 600.
    historyList.setSize (600, 80 * (int) history.size());
    // Two rows per entry: a title row and a response row.
    rows.reserve (history.size() * 2);

    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& entry = history[i];
        const auto index = (uint64_t) i;
        const auto statusCode = entry.statusCode;
        // Captures copies of the index and status, not the entry, so the click stays valid after
        // the snapshot is gone.
        const auto click = [this, index, statusCode] { selectEntry (index, statusCode); };

        // An entry without chords gets an empty title.
        const auto name = entry.chords != nullptr ? entry.chords->name : juce::String();
        rows.push_back (std::make_unique<HistoryRowComponent> (name, click, false, 0));
        historyList.addAndMakeVisible (*rows.back());

        rows.push_back (std::make_unique<HistoryRowComponent> (entry.rawResponse, click, true, historyList.getWidth() - 40));
        historyList.addAndMakeVisible (*rows.back());
    }

    auto& sharedLookAndFeel = CustomLookAndFeel::getInstance();

    listView.drawOutline = false;
    listView.showComponent (historyList);
    listView.setLookAndFeel (&sharedLookAndFeel);
    addAndMakeVisible (listView);

    dismissButton.setButtonText (juce::translate (tolvo::texts::close));
    dismissButton.setLookAndFeel (&sharedLookAndFeel);
    dismissButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    dismissButton.setComponentID ("dismissButton");
    dismissButton.onClick = [this] { requestClose(); };
    addAndMakeVisible (dismissButton);
}

ViewHistoryComponent::~ViewHistoryComponent() = default;

void ViewHistoryComponent::selectEntry (uint64_t index, int32_t statusCode)
{
    // Failed entries have no bank to select, so clicking them neither selects anything nor closes
    // the popup.
    if (statusCode != ChordBankResponse::success)
        return;

    processor.selectBankFromHistory (index);
    requestClose();
}

void ViewHistoryComponent::paint (juce::Graphics& g)
{
    paintBlackPanel (g, getWidth(), getHeight(), 20.0f, juce::Colour (0xFF555555));
}

void ViewHistoryComponent::resized()
{
    TolvoApp::getInstance().ensureLoaded();

    const int w = getWidth();
    const int h = getHeight();

    titleLabel.setBounds (25, 40, 150, 25);
    listView.setBounds (20, 90, w - 40, 400);

    int total = 0;
    for (const auto& row : rows)
        total += row->getListHeight();
    historyList.setSize (listView.getWidth(), total);

    // Scrolls so the last view-height of the list shows; a 900 px list in a 400 px high view
    // starts at y 500.
    listView.setViewPosition (0, historyList.getHeight() - listView.viewport.getViewHeight());

    // Rows are 40 px narrower than the list: a 680-wide popup gives a 640 px list and 600 px rows.
    const int rowWidth = historyList.getWidth() - 40;
    int y = 0;
    for (const auto& row : rows)
    {
        const int height = row->getListHeight();
        row->setBounds (0, y, rowWidth, height);
        y += height;
    }

    dismissButton.setBounds (w - 128, h - 70, 67, 35);
}
