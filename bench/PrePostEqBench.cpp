/*
 * Times the low cut and then the high cut on each shared block at 48 kHz, with 80 and 12000 passed
 * to prepare.
 */
#include "UnitBench.h"
#include "VxPrePostEQ_I.h"

namespace
{
void lowAndHighCut (benchmark::State& state)
{
    VxPrePostEQ_I eq;
    eq.prepare (48000.0, 80.0f, 12000.0f);
    eq.reset();
    runUnitBenchmark (state, [&eq] (float* samples, int n)
                      {
                          eq.processLowCut (samples, n);
                          eq.processHighCut (samples, n);
                      });
}
} // namespace

BENCHMARK (lowAndHighCut);
