// Every text field of the editor takes the longest text it accepts without
// stalling the message thread: a paste far beyond the field's limit keeps the
// limit, and both that paste and each key typed up to the limit, with the
// field's repaint, stay well under 100 ms. The worst case is one unbroken word
// of wide letters: JUCE's word wrap splits such a word line by line, laying out
// the rest of the word again for every line.
#include "ui/screens/ModifyChordsComponent.h"
#include "ui/screens/OnlineUnlockForm.h"
#include "ui/screens/PromptBuilder.h"

#include "EditorTestSupport.h"
#include "processor/OrvatolvoAudioProcessor.h"

#include <algorithm>

namespace tolvo::test
{
namespace
{
    /** Milliseconds that an action takes, with the field's repaint after it. */
    double timeWithRepaint (juce::TextEditor& field, const std::function<void()>& action)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        action();
        field.createComponentSnapshot (field.getLocalBounds());
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    // The budget of a key in a build for users; sanitized builds run the same code
    // several times slower. An unlimited field takes seconds even unsanitized.
    constexpr double keyBudgetMs = sanitizedBuild ? 400.0 : 100.0;
} // namespace

TEST (TextFieldLength, EveryFieldTakesItsLongestTextWithoutStalling)
{
    ServiceForEditor service;
    writeDataFile (service.service->issueToken ("ann"), {});
    OrvatolvoAudioProcessor processor;

    PromptBuilder newSession (processor);
    newSession.setBounds (0, 0, 830, 733);
    ModifyInputContainer modifyStrip (processor, [] (bool) {});
    modifyStrip.setBounds (0, 0, 740, 43);
    OnlineUnlockForm loginForm;
    loginForm.setBounds (0, 0, 830, 733);

    struct Field
    {
        const char* what;
        juce::TextEditor& editor;
        int limit;
    };

    const Field fields[] = {
        { "new-session prompt", newSession.getPromptEditor(), 1000 },
        { "modify prompt", modifyStrip.promptEditor, 1000 },
        { "e-mail or user name", loginForm.emailEditor, 256 },
        { "password", loginForm.passwordEditor, 256 },
    };

    // Wide letters, and a CJK character (one word to JUCE's word wrap, however long the
    // text, and the slowest to lay out of those measured).
    for (const auto letter : { (juce::juce_wchar) 'W', (juce::juce_wchar) 0x6f22 })
    {
        for (const auto& field : fields)
        {
            SCOPED_TRACE (juce::String (field.what) + " with U+" + juce::String::toHexString ((int) letter));
            auto& editor = field.editor;
            ASSERT_GT (editor.getWidth(), 100);
            const auto word = [letter] (int length) { return juce::String::repeatedString (juce::String::charToString (letter), length); };

            // A paste of far more than the field takes: up to three tries, so that a busy
            // machine's pause does not count (a try ten times over the budget is no pause).
            double bestPaste = 1.0e9;

            for (int attempt = 0; attempt < 3; ++attempt)
            {
                editor.clear();
                editor.moveCaretToEnd();
                bestPaste = std::min (bestPaste, timeWithRepaint (editor, [&] { editor.insertTextAtCaret (word (20000)); }));
                EXPECT_EQ (editor.getTotalNumChars(), field.limit);

                if (bestPaste < keyBudgetMs || bestPaste > 10 * keyBudgetMs)
                    break;
            }

            EXPECT_LT (bestPaste, keyBudgetMs) << "a paste took " << bestPaste << " ms";

            // The last keys typed up to the limit, and two more that it refuses.
            constexpr int typedKeys = 30;
            editor.setText (word (field.limit - typedKeys + 2), false);
            editor.moveCaretToEnd();
            double total = 0.0;

            for (int key = 0; key < typedKeys; ++key)
                total += timeWithRepaint (editor, [&] { editor.keyPressed (juce::KeyPress ('W', juce::ModifierKeys::shiftModifier, letter)); });

            EXPECT_EQ (editor.getTotalNumChars(), field.limit);
            EXPECT_LT (total / typedKeys, keyBudgetMs) << "a key took " << total / typedKeys << " ms on average";
        }
    }
}
} // namespace tolvo::test
