/*
 * Times the noise gate as computeGains followed by applyGains on each shared 128-sample
 * plucked-string block at 48 kHz.
 */
#include "UnitBench.h"
#include "VxNoiseGate_I.h"

namespace
{
void noiseGate (benchmark::State& state)
{
    VxNoiseGate_I gate;
    gate.prepare (48000.0, -60.0f, 128);
    gate.reset();
    runUnitBenchmark (state, [&gate] (float* samples, int n)
                      {
                          gate.computeGains (samples, n);
                          gate.applyGains (samples, n);
                      });
}
} // namespace

BENCHMARK (noiseGate);
