// Stage-mode OSC from the network: every datagram is outside input.
#include "TestSupport.h"
#include "VxOscDatagram.h"
#include "VxPluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

using testsupport::pumpUntil;

namespace
{
using Bytes = std::string;

// OSC strings end with at least one zero byte and are padded to a multiple of 4: "/ab" becomes 4
// bytes and "/abc" becomes 8.
Bytes padded (const Bytes& text)
{
    Bytes out = text;
    out.push_back ('\0');
    while (out.size() % 4 != 0)
        out.push_back ('\0');
    return out;
}

Bytes int32 (juce::int32 v)
{
    // Writes big-endian, as OSC requires: 1 becomes 00 00 00 01 and -4 wraps to FF FF FF FC.
    const auto u = (juce::uint32) v;
    return { (char) (u >> 24), (char) (u >> 16), (char) (u >> 8), (char) u };
}

Bytes message (const Bytes& address, const Bytes& tags = "", const Bytes& arguments = "")
{
    // The type tag string always gets its leading comma, so empty tags still write "," padded to 4
    // bytes.
    return padded (address) + padded ("," + tags) + arguments;
}

Bytes bundle (const std::vector<Bytes>& elements)
{
    // The header is "#bundle" padded to 8 bytes plus an 8-byte time tag, and each element follows
    // prefixed by its size.
    Bytes out = padded ("#bundle") + int32 (0) + int32 (1);
    for (const auto& e : elements)
        out += int32 ((juce::int32) e.size()) + e;
    return out;
}

Bytes nestedBundles (int depth)
{
    Bytes inner = message ("/TOLVEN/delay");
    // A depth of 0 gives the bare message; each pass wraps it in one more bundle.
    for (int i = 0; i < depth; ++i)
        inner = bundle ({ inner });
    return inner;
}

std::vector<std::string> addressesOf (const Bytes& datagram, bool& wellFormed)
{
    std::vector<std::string> addresses;
    // The callback receives a pointer and a length, so each address is copied out; wellFormed is
    // whatever forEachAddress returns.
    wellFormed = VxOscDatagram::forEachAddress (datagram.data(), datagram.size(),
                                                [&] (const char* a, size_t n) { addresses.emplace_back (a, n); });
    return addresses;
}

// The malformed set: each of these is refused whole.
std::vector<std::pair<const char*, Bytes>> malformedDatagrams()
{
    // Each entry must give no address and a false result, even where a valid address comes before
    // the fault. For the oversized element: the full bundle is 40 bytes (16 of header, 4 of size
    // saying 20, then the 20-byte message); keeping 28 bytes and adding 4 zeros leaves only 12
    // bytes for an element that claims 20.
    return {
        { "cut multi-byte sequence in the address", Bytes ("\x2f\xf0\xaf\x00\x2c\x00\x00\x00", 8) },
        { "empty", "" },
        { "size not a multiple of 4", message ("/TOLVEN/delay") + "x" },
        { "address without its zero", Bytes ("/TOLVEN/delay123") },
        { "address not starting with a slash", message ("TOLVEN/delay") },
        { "space in the address", message ("/TOLVEN/de lay") },
        { "padding not zero", Bytes ("/ab\0,\0\0x", 8) },
        { "unknown type tag", message ("/TOLVEN/delay", "q", int32 (1)) },
        { "integer missing", message ("/TOLVEN/delay", "i") },
        { "string without its zero", message ("/TOLVEN/delay", "s") + "abcd" },
        { "blob size beyond the datagram", message ("/TOLVEN/delay", "b", int32 (4096) + "abcd") },
        { "negative blob size", message ("/TOLVEN/delay", "b", int32 (-4) + "abcd") },
        { "unbalanced array", message ("/TOLVEN/delay", "[i", int32 (1)) },
        { "bytes after the last argument", message ("/TOLVEN/delay", "i", int32 (1) + int32 (2)) },
        { "bundle element larger than the rest", bundle ({ message ("/TOLVEN/delay") }).substr (0, 28) + int32 (0) },
        { "bundle element of size 0", padded ("#bundle") + int32 (0) + int32 (1) + int32 (0) },
        { "bundles nested too deep", nestedBundles (VxOscDatagram::maxBundleDepth + 1) },
        { "too many messages", bundle (std::vector<Bytes> (VxOscDatagram::maxMessages + 1, message ("/TOLVEN/delay"))) },
        { "not OSC", Bytes ("GET / HTTP/1.1\r\n\r\n\0\0", 20) },
    };
}

struct Sender
{
    // false turns off broadcasting; one socket sends every datagram to port 9093 on loopback.
    juce::DatagramSocket socket { false };
    void send (const Bytes& datagram) { socket.write ("127.0.0.1", 9093, datagram.data(), (int) datagram.size()); }
};

// Reads a parameter's current raw value straight from the processor's parameter tree.
float raw (VxPluginAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

struct CountingListener : VxPluginAudioProcessor::StageModeListener
{
    // Counts notifications so the flood test can bound how many state changes reached listeners.
    int calls = 0;
    void stageModeStateChanged() override { ++calls; }
};
} // namespace

TEST (OscDatagram, WellFormedDatagramsGiveTheirAddressesAndMalformedOnesNothing)
{
    // The third case uses every argument type: i and f take 4 bytes each, s "hello" pads to 8, b
    // is a size of 3 plus 3 bytes padded to 4, T, F and N carry no data, [ and ] bracket an array,
    // and h takes 8 bytes.
    const std::vector<std::pair<Bytes, std::vector<std::string>>> wellFormed = {
        { message ("/TOLVEN/delay"), { "/TOLVEN/delay" } },
        { padded ("/TOLVEN/tuner"), { "/TOLVEN/tuner" } }, // no type tags, as older senders write
        { message ("/TOLVEN/delay", "ifsbTFN[h]", int32 (1) + int32 (0) + padded ("hello") + int32 (3) + Bytes ("abc\0", 4)
                                                    + int32 (0) + int32 (7)),
          { "/TOLVEN/delay" } },
        { bundle ({ message ("/TOLVEN/slot_1"), bundle ({ message ("/TOLVEN/delay", "i", int32 (1)) }) }),
          { "/TOLVEN/slot_1", "/TOLVEN/delay" } },
        { nestedBundles (VxOscDatagram::maxBundleDepth), { "/TOLVEN/delay" } },
        { bundle ({}), {} },
    };
    for (const auto& [datagram, expected] : wellFormed)
    {
        bool ok = false;
        // The expected count in the failure message identifies which case failed.
        EXPECT_EQ (addressesOf (datagram, ok), expected) << expected.size();
        EXPECT_TRUE (ok);
    }

    for (const auto& [what, datagram] : malformedDatagrams())
    {
        // ok starts true, so a parser that never sets it fails the check.
        bool ok = true;
        EXPECT_TRUE (addressesOf (datagram, ok).empty()) << what;
        EXPECT_FALSE (ok) << what;
    }
}

// The datagrams go through the real socket to a running processor; under AddressSanitizer any read
// past a buffer fails the run.
TEST (OscControl, SurvivesRandomAndMalformedDatagramsAndStillActs)
{
    ASSERT_TRUE (testsupport::waitForOscPort());
    VxPluginAudioProcessor processor;
    // The flood below tests anything only if this processor is the one listening.
    ASSERT_TRUE (processor.isOscAvailable());
    Sender sender;

    for (const auto& [what, datagram] : malformedDatagrams())
        sender.send (datagram);
    // An address of about 60 kB sends the receiver a single large datagram.
    sender.send (message ("/TOLVEN/" + std::string (60000, 'a')));

    juce::Random random (14);
    for (int i = 0; i < 100000; ++i)
    {
        // Lengths run from 0 to 128 bytes, so empty datagrams are included.
        Bytes datagram ((size_t) random.nextInt (129), '\0');
        for (auto& c : datagram)
            c = (char) random.nextInt (256);
        // Half of them look like OSC for the first byte, to get past the cheapest check.
        if (! datagram.empty() && (i & 1) == 0)
            datagram[0] = '/';
        sender.send (datagram);
        if (i % 2000 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // let the receiver keep up
    }

    // Valid messages are still acted on, once each.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // Comparing with the earlier value makes the check hold whatever state the random noise left
    // the delay in.
    const float before = raw (processor, "isDelayOn");
    sender.send (message ("/TOLVEN/delay", "i", int32 (1)));
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "isDelayOn") != before; }, 5000));
    // The bundle's compressor message turns the compressor on, and the trailing-slash delay
    // address toggles the delay back, as the two checks expect.
    sender.send (bundle ({ message ("/TOLVEN/compressor"), message ("/TOLVEN/delay/") }));
    EXPECT_TRUE (pumpUntil ([&] { return raw (processor, "isDelayOn") == before; }, 5000));
    EXPECT_EQ (raw (processor, "isCompOn"), 1.0f);
}

TEST (OscControl, ASecondInstanceFindsThePortTakenAndTheFirstKeepsTheTraffic)
{
    ASSERT_TRUE (testsupport::waitForOscPort());
    VxPluginAudioProcessor first;
    ASSERT_TRUE (first.isOscAvailable());

    // Stdout is captured only around the second instance, so the line checked is the one it
    // prints.
    testing::internal::CaptureStdout();
    {
        VxPluginAudioProcessor second;
        EXPECT_FALSE (second.isOscAvailable());
        std::cout.flush();
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "OSC unavailable: UDP port 9093 is in use\n");

        Sender sender;
        sender.send (message ("/TOLVEN/delay"));
        EXPECT_TRUE (pumpUntil ([&] { return raw (first, "isDelayOn") == 1.0f; }, 5000));
        // The second instance never received the message, so its delay stays off.
        EXPECT_EQ (raw (second, "isDelayOn"), 0.0f);
    }
}

TEST (OscControl, AFloodOfSlotLoadsCollapsesToTheNewest)
{
    ASSERT_TRUE (testsupport::waitForOscPort());
    VxPluginAudioProcessor processor;
    ASSERT_TRUE (processor.isOscAvailable());
    const char* presets[] = { "Jazz_Clean", "Funky_Clean", "Heavy_Crunch", "Modern_Metal", "Hard_Rock_Lead", "Rhytm_and_Lead" };
    for (int slot = 0; slot < 6; ++slot)
        processor.saveSceneSlot (presets[slot], slot);

    CountingListener listener;
    processor.addStageModeListener (&listener);

    // Sent without the message thread running, as when it is busy: nothing may pile up.
    Sender sender;
    constexpr int floodSize = 5000;
    for (int i = 0; i < floodSize; ++i)
    {
        // Cycles through slot_1 to slot_6 while nothing services the message thread.
        sender.send (message ("/TOLVEN/slot_" + std::to_string (1 + i % 6)));
        if (i % 500 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // The newest slot request, sent after a pause so it arrives after the whole flood.
    sender.send (message ("/TOLVEN/slot_3"));
    // Everything before it has been handled once the tuner message behind the flood is.
    sender.send (message ("/TOLVEN/tuner"));

    // visiblePage returning to 0 is the sign the test waits on to know the tuner message has been
    // handled.
    ASSERT_TRUE (pumpUntil ([&] { return processor.visiblePage == 0; }, 10000));
    testsupport::pumpFor (100);
    // slot_3 gives currentSlot 2 and presets[2], so OSC slot numbers count from 1 and stored slots
    // from 0.
    EXPECT_EQ (processor.currentSlot, 2);
    EXPECT_TRUE (processor.activePresetFile.get().getFileName().startsWith ("Heavy_Crunch"));
    // At most three listener calls for 5000 requests shows the loads were collapsed, not replayed
    // one by one.
    EXPECT_LE (listener.calls, 3);

    // Removed before the listener goes out of scope.
    processor.removeStageModeListener (&listener);
}
