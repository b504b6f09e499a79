// The stage-mode map: the depth check in front of the JSON parser, the shape check, the upgrade
// and the writer.
#include "FuzzSupport.h"
#include "VxStageModeDocument.h"
#include "VxUtf8.h"

#include <cstdint>

namespace
{
int depthOf (const juce::var& value)
{
    int deepest = 0;
    if (auto* array = value.getArray())
        for (const auto& item : *array)
            deepest = juce::jmax (deepest, depthOf (item));
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, depthOf (property.value));
    else
        return 0;
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzsupport::startInput();
    juce::var document;
    if (VxStageModeDocument::parse (data, size, document))
    {
        if (depthOf (document) > VxStageModeDocument::maxNesting)
            fuzzsupport::fail ("a document deeper than the limit was parsed");
        VxStageModeDocument::upgrade (document);
        VxStageModeDocument::toText (document);
    }

    // The depth check against the parser itself, with a small limit so that a disagreement
    // shows on small inputs.
    constexpr int smallLimit = 3;
    if (! VxUtf8::isValid (reinterpret_cast<const char*> (data), size))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var parsed;
    if (VxStageModeDocument::nestingWithin (text, smallLimit) && juce::JSON::parse (text, parsed).wasOk()
        && depthOf (parsed) > smallLimit)
        fuzzsupport::fail ("the depth check and the parser disagree");
    return 0;
}
