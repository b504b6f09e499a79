#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "VxChangeFlag.h"
#include "VxTimerRequest.h"

#include <atomic>
#include <vector>

/*  Stereo plate reverb in the figure-eight layout: four input diffusers feed a cross-coupled tank of
    two halves (modulated all-pass, delay, damping filter, all-pass, delay), read by signed output
    taps on each side, plus an early-reflection stage. One level control sets the wet amount and a
    matching trim of the whole output; a spill-over mode lets the tail ring for 15 s after switch-off.

    Threading: parameterChanged() stores the level and raises flags; process() derives the level
    law at its start and serves clear requests there. A clear never touches the buffers: every line
    counts the samples written since its clear and reads silence from the slots not yet rewritten.
*/
class VxReverb_I : public juce::AudioProcessorValueTreeState::Listener,
                   public juce::Timer
{
public:
    explicit VxReverb_I (juce::AudioProcessorValueTreeState& state);
    ~VxReverb_I() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    /** Message thread: starts or stops the spill-over timer as a callback on another thread asked. */
    void carryOutTimerRequest() { spillOverTimer.carryOut (*this); }

    /** Not while a block is processed. Rebuilds the network only when the integer rate changed. */
    void prepare (double newSampleRate);

    /** Any thread: the whole network reads as silence from the next sample processed on. */
    void resetReverbState() noexcept { clearRequest.markChanged(); }
    void reset() noexcept { resetReverbState(); }

    /** Audio thread. withInput false feeds silence into the network (spill-over); the dry signal
        still passes through the trim. */
    void process (float* left, float* right, int numSamples, bool withInput) noexcept;

    static constexpr int spillOverMs = 15000;

    //==============================================================================
    struct StateVariableFilter
    {
        // Above about 0.83 the four-times iterated loop with q = 2 turns unstable; the damping
        // corner reaches that below about 17 kHz device rate.
        static constexpr float maxF = 0.8f;

        float oversampledRate = 192000.0f;
        float q = 2.0f;
        float f = 0.0f;
        float lp = 0.0f, hp = 0.0f, bp = 0.0f;

        void setCorner (double frequency, double sampleRate) noexcept;
        void clear() noexcept { lp = hp = bp = 0.0f; }

        inline float process (float x) noexcept
        {
            for (int k = 0; k < 4; ++k)
            {
                lp = f * bp + 1e-25f + lp;
                hp = x - lp - q * bp;
                bp = f * hp + bp;
            }
            return lp;
        }
    };

    // The write position and up to seven taps advance together and return to 0 at the length.
    struct TappedDelayLine
    {
        std::vector<float> buffer;
        float rate = 48000.0f;
        int length = 1;
        int writePosition = 0;
        int taps[7] {};
        int numTaps = 0;
        float g = 0.5f; // all-pass use only
        int clearStart = 0;
        int written = 0;

        // A slot reads as silence until it has been written since the last clear; `writtenNow`
        // counts the writes so far.
        inline bool holdsData (int slot, int writtenNow) const noexcept
        {
            if (writtenNow >= length)
                return true;
            int age = slot - clearStart;
            if (age < 0)
                age += length;
            return age < writtenNow;
        }
        inline float at (int slot) const noexcept { return holdsData (slot, written) ? buffer[(size_t) slot] : 0.0f; }
        inline float output() const noexcept { return at (writePosition); }
        inline float tap (int index) const noexcept { return at (taps[index]); }
        inline void writeAndAdvance (float value) noexcept
        {
            buffer[(size_t) writePosition] = value;
            advance (1);
        }
        // Input diffusers and tank all-passes.
        inline float allpass (float x) noexcept
        {
            const float d = output();
            const float v = x - g * d;
            writeAndAdvance (v);
            return d + g * v;
        }
        bool isFilled() const noexcept { return written >= length; }
        void clear() noexcept
        {
            clearStart = writePosition;
            written = 0;
        }

        // The sample loop runs in stretches in which no position returns to 0, so that every read
        // and write walks up a buffer from a fixed start.
        struct Stretch
        {
            const float* output = nullptr; // the line's own output: the slot about to be written
            float* input = nullptr;
            const float* taps[7] {}; // read after the write
            // The tank's taps are read once the loop is through. A tap one slot ahead of the write
            // position reads what the next step's output read gives: the loop keeps those outputs,
            // and the tap reads them instead, `following` giving the one after the loop.
            unsigned aheadOne = 0; // one bit a tap
            const float* following = nullptr;
            int left = 0; // samples until a position returns to 0 or passes the clear point
            int cap = 0; // the longest loop in which no tap read after it meets a later write
            bool readsFirst = true; // the taps may be read before the write, four steps at once
            int moved = 0; // samples taken since the positions were brought up to date
        };
        // A stretch ends, at the latest, with the maxRun samples it began in.
        void beginStretch (Stretch& stretch) noexcept;
        void moveOn (Stretch& stretch, int count) const noexcept;
        void catchUp (Stretch& stretch) noexcept
        {
            advance (stretch.moved);
            stretch.moved = 0;
        }

        // The slot a tap reads once the positions have advanced past the next write.
        inline int nextTapSlot (int index) const noexcept { return taps[index] + 1 == length ? 0 : taps[index] + 1; }
        // How many slots from `slot` on can be read in one stretch: up to the line's end and, while
        // the line fills, up to the clear point, where the written slots end or begin. Inside such a
        // stretch a slot and the write count move on together, so a read holds data at every step
        // or at none.
        inline int room (int slot) const noexcept
        {
            const int toEnd = length - slot;
            return (written < length && slot < clearStart) ? juce::jmin (toEnd, clearStart - slot) : toEnd;
        }
        // Where a stretch of reads from `slot` comes from, `writtenNow` writes after the clear.
        inline const float* source (int slot, int writtenNow, const float* silence) const noexcept
        {
            return holdsData (slot, writtenNow) ? buffer.data() + slot : silence;
        }
        inline void advance (int count) noexcept
        {
            writePosition += count;
            if (writePosition >= length)
                writePosition -= length;
            for (int t = 0; t < numTaps; ++t)
            {
                taps[t] += count;
                if (taps[t] >= length)
                    taps[t] -= length;
            }
            written = juce::jmin (written + count, length);
        }
    };

    struct ModulatedAllpass
    {
        static constexpr int size = 20001;
        static constexpr int maxDelay = 20000;

        float sampleRate = 48000.0f;
        float g = 0.5f;
        float baseDelay = 0.0f;
        std::vector<float> buffer;
        int writePosition = 0, readPosition = 0;
        float currentDelay = 0.0f;
        int delayInteger = 0;
        float delayFraction = 0.0f;
        // sine oscillator
        float rate = 0.0f, phase = 0.0f, increment = 0.0f, depth = 0.0f, value = 0.0f;
        // Slots written since the clear run down from clearStart.
        int clearStart = 0;
        int written = 0;

        inline float at (int slot, int writtenNow) const noexcept
        {
            if (writtenNow >= size)
                return buffer[(size_t) slot];
            int age = clearStart - slot;
            if (age < 0)
                age += size;
            return age < writtenNow ? buffer[(size_t) slot] : 0.0f;
        }
        inline float at (int slot) const noexcept { return at (slot, written); }

        // The oscillator's next `count` steps (at most maxRun) and the delay each gives, split into
        // whole samples and a fraction; independent of the signal, so the sample loop takes a
        // whole stretch of them ahead.
        void oscillate (int count, int* delayIntegers, float* delayFractions) noexcept;

        // Reads at `reading` plus the delay (interpolated), writes at `writing`. `checked` takes the
        // reads round the buffer's end and reads silence from slots not written since the clear;
        // without it the caller knows that neither can happen.
        template <bool checked>
        inline float readAndWrite (float x, float coefficient, int delay, float fraction, int reading, int writing, int writtenNow) noexcept
        {
            int slot0 = reading + delay;
            int slot1 = slot0 + 1;
            if (checked)
            {
                if (slot0 >= size)
                    slot0 -= size;
                slot1 = slot0 + 1;
                if (slot1 >= size)
                    slot1 -= size;
            }
            float* const data = buffer.data();
            const float s0 = checked ? at (slot0, writtenNow) : data[slot0];
            const float a = s0 + fraction * ((checked ? at (slot1, writtenNow) : data[slot1]) - s0);
            const float v = x + coefficient * a;
            data[writing] = v;
            return a - coefficient * v;
        }

        // One more than the longest delay the oscillator can give: the farthest slot read, counted
        // from the read position. The sine's size never passes 1, nor its product the depth.
        int reach() const noexcept { return (int) juce::jmin ((float) maxDelay, baseDelay + depth) + 1; }

        float process (float x) noexcept;
        bool isFilled() const noexcept { return written >= size; }
        void clear() noexcept
        {
            writePosition = readPosition = 0;
            phase = 0.0f;
            clearStart = 0;
            written = 0;
        }
    };

    //==============================================================================
    // Construction tables, in seconds; kept in double so that t x fs truncates as intended.
    struct LineTable
    {
        double length;
        int numTaps;
        double taps[7];
    };
    static constexpr LineTable earlyTables[2] = {
        { 0.089, 6, { 0.0219, 0.0354, 0.0389, 0.0414, 0.0692, 0.0 } },
        { 0.069, 6, { 0.011, 0.0182, 0.0189, 0.0213, 0.0431, 0.0 } },
    };
    static constexpr double diffuserLengths[4] = { 0.0048, 0.0036, 0.0127, 0.0093 };
    static constexpr double diffuserCoefficients[4] = { 0.75, 0.75, 0.625, 0.625 };
    static constexpr LineTable tankDelayTables[4] = {
        { 0.15, 3, { 0.067, 0.011, 0.121 } },
        { 0.12, 2, { 0.036, 0.089 } },
        { 0.14, 3, { 0.0089, 0.099, 0.0 } },
        { 0.11, 2, { 0.067, 0.0041 } },
    };
    static constexpr LineTable tankAllpassTables[2] = {
        { 0.06, 2, { 0.006, 0.041 } },
        { 0.089, 2, { 0.031, 0.011 } },
    };
    static constexpr double tankAllpassCoefficient = 0.3935;
    static constexpr double modulatedBase[2] = { 0.02, 0.03 };
    static constexpr double modulatedDepth = 0.00054;
    static constexpr double modulatedCoefficient = 0.8;
    static constexpr double modulatedRate[2] = { 1.2, 0.8 };

    //==============================================================================
    std::atomic<bool> spillOverActive { false };
    // Switching the unit off or on may happen on an automation thread: the timer follows on the
    // message thread.
    VxTimerRequest spillOverTimer;

    // Network and level law: written by prepare() and by the audio thread only.
    float sampleRate = 0.0f;
    float wetLevel = 0.0f;
    float outputTrim = 1.0f;
    float inputLeft = 0.0f, inputRight = 0.0f;
    float tankOutput[2] {};
    float tankFeedback[2] {};
    float preFiltered[2] {};
    float earlyOut[2] {};
    float diffused = 0.0f;
    float tapOut[2] {};
    StateVariableFilter inputFilters[2];
    StateVariableFilter dampingFilters[2];
    TappedDelayLine earlyLines[2];
    TappedDelayLine inputDiffusers[4];
    TappedDelayLine tankDelays[4];
    TappedDelayLine tankAllpasses[2];
    ModulatedAllpass tankModulatedAllpasses[2];

    // The longest stretch the sample loop takes at once; the oscillators' values for it are
    // worked out ahead on the stack.
    static constexpr int maxRun = 128;

private:
    struct Run;
    template <bool checked>
    void processRun (const Run& run, float* left, float* right, int count, float gIn) noexcept;
    void build (double fs);
    void applyLevel() noexcept;
    void clearNow() noexcept;

    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float>* spillOverOnRaw = nullptr;
    std::atomic<float> levelRaw { 0.25f };
    VxChangeFlag levelChanged, clearRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VxReverb_I)
};
