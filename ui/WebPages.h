// The maker's web pages that the editor opens. Every address is built here
// from one build setting (TOLVO_WEB_URL), so screens never spell out a host,
// and a page opens only when its address is an http(s) address.
#pragma once

#include <juce_core/juce_core.h>

namespace tolvo::web
{
/** The base address of the maker's website (the TOLVO_WEB_URL build setting). */
juce::URL base();

juce::URL home();
juce::URL passwordReset();
juce::URL createAccount();
juce::URL account();
juce::URL plans();
juce::URL community();
juce::URL contact();
juce::URL manual();
juce::URL download();
juce::URL survey();
/** The plans section of the chord-pack pages: path "/kivet", fragment "plans". */
juce::URL kivetPlans();

/** True for an absolute http or https address with a host. */
bool isOpenable (const juce::URL& url);

/** Opens the page in the default browser when isOpenable; returns whether a
    browser was asked to open it. Screens ignore the result. */
bool open (const juce::URL& url);
} // namespace tolvo::web
