// Reading the MIDI mapping texts of a stage-mode document, which a player may have edited by hand:
// the cost must grow with the text's length, not with its square.
#include "MidiMappingTable.h"

#include <benchmark/benchmark.h>

static void mappingText (benchmark::State& state)
{
    const auto text = "PC " + juce::String::repeatedString ("7", (int) state.range (0));
    MidiMappingTable table;
    for (auto _ : state)
    {
        table.setFromText (3, text);
        benchmark::DoNotOptimize (table.actionNumbers[3]);
        benchmark::DoNotOptimize (MidiMappingTable::trailingNumber (text));
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (mappingText)->RangeMultiplier (10)->Range (10, 100000)->Complexity();
