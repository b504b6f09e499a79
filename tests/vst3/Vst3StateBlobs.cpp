// Hands the VST3 build the state blobs a damaged or crafted session could carry, as a host restores
// a session: through IComponent::setState on a stream. The blob a VST3 build of this framework
// writes is the processor's state followed by the framework's own trailer: a zero 64-bit word, a
// serialised value tree, the tree's size as a 64-bit word, and the text "JUCEPrivateData".
//
// None of them may take the host down. A blob whose trailer does not fit inside it must change
// nothing (the state read back afterwards is the same bytes as before); a private tree nested
// deeper than a stack holds, or claiming more than it holds, must leave the processor's state
// alone; a blob the plug-in wrote itself, with one parameter changed, must still restore.
//
//   tolven_vst3_state_blobs <path of the plug-in's shared object> [part of a case's name]
#include "../PluginStateText.h"
#include "Vst3MemoryStream.h"
#include "Vst3Module.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace pluginstate;
using vst3host::MemoryStream;

namespace
{
using Bytes = std::vector<uint8_t>;

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_vst3_state_blobs: %s\n", message.c_str());
    return 1;
}

Bytes stateOf (Vst::IComponent& component)
{
    MemoryStream stream;
    return component.getState (&stream) == kResultOk ? stream.bytes() : Bytes {};
}

//==============================================================================
// The framework's serialisation, written out here from its documented layout, so that a blob is
// made the way the framework would make it.
const std::string trailerName = "JUCEPrivateData";

void appendCompressedInt (Bytes& out, uint32_t value)
{
    uint8_t bytes[4];
    uint8_t count = 0;
    for (; value > 0; value >>= 8)
        bytes[count++] = (uint8_t) value;
    out.push_back (count);
    out.insert (out.end(), bytes, bytes + count);
}

size_t compressedIntSize (uint32_t value)
{
    size_t size = 1;
    for (; value > 0; value >>= 8)
        ++size;
    return size;
}

void appendText (Bytes& out, const std::string& text)
{
    out.insert (out.end(), text.begin(), text.end());
    out.push_back (0);
}

void appendWord (Bytes& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

// A value: arrays nested `depth` deep around an empty one, each with its true size.
Bytes nestedArrays (int depth)
{
    constexpr uint8_t arrayMarker = 7;
    std::vector<uint32_t> sizes ((size_t) depth + 1);
    sizes[0] = 2;   // marker, no elements
    for (size_t level = 1; level < sizes.size(); ++level)
        sizes[level] = (uint32_t) (1 + compressedIntSize (1) + compressedIntSize (sizes[level - 1]) + sizes[level - 1]);

    Bytes out;
    for (size_t level = sizes.size() - 1; level > 0; --level)
    {
        appendCompressedInt (out, sizes[level]);
        out.push_back (arrayMarker);
        appendCompressedInt (out, 1);
    }
    appendCompressedInt (out, sizes[0]);
    out.push_back (arrayMarker);
    appendCompressedInt (out, 0);
    return out;
}

// The private tree as the framework writes it: its type, one property "Bypass", no children.
Bytes privateTree (const Bytes& bypassValue)
{
    Bytes out;
    appendText (out, trailerName);
    appendCompressedInt (out, 1);
    appendText (out, "Bypass");
    out.insert (out.end(), bypassValue.begin(), bypassValue.end());
    appendCompressedInt (out, 0);
    return out;
}

// An array that claims more elements than follow it.
Bytes arrayClaiming (uint32_t elements)
{
    Bytes out;
    appendCompressedInt (out, (uint32_t) (1 + compressedIntSize (elements)));
    out.push_back (7);
    appendCompressedInt (out, elements);
    return out;
}

// A tree that claims more properties or children than follow it.
Bytes treeClaiming (uint32_t properties, uint32_t children)
{
    Bytes out;
    appendText (out, trailerName);
    appendCompressedInt (out, properties);
    appendCompressedInt (out, children);
    return out;
}

// Trees nested `depth` deep, each with no properties and one child.
Bytes nestedTrees (int depth)
{
    Bytes out;
    for (int level = 0; level < depth; ++level)
    {
        appendText (out, "t");
        appendCompressedInt (out, 0);
        appendCompressedInt (out, level + 1 < depth ? 1 : 0);
    }
    return out;
}

Bytes withTrailer (const Bytes& processorState, const Bytes& tree, uint64_t storedTreeSize)
{
    Bytes blob = processorState;
    appendWord (blob, 0);
    blob.insert (blob.end(), tree.begin(), tree.end());
    appendWord (blob, storedTreeSize);
    blob.insert (blob.end(), trailerName.begin(), trailerName.end());
    return blob;
}

//==============================================================================
// The processor's own part of a blob: "VC2!", the length of the text, the text and a zero.
bool splitProcessorState (const Bytes& blob, std::string& text, Bytes& rest)
{
    if (blob.size() < 9 || std::memcmp (blob.data(), "VC2!", 4) != 0)
        return false;
    const uint32_t length = (uint32_t) blob[4] | (uint32_t) blob[5] << 8 | (uint32_t) blob[6] << 16 | (uint32_t) blob[7] << 24;
    if (blob.size() < 9 + (size_t) length)
        return false;
    text.assign (reinterpret_cast<const char*> (blob.data()) + 8, length);
    rest.assign (blob.begin() + 9 + length, blob.end());
    return true;
}

Bytes processorState (const std::string& text)
{
    const auto bytes = pluginstate::container (text);
    return Bytes (bytes.begin(), bytes.end());
}

// The plug-in's own blob with the parameter changed (a fresh state names it without a value), its
// trailer kept; empty when there is no such parameter.
Bytes withChangedParameter (const Bytes& ownBlob)
{
    std::string xml;
    Bytes trailer;
    if (! splitProcessorState (ownBlob, xml, trailer))
        return {};
    if (! changeParameter (xml))
        return {};
    Bytes blob = processorState (xml);
    blob.insert (blob.end(), trailer.begin(), trailer.end());
    return blob;
}

enum class Outcome
{
    restored,            // the changed parameter arrives
    nothingChanged,      // the state read back is the same bytes as before
    processorUnchanged   // the processor's part is the same (what the framework makes of its own
                         // private values is its business)
};

struct Case
{
    const char* name;
    // Makes the blob from the plug-in's own state (the blob a fresh instance wrote).
    std::function<Bytes (const Bytes& ownBlob)> make;
    Outcome outcome;
};

std::string runCase (const vst3host::Module& module, const Case& test)
{
    auto* component = module.createComponent();
    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        return "no instance";

    std::string problem;
    const Bytes before = stateOf (*component);
    const Bytes blob = test.make (before);
    std::string textBefore, textAfter;
    Bytes trailer;
    if (! splitProcessorState (before, textBefore, trailer) || blob.empty())
        problem = "the plug-in wrote no usable state";
    else
    {
        MemoryStream stream (blob);
        component->setState (&stream);
        const Bytes after = stateOf (*component);

        if (! splitProcessorState (after, textAfter, trailer))
            problem = "the state read back is not a state";
        else if (test.outcome == Outcome::restored && parameterValue (textAfter) != changedValue)
            problem = std::string (changedParameter) + " is \"" + parameterValue (textAfter) + "\" after the restore";
        else if (test.outcome == Outcome::nothingChanged && after != before)
            problem = "the state changed";
        else if (test.outcome == Outcome::processorUnchanged && textAfter != textBefore)
            problem = "the processor's state changed";
    }

    component->terminate();
    component->release();
    return problem;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: tolven_vst3_state_blobs <shared object>");

    const vst3host::Module module (argv[1]);
    if (! module.error().empty())
        return fail (module.error());

    // The bypass value as the framework writes it: a one-byte value holding its false marker.
    const Bytes bypassOff { 1, 3 };
    const auto changedWithTrailer = [bypassOff] (const Bytes& own, uint64_t storedSize)
    {
        std::string text;
        Bytes ownTrailer;
        if (! splitProcessorState (withChangedParameter (own), text, ownTrailer))
            return Bytes {};
        return withTrailer (processorState (text), privateTree (bypassOff), storedSize);
    };
    // A blob of the framework's private tree alone, as a host may keep it for an instance whose
    // processor had nothing to save.
    const auto treeOnly = [] (const Bytes& tree) { return withTrailer ({}, tree, tree.size()); };
    const Case cases[] = {
        { "the plug-in's own state with a parameter changed",
          [] (const Bytes& own) { return withChangedParameter (own); }, Outcome::restored },
        { "the same with a trailer written here as the framework writes it",
          [&] (const Bytes& own) { return changedWithTrailer (own, privateTree (bypassOff).size()); }, Outcome::restored },
        { "a trailer size reaching 1 TiB before the blob",
          [&] (const Bytes& own) { return changedWithTrailer (own, 0x10000000010ull); }, Outcome::nothingChanged },
        { "a trailer size near 2^64, wrapping past the blob's end",
          [&] (const Bytes& own) { return changedWithTrailer (own, ~(uint64_t) 0 - 99); }, Outcome::nothingChanged },
        { "a trailer holding arrays nested 300,000 deep",
          [&] (const Bytes&) { return treeOnly (privateTree (nestedArrays (300000))); }, Outcome::processorUnchanged },
        { "a trailer holding trees nested 300,000 deep",
          [&] (const Bytes&) { return treeOnly (nestedTrees (300000)); }, Outcome::processorUnchanged },
        { "a trailer holding an array that claims 2^31 - 1 elements",
          [&] (const Bytes&) { return treeOnly (privateTree (arrayClaiming (0x7fffffff))); }, Outcome::processorUnchanged },
        { "a trailer holding a tree that claims 2^31 - 1 properties",
          [&] (const Bytes&) { return treeOnly (treeClaiming (0x7fffffff, 0)); }, Outcome::processorUnchanged },
    };

    // A part of a case's name runs only the cases that hold it.
    const std::string only = argc > 2 ? argv[2] : "";
    int failures = 0;
    for (const auto& test : cases)
    {
        if (std::string (test.name).find (only) == std::string::npos)
            continue;
        const auto problem = runCase (module, test);
        std::printf ("%s: %s\n", test.name, problem.empty() ? "ok" : problem.c_str());
        std::fflush (stdout);
        if (! problem.empty())
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
