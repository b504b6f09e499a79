// Drives the VST3 build as a DAW drives an insert on an audio track: it reads the main input's
// channel count, activates the buses, chooses an arrangement for the channels the track actually
// feeds, and then hands every block the channel count it read. A guitar tone on the first channel
// must come out on both output channels, for a mono and for a stereo track.
//
//   tolven_vst3_track_channels <path of the plug-in's shared object>
#include "Vst3Module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Track
{
    const char* name;
    int channels;               // channels the track feeds into the insert
    bool arrangementFirst;      // the host sets its arrangement before it reads the channel count
};

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_vst3_track_channels: %s\n", message.c_str());
    return 1;
}

Vst::SpeakerArrangement arrangementFor (int channels)
{
    return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
}

int32 inputChannelCount (Vst::IComponent& component)
{
    Vst::BusInfo info {};
    return component.getBusInfo (Vst::kAudio, Vst::kInput, 0, info) == kResultTrue ? info.channelCount : 0;
}

// Plays one second of a 220 Hz tone through a fresh instance; returns the smaller of the two
// output channels' peaks over the last half second, or a negative number when a call failed.
float playTone (const vst3host::Module& module, const Track& track)
{
    auto* component = module.createComponent();
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return -1.0f;

    Vst::IAudioProcessor* processor = nullptr;
    if (component->queryInterface (Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) != kResultOk)
        return -1.0f;

    Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;
    int32 hostChannels = 0;
    if (track.arrangementFirst)
    {
        Vst::SpeakerArrangement input = arrangementFor (track.channels);
        processor->setBusArrangements (&input, 1, &output, 1);
        hostChannels = inputChannelCount (*component);
    }
    else
    {
        hostChannels = inputChannelCount (*component);
        Vst::SpeakerArrangement input = arrangementFor (std::min<int32> (track.channels, hostChannels));
        processor->setBusArrangements (&input, 1, &output, 1);
    }
    if (hostChannels < 1)
        return -1.0f;

    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        return -1.0f;
    processor->setProcessing (true);

    std::vector<std::vector<float>> inputs ((size_t) hostChannels, std::vector<float> (blockSize, 0.0f));
    std::vector<std::vector<float>> outputs (2, std::vector<float> (blockSize, 0.0f));
    std::vector<float*> inputPointers, outputPointers;
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = hostChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputPointers.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;

    const int blocks = (int) sampleRate / blockSize;
    float peaks[2] = { 0.0f, 0.0f };
    long long frame = 0;
    for (int b = 0; b < blocks; ++b)
    {
        // The guitar on the track's first channel; a stereo track's second channel stays silent.
        for (int i = 0; i < blockSize; ++i, ++frame)
            inputs[0][(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 220.0 * (double) frame / sampleRate);

        if (processor->process (data) != kResultOk)
            return -1.0f;

        if (b >= blocks / 2)
            for (int c = 0; c < 2; ++c)
                for (float s : outputs[(size_t) c])
                    peaks[c] = std::max (peaks[c], std::abs (s));
    }

    processor->setProcessing (false);
    component->setActive (false);
    processor->release();
    component->terminate();
    component->release();
    return std::min (peaks[0], peaks[1]);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: tolven_vst3_track_channels <shared object>");

    const vst3host::Module module (argv[1]);
    if (! module.error().empty())
        return fail (module.error());

    const Track tracks[] = {
        { "mono track", 1, false },
        { "stereo track", 2, false },
        { "stereo track, arrangement set first", 2, true },
    };

    int failures = 0;
    for (const auto& track : tracks)
    {
        const float peak = playTone (module, track);
        std::printf ("%s: output peak %.4f\n", track.name, (double) peak);
        if (peak < 0.05f)
        {
            std::fprintf (stderr, "tolven_vst3_track_channels: the %s is %s\n", track.name,
                          peak < 0.0f ? "refused" : "silent");
            ++failures;
        }
    }

    return failures == 0 ? 0 : 1;
}
