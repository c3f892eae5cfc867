// Proves that processBlock allocates and frees nothing and takes no mutex in
// steady state. This test binary replaces malloc, free, operator new/delete and
// pthread_mutex_lock with versions that count calls made on a thread that has
// raised the flag; other calls pass straight through. Sanitizer builds bring their
// own allocator and lock interceptors, so there the test is skipped.
#include "ProcessorTestUtils.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#if ! defined(TOLVO_SANITIZED)

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool watching = false;
std::atomic<int> allocations { 0 };
std::atomic<int> frees { 0 };
std::atomic<int> mutexLocks { 0 };

void noteAllocation() noexcept
{
    if (watching)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void noteFree (void* p) noexcept
{
    if (watching && p != nullptr)
        frees.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        static const auto realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

        if (watching)
            mutexLocks.fetch_add (1, std::memory_order_relaxed);

        return realLock (mutex);
    }
}

void* operator new (size_t size)
{
    if (auto* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size) { return operator new (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

#endif

//==============================================================================
TEST (RealtimeAllocation, ProcessBlockNeitherAllocatesNorLocksInSteadyState)
{
#if defined(TOLVO_SANITIZED)
    GTEST_SKIP() << "sanitizer builds replace the allocator";
#else
    using namespace tolvo::test;

    auto bankA = makeBank ("A", {});
    auto bankB = makeBank ("B", {});

    for (int key = 48; key < 64; ++key)
    {
        bankA->addChord (Chord ("ten", { 40, 43, 47, 50, 53, 57, 60, 64, 67, 71 }), key);
        bankB->addChord (Chord ("ten", { 41, 45, 48, 52, 55, 59, 62, 65, 69, 72 }), key);
    }

    addHistoryEntry (bankA);
    addHistoryEntry (bankB);

    OrvatolvoAudioProcessor processor;
    BlockRunner runner (processor, 48000.0, 512);
    auto& player = processor.player;
    player.strumDelayMs = 20;
    player.strumHumanize = 0.5;
    player.velocityHumanize = 30;
    processor.selectBankFromHistory (0);

    std::mt19937 rng (3);
    std::vector<juce::MidiMessage> input;

    // One block as a host's audio thread sees it: 16 keys pressed or released, an
    // unmapped key, a controller, now and then a bank change or a click from the
    // message thread before it, and a new strum direction.
    auto playBlock = [&] (int block, bool watched) {
        input.clear();

        for (int key = 48; key < 64; ++key)
            input.push_back (block % 2 == 0 ? juce::MidiMessage::noteOn (1 + key % 3, key, (uint8_t) 100)
                                            : juce::MidiMessage::noteOff (1 + key % 3, key));

        input.push_back (juce::MidiMessage::noteOn (1, 20 + block % 8, (uint8_t) 90));
        input.push_back (juce::MidiMessage::controllerEvent (1, 7, 90));

        if (block % 50 == 25)
            processor.selectBankFromHistory ((uint64_t) (block / 50) % 2);

        if (block % 7 == 0)
            processor.triggerNoteFromUi ((uint8_t) (60 + block % 12), block % 14 == 0);

        player.setStrumDirection ((int) (rng() % 4));

        runner.midi.clear();
        for (const auto& m : input)
            runner.midi.addEvent (m, 0);

        juce::AudioBuffer<float> audio (runner.audio.getArrayOfWritePointers(), 2, block % 3 == 0 ? 64 : 512);
        watching = watched;
        processor.processBlock (audio, runner.midi);
        watching = false;
    };

    // Warming up lets the host's buffer and the processor's own one, which trade
    // places at every block, reach their working sizes.
    for (int block = 0; block < 200; ++block)
        playBlock (block, false);

    allocations = 0;
    frees = 0;
    mutexLocks = 0;

    for (int block = 200; block < 2200; ++block)
        playBlock (block, true);

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
    EXPECT_EQ (mutexLocks.load(), 0);
#endif
}
