// Feeds arbitrary bytes through the per-user data file's reader (text decoding, JSON
// parsing, the reading rules and the readers of banks, history entries and packs),
// then writes the result back and checks that reading what was written is stable:
// a value the reader accepts must never make the next file unreadable.
#include "core/JsonValues.h"
#include "core/TolvoApp.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The application object reads its data file once when it is built: give it a
    // private folder, so the real user's files are never read or written.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tolvo-fuzz-datafile", "", false);
    folder.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    TolvoApp::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& app = TolvoApp::getInstance();

    // What the loader does with the file's bytes.
    const auto parsed = tolvo::json::parse (juce::String::createStringFromData (data, (int) size));

    if (! parsed.isObject())
        return 0;

    app.fromJSON (parsed);

    const auto written = juce::JSON::toString (app.toJSON());

    if (app.toFileText() != written.toStdString())
        std::abort(); // a save would write other bytes than juce::JSON

    const auto reread = tolvo::json::parse (written);

    if (! reread.isObject())
        std::abort(); // the writer produced a file that the reader rejects

    app.fromJSON (reread);
    const auto rewritten = juce::JSON::toString (app.toJSON());
    app.fromJSON (tolvo::json::parse (rewritten));

    if (juce::JSON::toString (app.toJSON()) != rewritten)
        std::abort(); // reading and writing do not settle

    return 0;
}
