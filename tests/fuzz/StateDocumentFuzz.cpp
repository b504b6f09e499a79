// Preset files and host state: the container, the depth check in front of the XML parser, and
// the steps a load runs on the parsed document.
#include "FuzzSupport.h"
#include "VxStateDocument.h"
#include "VxUtf8.h"

#include <cstdint>
#include <cstring>

namespace
{
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        deepest = juce::jmax (deepest, depthOf (*child));
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
    if (auto xml = VxStateDocument::decode (data, size))
    {
        if (depthOf (*xml) > VxStateDocument::maxNesting)
            fuzzsupport::fail ("a document deeper than the limit was parsed");
        VxStateDocument::dropNonFiniteValues (*xml);
        VxStateDocument::parseEditorSize (xml->getStringAttribute ("windowWidth"), 910, 806, 1560);
        VxStateDocument::resolveImpulseResponse (xml->getStringAttribute ("cab_IRid"), juce::File ("/nonexistent/IRs"));
    }

    // The depth check against the parser itself, with a small limit so that a disagreement
    // shows on small inputs: whatever the check lets through parses no deeper.
    const char* text = reinterpret_cast<const char*> (data);
    size_t length = size;
    if (size >= 8 && std::memcmp (data, "VC2!", 4) == 0)
        text += 8, length -= 8;
    constexpr int smallLimit = 3;
    if (VxUtf8::isValid (text, length) && ! VxStateDocument::nestsDeeperThan (text, length, smallLimit))
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length)))
            if (depthOf (*xml) > smallLimit)
                fuzzsupport::fail ("the depth check and the parser disagree");
    return 0;
}
