// Popup 7: every entry of the session history, oldest first.
#pragma once

#include "ui/popups/CustomViewportContainer.h"
#include "ui/popups/HistoryRowComponent.h"
#include "ui/popups/PopupComponent.h"

#include <memory>
#include <vector>

class OrvatolvoAudioProcessor;

//==============================================================================
/** "Session history": for each history entry a title row (the bank's name) and a
    response row (the service's text), failed entries included; the list opens
    scrolled to the newest entry. A click on a successful entry's rows selects its
    bank in the processor and asks to close; rows of failed entries do nothing.
    The rows are built from the history as it is when the view opens. */
class ViewHistoryComponent : public PopupComponent
{
public:
    static constexpr int popupWidth = 680;
    static constexpr int popupHeight = 560;

    explicit ViewHistoryComponent (OrvatolvoAudioProcessor& processor);
    ~ViewHistoryComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    OrvatolvoAudioProcessor& processor;
    juce::Label titleLabel;
    tolvo::CustomViewportContainer listView;
    juce::Component historyList;
    std::vector<std::unique_ptr<HistoryRowComponent>> rows;
    juce::TextButton dismissButton;

private:
    void selectEntry (uint64_t index, int32_t statusCode);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewHistoryComponent)
};
