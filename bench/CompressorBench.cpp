#include "UnitBench.h"
#include "VxComp_I.h"

namespace
{
// The knob sets how often the envelope sits above the threshold, where each sample costs a powf.
void compressor (benchmark::State& state)
{
    VxComp_I comp;
    comp.prepare (48000.0, (float) state.range (0) / 100.0f);
    comp.reset();
    runUnitBenchmark (state, [&comp] (float* samples, int n) { comp.process (samples, n); });
}
} // namespace

BENCHMARK (compressor)->Arg (0)->Arg (60)->Arg (100);
