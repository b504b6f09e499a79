// What an LV2 host gives every plug-in it loads: the plug-in's descriptor from its shared object,
// a URI map, the features the plug-in asks for and buffers for its ports. Header-only, for the
// test hosts in this folder.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{
// The host's URI table; plug-in threads may map too.
struct UridTable
{
    std::mutex mutex;
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& table = *static_cast<UridTable*> (handle);
        const std::lock_guard<std::mutex> lock (table.mutex);
        for (size_t i = 0; i < table.uris.size(); ++i)
            if (table.uris[i] == uri)
                return (LV2_URID) (i + 1);
        table.uris.emplace_back (uri);
        return (LV2_URID) table.uris.size();
    }
};

// The first plug-in of a shared object, or null with the reason in `error`. The library stays
// loaded for the life of the process, as hosts keep it.
inline const LV2_Descriptor* loadDescriptor (const char* sharedObject, std::string& error)
{
    void* library = ::dlopen (sharedObject, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = std::string ("cannot load the plug-in: ") + ::dlerror();
        return nullptr;
    }
    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);
    const auto descriptorFunction = reinterpret_cast<DescriptorFunction> (::dlsym (library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
    if (descriptor == nullptr)
        error = "no plug-in descriptor";
    return descriptor;
}

// The features the plug-in requires: the URI map, bounded block lengths and the largest block.
// Holds pointers into itself, so it stays where it was made.
struct Features
{
    Features (LV2_URID_Map& map, int32_t largestBlock)
        : maxBlock (largestBlock), mapFeature { LV2_URID__map, &map }
    {
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       map.map (map.handle, LV2_ATOM__Int), &maxBlock };
    }

    Features (const Features&) = delete;
    Features& operator= (const Features&) = delete;

    int32_t maxBlock;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature;
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* list[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };
};

// Buffers for one instance's ports, in the plug-in's order: two audio inputs, two audio outputs,
// event input, event output, latency, free-wheeling, enabled. The event buffers are larger than the
// least size the plug-in's description asks for them (a patch:Set for every parameter).
struct Ports
{
    static constexpr int blockSize = 256;
    static constexpr size_t eventWords = 4096;

    explicit Ports (LV2_URID_Map& map)
        : atomSequence (map.map (map.handle, LV2_ATOM__Sequence)),
          atomChunk (map.map (map.handle, LV2_ATOM__Chunk)),
          midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent))
    {
    }

    void connect (const LV2_Descriptor& descriptor, LV2_Handle instance)
    {
        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor.connect_port (instance, c, in[c].data());
            descriptor.connect_port (instance, 2 + c, out[c].data());
        }
        descriptor.connect_port (instance, 4, eventInput.data());
        descriptor.connect_port (instance, 5, eventOutput.data());
        descriptor.connect_port (instance, 6, &latency);
        descriptor.connect_port (instance, 7, &freeWheeling);
        descriptor.connect_port (instance, 8, &enabled);
    }

    // Before a block: the input sequence, empty or with one program change (0 to 127) at its
    // start, and the output buffer handed over empty.
    void prepareEvents (int program = -1)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (eventInput.data());
        sequence->atom.type = atomSequence;
        sequence->atom.size = (uint32_t) sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        if (program >= 0)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*> (sequence + 1);
            event->time.frames = 0;
            event->body.type = midiEvent;
            event->body.size = 2;
            auto* midi = reinterpret_cast<uint8_t*> (event + 1);
            midi[0] = 0xc0;
            midi[1] = (uint8_t) program;
            sequence->atom.size += (uint32_t) (sizeof (LV2_Atom_Event) + 8);
        }

        auto* output = reinterpret_cast<LV2_Atom*> (eventOutput.data());
        output->type = atomChunk;
        output->size = (uint32_t) (eventWords * sizeof (uint64_t) - sizeof (LV2_Atom));
    }

    const LV2_Atom_Sequence& output() const { return *reinterpret_cast<const LV2_Atom_Sequence*> (eventOutput.data()); }

    const LV2_URID atomSequence, atomChunk, midiEvent;
    std::vector<float> in[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<float> out[2] { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<uint64_t> eventInput = std::vector<uint64_t> (eventWords);
    std::vector<uint64_t> eventOutput = std::vector<uint64_t> (eventWords);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace lv2host
