#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/*  Parameter ranges that turn a value which is not a finite number into the parameter's default.

    A host may set any float through the plug-in interface, NaN and infinities included. The
    parameter tree's raw values, which block processing reads without checks, are taken from the
    range's conversions, so a range that never converts to a non-finite value keeps every raw
    value finite, whichever way the value arrived. Finite values convert exactly as the plain
    linear range with the same interval does.
*/
struct VxFiniteRange
{
    static juce::NormalisableRange<float> make (float minimum, float maximum, float defaultValue, float interval)
    {
        juce::NormalisableRange<float> range (
            minimum, maximum,
            [defaultValue] (float start, float end, float proportion)
            { return std::isfinite (proportion) ? start + (end - start) * proportion : defaultValue; },
            [defaultValue] (float start, float end, float value)
            { return ((std::isfinite (value) ? value : defaultValue) - start) / (end - start); },
            [defaultValue, interval] (float start, float end, float value)
            {
                if (! std::isfinite (value))
                    return defaultValue;
                if (interval > 0.0f)
                    value = start + interval * std::floor ((value - start) / interval + 0.5f);
                return value <= start || end <= start ? start : (value >= end ? end : value);
            });
        range.interval = interval;
        return range;
    }
};

/** A switch whose range converts values that are not finite numbers to its default. */
class VxBoolParameter : public juce::AudioParameterBool
{
public:
    VxBoolParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue)
        : juce::AudioParameterBool (id, name, defaultValue),
          finiteRange (VxFiniteRange::make (0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, 1.0f))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return finiteRange; }

private:
    const juce::NormalisableRange<float> finiteRange;
};
