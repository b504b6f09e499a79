// One UDP datagram as the OSC receiver gets it: the check, the queue, and the framework's address
// parser on every address the check lets through.
#include "FuzzSupport.h"
#include "VxOscDatagram.h"
#include "VxOscReceiver.h"

#include <juce_osc/juce_osc.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
    static VxOscReceiver receiver; // never connected: only its queue is used

    VxOscDatagram::forEachAddress (data, size, [] (const char* address, size_t length)
    {
        if (length == 0 || address[0] != '/')
            fuzzsupport::fail ("an address without a leading slash was passed on");
        for (size_t i = 0; i < length; ++i)
            if (address[i] < 0x21 || address[i] > 0x7e)
                fuzzsupport::fail ("an address with a character outside printable ASCII was passed on");
    });

    receiver.handleDatagram (data, size);
    juce::String address;
    while (receiver.popAddress (address))
    {
        try
        {
            juce::OSCAddressPattern pattern (address);
            juce::ignoreUnused (pattern.toString());
        }
        catch (const juce::OSCFormatError&)
        {
        }
    }
    return 0;
}
