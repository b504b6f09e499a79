#pragma once

#include <juce_core/juce_core.h>

#include <limits>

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

    /** The longest text that can name a binding. The longest the program writes is about twenty
        characters ("CC CTRL " and a ten-digit number); a document edited by hand may hold anything. */
    static constexpr int maxTextBytes = 64;

    /** Binds one action from a mapping text such as "PC 17", "CC CTRL 7" or "CC OFF 64". A text
        that names neither "PC " nor "CC ", or that is longer than any mapping text, leaves the
        action without a binding. */
    void setFromText (int action, const juce::String& text)
    {
        if (action < 0 || action >= numActions)
            return;

        if (text.getNumBytesAsUTF8() > (size_t) maxTextBytes)
        {
            actionNumbers[action] = 0;
            actionTypes[action] = noBinding;
            return;
        }

        actionNumbers[action] = trailingNumber (text);

        if (text.contains ("PC "))
            actionTypes[action] = 0;
        else if (text.contains ("CC "))
            actionTypes[action] = text.contains ("CTRL ") ? 1 : (text.contains ("OFF ") ? 3 : 2);
        else
            actionTypes[action] = noBinding;
    }

    /** The decimal number that ends the text, negative when a '-' stands right before its digits,
        0 when the text does not end in a digit. Saturates instead of overflowing: such numbers
        are never matched by a message anyway. */
    static int trailingNumber (const juce::String& text)
    {
        // On the UTF-8 bytes: indexing a juce::String by character walks it from the start each time.
        // An ASCII digit or '-' byte is never part of a longer character's bytes.
        const char* const bytes = text.toRawUTF8();
        const auto end = text.getNumBytesAsUTF8();
        auto start = end;
        while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
            --start;

        constexpr juce::int64 limit = std::numeric_limits<int>::max();
        juce::int64 value = 0;
        for (auto i = start; i < end; ++i)
            value = juce::jmin (limit, value * 10 + (bytes[i] - '0'));

        if (start > 0 && start < end && bytes[start - 1] == '-')
            value = -value;
        return (int) value;
    }
};
