/*
 * Times the overdrive on the shared blocks at three values of its first setting: 0, 0.5 and 1.
 */
#include "UnitBench.h"
#include "VxOverdrive_I.h"

namespace
{
void overdrive (benchmark::State& state)
{
    VxOverdrive_I od;
    od.prepare (48000.0, (float) state.range (0) / 100.0f, 0.5f, 0.5f);
    od.reset();
    runUnitBenchmark (state, [&od] (float* samples, int n) { od.process (samples, n); });
}
} // namespace

BENCHMARK (overdrive)->Arg (0)->Arg (50)->Arg (100);
