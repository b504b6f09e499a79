/*
 * Checks the processor's fixed surface: its 85 parameters against a table, its answers to the host
 * framework, its bus layouts, and the step from level parameters to linear gains. It also covers
 * which parameter changes mark the preset modified, and how a change made off the message thread
 * reaches the editor's hook. The table's order matters, because row i is checked against the
 * processor's parameter i. The slot names are built into a function-local static vector, because
 * each row keeps a raw pointer to its name.
 */
#include "TestSupport.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

using testsupport::setParameter;

namespace
{
struct Row
{
    const char* id;
    char kind; // 'f' continuous, 'b' switch
    // For switches only defaultValue is read, as on or off.
    float minimum, maximum, defaultValue;
};

std::vector<Row> goldenParameters()
{
    std::vector<Row> rows = {
        { "inputGaindB", 'f', -20, 20, 0 }, { "outputGaindB", 'f', -20, 20, 0 },
        { "fxVisible", 'f', 0, 3, 1 }, { "isTunerMuted", 'b', 0, 1, 1 },
        { "tunerPitch", 'f', 432, 445, 440 }, { "isDynControlOn", 'b', 0, 1, 1 },
        { "dynBal", 'f', 0, 1, 0.5f }, { "dynSmooth", 'f', 0, 1, 0.5f },
    };
    // Per slot: minimum, maximum, rhythm default and lead default; slots 1 and 3 range over -12 to
    // 12.
    const float slot[10][4] = { { 0, 1, 0.25f, 0.75f }, { -12, 12, -3, 1 }, { 0, 1, 0.25f, 0.75f }, { -12, 12, -3, 1 },
                                { 0, 1, 0.25f, 0.75f }, { 0, 1, 0.5f, 0.8f }, { 0, 1, 0.2f, 0.9f }, { 0, 1, 0.2f, 0.9f },
                                { 0, 1, 0.1f, 0.5f }, { 0, 1, 0.1f, 0.5f } };
    static std::vector<std::string> names; // keeps the c_str()s alive
    names.clear();
    // 10 slots of 3 names is exactly 30. Reserving that up front means push_back never
    // reallocates, so every c_str() already stored in a row stays valid.
    names.reserve (30);
    for (int i = 0; i < 10; ++i)
    {
        names.push_back ("isDynOn_" + std::to_string (i));
        rows.push_back ({ names.back().c_str(), 'b', 0, 1, 0 });
        names.push_back ("dynRhytmVal_" + std::to_string (i));
        rows.push_back ({ names.back().c_str(), 'f', slot[i][0], slot[i][1], slot[i][2] });
        names.push_back ("dynLeadVal_" + std::to_string (i));
        rows.push_back ({ names.back().c_str(), 'f', slot[i][0], slot[i][1], slot[i][3] });
    }
    const Row rest[] = {
        { "isLowCutOn", 'b', 0, 1, 0 }, { "lowCutFreq", 'f', 50, 150, 60 }, { "isHighCutOn", 'b', 0, 1, 0 },
        { "highCutFreq", 'f', 6000, 20000, 16000 }, { "isGateOn", 'b', 0, 1, 0 }, { "gateThreshold", 'f', -90, -40, -80 },
        { "isCompOn", 'b', 0, 1, 0 }, { "compCompression", 'f', 0, 1, 0.6f }, { "isOverdriveOn", 'b', 0, 1, 0 },
        { "odDrive", 'f', 0, 1, 0.5f }, { "odTone", 'f', 0, 1, 0.5f }, { "odLevel", 'f', 0, 1, 0.5f },
        { "isAmpOn", 'b', 0, 1, 0 }, { "ch1orCh2", 'b', 0, 1, 0 }, { "gain_1", 'f', 0, 1, 0.5f },
        { "volume_1", 'f', -12, 12, 0 }, { "treble_1", 'f', -9, 9, 0 }, { "middle_1", 'f', -9, 9, 0 },
        { "bass_1", 'f', -9, 9, 0 }, { "gain_2", 'f', 0, 1, 0.5f }, { "volume_2", 'f', -12, 12, 0 },
        { "treble_2", 'f', -9, 9, 0 }, { "middle_2", 'f', -9, 9, 0 }, { "bass_2", 'f', -9, 9, 0 },
        { "isCabOn", 'b', 0, 1, 0 }, { "isChorusOn", 'b', 0, 1, 0 }, { "isChorusMonoStereo", 'f', 0, 2, 0 },
        { "chorusLevel", 'f', 0, 1, 0.8f }, { "chorusRate", 'f', 0, 1, 0.3f }, { "chorusDepth", 'f', 0, 1, 0.4f },
        { "isPhaserOn", 'b', 0, 1, 0 }, { "isPhaserMonoStereo", 'f', 0, 2, 0 }, { "phaserLevel", 'f', 0, 1, 0.8f },
        { "phaserRate", 'f', 0, 1, 0.5f }, { "phaserDepth", 'f', 0, 1, 0.5f }, { "isDelayOn", 'b', 0, 1, 0 },
        { "isDelaySyncOn", 'b', 0, 1, 1 }, { "isDelayDigitalAnalog", 'b', 0, 1, 0 }, { "isDelayMonoStereo", 'b', 0, 1, 1 },
        { "isDelaySpillOverOn", 'b', 0, 1, 0 }, { "delayLevel", 'f', 0, 1, 0.2f }, { "delayFeedback", 'f', 0, 1, 0.25f },
        { "delayTimeDivision", 'f', 0, 14, 8 }, { "delayBpm", 'f', 40, 180, 80 }, { "isReverbOn", 'b', 0, 1, 0 },
        { "isReverbSpillOverOn", 'b', 0, 1, 0 }, { "reverbLevel", 'f', 0, 1, 0.25f },
    };
    rows.insert (rows.end(), std::begin (rest), std::end (rest));
    return rows;
}
} // namespace

TEST (ProcessorCore, ParameterLayoutMatchesTheGoldenTable)
{
    VxPluginAudioProcessor processor;
    const auto rows = goldenParameters();
    const auto& params = processor.getParameters();
    // 8 leading rows, 30 slot rows and 47 rows in rest make 85.
    ASSERT_EQ (rows.size(), 85u);
    ASSERT_EQ (params.size(), 85);

    int floats = 0, switches = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (row.id));
        EXPECT_EQ (withId->getVersionHint(), 1);
        const juce::String id (row.id);
        // The name is the ID with its first letter raised, so "odDrive" must be named "OdDrive".
        EXPECT_EQ (withId->getName (100), id.substring (0, 1).toUpperCase() + id.substring (1));

        if (row.kind == 'f')
        {
            ++floats;
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (f, nullptr);
            EXPECT_FLOAT_EQ (f->range.start, row.minimum);
            EXPECT_FLOAT_EQ (f->range.end, row.maximum);
            EXPECT_FLOAT_EQ (f->range.interval, 0.01f);
            EXPECT_FLOAT_EQ (f->range.skew, 1.0f);
            // The default is read through the base-class interface, which gives it normalised to
            // 0..1, then mapped back into the range before comparing.
            EXPECT_NEAR (f->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (f)->getDefaultValue()), row.defaultValue, 1e-5);
        }
        else
        {
            ++switches;
            auto* b = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (b)->getDefaultValue() > 0.5f, row.defaultValue > 0.5f);
        }
    }
    // 6 leading, 20 slot and 30 remaining floats make 56; 2, 10 and 17 switches make 29.
    EXPECT_EQ (floats, 56);
    EXPECT_EQ (switches, 29);

    // 85 parameters less the five globals leaves 80, starting with isDynControlOn, the first
    // parameter after the globals, and ending with the table's last row.
    ASSERT_EQ (processor.presetParameterIds.size(), 80);
    for (const auto& global : processor.globalParameterIds)
        EXPECT_FALSE (processor.presetParameterIds.contains (global));
    EXPECT_EQ (processor.presetParameterIds[0], "isDynControlOn");
    EXPECT_EQ (processor.presetParameterIds[79], "reverbLevel");
    // The slots run 0 to 9 only.
    EXPECT_EQ (processor.apvts.getParameter ("isDynOn_10"), nullptr);
}

TEST (ProcessorCore, AnswersTheFrameworksQuestions)
{
    VxPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "TOLVEN");
    EXPECT_EQ (processor.getNumPrograms(), 21);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "TOLVEN_STATE");

    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "Next Scene");
    EXPECT_EQ (processor.getProgramName (20), "Tap Tempo");
    // Both out-of-range program numbers, 21 and -1, get an empty name.
    EXPECT_EQ (processor.getProgramName (21), "");
    EXPECT_EQ (processor.getProgramName (-1), "");

    for (int program : { 0, 3, 25, -1 })
    {
        processor.setCurrentProgram (program);
        // The current program stays 0 whatever is requested, including the in-range 3.
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }
}

TEST (ProcessorCore, BusLayoutsStandaloneAndHosted)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout from input and output channel sets; an empty list gives a layout with no bus
    // on that side.
    auto layout = [] (std::vector<Set> ins, std::vector<Set> outs)
    {
        juce::AudioProcessor::BusesLayout l;
        for (auto& s : ins) l.inputBuses.add (s);
        for (auto& s : outs) l.outputBuses.add (s);
        return l;
    };

    struct Case { std::vector<Set> ins, outs; bool standalone, hosted; };
    // Hosted, a mono or stereo input to a stereo output is accepted; standalone, only mono to
    // stereo is. Every other case is refused in both.
    const Case cases[] = {
        { { Set::mono() }, { Set::stereo() }, true, true },
        { { Set::stereo() }, { Set::stereo() }, false, true },
        { { Set::mono() }, { Set::mono() }, false, false },
        { { Set::discreteChannels (3) }, { Set::stereo() }, false, false },
        { {}, { Set::stereo() }, false, false },
        { { Set::mono() }, {}, false, false },
        { { Set::disabled() }, { Set::stereo() }, false, false },
    };

    {
        VxPluginAudioProcessor hosted;
        EXPECT_EQ (hosted.getBus (true, 0)->getDefaultLayout(), Set::stereo());
        for (const auto& c : cases)
            EXPECT_EQ (hosted.checkBusesLayoutSupported (layout (c.ins, c.outs)), c.hosted);
    }
    {
        // While this object lives, the processor is built as the standalone one, which defaults to
        // a mono input.
        testsupport::ScopedStandalone standalone;
        VxPluginAudioProcessor processor;
        EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::mono());
        for (const auto& c : cases)
            EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.ins, c.outs)), c.standalone);
    }
}

// The plug-in format decides the default input: the VST3 starts mono (hosts pass the channel count
// they read before choosing an arrangement), the LV2 keeps the stereo input its ports are made from.
TEST (ProcessorCore, DefaultInputFollowsThePluginFormat)
{
    using Set = juce::AudioChannelSet;
    struct Case { juce::AudioProcessor::WrapperType format; Set input; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, Set::mono() },
        { juce::AudioProcessor::wrapperType_LV2, Set::stereo() },
        { juce::AudioProcessor::wrapperType_Undefined, Set::stereo() },
    };

    // A global the constructor reads, so it is set before each construction and put back right
    // after.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    for (const auto& c : cases)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = c.format;
        VxPluginAudioProcessor processor;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;

        EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), c.input) << (int) c.format;
        EXPECT_EQ (processor.getMainBusNumInputChannels(), c.input.size()) << (int) c.format;
        // Whatever the default, both mono and stereo inputs to a stereo output are accepted.
        for (const auto& input : { Set::mono(), Set::stereo() })
            EXPECT_TRUE (processor.checkBusesLayoutSupported ({ { input }, { Set::stereo() } })) << (int) c.format;
    }
}

TEST (ProcessorCore, LevelParametersBecomeLinearGains)
{
    VxPluginAudioProcessor processor;
    setParameter (processor.apvts, "inputGaindB", -20.0f);
    // -20 dB becomes 10^(-20/20) = 0.1, +20 dB becomes 10, and 0 dB gives exactly 1.
    EXPECT_NEAR (processor.inputGain.load(), 0.1f, 1e-4);
    setParameter (processor.apvts, "outputGaindB", 0.0f);
    EXPECT_EQ (processor.outputGain.load(), 1.0f);
    setParameter (processor.apvts, "outputGaindB", 20.0f);
    EXPECT_NEAR (processor.outputGain.load(), 10.0f, 1e-3);
}

TEST (ProcessorCore, OnlyPresetParametersMarkThePresetModified)
{
    VxPluginAudioProcessor processor;
    for (const char* global : { "inputGaindB", "outputGaindB", "fxVisible", "isTunerMuted", "tunerPitch" })
    {
        // Each global is pushed to the end of its range, and none of them marks the preset.
        setParameter (processor.apvts, global, processor.apvts.getParameterRange (global).end);
        EXPECT_FALSE (processor.presetModified.load()) << global;
    }

    setParameter (processor.apvts, "odDrive", 0.9f);
    EXPECT_TRUE (processor.presetModified.load());

    processor.presetModified = false;
    processor.trackModifications = false;
    setParameter (processor.apvts, "odDrive", 0.1f);
    // With tracking off, a preset parameter change leaves the mark alone.
    EXPECT_FALSE (processor.presetModified.load());
}

TEST (ProcessorCore, ModificationOffTheMessageThreadDefersTheHook)
{
    VxPluginAudioProcessor processor;
    std::atomic<int> hookCalls { 0 };
    processor.onPresetModified = [&] { ++hookCalls; };

    std::thread automation ([&] { setParameter (processor.apvts, "odTone", 0.9f); });
    automation.join();

    // The mark is set at once, even from a thread other than the message thread.
    EXPECT_TRUE (processor.presetModified.load());
    // No editor is open, so the deferred hook does not run either.
    testsupport::pumpFor (50);
    EXPECT_EQ (hookCalls.load(), 0);

    // With an editor open the hook runs once the message thread runs, and only there.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The editor's first start loads the default preset; changes count once that load settled.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return processor.trackModifications.load(); }));
    std::atomic<bool> ranOffTheMessageThread { false };
    // Records whether the hook ever runs off the message thread.
    processor.onPresetModified = [&]
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ranOffTheMessageThread = true;
        ++hookCalls;
    };
    std::thread moreAutomation ([&] { setParameter (processor.apvts, "odTone", 0.2f); });
    moreAutomation.join();
    // Right after the automation thread ends the hook has not run; it waits for the message loop.
    EXPECT_EQ (hookCalls.load(), 0);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return hookCalls.load() > 0; }));
    testsupport::pumpFor (50);
    // Pumping longer adds no second call, so one change runs the hook once.
    EXPECT_EQ (hookCalls.load(), 1);
    EXPECT_FALSE (ranOffTheMessageThread.load());
    // Cleared so that no later call can reach a lambda whose captured locals go out of scope at
    // the end of the test.
    processor.onPresetModified = nullptr;
}

TEST (ProcessorCore, BindParametersTakesTheVisiblePage)
{
    VxPluginAudioProcessor processor;
    EXPECT_EQ (processor.visiblePage, 1);
    setParameter (processor.apvts, "fxVisible", 2.7f);
    processor.bindParameters();
    // fxVisible 2.7 gives page 2, not 3, so the stored value is truncated rather than rounded.
    EXPECT_EQ (processor.visiblePage, 2);
}
