// A small LV2 host that times run() of one plug-in on plucked-string input, so that TOLVEN's LV2 and
// another amplifier plug-in can be compared on the same machine in the same session.
//
//   tolven_lv2_timing URI [--rate 48000] [--block 128] [--seconds 60] [--warmup 2]
//                         [--juce-state FILE] [--set SYMBOL=VALUE ...]
//
// Features offered: urid:map/unmap, options (block lengths, sequence size, sample rate),
// boundedBlockLength and a worker that runs jobs at once on the calling thread (a timing run
// needs no real-time worker; the jobs are plug-in set-up work, not the per-sample cost).
// --juce-state hands a file's bytes to a JUCE plug-in's state interface as its state string,
// which is how a TOLVEN preset file reaches the plug-in.
// Prints one line: plugin URI, ns per sample (mean over all timed blocks), median block cost, times
// real time and the output level.
#include "../PluckedStrings.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Maps URIs to integer ids for the plug-in. Ids start at 1 because names holds an empty entry at
// index 0, and LV2 reserves 0.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names { "" };

    // A repeated URI returns its first id, so the keys mapped in main and the plug-in's own
    // lookups agree.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<UridTable*> (handle);
        auto found = self->ids.find (uri);
        if (found != self->ids.end())
            return found->second;
        // The new id equals the index its name is about to take in names, which is what unmap
        // relies on.
        const auto id = (LV2_URID) self->names.size();
        self->names.emplace_back (uri);
        self->ids.emplace (uri, id);
        return id;
    }

    // Returns null for ids never handed out; id 0 gives the empty name.
    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto* self = static_cast<UridTable*> (handle);
        return id < self->names.size() ? self->names[id].c_str() : nullptr;
    }
};

// Worker jobs run at once; their responses are delivered after the run() that scheduled them.
struct ImmediateWorker
{
    // Both fields are set after instantiation; until then, and for a plug-in without a worker,
    // schedule reports an unknown error.
    const LV2_Worker_Interface* interface = nullptr;
    LV2_Handle instance = nullptr;
    std::vector<std::vector<char>> responses;

    // Copies the bytes so they can be handed back after work has returned.
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        auto* self = static_cast<ImmediateWorker*> (handle);
        const auto* bytes = static_cast<const char*> (data);
        self->responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Runs work at once on the calling thread, inside run(). It passes respond, so responses are
    // queued rather than delivered in the middle of the run.
    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        auto* self = static_cast<ImmediateWorker*> (handle);
        if (self->interface == nullptr || self->interface->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return self->interface->work (self->instance, respond, self, size, data);
    }

    // Called after each run(). It hands the queued responses back in order, clears them and then
    // calls end_run; with no worker interface it does nothing.
    void deliver()
    {
        if (interface == nullptr)
            return;
        for (auto& response : responses)
            if (interface->work_response != nullptr)
                interface->work_response (instance, (uint32_t) response.size(), response.data());
        responses.clear();
        if (interface->end_run != nullptr)
            interface->end_run (instance);
    }
};

// Answers the plug-in's retrieve calls during state restore; only the one key gets an answer.
struct StateSource
{
    LV2_URID key = 0, stringType = 0;
    std::string text;

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* self = static_cast<StateSource*> (handle);
        if (key != self->key)
            return nullptr;
        *size = self->text.size() + 1;
        *type = self->stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The size counts the terminating null; the pointer stays valid while source lives, which
        // covers the restore call.
        return self->text.c_str();
    }
};

// JUCE's own text form of a memory block, which its LV2 state string uses: the byte count, a dot,
// then the bits taken six at a time from the lowest bit of the first byte up, each six written as
// one character of the table below.
std::string toJuceBase64 (const std::vector<unsigned char>& bytes)
{
    // The table has 64 characters, and index 0 maps to '.', so a zero group of six bits is written
    // as a dot.
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // For three bytes the result begins "3." and is followed by four characters, one for each six
    // of the 24 bits.
    std::string out = std::to_string (bytes.size()) + ".";
    const size_t numBits = bytes.size() * 8;
    for (size_t start = 0; start < numBits; start += 6)
    {
        unsigned value = 0;
        // Bit k of a group is bit (start+k) mod 8 of byte (start+k)/8. The last group may hold
        // fewer than six bits, and its missing high bits stay zero.
        for (size_t k = 0; k < 6 && start + k < numBits; ++k)
            value |= (unsigned) ((bytes[(start + k) >> 3] >> ((start + k) & 7)) & 1) << k;
        out += table[value];
    }
    return out;
}

// An atom sequence buffer: empty for inputs, with room for the plug-in's messages for outputs.
struct SequenceBuffer
{
    // uint64_t storage keeps the atom header 8-byte aligned; the byte count is rounded up to whole
    // words, so 65536 bytes give 8192 words.
    std::vector<uint64_t> storage;
    LV2_URID sequenceType = 0, chunkType = 0;

    explicit SequenceBuffer (size_t bytes) : storage ((bytes + 7) / 8) {}
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    void resetAsInput()
    {
        auto* seq = get();
        // The size covers only the body header, so the plug-in finds no events in the sequence.
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->atom.type = sequenceType;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }
    void resetAsOutput()
    {
        auto* seq = get();
        // An output announces its capacity as a Chunk whose size is the space after the atom
        // header, 65528 bytes for 65536. The plug-in overwrites this, so it is reset before every
        // run.
        seq->atom.size = (uint32_t) (storage.size() * 8 - sizeof (LV2_Atom));
        seq->atom.type = chunkType;
    }
};

// Every setup error ends here: one line on stderr, then exit status 2.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_lv2_timing: %s\n", message.c_str());
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        fail ("usage: tolven_lv2_timing URI [--rate R] [--block N] [--seconds S] [--warmup S] [--juce-state FILE] [--set SYMBOL=VALUE]");

    // Options after the URI may come in any order; a repeated option overrides the earlier one.
    const std::string uri = argv[1];
    double rate = 48000.0, seconds = 60.0, warmup = 2.0;
    int block = 128;
    std::string stateFile;
    std::map<std::string, float> settings;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // next consumes the following argument and fails when the option is the last one.
        auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
                fail ("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--rate")
            rate = std::atof (next().c_str());
        else if (arg == "--block")
            block = std::atoi (next().c_str());
        else if (arg == "--seconds")
            seconds = std::atof (next().c_str());
        else if (arg == "--warmup")
            warmup = std::atof (next().c_str());
        else if (arg == "--juce-state")
            stateFile = next();
        else if (arg == "--set")
        {
            const auto pair = next();
            const auto eq = pair.find ('=');
            if (eq == std::string::npos)
                fail ("--set wants SYMBOL=VALUE");
            // atof gives 0 for a value it cannot read; a repeated symbol keeps its last value.
            settings[pair.substr (0, eq)] = (float) std::atof (pair.c_str() + eq + 1);
        }
        else
            fail ("unknown option " + arg);
    }
    // atoi and atof return 0 for unreadable text, which these bounds then reject for the block
    // length, the rate and the duration.
    if (block < 1 || block > 8192 || rate < 8000.0 || seconds <= 0.0)
        fail ("block 1..8192, rate at least 8000, seconds above 0");

    LilvWorld* world = lilv_world_new();
    // Loads every bundle on the LV2 search path; the plug-in is then looked up by its URI.
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        fail ("no plug-in " + uri + " on LV2_PATH");

    UridTable urids;
    LV2_URID_Map map { &urids, UridTable::map };
    LV2_URID_Unmap unmap { &urids, UridTable::unmap };
    // The block may vary from 1 up to the chosen length, which is also given as nominal; every run
    // uses the full length.
    const int32_t minBlock = 1, maxBlock = block, sequenceSize = 65536;
    const float sampleRate = (float) rate;
    // The last entry, with a null value, ends the list.
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
          UridTable::map (&urids, LV2_ATOM__Int), &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          UridTable::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
          UridTable::map (&urids, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_BUF_SIZE__sequenceSize), sizeof (int32_t),
          UridTable::map (&urids, LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, UridTable::map (&urids, LV2_PARAMETERS__sampleRate), sizeof (float),
          UridTable::map (&urids, LV2_ATOM__Float), &sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    ImmediateWorker worker;
    LV2_Worker_Schedule schedule { &worker, ImmediateWorker::schedule };

    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    // This feature carries no data, only the promise that run() never gets more than maxBlock
    // frames.
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &scheduleFeature, nullptr };

    // The features array ends with nullptr; a null instance ends the program.
    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == nullptr)
        fail ("could not instantiate " + uri);
    worker.instance = lilv_instance_get_handle (instance);
    // A plug-in without a worker interface yields null here, and then schedule fails and deliver
    // does nothing.
    worker.interface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

    // Ports: audio inputs all carry the signal, audio outputs get their own buffers, control ports
    // their defaults (or --set values), atom inputs an empty sequence, atom outputs room to write.
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    // Ports the plug-in gives no range or default for come back as NaN, which the control branch
    // below handles.
    std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);

    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<SequenceBuffer> seqIn, seqOut;
    // With one slot reserved per port, emplace_back never reallocates the outer vectors while the
    // ports are being connected.
    audioIn.reserve (numPorts);
    audioOut.reserve (numPorts);
    seqIn.reserve (numPorts);
    seqOut.reserve (numPorts);
    const LV2_URID sequenceType = map.map (map.handle, LV2_ATOM__Sequence);
    const LV2_URID chunkType = map.map (map.handle, LV2_ATOM__Chunk);

    // Each port is connected by index, and a port of any other kind is connected to null.
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) block, 0.0f);
            lilv_instance_connect_port (instance, p, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            // A control takes its default, else its minimum, else 0; a port with no default and a
            // minimum of -1 starts at -1.
            float value = std::isnan (defaults[p]) ? (std::isnan (minimum[p]) ? 0.0f : minimum[p]) : defaults[p];
            if (auto found = settings.find (symbol); found != settings.end())
            {
                value = found->second;
                // Each matched setting is erased, so any left after the loop names a symbol with
                // no control port.
                settings.erase (found);
            }
            controls[p] = value;
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            auto& buffers = isInput ? seqIn : seqOut;
            buffers.emplace_back ((size_t) sequenceSize);
            buffers.back().sequenceType = sequenceType;
            buffers.back().chunkType = chunkType;
            lilv_instance_connect_port (instance, p, buffers.back().get());
        }
        else
            lilv_instance_connect_port (instance, p, nullptr);
    }
    // Only the first unmatched symbol, in key order, is reported.
    if (! settings.empty())
        fail ("no control port " + settings.begin()->first);
    if (audioIn.empty() || audioOut.empty())
        fail ("the plug-in has no audio input or output");

    if (! stateFile.empty())
    {
        std::ifstream in (stateFile, std::ios::binary);
        // An empty file is refused in the same way as an unreadable one.
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            fail ("cannot read " + stateFile);
        const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            fail ("the plug-in has no state interface");
        StateSource source;
        // The key is the plug-in URI with ":StateString" appended; retrieve answers only this key,
        // so restore finds nothing else.
        source.key = map.map (map.handle, (uri + ":StateString").c_str());
        source.stringType = map.map (map.handle, LV2_ATOM__String);
        // A three-byte preset becomes "3." followed by four characters.
        source.text = toJuceBase64 (bytes);
        const LV2_Feature* stateFeatures[] = { &mapFeature, &unmapFeature, nullptr };
        // Flags are 0, and only map and unmap are offered during restore; any status but success
        // ends the program.
        if (state->restore (lilv_instance_get_handle (instance), StateSource::retrieve, &source, 0, stateFeatures) != LV2_STATE_SUCCESS)
            fail ("the plug-in refused the state in " + stateFile);
    }

    // Activation comes after the state is restored and before every run.
    lilv_instance_activate (instance);

    const auto input = makePluckedStrings (rate, 60.0);
    size_t position = 0;
    // Each input audio port gets the same block. The sequences are reset on every call, because
    // the plug-in may have written into the output ones.
    auto runBlock = [&]
    {
        // Wraps instead of reading past the end; a partial last block is never played.
        if (position + (size_t) block > input.size())
            position = 0;
        for (auto& buffer : audioIn)
            std::copy (input.begin() + (long) position, input.begin() + (long) position + block, buffer.begin());
        position += (size_t) block;
        for (auto& seq : seqIn)
            seq.resetAsInput();
        for (auto& seq : seqOut)
            seq.resetAsOutput();
        lilv_instance_run (instance, (uint32_t) block);
        // Responses queued during this run() are delivered right after it, inside the timed span.
        worker.deliver();
    };

    // Warm-up in real time: background loaders (impulse responses, models) finish meanwhile.
    const long warmupBlocks = (long) (warmup * rate / block);
    // Sleeping one block period after each block paces the warm-up near real time: 128 samples at
    // 48 kHz sleep about 2.67 ms, and the default two seconds give 750 blocks.
    const auto blockPeriod = std::chrono::duration<double> (block / rate);
    for (long b = 0; b < warmupBlocks; ++b)
    {
        runBlock();
        std::this_thread::sleep_for (blockPeriod);
    }

    // At least one block is timed; the defaults give 60 × 48000 / 128 = 22,500 blocks.
    const long timedBlocks = std::max (1L, (long) (seconds * rate / block));
    std::vector<double> blockNs ((size_t) timedBlocks);
    double totalNs = 0.0, outputEnergy = 0.0;
    for (long b = 0; b < timedBlocks; ++b)
    {
        const auto t0 = std::chrono::steady_clock::now();
        runBlock();
        const auto t1 = std::chrono::steady_clock::now();
        // Each block's time is kept for the median, and the energy sum below lies outside the
        // clock.
        blockNs[(size_t) b] = std::chrono::duration<double, std::nano> (t1 - t0).count();
        totalNs += blockNs[(size_t) b];
        // Only the first audio output counts toward the level.
        for (float s : audioOut.front())
            outputEnergy += (double) s * s;
    }
    // nth_element puts only the middle element in place, without a full sort; with an even count
    // this is the upper of the two middle values.
    std::nth_element (blockNs.begin(), blockNs.begin() + timedBlocks / 2, blockNs.end());
    const double meanPerSample = totalNs / ((double) timedBlocks * block);
    // The median block's time is divided by the block length to give nanoseconds per sample.
    const double medianPerSample = blockNs[(size_t) timedBlocks / 2] / block;

    // The output level shows that the plug-in did process: a silent output usually means it was
    // not set up as intended (a missing model, response or state).
    const double outputRms = std::sqrt (outputEnergy / ((double) timedBlocks * block));
    // x_realtime is a sample's real duration over its cost: 1e9/48000 is about 20,833 ns, so 100
    // ns per sample reads as about 208. The 1e-30 keeps log10 finite on silence, which prints
    // about -600 dB.
    std::printf ("%s ns_per_sample=%.1f median_block_ns_per_sample=%.1f x_realtime=%.1f output_rms_db=%.1f\n", uri.c_str(),
                 meanPerSample, medianPerSample, 1e9 / rate / meanPerSample, 20.0 * std::log10 (outputRms + 1e-30));

    // Teardown runs in reverse order: deactivate, free the instance, then the nodes, then the
    // world.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { uriNode, audioClass, controlClass, inputClass, atomClass })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
