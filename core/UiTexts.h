// The English texts of the user interface that the translation files list.
// Each one is both the text shown in English and the key under which JUCE's
// translation lookup finds the other languages, so screens must use these
// constants (character for character) rather than retyping the words.
#pragma once

#include <array>

namespace tolvo::texts
{
// The short labels from here to transpose are single words. Because translations are looked up
// ignoring case, each would share its entry with any other text that differs from it only in
// letter case.
inline constexpr const char* credits = "Credits";
inline constexpr const char* settings = "Settings";
inline constexpr const char* velocity = "Velocity";
inline constexpr const char* level = "Level";
inline constexpr const char* humanize = "Humanize";
inline constexpr const char* strum = "Strum";
inline constexpr const char* direction = "Direction";
inline constexpr const char* spread = "Spread";
inline constexpr const char* output = "Output";
inline constexpr const char* input = "Input";
inline constexpr const char* transpose = "Transpose";
inline constexpr const char* reset = "Reset";
inline constexpr const char* chordLibrary = "Chord Library";
// This and unfavoriteChord are two separate keys, so every translation file needs an entry for
// each of them.
inline constexpr const char* favoriteChord = "Favorite chord";
inline constexpr const char* unfavoriteChord = "Unfavorite chord";
/** The translation key; the modify panel's title reads "Modify chords:", which
    still finds this entry because translations are loaded ignoring case. */
inline constexpr const char* modifyChords = "Modify Chords:";
inline constexpr const char* viewHistory = "View history";
// The question mark is part of the key, like the punctuation of every text here, so a translation
// entry written without it is not found.
inline constexpr const char* needInspiration = "Need inspiration?";
// The closing full stop belongs to the key. Keep it, and keep every other character, the same in
// the translation files.
inline constexpr const char* differentIdea = "Have a different idea? Start a new session instead.";
inline constexpr const char* startNewSession = "Start new session";
inline constexpr const char* submit = "Submit";
// This whole phrase is its own key. It is separate from poweredBy below, which has a trailing
// space and no name.
inline constexpr const char* poweredByOrva = "Powered by Orva";
/** Followed on screen by the maker's link, hence the trailing space. */
inline constexpr const char* poweredBy = "Powered by ";
inline constexpr const char* generateNewChordBank = "Generate new chord bank";
// Unlike differentIdea, this text has no closing full stop, and its translation entry must match
// that.
inline constexpr const char* noPromptProvided = "No prompt was provided";
inline constexpr const char* close = "Close";
// Like noPromptProvided, this text ends without a full stop.
inline constexpr const char* noModifyPromptProvided = "No modify prompt was provided";
inline constexpr const char* account = "Account";
inline constexpr const char* buyMoreCredits = "Buy more credits";
inline constexpr const char* feedback = "Feedback";
inline constexpr const char* support = "Support";
inline constexpr const char* userManual = "User Manual";
inline constexpr const char* logout = "Logout";
inline constexpr const char* version = "Version";
inline constexpr const char* sessionHistory = "Session history";
// This is a different key from chordsGenerated, even though the two texts use the same words.
inline constexpr const char* generatedChords = "Generated Chords";
inline constexpr const char* generate = "Generate";
inline constexpr const char* language = "Language";
// The ellipsis is three separate full stops, so the key is found only when the translation file
// uses those same characters.
inline constexpr const char* generatingNewChords = "Generating new chords...";
// The exclamation mark is part of the key, as it is in gotIt.
inline constexpr const char* chordsGenerated = "Chords generated!";
inline constexpr const char* generationCanceled = "Generation canceled.";
inline constexpr const char* typeSomething = "Type something";
inline constexpr const char* exampleChordPrompts = "Example chord prompts";
inline constexpr const char* gotIt = "Got it!";
inline constexpr const char* hiHello = "Hi, hello";
// The space before the line break and the break itself are part of the key, so the translation
// file must hold them exactly. When shown, the text falls on two lines.
inline constexpr const char* loginGreeting = "Tolvo your next big idea with AI. \nLog in to get started.";
inline constexpr const char* emailUsername = "Email/Username";
inline constexpr const char* password = "Password";
inline constexpr const char* rememberMe = "Remember me";
inline constexpr const char* forgotPassword = "Forgot password";
inline constexpr const char* login = "Login";
inline constexpr const char* orCreateAccount = "or Create Account";
inline constexpr const char* generateVariations = "Generate variations";
inline constexpr const char* updateAvailable = "Update Available";
// The letter case differs from buyMoreCredits. That matters only for display, because the lookup
// ignores case.
inline constexpr const char* needMoreCredits = "Need More Credits?";
inline constexpr const char* buyCreditsOnWebsite = "You can buy more credits on our website";
inline constexpr const char* buyCredits = "Buy credits";
inline constexpr const char* earnCreditsForFree = "Or you can earn credits for free";
// The credit count is written into the text. Changing the amount makes a new key, so every
// translation file's entry must change with it.
inline constexpr const char* fillOutSurvey = "Fill out this survey to earn 15 credits";
// As in fillOutSurvey, the number 10 is part of the key.
inline constexpr const char* inviteFriends = "Invite friends with your referral link to earn 10 credits each";
inline constexpr const char* downloadNow = "Download now";
// This text ends with a full stop, which belongs to the key.
inline constexpr const char* checkWebsiteForChanges = "Please check the website for the full list of changes.";
inline constexpr const char* chordPacks = "Chord Packs";
inline constexpr const char* unlimited = "Unlimited";
inline constexpr const char* refresh = "Refresh";
inline constexpr const char* buyNow = "Buy Now";
inline constexpr const char* purchased = "Purchased";
/** The modify panel's hint in its empty prompt field. */
inline constexpr const char* modifyExample =
    "E.g. \"Make these chords more complex\", \"Change the voicings\", \"Change the key to Cm\"";
inline constexpr const char* backToPacks = "Back to Packs";
/** The new-session screen's example line under its prompt field. */
inline constexpr const char* newSessionExample =
    "Example: \"Neo-soul chords in the style of the late 90s.\", \"Jazz chords in the style of 1950s bebop.\",\n"
    "\"Pop chord progressions in the key of C major\"";
// This is the last entry of all below. A new text must also be added to all, in the translation
// files' order, and the array's size of 71 raised to match.
inline constexpr const char* selectBankOrStartSession = "Please select a chord bank or start a new session";

/** Every text above, in the order in which the translation files list them. */
inline constexpr std::array<const char*, 71> all {
    credits, settings, velocity, level, humanize, strum, direction, spread, output, input,
    transpose, reset, chordLibrary, favoriteChord, unfavoriteChord, modifyChords, viewHistory,
    needInspiration, differentIdea, startNewSession, submit, poweredByOrva, poweredBy,
    generateNewChordBank, noPromptProvided, close, noModifyPromptProvided, account, buyMoreCredits,
    feedback, support, userManual, logout, version, sessionHistory, generatedChords, generate,
    language, generatingNewChords, chordsGenerated, generationCanceled, typeSomething,
    exampleChordPrompts, gotIt, hiHello, loginGreeting, emailUsername, password, rememberMe,
    forgotPassword, login, orCreateAccount, generateVariations, updateAvailable, needMoreCredits,
    buyCreditsOnWebsite, buyCredits, earnCreditsForFree, fillOutSurvey, inviteFriends, downloadNow,
    checkWebsiteForChanges, chordPacks, unlimited, refresh, buyNow, purchased, modifyExample,
    backToPacks, newSessionExample, selectBankOrStartSession
};
} // namespace tolvo::texts
