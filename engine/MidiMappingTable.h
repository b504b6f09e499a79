#pragma once

#include <juce_core/juce_core.h>

// The MIDI binding of each of the twenty stage-mode actions.
struct MidiMappingTable
{
    static constexpr int numActions = 20;
    static constexpr int noBinding = -1;

    // The first data byte of the message (program, controller or note number).
    int actionNumbers[numActions];
    // 0 program change, 1 control change, 2 note on, 3 note off; noBinding when the text names no type.
    int actionTypes[numActions];
    juce::String typePrefixes[4];
    juce::String subTypePrefixes[4];

    MidiMappingTable()
    {
        for (int i = 0; i < numActions; ++i)
        {
            actionNumbers[i] = 0;
            actionTypes[i] = noBinding;
        }
    }
};
