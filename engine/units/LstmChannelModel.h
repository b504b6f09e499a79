#pragma once

#include "VxBiquad.h"

#include <cstddef>
#include <vector>

/*  One amplifier channel: a single-layer LSTM (inputs: the sample and the channel's gain knob,
    20 hidden units), a dense layer to one output added to the model's input sample, a 30 Hz
    high-pass, and the start-up mute and fade that hide the model's settling after a load.

    The gate matrix is stored column-major with the rows regrouped as forget, input, output, cell
    candidate, and the two bias vectors summed into the last column, so one matrix-vector product
    against (sample, gain, h0..h19, 1) gives every gate at once.

    Two kernels run the recurrence: a four-lane one that needs nothing beyond SSE2 (any x86-64) and
    an eight-lane AVX2/FMA one in its own translation unit, chosen at construction by a CPU check.

    The kernels keep the gates in registers and on the stack: gateValues, sigmoidValues,
    cellOutput and cellCandidate are scratch for multiplyGateWeights and are not updated by
    processChannelModel. modelInput holds the last step's input after every block.

    Everything here belongs to the audio thread or to preparation; the owner hands parameter changes
    over (see VxAmp).
*/
class LstmChannelModel
{
public:
    static constexpr int hiddenSize = 20;
    static constexpr int gateRows = 4 * hiddenSize;
    static constexpr int inputColumns = 23; // sample, gain, h0..h19, constant 1
    static constexpr int biasColumn = 22;

    enum class Kernel { fourLane, wide };

    LstmChannelModel();

    /** Fills the weights from a model document of `length` bytes and arms the start-up mute.
        Throws std::runtime_error (or the JSON library's exceptions) for a document that does not
        parse or whose arrays are missing or shaped wrongly; the model is then left as it was. */
    void loadChannelModel (const char* jsonText, size_t length);
    bool isLoaded() const noexcept { return loaded; }

    void prepareChannelModel (double newSampleRate);
    void processChannelModel (float* samples, int count) noexcept;

    /** gateValues := gateWeights x modelInput. */
    void multiplyGateWeights() noexcept;

    /** Audio thread: a new gain value; the model input glides to it over 250 ms. */
    void setConditioningTarget (float target) noexcept;

    /** End of every preparation: the gain ramp snaps to its target, the limiter forgets. */
    void resetForPlayback() noexcept;
    /** Full reset: recurrent state, rings, model input, limiter, high-pass and the gain ramp. */
    void clearState() noexcept;

    static bool wideKernelAvailable() noexcept;
    /** Chooses the kernel; the wide one only where the CPU has it. */
    void setKernel (Kernel kernel) noexcept;
    Kernel getKernel() const noexcept { return kernel; }

    // The activation kernels over `count` floats (a multiple of 4, or of 8 for the wide ones).
    static void tanhFourLanes (const float* in, float* out, int count) noexcept;
    static void logisticFourLanes (const float* in, float* out, int count) noexcept;
    static void tanhWide (const float* in, float* out, int count) noexcept;
    static void logisticWide (const float* in, float* out, int count) noexcept;

    //==============================================================================
    struct alignas (32) StateVector
    {
        float values[hiddenSize];
    };

    float output = 0.0f;
    alignas (32) float hiddenState[hiddenSize] {};
    alignas (32) float gateWeights[inputColumns][gateRows] {};
    alignas (32) float modelInput[inputColumns] {};
    alignas (32) float gateValues[gateRows] {};
    alignas (32) float sigmoidValues[3 * hiddenSize] {};
    alignas (32) float cellOutput[hiddenSize] {};
    alignas (32) float cellCandidate[hiddenSize] {};
    alignas (32) float cellState[hiddenSize] {};
    std::vector<StateVector> cellStateRing, hiddenStateRing;
    int stateDelay = 1;
    float interpolationWeights[2] { 1.0f, 0.0f };
    alignas (32) float outputWeights[hiddenSize] {};
    float outputBias = 0.0f;
    float samplesPerMs = 0.001f * 48000.0f;
    int conditioningStepsLeft = 12000;
    float conditioningTarget = 0.0f;
    float conditioningValue = 0.0f;
    bool startupFadeActive = true;
    float startupFadeGain = 0.0f;
    float startupMuteTime = 0.0f;
    float startupFadeStep = 1.0f / (0.3f * 48000.0f);
    VxBiquad outputHighPass;
    struct
    {
        float samplesPerMs = 0.001f * 48000.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float envelope = 0.0f;
        float threshold = 1.0f;
    } inputLimiter;
    double sampleRate = 48000.0;

private:
    void clearRecurrentState() noexcept;
    void computeSteadyColumn() noexcept;
    void runRecurrenceFourLane (float* samples, int count) noexcept;
    void runRecurrenceWide (float* samples, int count) noexcept;

    // The wide kernel's copy of the gate matrix, rows regrouped so that every eight-lane register
    // holds whole gates of the same units: units 0-7 (f, i, o, g), units 8-15 (f, i, o, g), then
    // units 16-19 as (f | i) and (o | g). Refreshed at load and preparation.
    void packWideWeights() noexcept;
    alignas (32) float wideWeights[inputColumns][gateRows] {};
    alignas (32) float wideSteadyColumn[gateRows] {};
    int wideRow[gateRows] {};

    // While the gain is not gliding, its column and the bias column are one column: the gain
    // column times the gain plus the biases, for the gain `steadyValue`.
    alignas (32) float steadyColumn[gateRows] {};
    float steadyValue = -1.0f;
    // At ratio 1 the interpolation is the identity, so the rings can be skipped.
    bool plainStep = true;
    bool loaded = false;
    Kernel kernel = Kernel::fourLane;
};
