#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace recordedoutput
{
// Keeps every `step`th sample of a rendering, the part a recording holds.
inline void keepEvery (std::vector<float>& kept, const std::vector<float>& rendering, size_t step)
{
    for (size_t i = 0; i < rendering.size(); i += step)
        kept.push_back (rendering[i]);
}

// Compares a rendering with the one recorded in tests/data/<name> (raw 32-bit floats) from the code
// as it stood when a unit's sample loop was reworked for speed: every sample must stay within
// `relative` of the recording's peak. TOLVEN_WRITE_RECORDINGS=1 writes the file anew instead.
inline void expectMatchesRecording (const char* name, const std::vector<float>& kept, float relative)
{
    const juce::File file (juce::String (TOLVEN_TEST_DATA_DIR) + "/" + name);
    if (juce::SystemStats::getEnvironmentVariable ("TOLVEN_WRITE_RECORDINGS", {}) == "1")
    {
        ASSERT_TRUE (file.replaceWithData (kept.data(), kept.size() * sizeof (float)));
        GTEST_SKIP() << name << " written";
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << name;
    ASSERT_EQ (stored.getSize(), kept.size() * sizeof (float)) << name;
    const auto* recorded = static_cast<const float*> (stored.getData());

    float peak = 0.0f;
    for (size_t i = 0; i < kept.size(); ++i)
        peak = std::max (peak, std::abs (recorded[i]));
    ASSERT_GT (peak, 0.01f) << name;

    // A NaN counts as the largest deviation.
    auto deviation = [&] (size_t i)
    {
        const float d = std::abs (kept[i] - recorded[i]);
        return d == d ? d : INFINITY;
    };
    size_t worst = 0, equal = 0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (deviation (i) > deviation (worst))
            worst = i;
        equal += kept[i] == recorded[i] ? 1 : 0;
    }
    testing::Test::RecordProperty (std::string (name) + "_identical", std::to_string (equal) + " of " + std::to_string (kept.size()));
    testing::Test::RecordProperty (std::string (name) + "_worst_relative", juce::String (deviation (worst) / peak, 3, true).toStdString());
    EXPECT_LE (deviation (worst), relative * peak)
        << name << ": kept sample " << worst << " is " << kept[worst] << ", recorded " << recorded[worst]
        << " (peak " << peak << ")";
}
} // namespace recordedoutput
