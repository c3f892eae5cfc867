/*
 * Finds the per-user data folder and writes files into it owner-only, through a hidden temporary
 * file that replaces the target only after every byte has reached disk. It also lets several
 * processes share one data file. stampOf identifies one version of a file by device, inode, size
 * and times, so addChangesFromFile can skip a file nobody replaced. Otherwise it merges in only
 * the history entries and packs that neither the last-seen version nor the in-memory lists hold.
 * FolderLock serialises the read-merge-write between processes, SeenFile carries what the file
 * held from one call to the next, and the replace helpers all funnel into replacePrivatelyWith.
 */
#include "core/DataFile.h"

#include "core/JsonValues.h"

#include <cstdlib>
#include <unordered_set>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvo::datafile
{
// A relative $XDG_CONFIG_HOME is skipped, not resolved against the working directory: "config"
// falls through to the platform folder, while "/home/u/.cfg" is returned as it stands.
juce::File resolveUserDataRoot (const char* xdgConfigHome, const juce::File& platformFolder)
{
    if (xdgConfigHome != nullptr)
    {
        const auto path = juce::String (juce::CharPointer_UTF8 (xdgConfigHome));

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    const auto platformPath = platformFolder.getFullPathName();

    // An empty or relative platform path gives juce::File(), which callers read as "no root"; it
    // is never turned into a folder under the working directory.
    if (platformPath.isNotEmpty() && juce::File::isAbsolutePath (platformPath))
        return platformFolder;

    return {};
}

// Only Linux and BSD builds read the environment variable; on other platforms the platform folder
// alone decides.
juce::File userDataRoot()
{
#if JUCE_LINUX || JUCE_BSD
    const char* xdg = std::getenv ("XDG_CONFIG_HOME");
#else
    const char* xdg = nullptr;
#endif

    return resolveUserDataRoot (xdg, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

bool makePrivateFolder (const juce::File& folder)
{
    // The empty juce::File() means no root was found, so nothing is created for it.
    if (folder == juce::File())
        return false;

#if JUCE_WINDOWS
    return folder.createDirectory().wasOk();
#else
    if (! folder.isDirectory())
    {
        // The parent is made first because mkdir creates one level only. When mkdir fails but the
        // folder exists by then (made meanwhile, for instance by another process), the chmod below
        // still runs on it.
        const auto parent = folder.getParentDirectory();

        // parent != folder stops at a root path, whose parent is itself.
        if (parent != folder && ! parent.isDirectory() && ! parent.createDirectory().wasOk())
            return false;

        // Made owner-only from the start, so there is no moment in which others may enter.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && ! folder.isDirectory())
            return false;
    }

    // A folder left by an older build may be open to others: tighten it.
    return ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;
#endif
}

// O_EXCL makes the call fail when anything already sits at the path, so the file is new and 0600
// from its creation. The descriptor is closed at once because the content is written later through
// a JUCE stream, and opening an existing file does not change its mode.
static bool createOwnerOnlyFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.create().wasOk();
#else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    ::close (fd);
    return true;
#endif
}

// Steps: make the hidden temporary file beside target owner-only, stream into it through a 64 KiB
// buffer, flush, check the stream status and the size on disk, then let TemporaryFile move it over
// target. Each early false leaves target untouched, and the TemporaryFile destructor deletes the
// temporary file.
bool replacePrivatelyWith (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // A folder in the target's place cannot be replaced: fail at once rather than
    // through the replace's retries, which sleep.
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    // The same atomic replace as juce::File::replaceWithText, except that the temporary
    // file is made owner-only before the content is written, and that a write that
    // fails never replaces the target. juce::FileOutputStream reports a short write
    // (a full disk, a size limit) as success, so the size on disk is checked too.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    if (! createOwnerOnlyFile (temp.getFile()))
        return false;

    // Taken from the stream position before the flush, so it counts every byte the writer handed
    // over, whether still buffered or already written.
    juce::int64 numBytes = 0;
    {
        // The inner block destroys the stream, closing the file, before its size is read and
        // before it is moved over target.
        juce::FileOutputStream out (temp.getFile(), 1 << 16);

        if (out.failedToOpen())
            return false;

        if (! write (out))
            return false;

        numBytes = out.getPosition();
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // For example, a writer that handed over 70 000 bytes to a disk with room for 65 536 leaves a
    // shorter file; the mismatch stops it from replacing target.
    if (temp.getFile().getSize() != numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

bool replacePrivately (const juce::File& target, const void* data, size_t numBytes)
{
    // An empty buffer, whose pointer may be null, never reaches the stream and produces an empty
    // target rather than a failure.
    return replacePrivatelyWith (target, [data, numBytes] (juce::OutputStream& out) { return numBytes == 0 || out.write (data, numBytes); });
}

bool replaceWithPrivateText (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream content;
    content.preallocate (text.getNumBytesAsUTF8() + 256); // JUCE's JSON already breaks lines with CR LF

    // The text goes out as 8-bit characters without a byte-order mark, with line breaks as CR LF;
    // the 256 spare bytes above leave room for added CRs.
    if (! content.writeText (text, false, false, "\r\n"))
        return false;

    return replacePrivately (target, content.getData(), content.getDataSize());
}

// The whole source is read into memory before target is touched, so a missing or unreadable source
// leaves target as it was.
bool copyPrivately (const juce::File& source, const juce::File& target)
{
    juce::MemoryBlock content;

    if (! source.loadFileAsData (content))
        return false;

    return replacePrivately (target, content.getData(), content.getSize());
}
//==============================================================================
bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    // Every field must match. Two missing files compare equal, because stampOf leaves all their
    // fields at zero.
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

// On Windows, device and inode stay 0 and changedNs takes the creation time; both times are
// milliseconds scaled to nanoseconds, so 1500 ms becomes 1 500 000 000.
FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;

    if (file == juce::File())
        return stamp;

#if JUCE_WINDOWS
    if (! file.existsAsFile())
        return stamp;

    stamp.exists = true;
    stamp.size = file.getSize();
    stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
    stamp.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
#else
    struct stat info
    {
    };

    // stat follows symbolic links, so a link to a regular file stamps the file it points to; a
    // folder, a device or a missing path gives the empty stamp.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;

    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
#if JUCE_MAC || JUCE_IOS
    // Seconds and nanoseconds are joined into one 64-bit count: 12 s and 500 ns give 12 000 000
    // 500.
    stamp.modifiedNs = (juce::int64) info.st_mtimespec.tv_sec * 1000000000 + info.st_mtimespec.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctimespec.tv_sec * 1000000000 + info.st_ctimespec.tv_nsec;
#else
    stamp.modifiedNs = (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
#endif
#endif

    return stamp;
}

//==============================================================================
FolderLock::FolderLock (const juce::File& folder, int timeoutMs)
{
    // A missing folder leaves the lock not held, and isLocked then reports false.
    if (folder == juce::File() || ! folder.isDirectory())
        return;

#if JUCE_WINDOWS
    // Named after the folder, so every process that saves into it meets the same lock.
    systemLock = std::make_unique<juce::InterProcessLock> ("tolvo-" + juce::String::toHexString (folder.getFullPathName().toLowerCase().hashCode64()));
    locked = systemLock->enter (timeoutMs);
#else
    // The folder is opened read-only only to get a descriptor that flock can lock; O_CLOEXEC keeps
    // programs this process executes from inheriting it.
    fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // Non-blocking attempts separated by a pause that doubles up to 20 ms (1, 2, 4, 8, 16, 20, 20…
    // ms) until the deadline passes. A timeout of 0 makes exactly one attempt.
    for (int pause = 1;; pause = juce::jmin (pause * 2, 20))
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }

        // Any error other than contention or an interrupted call ends the wait at once; fd stays
        // open and is closed by the destructor.
        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return;

        juce::Thread::sleep (pause);
    }
#endif
}

FolderLock::~FolderLock()
{
#if JUCE_WINDOWS
    // exit runs only after a successful enter, so a lock that timed out is never released by this
    // object.
    if (locked)
        systemLock->exit();
#else
    if (fd >= 0)
        ::close (fd); // also releases the lock
#endif
}
//==============================================================================
/** The identity of a history entry across processes. */
static juce::String entryIdentity (const ChordBankResponse& entry)
{
    const auto* bank = entry.chords.get();
    // The session id, bank name and response text are joined with a separator, so "ab" plus "c"
    // and "a" plus "bc" give different identities.
    return (bank != nullptr ? bank->sessionId + "\x1f" + bank->name : juce::String ("\x1f")) + "\x1f" + entry.rawResponse;
}

// history is taken by value and moved in, so a caller that passes std::move hands its list over
// without a copy; of the packs only the ids are kept, since packs are matched by id alone.
void SeenFile::remember (const FileStamp& newStamp, std::vector<ChordBankResponse> fileHistory, const std::vector<ChordPack>& filePacks)
{
    stamp = newStamp;
    history = std::move (fileHistory);
    packIds.clearQuick();

    for (const auto& pack : filePacks)
        packIds.add (pack.packId);
}

FileChanges addChangesFromFile (const juce::File& file,
                                SeenFile& seen,
                                std::vector<ChordBankResponse>& history,
                                std::vector<ChordPack>& packs,
                                const juce::CriticalSection& listsLock)
{
    FileChanges changes;
    const auto stamp = stampOf (file);

    // An unchanged stamp means no process replaced the file since it was last seen, so the file is
    // not read at all.
    if (stamp == seen.stamp)
        return changes;

    // The stamp is stored before parsing, so a missing or unreadable version is not read again
    // until it is replaced; seen's lists keep describing the last readable version.
    seen.stamp = stamp;

    if (! stamp.exists)
        return changes;

    const auto parsed = json::parse (file.loadFileAsString());

    if (! parsed.isObject())
    {
        changes.unreadable = true;
        return changes;
    }

    std::vector<ChordBankResponse> fileHistory;

    // Entries that ChordBankResponse::fromVar rejects are dropped, while every element of
    // chord_packs becomes a pack.
    if (const auto* list = json::member (parsed, "chordBankHistory").getArray())
        for (const auto& element : *list)
            if (auto entry = ChordBankResponse::fromVar (element))
                fileHistory.push_back (std::move (*entry));

    std::vector<ChordPack> filePacks;

    if (const auto* list = json::member (parsed, "chord_packs").getArray())
        for (const auto& element : *list)
            filePacks.push_back (ChordPack::fromVar (element));

    // What the file held when this process last saw it: whatever of it this process no
    // longer has, it let go of itself. Only what is new since then is added.
    std::unordered_set<juce::String> knownEntries;
    for (const auto& entry : seen.history)
        knownEntries.insert (entryIdentity (entry));

    // A copy, so that packs added during the merge do not change seen.packIds, which remember
    // replaces at the end.
    auto knownPacks = seen.packIds;

    {
        // The file was already read and parsed, so other threads wait on listsLock only for the
        // merge.
        const juce::ScopedLock sl (listsLock);

        for (const auto& entry : history)
            knownEntries.insert (entryIdentity (entry));

        for (const auto& pack : packs)
            knownPacks.add (pack.packId);

        for (const auto& entry : fileHistory)
        {
            // insert reports true only the first time an identity appears, so duplicates inside
            // the file are added once. Example: seen holds A, memory holds B, and the file holds
            // A, B, C, C; only one C is added, and addedEntries is 1.
            if (knownEntries.insert (entryIdentity (entry)).second)
            {
                history.push_back (entry);
                ++changes.addedEntries;
            }
        }

        for (const auto& pack : filePacks)
        {
            if (! knownPacks.contains (pack.packId))
            {
                // Adding the id here keeps a pack that appears twice in the file from being
                // appended twice.
                knownPacks.add (pack.packId);
                packs.push_back (pack);
                ++changes.addedPacks;
            }
        }
    }

    // seen records the file's full lists, including entries that were already in memory, so the
    // next call compares against this version.
    seen.remember (stamp, std::move (fileHistory), filePacks);
    return changes;
}
} // namespace tolvo::datafile
