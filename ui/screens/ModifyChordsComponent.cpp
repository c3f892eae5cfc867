/*
 * Lets the user type a text prompt that asks the app to rework the current chord bank, and reports
 * how that request went. ModifyInputContainer holds the prompt field and submit button; it sends a
 * non-empty prompt with the processor's current bank to TolvoApp and, on success, selects the
 * latest bank. ModifyChordsComponent arranges the title, error message, history and inspiration
 * buttons around that container. It subscribes to the app's busy and status events: while a
 * request runs it shows the generating overlay, and afterwards it shows a toast unless the last
 * status was an error. The overlay and toast are placed on the owner's screen through the
 * addToParent, removeFromParent and getParentBounds callbacks, and are only placed when those
 * callbacks are set.
 */
#include "ui/screens/ModifyChordsComponent.h"

#include "core/TolvoApp.h"
#include "core/UiTexts.h"
#include "processor/OrvatolvoAudioProcessor.h"
#include "ui/popups/GeneratingComponent.h"
#include "ui/style/CustomLookAndFeel.h"

#include <cmath>

namespace
{
// Shown as "Modify chords:"; the translation files list it as "Modify Chords:",
// which the lookup still finds because it ignores case.
constexpr const char* modifyTitle = "Modify chords:";

// The message colour is for the error line, the placeholder colour for the empty prompt hint, and
// the strip colours for the input container's rounded background and its border.
const juce::Colour messageColour (0xFFFF6262);
const juce::Colour placeholderColour (0xFF808080);
const juce::Colour stripFill (0xFF3F3F3F);
const juce::Colour stripOutline (0xFF9F9F9F);

// Gives the pixel width of the text in the same 19-point font the labels use, rounded up so the
// last glyph is not clipped; resized uses it to size the message label and the inspiration button.
int textWidth19 (const juce::String& text)
{
    return (int) std::ceil (juce::Font (19.0f).getStringWidthFloat (text));
}

// Insets the rectangle by half a pixel so a 1-pixel stroke falls on pixel centres; the max keeps
// the size non-negative when the component is empty, e.g. 100 x 40 gives (0.5, 0.5, 99, 39).
juce::Rectangle<float> insetRect (int w, int h)
{
    return { 0.5f, 0.5f, (float) std::max (0, w - 1), (float) std::max (0, h - 1) };
}
} // namespace

//==============================================================================
ModifyInputContainer::ModifyInputContainer (OrvatolvoAudioProcessor& p, std::function<void (bool)> showError)
    : processor (p),
      showPromptError (std::move (showError)),
      submitHandler ([this] (juce::Button*) { modifyChords(); })
{
    promptEditor.setFont (juce::Font (19.0f));
    promptEditor.setLookAndFeel (&CustomLookAndFeel::getInstance());
    promptEditor.setTextToShowWhenEmpty (juce::translate (tolvo::texts::modifyExample), placeholderColour);
    promptEditor.onReturnKey = [this] { modifyChords(); };
    // Caps how many characters the user can type into the prompt.
    promptEditor.setInputRestrictions (maxPromptLength);

    submitButton.setTextAndMeasure (juce::translate (tolvo::texts::submit));
    submitButton.setComponentID ("modifyButton");
    submitButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    submitButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    submitButton.addListener (&submitHandler);

    addAndMakeVisible (promptEditor);
    addAndMakeVisible (submitButton);
}

ModifyInputContainer::~ModifyInputContainer()
{
    // Detaches the handler that was added in the constructor, so the button holds no pointer to it
    // while the members are torn down.
    submitButton.removeListener (&submitHandler);
}

void ModifyInputContainer::paint (juce::Graphics& g)
{
    const auto r = insetRect (getWidth(), getHeight());
    juce::Path shape;
    shape.addRoundedRectangle (r, 20.0f);

    {
        // The saved state limits the rounded clip to the fill, so the outline drawn afterwards is
        // not clipped by the same shape.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (shape);
        g.fillAll (stripFill);
    }

    g.setColour (stripOutline);
    g.drawRoundedRectangle (r, 20.0f, 1.0f);
}

void ModifyInputContainer::resized()
{
    const auto w = getWidth();
    // Centres the 22-pixel-high editor vertically, e.g. a height of 50 gives (50 - 22) / 2 = 14,
    // so the editor starts at y = 13.
    const auto ey = (std::max (0, getHeight()) - 22) / 2;
    // The editor's width is the smaller of the width minus 20 and 88% of the width, e.g. w = 500
    // gives min(480, 440) = 440.
    promptEditor.setBounds (10, ey - 1, std::min (std::max (0, w - 20), (int) (w * 0.88)), 22);

    const auto m = submitButton.textWidth;
    // Right-aligns the button so its right edge sits at w - 7 whatever the text width, e.g. w =
    // 500 and a text width of 60 give x = 398 and a width of 95.
    submitButton.setBounds (w - m - 42, ey - 3, m + 35, 30);
}

void ModifyInputContainer::modifyChords()
{
    const auto prompt = promptEditor.getText();

    // Only a zero-length prompt is refused here; a prompt made only of spaces is still sent.
    if (prompt.isEmpty())
    {
        if (showPromptError)
            showPromptError (true);
        return;
    }

    if (showPromptError)
        showPromptError (false);

    // The request may end after this container (and the editor holding it) is gone.
    TolvoApp::getInstance().modifyChords (prompt,
                                          processor.getCurrentBank(),
                                          [safeThis = juce::Component::SafePointer<ModifyInputContainer> (this)] (bool success) {
                                              // The bank is switched only on success and only
                                              // while the container still exists.
                                              if (success && safeThis != nullptr)
                                                  safeThis->processor.selectLatestBank();
                                          });

    // The field is cleared as soon as the request is sent, not when it finishes.
    promptEditor.setText ({}, juce::sendNotification);
}

//==============================================================================
ModifyChordsComponent::ModifyChordsComponent (OrvatolvoAudioProcessor& p)
    : inputContainer (p, [this] (bool visible) { setMessage (visible, juce::translate (tolvo::texts::noModifyPromptProvided)); }),
      overlay (p),
      buttonHandler ([this] (juce::Button* button) {
          // One handler serves both buttons and picks the popup by comparing the clicked button.
          if (button == &examplePromptsButton)
              showOverlay (Popup::chordInspiration);
          else if (button == &viewHistoryButton)
              showOverlay (Popup::sessionHistory);
      })
{
    titleLabel.setText (juce::translate (modifyTitle), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (19.0f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));

    viewHistoryButton.setTextAndMeasure (juce::translate (tolvo::texts::viewHistory));
    viewHistoryButton.setComponentID ("viewHistoryButton");
    viewHistoryButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    viewHistoryButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    viewHistoryButton.addListener (&buttonHandler);

    examplePromptsButton.setButtonText (juce::translate (tolvo::texts::needInspiration));
    examplePromptsButton.setComponentID ("examplePromptsButton");
    examplePromptsButton.setLookAndFeel (&CustomLookAndFeel::getInstance());
    examplePromptsButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    examplePromptsButton.addListener (&buttonHandler);

    messageLabel.setFont (juce::Font (19.0f));
    messageLabel.setColour (juce::Label::textColourId, messageColour);

    auto& app = TolvoApp::getInstance();
    // The stored tokens keep these subscriptions alive; the destructor resets them first, so no
    // callback reaches this object while it is being torn down.
    busyListener = app.requestInProgressEvent.on ([this] (bool inProgress) { onRequestInProgress (inProgress); });
    statusListener = app.statusMessageEvent.on ([this] (std::tuple<bool, juce::String> message) { onStatusMessage (std::get<0> (message), std::get<1> (message)); });

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    messageLabel.setVisible (false);
    addAndMakeVisible (viewHistoryButton);
    addAndMakeVisible (inputContainer);
    addAndMakeVisible (examplePromptsButton);
}

ModifyChordsComponent::~ModifyChordsComponent()
{
    busyListener.reset();
    statusListener.reset();

    viewHistoryButton.removeListener (&buttonHandler);
    examplePromptsButton.removeListener (&buttonHandler);

    // The overlay and the toast live on the owner's screen; take them off it before they go.
    toast.stopTimer();

    // Overlay and toast are children of another component, so they are detached here before they
    // are destroyed along with this object.
    if (auto* parent = overlay.getParentComponent())
        parent->removeChildComponent (&overlay);

    if (auto* parent = toast.getParentComponent())
        parent->removeChildComponent (&toast);
}

//==============================================================================
void ModifyChordsComponent::paint (juce::Graphics& g)
{
    GeneratingComponent::paintGeneratingPanel (g, getWidth(), getHeight());
}

void ModifyChordsComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The content area leaves 20 pixels on each side and 10 pixels above and below. For example, h
    // = 120 gives a 20-pixel title row, a 50-pixel slot with the input container at y = 37 and
    // height 43, and the inspiration button at y = 92 with height 17.
    const auto aw = std::max (0, w - 40);
    auto ah = std::max (0, h - 20);

    const auto th = std::min (ah, 20);
    ah -= th;
    const auto lw = aw / 2;

    titleLabel.setBounds (16, 10, lw, th);

    const auto tw = textWidth19 (messageLabel.getText());
    // Centres the message on the content area, e.g. aw = 460 and tw = 200 give x = 150, so the
    // label's centre is at 20 + 230.
    messageLabel.setBounds (aw / 2 - tw / 2 + 20, 6, tw, 25);

    const auto historyWidth = viewHistoryButton.textWidth + 10;
    // Aligns the history button's right edge with the content area's right edge at 20 + aw.
    viewHistoryButton.setBounds (20 + aw - historyWidth, 10, historyWidth, th);

    const auto s = std::min (ah, 50);
    ah -= s;
    inputContainer.setBounds (20, 10 + th + 7, aw, std::max (0, s - 7));

    const auto exampleWidth = textWidth19 (examplePromptsButton.getButtonText()) + 9;
    examplePromptsButton.setBounds (20, 10 + th + s + 12, exampleWidth, std::min (ah, 30) - 13);
}

//==============================================================================
void ModifyChordsComponent::showOverlay (Popup value)
{
    // The popup is chosen first, then sized to the owner's bounds; onClose is set again on each
    // call, and nothing is placed if addToParent is unset.
    overlay.showPopup (value);

    if (getParentBounds)
        overlay.setBounds (getParentBounds());

    overlay.onClose = [this] {
        if (removeFromParent)
            removeFromParent (&overlay);
    };

    if (addToParent)
        addToParent (&overlay);
}

void ModifyChordsComponent::setMessage (bool visible, const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setVisible (visible);
    repaint();
    // The layout is redone because the message label's width comes from its text.
    resized();
}

void ModifyChordsComponent::onRequestInProgress (bool inProgress)
{
    if (inProgress)
    {
        showOverlay (Popup::generating);
        return;
    }

    // The generating overlay goes away when a request ends; after an error the toast is skipped
    // and the error message stays visible.
    if (removeFromParent)
        removeFromParent (&overlay);

    if (hasError)
        return;

    const auto b = getParentBounds ? getParentBounds() : juce::Rectangle<int>();
    // Centres a 300 x 40 toast 10 pixels below the top of the owner's bounds, e.g. a width of 800
    // gives x = 250.
    toast.setBounds (b.getX() + (b.getWidth() - 300) / 2, b.getY() + 10, 300, 40);
    toast.onClose = [this] {
        if (removeFromParent)
            removeFromParent (&toast);
    };

    // The same toast reports either a cancelled or a completed generation, depending on the app's
    // cancel flag.
    const auto cancelled = TolvoApp::getInstance().generationCancelled.load();
    toast.label.setText (juce::translate (cancelled ? tolvo::texts::generationCanceled : tolvo::texts::chordsGenerated),
                         juce::dontSendNotification);

    if (addToParent)
        addToParent (&toast);

    toast.setVisible (true);
    toast.startTimer (ToastWindow::showMilliseconds);
}

void ModifyChordsComponent::onStatusMessage (bool isError, const juce::String& text)
{
    // hasError is remembered so that onRequestInProgress can skip the toast; a non-error status
    // also hides any earlier error.
    hasError = isError;

    if (isError)
        setMessage (true, text);
    else
        setMessage (false, {});
}
