// Where the per-user files live and how they are written: the data file holds the
// sign-in token, so it and its folder are private to the user and replaced atomically.
// Every instance of the plug-in saves into the same file, so a save first takes in
// the history entries and packs that other processes saved.
#pragma once

#include "core/ServiceMessages.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tolvo::datafile
{
/** The per-user application-data folder, given the value of $XDG_CONFIG_HOME (or
    nullptr when unset) and the folder the platform reports. An absolute
    $XDG_CONFIG_HOME wins; otherwise the platform folder when it is an absolute path;
    otherwise none (juce::File()), never a relative path. */
juce::File resolveUserDataRoot (const char* xdgConfigHome, const juce::File& platformFolder);

/** The per-user application-data folder of this process, or juce::File() when none
    can be found. JUCE 7 on Linux ignores $XDG_CONFIG_HOME, so it is read here. */
juce::File userDataRoot();

/** Creates the folder (and its missing parents) and restricts the folder itself to
    its owner (0700 on POSIX), also when it existed before. */
bool makePrivateFolder (const juce::File& folder);

/** Replaces target atomically with the given bytes: they go to a hidden temporary
    file beside target that is created owner-only (0600 on POSIX) before anything is
    written, are flushed to disk, and the file then takes target's place. When the
    bytes cannot all be written, target is left as it was. The folder must exist. */
bool replacePrivately (const juce::File& target, const void* data, size_t numBytes);

/** replacePrivately with the bytes that write puts into the temporary file's stream
    (buffered, so many small writes cost no more than one). write returns false when
    it could not write everything; target is then left as it was. */
bool replacePrivatelyWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

/** replacePrivately with text written as 8-bit characters without a byte-order
    mark and every line feed written as CR LF (the format of juce::File::replaceWithText). */
bool replaceWithPrivateText (const juce::File& target, const juce::String& text);

/** Copies source byte for byte to target with replacePrivately; false when source
    cannot be read or target cannot be written. */
bool copyPrivately (const juce::File& source, const juce::File& target);

/** What identifies one version of a file on disk: an atomic replace gives the new
    version a new file, so a stamp that still matches means nobody replaced the file
    since it was taken. A missing file has the empty stamp. */
struct FileStamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedNs = 0, changedNs = 0;

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** The file's current stamp (the empty stamp when nothing or a folder is there). */
FileStamp stampOf (const juce::File& file);

/** An exclusive lock that every process of the user takes on a folder while it reads
    and replaces the files in it (flock on the folder itself on POSIX, a named system
    lock elsewhere), so that a read-merge-write of one process never interleaves with
    another's. Released when destroyed, or by the system when the process ends. */
class FolderLock
{
public:
    /** Waits up to timeoutMs for the lock; check isLocked. The folder must exist. */
    FolderLock (const juce::File& folder, int timeoutMs);
    ~FolderLock();

    bool isLocked() const noexcept { return locked; }

private:
    bool locked = false;
#if JUCE_WINDOWS
    std::unique_ptr<juce::InterProcessLock> systemLock;
#else
    int fd = -1;
#endif

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};

//==============================================================================
/** What the data file held when this process last read or wrote it. */
struct SeenFile
{
    FileStamp stamp;
    std::vector<ChordBankResponse> history;
    juce::StringArray packIds;

    /** Remembers the lists of the version of the file that has this stamp. */
    void remember (const FileStamp& newStamp, std::vector<ChordBankResponse> fileHistory, const std::vector<ChordPack>& filePacks);
};

/** What addChangesFromFile found. */
struct FileChanges
{
    bool unreadable = false; // the file was replaced by something that is not a data file
    size_t addedEntries = 0, addedPacks = 0;
};

/** Takes in what other processes saved: when the file was replaced since seen.stamp,
    reads it and appends to history and packs whatever it holds that neither seen nor
    the lists hold (history entries identified by session id, bank name and response
    text, packs by id), so that what this process let go of since it saw the file stays
    gone. seen then describes the file. The file is read first; the lists are read and
    appended to only while listsLock is held. Call it under the folder's FolderLock. */
FileChanges addChangesFromFile (const juce::File& file,
                                SeenFile& seen,
                                std::vector<ChordBankResponse>& history,
                                std::vector<ChordPack>& packs,
                                const juce::CriticalSection& listsLock);
} // namespace tolvo::datafile
