// A small JACK client for the end-to-end tests: plays a sine into one port and reports the level
// that comes back on others.
//
//   tolven_jack_probe --play PORT --record PORT [--record PORT ...] [--seconds S] [--settle S]
//                     [--frequency HZ] [--amplitude A]
//
// Prints one line "PORT RMS" per recorded port, measured after the settle time. The JACK server is
// the one JACK_DEFAULT_SERVER names; the probe never starts a server.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Shared by main and the JACK process callback. Main fills it before jack_activate; while the
// client runs, main reads only the two atomic counters.
struct Probe
{
    jack_port_t* out = nullptr;
    std::vector<jack_port_t*> in;
    // The phase is in radians; the step is the radians advanced per frame, set from the frequency
    // and the sample rate.
    double phase = 0.0, step = 0.0;
    float amplitude = 0.5f;
    std::atomic<long long> framesSeen { 0 };
    // The frames to skip before measuring, so the level is taken after the signal path has
    // settled.
    long long settleFrames = 0;
    // One running sum of squared samples per recorded port, in the order of `in` and of the
    // --record options.
    std::vector<double> sumSquares;
    // The frames that went into sumSquares, used as the divisor for the RMS.
    std::atomic<long long> measuredFrames { 0 };
};

// Runs on JACK's thread for each block. It writes n frames of sine, and from the first block that
// starts at or after settleFrames it adds up every input's squares. For example, with settleFrames
// 14400 and 1024-frame blocks, measuring starts with the block at frame 15360.
int process (jack_nframes_t n, void* arg)
{
    auto& p = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (p.out, n));
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        out[i] = p.amplitude * (float) std::sin (p.phase);
        // Wrapping the phase to [0, 2π) keeps sin's argument small however long the probe plays.
        p.phase = std::fmod (p.phase + p.step, 2.0 * M_PI);
    }

    const auto seen = p.framesSeen.load (std::memory_order_relaxed);
    if (seen >= p.settleFrames)
    {
        for (size_t c = 0; c < p.in.size(); ++c)
        {
            const auto* data = static_cast<const float*> (jack_port_get_buffer (p.in[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
                p.sumSquares[c] += (double) data[i] * data[i];
        }
        p.measuredFrames.fetch_add (n, std::memory_order_relaxed);
    }
    // Only this callback writes framesSeen, so a separate load and store loses no count.
    p.framesSeen.store (seen + n, std::memory_order_relaxed);
    return 0;
}

[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_jack_probe: %s\n", message.c_str());
    // Every failure exits with status 2.
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    std::string playPort;
    std::vector<std::string> recordPorts;
    double seconds = 1.0, settle = 0.3, frequency = 440.0;
    Probe probe;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Every option takes a value, so an option given last without one fails here.
        if (i + 1 >= argc)
            fail ("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--play")
            playPort = value;
        else if (arg == "--record")
            recordPorts.push_back (value);
        else if (arg == "--seconds")
            seconds = std::atof (value.c_str());
        else if (arg == "--settle")
            settle = std::atof (value.c_str());
        else if (arg == "--frequency")
            frequency = std::atof (value.c_str());
        else if (arg == "--amplitude")
            probe.amplitude = (float) std::atof (value.c_str());
        else
            fail ("unknown option " + arg);
    }
    // Requiring seconds above settle leaves some frames to measure.
    if (playPort.empty() || recordPorts.empty() || seconds <= settle)
        fail ("usage: --play PORT --record PORT [--record PORT ...] [--seconds S] [--settle S]");

    jack_status_t status {};
    // JackNoStartServer makes the open fail when no server runs, instead of starting one.
    auto* client = jack_client_open ("tolven_probe", JackNoStartServer, &status);
    if (client == nullptr)
        fail ("no JACK server");

    const auto rate = (double) jack_get_sample_rate (client);
    probe.step = 2.0 * M_PI * frequency / rate;
    // For example, 0.3 s at 48000 Hz gives 14400 frames.
    probe.settleFrames = (long long) (settle * rate);
    probe.sumSquares.assign (recordPorts.size(), 0.0);
    probe.out = jack_port_register (client, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (size_t c = 0; c < recordPorts.size(); ++c)
        probe.in.push_back (jack_port_register (client, ("rec_" + std::to_string (c + 1)).c_str(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    jack_set_process_callback (client, process, &probe);
    if (jack_activate (client) != 0)
        fail ("cannot activate");

    // The ports can only be connected once the client is active.
    if (jack_connect (client, jack_port_name (probe.out), playPort.c_str()) != 0)
        fail ("cannot connect to " + playPort);
    for (size_t c = 0; c < recordPorts.size(); ++c)
        if (jack_connect (client, recordPorts[c].c_str(), jack_port_name (probe.in[c])) != 0)
            fail ("cannot connect from " + recordPorts[c]);

    // Bounded by the server's clock and, should the server stall, by the wall clock.
    const auto wanted = (long long) (seconds * rate);
    // The wall-clock limit is four times the run plus 5 s, so 9 s for the default 1 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds * 4.0 + 5.0);
    while (probe.framesSeen.load() < wanted)
    {
        if (std::chrono::steady_clock::now() > deadline)
            fail ("the JACK server stopped processing");
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    // Deactivating stops the callback before its sums are read.
    jack_deactivate (client);

    // The floor of 1 avoids dividing by zero when no block was measured; each port then reports 0.
    const auto measured = (double) std::max (1LL, probe.measuredFrames.load());
    for (size_t c = 0; c < recordPorts.size(); ++c)
        std::printf ("%s %.6g\n", recordPorts[c].c_str(), std::sqrt (probe.sumSquares[c] / measured));
    jack_client_close (client);
    return 0;
}
