// Drives the LV2 build without JACK, as a host would: loads the plug-in once, then instantiates,
// runs and destroys it many times while OSC control arrives on its port and MIDI in its event
// input. Exits with 0 when every round produced finite audio.
//
//   tolven_lv2_stress <bundle folder> <shared object> [rounds]
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Other programs on the machine may listen on the same port: the stage-mode document gives this
// run its own OSC addresses, so that neither acts on the other's messages.
const std::string oscPrefix = "/stress" + std::to_string ((int) ::getpid());

// Well-formed stage-mode messages to 127.0.0.1:9093, one a millisecond, for as long as it lives.
class OscSender
{
public:
    OscSender()
    {
        thread = std::thread ([this]
        {
            const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            if (fd < 0)
                return;
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons (9093);
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            const char* actions[] = { "next_scene", "slot_1", "delay", "amp_ch", "tuner" };
            int i = 0;
            while (running.load())
            {
                // Address padded to four bytes, then an empty type tag string.
                std::string packet = "/TOLVEN" + oscPrefix + "/" + actions[i++ % 5];
                packet.append (4 - packet.size() % 4, '\0');
                packet.append (",\0\0\0", 4);
                ::sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            ::close (fd);
        });
    }

    ~OscSender()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

bool writePrivateStageModeDocument (const std::filesystem::path& library)
{
    std::FILE* in = std::fopen (TOLVEN_STAGE_MODE_DOCUMENT, "rb");
    if (in == nullptr)
        return false;
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), in)) > 0;)
        text.append (chunk, n);
    std::fclose (in);

    const std::string from = "\": \"/", to = "\": \"" + oscPrefix + "/";
    for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);

    std::error_code ignored;
    std::filesystem::create_directories (library / "Presets", ignored);
    std::FILE* out = std::fopen ((library / "Presets" / "StageMode.json").c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite (text.data(), 1, text.size(), out) == text.size();
    return std::fclose (out) == 0 && written;
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_lv2_stress: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: tolven_lv2_stress <bundle folder> <shared object> [rounds]");
    const std::string bundle = std::string (argv[1]) + "/";
    const int rounds = argc > 3 ? std::max (1, std::atoi (argv[3])) : 40;

    std::string error;
    const LV2_Descriptor* descriptor = lv2host::loadDescriptor (argv[2], error);
    if (descriptor == nullptr)
        return fail (error);

    lv2host::UridTable table;
    LV2_URID_Map map { &table, &lv2host::UridTable::map };
    const LV2_URID atomInt = map.map (&table, LV2_ATOM__Int);
    const LV2_URID atomSequence = map.map (&table, LV2_ATOM__Sequence);
    const LV2_URID atomChunk = map.map (&table, LV2_ATOM__Chunk);
    const LV2_URID midiEvent = map.map (&table, LV2_MIDI__MidiEvent);

    constexpr int blockSize = 256;
    const int32_t maxBlock = blockSize;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map.map (&table, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature* features[] = { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    // Ports: two audio inputs, two outputs, event input, event output, latency, free-wheeling, enabled.
    std::vector<float> in[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<float> out[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    struct alignas (8) EventInput
    {
        LV2_Atom_Sequence sequence;
        LV2_Atom_Event event;
        uint8_t midi[8];
    } eventInput {};
    std::vector<uint64_t> eventOutput (1024);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

    const std::filesystem::path libraryFolder = std::filesystem::path (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "/nonexistent")
                                                 / "Documents" / "TOLVEN";
    OscSender oscSender;
    uint32_t noise = 1;
    for (int round = 0; round < rounds; ++round)
    {
        // Now and then a first start: the library is installed again.
        if (round % 5 == 0)
        {
            std::error_code ignored;
            std::filesystem::remove_all (libraryFolder, ignored);
        }
        if (! writePrivateStageModeDocument (libraryFolder))
            return fail ("cannot write the stage-mode document");

        LV2_Handle instance = descriptor->instantiate (descriptor, round % 2 == 0 ? 48000.0 : 44100.0, bundle.c_str(), features);
        if (instance == nullptr)
            return fail ("instantiation failed in round " + std::to_string (round));

        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor->connect_port (instance, c, in[c].data());
            descriptor->connect_port (instance, 2 + c, out[c].data());
        }
        descriptor->connect_port (instance, 4, &eventInput);
        descriptor->connect_port (instance, 5, eventOutput.data());
        descriptor->connect_port (instance, 6, &latency);
        descriptor->connect_port (instance, 7, &freeWheeling);
        descriptor->connect_port (instance, 8, &enabled);
        if (descriptor->activate != nullptr)
            descriptor->activate (instance);

        const int blocks = 100 + (round % 7) * 20;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                in[0][(size_t) i] = in[1][(size_t) i] = 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
            }

            // Every eighth block carries a program change for the message thread.
            const bool withMidi = b % 8 == 0;
            eventInput.sequence.atom.type = atomSequence;
            eventInput.sequence.atom.size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + (withMidi ? sizeof (LV2_Atom_Event) + 8 : 0));
            eventInput.sequence.body.unit = 0;
            eventInput.sequence.body.pad = 0;
            eventInput.event.time.frames = 0;
            eventInput.event.body.type = midiEvent;
            eventInput.event.body.size = 2;
            eventInput.midi[0] = 0xc0;
            eventInput.midi[1] = (uint8_t) ((b / 8) % 20);

            auto* outputSequence = reinterpret_cast<LV2_Atom*> (eventOutput.data());
            outputSequence->type = atomChunk;
            outputSequence->size = (uint32_t) (eventOutput.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

            descriptor->run (instance, blockSize);
            for (int c = 0; c < 2; ++c)
                for (float s : out[c])
                    if (! std::isfinite (s))
                        return fail ("non-finite output in round " + std::to_string (round));

            // A device's pace, roughly, so the plug-in's message thread gets its share.
            if (b % 16 == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (descriptor->deactivate != nullptr)
            descriptor->deactivate (instance);
        descriptor->cleanup (instance);
    }

    std::printf ("%d rounds of instantiate, run and clean up\n", rounds);
    return 0;
}
