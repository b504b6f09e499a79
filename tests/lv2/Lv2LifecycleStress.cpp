// Drives the LV2 build without JACK, as a host would: loads the plug-in once, then instantiates,
// runs and destroys it many times while OSC control arrives on its port and MIDI in its event
// input. Every round runs on a thread of its own, as hosts build and destroy instances on whatever
// thread they have at hand, and the next round starts instantiating while the one before it cleans
// up, so that a second instance is being built while the first goes away. Every fifth round starts
// alone, after the library folder has been deleted, as a first start after installation.
// Exits with 0 when every round produced finite audio.
//
//   tolven_lv2_stress <bundle folder> <shared object> [rounds]
#include "Lv2Host.h"
#include "../PluginStageControl.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_lv2_stress: %s\n", message.c_str());
    return 1;
}

// A flag one thread sets and others wait for.
class Signal
{
public:
    void set()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        isSet = true;
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return isSet; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isSet = false;
};

const std::vector<std::string> stageActions { "next_scene", "slot_1", "slot_2", "delay", "amp_ch", "reverb", "tuner", "compressor" };

struct Plugin
{
    const LV2_Descriptor* descriptor = nullptr;
    std::string bundle;
    LV2_URID_Map* map = nullptr;
    const LV2_Feature* const* features = nullptr;
    std::string oscPrefix;
};

// One instance's life on its own thread: instantiate, connect, activate, blocks with program
// changes, deactivate, clean up. Before its teardown it tells the host loop so, and waits until the
// next round's thread has started; then a burst of stage control keeps the plug-in's message thread
// busy while the instance goes.
class Round
{
public:
    Round (const Plugin& pluginIn, int numberIn, Round* predecessorIn)
        : plugin (pluginIn), number (numberIn), predecessor (predecessorIn)
    {
        thread = std::thread ([this] { run(); });
    }

    ~Round()
    {
        successorStarted.set();
        if (thread.joinable())
            thread.join();
    }

    // Waits for the round's end; a round whose successor does not overlap it is let go first.
    void join (bool withSuccessor)
    {
        if (! withSuccessor)
            successorStarted.set();
        thread.join();
    }

    Signal teardownBegins, successorStarted;
    std::string failure;

private:
    void run()
    {
        if (predecessor != nullptr)
            predecessor->successorStarted.set();

        lv2host::Ports ports (*plugin.map);
        const LV2_Descriptor& descriptor = *plugin.descriptor;
        LV2_Handle instance = descriptor.instantiate (&descriptor, number % 2 == 0 ? 48000.0 : 44100.0,
                                                      plugin.bundle.c_str(), plugin.features);
        if (instance == nullptr)
        {
            failure = "instantiation failed in round " + std::to_string (number);
            teardownBegins.set();
            return;
        }
        ports.connect (descriptor, instance);
        if (descriptor.activate != nullptr)
            descriptor.activate (instance);

        uint32_t noise = 1u + (uint32_t) number;
        const int blocks = 24 + (number % 5) * 8;
        for (int b = 0; b < blocks && failure.empty(); ++b)
        {
            for (int i = 0; i < lv2host::Ports::blockSize; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                ports.in[0][(size_t) i] = ports.in[1][(size_t) i] = 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            }
            // Every eighth block carries a program change for the message thread.
            ports.prepareEvents (b % 8 == 0 ? (b / 8 + number) % 20 : -1);

            descriptor.run (instance, lv2host::Ports::blockSize);
            for (const auto& channel : ports.out)
                for (float s : channel)
                    if (! std::isfinite (s))
                        failure = "non-finite output in round " + std::to_string (number);

            // A device's pace, roughly, so that the plug-in's message thread gets its share.
            if (b % 4 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        teardownBegins.set();
        successorStarted.wait();
        stagecontrol::sendOsc (plugin.oscPrefix, stageActions);
        stagecontrol::sendOsc (plugin.oscPrefix, stageActions);
        if (descriptor.deactivate != nullptr)
            descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    const Plugin& plugin;
    const int number;
    Round* const predecessor;
    std::thread thread;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: tolven_lv2_stress <bundle folder> <shared object> [rounds]");
    const int rounds = argc > 3 ? std::max (1, std::atoi (argv[3])) : 40;

    Plugin plugin;
    plugin.bundle = std::string (argv[1]) + "/";
    std::string error;
    plugin.descriptor = lv2host::loadDescriptor (argv[2], error);
    if (plugin.descriptor == nullptr)
        return fail (error);

    // The plug-in maps from its own threads too; the table is locked.
    lv2host::UridTable table;
    LV2_URID_Map map { &table, &lv2host::UridTable::map };
    lv2host::Features features (map, lv2host::Ports::blockSize);
    plugin.map = &map;
    plugin.features = features.list;

    const char* home = std::getenv ("HOME");
    const auto libraryFolder = std::filesystem::path (home != nullptr ? home : "/nonexistent") / "Documents" / "TOLVEN";
    plugin.oscPrefix = stagecontrol::privateOscPrefix ("stress");
    stagecontrol::OscSender oscSender (plugin.oscPrefix, stageActions);

    std::unique_ptr<Round> previous;
    for (int round = 0; round < rounds; ++round)
    {
        if (round % 5 == 0)
        {
            // A first start: no instance lives while the library is deleted and installed again.
            if (previous != nullptr)
            {
                previous->join (false);
                if (! previous->failure.empty())
                    return fail (previous->failure);
                previous.reset();
            }
            std::error_code ignored;
            std::filesystem::remove_all (libraryFolder, ignored);
            if (! stagecontrol::writePrivateStageModeDocument (TOLVEN_STAGE_MODE_DOCUMENT, libraryFolder, plugin.oscPrefix))
                return fail ("cannot write the stage-mode document");
            previous = std::make_unique<Round> (plugin, round, nullptr);
            continue;
        }

        // The next instance is built while the one before it is torn down.
        previous->teardownBegins.wait();
        auto next = std::make_unique<Round> (plugin, round, previous.get());
        previous->join (true);
        if (! previous->failure.empty())
            return fail (previous->failure);
        previous = std::move (next);
    }
    previous->join (false);
    if (! previous->failure.empty())
        return fail (previous->failure);

    std::printf ("%d rounds of instantiate, run and clean up, each on its own thread\n", rounds);
    return 0;
}
