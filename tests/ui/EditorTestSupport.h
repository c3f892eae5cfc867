// Shared by the editor's screen tests: a stand-in service in this process that
// the application object is pointed at before it is first built, and a data
// file written before the plug-in reads it (signed in or out, with a history).
#pragma once

#include "StandInService.h"
#include "../TestUtils.h"
#include "core/TolvoApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tolvo::test
{
/** One history entry of a data-file fixture: its bank's name and model, and its result code. */
struct HistoryFixture
{
    juce::String name;
    juce::String model;
    int statusCode = 0;
};

/** Writes the plug-in's data file: signed in when the token is not empty, with this history
    (each bank maps three chords to keys 60, 62 and 64). Call before TolvoApp is first used. */
inline void writeDataFile (const juce::String& apiToken, const std::vector<HistoryFixture>& history)
{
    juce::Array<juce::var> entries;

    for (const auto& entry : history)
    {
        juce::Array<juce::var> chords;
        auto* triggerMap = new juce::DynamicObject();

        for (int i = 0; i < 3; ++i)
        {
            auto* chord = new juce::DynamicObject();
            chord->setProperty ("name", "Chord " + juce::String (i + 1));
            chord->setProperty ("notes", juce::Array<juce::var> { 48 + 2 * i, 52 + 2 * i, 55 + 2 * i });
            chord->setProperty ("favorited", false);
            chord->setProperty ("transpose", 0);
            chords.add (juce::var (chord));
            triggerMap->setProperty (juce::String (60 + 2 * i), i);
        }

        auto* bank = new juce::DynamicObject();
        bank->setProperty ("name", entry.name);
        bank->setProperty ("sessionId", "session-" + entry.name);
        bank->setProperty ("model", entry.model);
        bank->setProperty ("chords", chords);
        bank->setProperty ("triggerMap", juce::var (triggerMap));

        auto* item = new juce::DynamicObject();
        item->setProperty ("statusCode", entry.statusCode);
        item->setProperty ("credits", 10);
        item->setProperty ("rawResponse", "");
        item->setProperty ("chords", juce::var (bank));
        entries.add (juce::var (item));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("version", 1);
    root->setProperty ("apiToken", apiToken);
    root->setProperty ("username", apiToken.isEmpty() ? juce::String() : juce::String ("ann"));
    root->setProperty ("credits", 10);
    root->setProperty ("lang", "en");
    root->setProperty ("chordBankHistory", entries);
    root->setProperty ("chord_packs", juce::Array<juce::var>());

    const auto file = userDataFolder().getChildFile ("orva-tolvo").getChildFile ("data.json");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (root))));
}

/** The stand-in service with one account ("ann") and three models; the application
    object of this test process talks to it. */
class ServiceForEditor
{
public:
    static constexpr const char* password = "pw-Secret-1";

    ServiceForEditor()
    {
        auto config = tolvo::standin::StandInConfig::defaults();
        config.accounts.push_back ({ "ann", "ann@orva.example", password, 25, true });
        config.models = { { "model-a", "Model A", "New", 0 }, { "model-b", "Model B", "Fast", 0 }, { "model-c", "Model C", "Rich", 0 } };
        config.defaultModel = "model-b";
        service = std::make_unique<tolvo::standin::StandInService> (config, 11u);
        port = service->start();
        TolvoApp::useServiceAddresses (service->getBaseUrl(), service->getLoginUrl());
    }

    std::unique_ptr<tolvo::standin::StandInService> service;
    int port = -1;
};

/** Requests that reached the service whose path starts with this text. */
inline std::vector<tolvo::standin::StandInService::ReceivedRequest> requestsTo (const tolvo::standin::StandInService& service,
                                                                                const juce::String& pathStart)
{
    std::vector<tolvo::standin::StandInService::ReceivedRequest> matching;

    for (const auto& request : service.getRequests())
        if (request.target.startsWith (pathStart))
            matching.push_back (request);

    return matching;
}
} // namespace tolvo::test
