#include "ui/WebPages.h"

#ifndef TOLVO_WEB_URL
#define TOLVO_WEB_URL "https://orva.example"
#endif

namespace tolvo::web
{
namespace
{
    /** A page of the configured site; nothing (an empty address, which no link
        opens) when the site setting is not an http(s) address. */
    juce::URL page (const char* path)
    {
        const juce::URL url (juce::String (TOLVO_WEB_URL).trimCharactersAtEnd ("/") + path);
        return isOpenable (url) ? url : juce::URL();
    }
} // namespace

juce::URL base() { return juce::URL (TOLVO_WEB_URL); }
juce::URL home() { return page ("/"); }
juce::URL passwordReset() { return page ("/password-reset"); }
juce::URL createAccount() { return page ("/signup"); }
juce::URL account() { return page ("/account"); }
juce::URL plans() { return page ("/plans"); }
juce::URL community() { return page ("/community"); }
juce::URL contact() { return page ("/contact"); }
juce::URL manual() { return page ("/manual"); }
juce::URL download() { return page ("/download"); }
juce::URL survey() { return page ("/survey"); }
juce::URL kivetPlans() { return page ("/kivet#plans"); }

bool isOpenable (const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

bool open (const juce::URL& url)
{
    return isOpenable (url) && url.launchInDefaultBrowser();
}
} // namespace tolvo::web
