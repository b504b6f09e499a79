// Drives the VST3 build as a DAW loads and unloads an insert, round after round, each round on a
// thread of its own, while stage control arrives: OSC on the plug-in's port all the time and notes
// in every instance's event input. The next round starts building its instance while the one
// before tears its own down, so building and tearing down overlap on two host threads while the
// plug-in's message thread acts on the control. Exits with 0 when every round ran and produced
// finite audio.
//
//   tolven_vst3_lifecycle <path of the plug-in's shared object> [rounds]
#include "../PluginStageControl.h"
#include "Vst3MemoryStream.h"
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
// A round that takes longer than this to reach a step has hung (a plain round takes a tenth of a
// second, under ThreadSanitizer a few seconds).
constexpr auto roundTimeout = std::chrono::seconds (120);

// Its own OSC addresses, so that other programs listening on the port do not act on its messages.
const std::string oscPrefix = stagecontrol::privateOscPrefix ("vst3stress");

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_vst3_lifecycle: %s\n", message.c_str());
    return 1;
}

//==============================================================================
// The host as the plug-in sees it. One for the whole run; it outlives the module.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return vst3host::answerQuery (*this, Vst::IHostApplication_iid, iid, object);
    }

    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "tolven_vst3_lifecycle";
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }

    // Messages and attribute lists are not needed: component and controller find each other
    // through their connection points.
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }

private:
    std::atomic<uint32> references { 1 };
};

// What the controllers told the host, over all rounds. The plug-in may call from any thread.
struct EditCounts
{
    std::atomic<long> begin { 0 }, perform { 0 }, end { 0 }, restart { 0 };
};

EditCounts editCounts;

class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return vst3host::answerQuery (*this, Vst::IComponentHandler_iid, iid, object);
    }

    // Made on the heap: a controller may keep its reference longer than the round that made it.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { ++editCounts.begin; return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { ++editCounts.perform; return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { ++editCounts.end; return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { ++editCounts.restart; return kResultOk; }

private:
    std::atomic<uint32> references { 1 };
};

// The events of one block: room for a few, filled before the block, read by the plug-in during it.
class EventList final : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        return vst3host::answerQuery (*this, Vst::IEventList_iid, iid, object);
    }

    // Lives on the round's stack; the plug-in holds references only while a block lasts.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getEventCount() override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& event) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        event = events[index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& event) override
    {
        if (count == capacity)
            return kOutOfMemory;
        events[count++] = event;
        return kResultOk;
    }

    void clear() noexcept { count = 0; }

    void addNote (bool on, int16 pitch, int32 sampleOffset)
    {
        Vst::Event event {};
        event.sampleOffset = sampleOffset;
        if (on)
        {
            event.type = Vst::Event::kNoteOnEvent;
            event.noteOn = { 0, pitch, 0.0f, 0.8f, 0, -1 };
        }
        else
        {
            event.type = Vst::Event::kNoteOffEvent;
            event.noteOff = { 0, pitch, 0.0f, -1, 0.0f };
        }
        addEvent (event);
    }

private:
    static constexpr int32 capacity = 8;
    Vst::Event events[capacity] {};
    int32 count = 0;
};

template <typename Interface>
Interface* queryFrom (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}

//==============================================================================
// One insert's life on a thread of its own: built, played, torn down. The thread that made the
// round learns when the teardown begins (to start the next round then) and when the round ends.
class Round
{
public:
    Round (const vst3host::Module& moduleToUse, HostApplication& hostToUse, int roundIndex)
        : module (moduleToUse), host (hostToUse), index (roundIndex)
    {
        thread = std::thread ([this] { run(); });
    }

    ~Round()
    {
        if (thread.joinable())
            thread.join();
    }

    bool waitUntilTearingDown() { return waitFor (tearingDown); }

    // Joins the thread unless it hangs; the problem is readable after a true result.
    bool finish()
    {
        if (! waitFor (finished))
            return false;
        thread.join();
        return true;
    }

    const std::string& problem() const noexcept { return trouble; }
    int number() const noexcept { return index; }

private:
    void run()
    {
        trouble = play();
        tearDown();
        signal (finished);
    }

    std::string play()
    {
        component = module.createComponent();
        if (component == nullptr || component->initialize (&host) != kResultOk)
            return "the component did not initialise";

        TUID controllerId {};
        if (component->getControllerClassId (controllerId) != kResultOk)
            return "the component names no controller";
        void* object = nullptr;
        if (module.getFactory().createInstance (controllerId, Vst::IEditController_iid, &object) != kResultOk)
            return "no controller from the factory";
        controller = static_cast<Vst::IEditController*> (object);
        if (controller->initialize (&host) != kResultOk)
            return "the controller did not initialise";

        componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return "no connection points";
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        connected = true;

        handler = new ComponentHandler();
        controller->setComponentHandler (handler);

        vst3host::MemoryStream state;
        if (component->getState (&state) != kResultOk)
            return "the component wrote no state";
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&state);

        processor = queryFrom<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        if (processor == nullptr)
            return "no audio processor";
        Vst::SpeakerArrangement input = Vst::SpeakerArr::kStereo, output = Vst::SpeakerArr::kStereo;
        processor->setBusArrangements (&input, 1, &output, 1);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

        const double sampleRate = index % 2 == 0 ? 48000.0 : 44100.0;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (processor->setupProcessing (setup) != kResultOk)
            return "setupProcessing refused";
        if (component->setActive (true) != kResultOk)
            return "setActive (true) refused";
        active = true;
        processor->setProcessing (true);
        processing = true;

        return playBlocks (sampleRate);
    }

    std::string playBlocks (double sampleRate)
    {
        std::vector<float> in[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        std::vector<float> out[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        float* inputPointers[2] = { in[0].data(), in[1].data() };
        float* outputPointers[2] = { out[0].data(), out[1].data() };
        Vst::AudioBusBuffers inputBus {};
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputPointers;
        Vst::AudioBusBuffers outputBus {};
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outputPointers;

        EventList events;
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputEvents = &events;
        data.processContext = &context;

        uint32_t noise = 1u + (uint32_t) index;
        const int blocks = 60 + (index % 7) * 20;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                in[0][(size_t) i] = in[1][(size_t) i] = 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            }

            // Note 64 is the default document's tap tempo; note 60 is bound to nothing.
            events.clear();
            if (b % 8 == 0)
            {
                events.addNote (true, 64, 0);
                events.addNote (true, 60, blockSize / 2);
            }
            else if (b % 8 == 4)
            {
                events.addNote (false, 64, 0);
                events.addNote (false, 60, blockSize / 2);
            }

            if (processor->process (data) != kResultOk)
                return "process refused block " + std::to_string (b);
            context.projectTimeSamples += blockSize;

            for (const auto& channel : out)
                for (float s : channel)
                    if (! std::isfinite (s))
                        return "non-finite output in block " + std::to_string (b);

            // A device's pace, roughly, so the plug-in's message thread gets its share.
            if (b % 8 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return {};
    }

    // Undoes what play() got to, in a host's order; the next round may start building from here.
    void tearDown()
    {
        signal (tearingDown);

        if (processing)
            processor->setProcessing (false);
        if (active)
            component->setActive (false);
        if (connected)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        releaseAndClear (componentPoint);
        releaseAndClear (controllerPoint);
        releaseAndClear (processor);
        if (controller != nullptr)
            controller->terminate();
        releaseAndClear (controller);
        releaseAndClear (handler);
        if (component != nullptr)
            component->terminate();
        releaseAndClear (component);
    }

    void signal (bool& flag)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        flag = true;
        changed.notify_all();
    }

    bool waitFor (const bool& flag)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, roundTimeout, [&flag] { return flag; });
    }

    static constexpr int blockSize = 256;

    const vst3host::Module& module;
    HostApplication& host;
    const int index;

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    ComponentHandler* handler = nullptr;
    bool connected = false, active = false, processing = false;
    std::string trouble;

    std::mutex mutex;
    std::condition_variable changed;
    bool tearingDown = false, finished = false;
    std::thread thread;
};

// Ends the round and says what went wrong in it; a round that hangs ends the program, as its
// thread cannot be joined.
bool finishRound (std::unique_ptr<Round>& round, std::string& problem)
{
    if (round == nullptr)
        return true;
    if (! round->finish())
    {
        fail ("round " + std::to_string (round->number()) + " did not finish its teardown in time");
        std::_Exit (1);
    }
    if (problem.empty() && ! round->problem().empty())
        problem = "round " + std::to_string (round->number()) + ": " + round->problem();
    round.reset();
    return problem.empty();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: tolven_vst3_lifecycle <shared object> [rounds]");
    const int rounds = argc > 2 ? std::max (1, std::atoi (argv[2])) : 30;

    // Declared before the module, which hands the host to the factory and lets go of it at the end.
    HostApplication host;
    const vst3host::Module module (argv[1]);
    if (! module.error().empty())
        return fail (module.error());
    if (auto* factory = queryFrom<IPluginFactory3> (&module.getFactory(), IPluginFactory3_iid))
    {
        factory->setHostContext (&host);
        factory->release();
    }

    const std::filesystem::path libraryFolder = std::filesystem::path (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "/nonexistent")
                                                 / "Documents" / "TOLVEN";
    stagecontrol::OscSender oscSender (oscPrefix, { "next_scene", "slot_1", "delay", "amp_ch", "slot_2",
                                                    "reverb", "tuner", "compressor", "overdrive", "chorus" });
    std::unique_ptr<Round> previous;
    std::string problem;
    for (int r = 0; r < rounds && problem.empty(); ++r)
    {
        // Now and then a first start: the library is installed again, while no instance lives.
        if (r % 5 == 0)
        {
            if (! finishRound (previous, problem))
                break;
            std::error_code ignored;
            std::filesystem::remove_all (libraryFolder, ignored);
            if (! stagecontrol::writePrivateStageModeDocument (TOLVEN_STAGE_MODE_DOCUMENT, libraryFolder, oscPrefix))
                return fail ("cannot write the stage-mode document");
        }

        // This round builds while the one before tears down.
        auto current = std::make_unique<Round> (module, host, r);
        finishRound (previous, problem);
        if (! current->waitUntilTearingDown())
        {
            fail ("round " + std::to_string (r) + " did not reach its teardown in time");
            std::_Exit (1);
        }
        previous = std::move (current);
    }
    finishRound (previous, problem);
    if (! problem.empty())
        return fail (problem);

    std::printf ("%d rounds of build, play and tear down on overlapping threads; the host saw %ld begin, "
                 "%ld perform and %ld end edits and %ld restarts\n",
                 rounds, editCounts.begin.load(), editCounts.perform.load(), editCounts.end.load(),
                 editCounts.restart.load());
    return 0;
}
