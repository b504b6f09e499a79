// Stage control that arrives while a host is still building the instance must reach the host like
// any later change. This host holds its own thread inside the plug-in's instantiation: when the
// plug-in maps the URI of its first parameter through the host's URI map, the call waits while an
// OSC message switches the delay on and the plug-in's message thread has every chance to act on
// it. Afterwards the host runs blocks until the plug-in's event output tells it that "isDelayOn" is
// 1 (a patch:Set), as it tells of every parameter change it makes itself; a change made before the
// plug-in's wrapper listened to its parameters never would be. The instance's cleanup makes no
// call to the host, so there is no such hold on the way out.
//
//   tolven_lv2_instantiation_hold <bundle folder> <shared object>
#include "Lv2Host.h"
#include "../PluginStageControl.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
constexpr const char* pluginUri = "https://tolven.orvane.invalid/plugins/tolven";
constexpr auto messageThreadGrace = std::chrono::milliseconds (500);
constexpr auto portWait = std::chrono::seconds (30);
constexpr auto outputWait = std::chrono::seconds (3);

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_lv2_instantiation_hold: %s\n", message.c_str());
    return 1;
}

// The host's URI map, which holds the first mapping of a parameter's URI. The wrapper's own URIs
// under the plug-in's (its state, program and user-interface keys) are not parameters.
struct HoldingMap
{
    lv2host::UridTable table;
    std::string oscPrefix;
    // Set on the host's thread just before it instantiates; only that thread is held.
    std::atomic<bool> armed { false };
    std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<bool> held { false };
    std::string heldUri;
    bool sent = false;

    static bool isParameterUri (const char* uri)
    {
        const std::string text (uri), under = std::string (pluginUri) + ":";
        if (text.compare (0, under.size(), under) != 0)
            return false;
        const auto key = text.substr (under.size());
        return key != "StateString" && key != "Program" && key != "UI";
    }

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<HoldingMap*> (handle);
        if (self.armed.load() && std::this_thread::get_id() == self.hostThread && isParameterUri (uri)
            && ! self.held.exchange (true))
        {
            // Outside the table's lock: the plug-in's other threads may map meanwhile.
            self.heldUri = uri;
            self.sent = stagecontrol::sendOsc (self.oscPrefix, { "delay" });
            std::this_thread::sleep_for (messageThreadGrace);
        }
        return lv2host::UridTable::map (&self.table, uri);
    }
};

struct PatchSetUrids
{
    explicit PatchSetUrids (LV2_URID_Map& map)
        : object (map.map (map.handle, LV2_ATOM__Object)),
          urid (map.map (map.handle, LV2_ATOM__URID)),
          floatType (map.map (map.handle, LV2_ATOM__Float)),
          set (map.map (map.handle, LV2_PATCH__Set)),
          property (map.map (map.handle, LV2_PATCH__property)),
          value (map.map (map.handle, LV2_PATCH__value))
    {
    }

    const LV2_URID object, urid, floatType, set, property, value;
};

// The value of the last patch:Set of `parameter` in the sequence, if there is one.
bool findPatchSet (const LV2_Atom_Sequence& sequence, const PatchSetUrids& urids, LV2_URID parameter, float& value)
{
    bool found = false;
    LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
    {
        if (event->body.type != urids.object)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.set)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* newValue = nullptr;
        lv2_atom_object_get (object, urids.property, &property, urids.value, &newValue, 0);
        if (property != nullptr && property->type == urids.urid && newValue != nullptr && newValue->type == urids.floatType
            && reinterpret_cast<const LV2_Atom_URID*> (property)->body == parameter)
        {
            value = reinterpret_cast<const LV2_Atom_Float*> (newValue)->body;
            found = true;
        }
    }
    return found;
}

// One instance through the hold: empty when the host was told of the delay, the reason otherwise.
std::string holdOnce (const LV2_Descriptor& descriptor, const std::string& bundle, HoldingMap& holdingMap,
                      const lv2host::Features& features, LV2_URID_Map& map)
{
    lv2host::Ports ports (map);
    const PatchSetUrids urids (map);
    const LV2_URID delaySwitch = map.map (&holdingMap, (std::string (pluginUri) + ":isDelayOn").c_str());

    holdingMap.held = false;
    holdingMap.armed = true;
    LV2_Handle instance = descriptor.instantiate (&descriptor, 48000.0, bundle.c_str(), features.list);
    holdingMap.armed = false;
    if (instance == nullptr)
        return "instantiation failed";

    // Blocks until the event output reports the delay switch, for a bounded while.
    int blocks = 0;
    auto awaitDelaySwitch = [&] (float& value)
    {
        for (const auto giveUp = std::chrono::steady_clock::now() + outputWait; std::chrono::steady_clock::now() < giveUp;)
        {
            ports.prepareEvents();
            descriptor.run (instance, lv2host::Ports::blockSize);
            ++blocks;
            if (findPatchSet (ports.output(), urids, delaySwitch, value))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    };

    std::string problem;
    float value = 0.0f;
    if (! holdingMap.held)
    {
        problem = "the plug-in mapped no parameter URI while it was instantiated";
    }
    else if (! holdingMap.sent)
    {
        problem = "could not send the OSC message";
    }
    else
    {
        std::printf ("held inside instantiation at <%s>\n", holdingMap.heldUri.c_str());
        std::fflush (stdout);
        ports.connect (descriptor, instance);
        if (descriptor.activate != nullptr)
            descriptor.activate (instance);

        if (! awaitDelaySwitch (value))
        {
            // Why: one more message, now that the instance is whole, tells whether the first one
            // was acted on unseen or never arrived.
            problem = "the host was never told of the delay that OSC switched on during instantiation";
            if (! stagecontrol::sendOsc (holdingMap.oscPrefix, { "delay" }))
                problem += "; could not send a second message";
            else if (! awaitDelaySwitch (value))
                problem += "; a second /delay was not reported either";
            else if (value == 0.0f)
                problem += ": the plug-in switched it on unseen, a second /delay reports isDelayOn 0";
            else
                problem += "; the first message was lost, a second /delay reports isDelayOn " + std::to_string (value);
        }
        else if (value != 1.0f)
        {
            problem = "the host was told that isDelayOn is " + std::to_string (value);
        }
        if (descriptor.deactivate != nullptr)
            descriptor.deactivate (instance);
    }
    descriptor.cleanup (instance);

    if (problem.empty())
        std::printf ("the host was told that isDelayOn is 1 after %d blocks\n", blocks);
    return problem.empty() ? problem : problem + " (" + std::to_string (blocks) + " blocks)";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: tolven_lv2_instantiation_hold <bundle folder> <shared object>");
    const std::string bundle = std::string (argv[1]) + "/";

    std::string error;
    const LV2_Descriptor* descriptor = lv2host::loadDescriptor (argv[2], error);
    if (descriptor == nullptr)
        return fail (error);

    HoldingMap holdingMap;
    holdingMap.oscPrefix = stagecontrol::privateOscPrefix ("hold");
    LV2_URID_Map map { &holdingMap, &HoldingMap::map };
    const lv2host::Features features (map, lv2host::Ports::blockSize);

    const char* home = std::getenv ("HOME");
    const auto libraryFolder = std::filesystem::path (home != nullptr ? home : "/nonexistent") / "Documents" / "TOLVEN";
    if (! stagecontrol::writePrivateStageModeDocument (TOLVEN_STAGE_MODE_DOCUMENT, libraryFolder, holdingMap.oscPrefix))
        return fail ("cannot write the stage-mode document");

    // The instance must get the port: another program may still be letting it go.
    for (const auto giveUp = std::chrono::steady_clock::now() + portWait; ! stagecontrol::oscPortIsFree();)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return fail ("UDP port 9093 stayed taken by another program");
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    const auto problem = holdOnce (*descriptor, bundle, holdingMap, features, map);
    return problem.empty() ? 0 : fail (problem);
}
