// Counts heap allocations made on the calling thread while processing audio: the audio thread must
// allocate nothing.
#include "../bench/PluckedStrings.h"
#include "ChainTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Flag and count are per thread, so only allocations made on the thread that sets counting are
// tallied; work done meanwhile on other threads, such as the convolution's loader, is not counted.
thread_local bool counting = false;
thread_local long allocations = 0;

void* countedAllocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-byte request asks malloc for 1 byte, so a successful zero-size new never gets a null
    // result and throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto a = (std::size_t) alignment;
    // aligned_alloc needs a size that is a whole multiple of the alignment, so the size is rounded
    // up: 20 bytes at alignment 16 becomes (20 + 15) / 16 * 16 = 32.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

// These replace the global operators for the whole test binary, so every new goes through the
// counter; all deletes use free, which releases both the malloc and the aligned_alloc blocks.
void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
// The nothrow forms turn the bad_alloc from a failed malloc into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (Allocation, ProcessBlockAllocatesNothingWithEveryUnitOn)
{
    // The counter itself sees allocations.
    counting = true;
    allocations = 0;
    // A direct new and a string too long for inline storage must both register before a zero count
    // below can be trusted to mean "no allocation".
    delete new juce::String ("x");
    juce::String s ("a much longer text that has to live on the heap");
    counting = false;
    ASSERT_GE (allocations, 2);

    // Each routing value gets a fresh processor; prepareToPlay and the setup run with counting
    // off, so they may allocate.
    for (int routing : { 0, 1, 2 })
    {
        SCOPED_TRACE (routing);
        VxPluginAudioProcessor p;
        testsupport::switchEverythingOn (p, routing);
        testsupport::setParameter (p.apvts, "fxVisible", 0.0f); // tuner page: analysis and mute run
        testsupport::setParameter (p.apvts, "isTunerMuted", 0.0f);
        const int block = 128;
        p.prepareToPlay (48000.0, block);

        const auto ir = testsupport::writeTestImpulseResponse (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                                   .getChildFile ("alloc-ir.wav"));
        const auto input = makePluckedStrings (48000.0, 3.0);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::MidiBuffer withMidi;
        withMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);

        long total = 0;
        for (int n = 0; n < 1000; ++n)
        {
            // At block 10 an impulse-response change is requested mid-run, so the reload path is
            // exercised inside processBlock.
            if (n == 10)
            {
                // An impulse-response change and parameter moves in the middle of the run.
                p.currentIrFile.set (ir);
                p.irReloadPending = true;
            }
            // At blocks 50, 150, 250 and so on, thirteen parameters jump to the point (n % 7) / 7
            // of their range; at n = 150 that is 3/7.
            if (n % 100 == 50)
                for (const char* id : { "odDrive", "compCompression", "lowCutFreq", "highCutFreq", "gateThreshold", "chorusRate",
                                        "phaserDepth", "delayFeedback", "delayBpm", "reverbLevel", "gain_1", "treble_2", "dynSmooth" })
                    testsupport::setParameter (p.apvts, id, p.apvts.getParameterRange (id).convertFrom0to1 ((float) (n % 7) / 7.0f));

            // The modulo binds before the addition, so the read offset stays below input.size() -
            // block and a whole block is always readable; at n = 999 it is 127872.
            buffer.copyFrom (0, 0, input.data() + (size_t) (n * block) % (input.size() - block), block);
            buffer.clear (1, 0, block);

            // Every 50th block carries a controller event at sample 3, so MIDI handling is
            // measured as well.
            auto& m = (n % 50 == 0) ? withMidi : midi;
            counting = true;
            // Counting covers only processBlock; the sleep and the message-thread hand-off fall
            // outside it.
            allocations = 0;
            p.processBlock (buffer, m);
            counting = false;
            total += allocations;
            if (n % 100 == 0)
                juce::Thread::sleep (1); // give the convolution's loader a moment
            // The message thread takes the hand-off, as it would between blocks.
            p.handleUpdateNowIfNeeded();
        }
        // The sum over all 1000 blocks must be zero, not just most blocks.
        EXPECT_EQ (total, 0);
    }
}
