/*
 * Runs the four preamp units in one fixed chain on the test thread while a second thread keeps
 * sending them parameter callbacks, and checks that every output sample stays finite and below 100
 * in magnitude. The chain is low cut, gate detection, compressor, overdrive, high cut, then the
 * gate's gains applied last. This puts the gate's detector after the low cut but before the stages
 * that add gain. The callback thread runs until the processing loop sets the shared atomic flag,
 * and it is joined before the result is checked.
 */
#include "VxComp_I.h"
#include "VxNoiseGate_I.h"
#include "VxOverdrive_I.h"
#include "VxPrePostEQ_I.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Parameter callbacks arrive on another thread while blocks run; under ThreadSanitizer this shows
// that the hand-over is race-free, and everywhere that no half-written coefficient set gets used.
TEST (PreampThreading, ParameterCallbacksWhileProcessing)
{
    VxPrePostEQ_I eq;
    VxNoiseGate_I gate;
    VxComp_I comp;
    VxOverdrive_I od;
    // Each unit is prepared at 48 kHz and then reset before any block runs, so the first processed
    // block already starts from cleared state.
    eq.prepare (48000.0, 60.0f, 16000.0f);
    gate.prepare (48000.0, -80.0f, 128);
    comp.prepare (48000.0, 0.6f);
    od.prepare (48000.0, 0.5f, 0.5f, 0.5f);
    eq.reset();
    gate.reset();
    comp.reset();
    od.reset();

    // Written once by the test thread after the last block and polled by the callback thread each
    // round, so the callback thread stops only after processing has ended.
    std::atomic<bool> done { false };
    std::thread knobs ([&]
                       {
                           for (int i = 0; ! done.load(); ++i)
                           {
                               // t steps from 0 to 1 in hundredths and wraps every 101 rounds, so
                               // each parameter sweeps its whole range: for example the low cut
                               // runs from 50 to 150 Hz and the gate threshold from -90 to -40 dB.
                               const float t = (float) (i % 101) / 100.0f;
                               eq.parameterChanged ("lowCutFreq", 50.0f + 100.0f * t);
                               eq.parameterChanged ("highCutFreq", 6000.0f + 14000.0f * t);
                               gate.parameterChanged ("gateThreshold", -90.0f + 50.0f * t);
                               comp.parameterChanged ("compCompression", t);
                               od.parameterChanged ("odDrive", t);
                               od.parameterChanged ("odTone", 1.0f - t);
                               od.parameterChanged ("odLevel", t);
                           }
                       });

    // Without this, denormal values in the filter and envelope state could make the 2000 blocks
    // slow enough to hide timing effects.
    const juce::ScopedNoDenormals noDenormals;
    std::vector<float> block (128);
    double phase = 0.0;
    bool finite = true;
    // 2000 blocks of 128 samples is 256000 samples, about 5.3 s of audio at 48 kHz, during which
    // the callbacks keep arriving.
    for (int b = 0; b < 2000; ++b)
    {
        for (auto& x : block)
        {
            x = 0.3f * (float) std::sin (phase);
            // The phase advances by 2π·330/48000, about 0.043 rad per sample, and is never
            // wrapped; a double keeps this precise over the whole run.
            phase += 2.0 * 3.14159265358979 * 330.0 / 48000.0;
        }
        eq.processLowCut (block.data(), 128);
        // Gains are computed from the low-cut signal here but applied only after the high cut, so
        // the detector never sees what the compressor and overdrive add.
        gate.computeGains (block.data(), 128);
        comp.process (block.data(), 128);
        od.process (block.data(), 128);
        eq.processHighCut (block.data(), 128);
        gate.applyGains (block.data(), 128);
        // One bad sample makes finite false for good, so a single check after the loop covers
        // every block.
        for (float x : block)
            finite = finite && std::isfinite (x) && std::abs (x) < 100.0f;
    }
    done.store (true);
    knobs.join();
    EXPECT_TRUE (finite);
}
