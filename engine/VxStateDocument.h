#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>

/*  Reading and writing the documents the processor keeps: the saved state and the preset files.
    Both are the framework's binary XML container ("VC2!", a little-endian length, one line of XML,
    a zero byte) around a TOLVEN_STATE element with one PARAM child per parameter.

    Everything read here comes from outside (a host, a settings file, a preset someone sent), so the
    readers refuse what could crash or hang the program before the XML parser sees it.
*/
class VxStateDocument
{
public:
    /** Preset files above this size are not read: a preset is a few kilobytes. */
    static constexpr size_t maxFileBytes = 1u << 20;
    /** Deepest element nesting accepted; the documents themselves nest two levels. */
    static constexpr int maxNesting = 32;
    // A host's saved state is a few kilobytes; anything far larger is not one of ours.
    static constexpr size_t maxDocumentBytes = 4u << 20;
    /** Root attribute of a saved state, "1" when the instance had not started yet: its editor never
        opened and no preset was ever loaded. Written only then, so that every other state reads as
        before to a reader that does not know it; a state without it counts as started. Never a
        property of the parameter tree, never in a preset. */
    static constexpr const char* firstStartPendingAttribute = "firstStartPending";

    /** The element in the binary container. */
    static juce::MemoryBlock encode (const juce::XmlElement& element);

    /** The element inside a container, or null when the bytes are not a whole, well-formed, shallow
        document (too short, wrong magic, length not positive or beyond the bytes given, nested too
        deep, a DTD, not XML). */
    static std::unique_ptr<juce::XmlElement> decode (const void* data, size_t size);

    /** The bytes of a regular file of at most maxFileBytes; false for anything else (missing,
        folder, device, FIFO, too large, unreadable). Never blocks on a special file. */
    static bool readFile (const juce::File& file, juce::MemoryBlock& bytes);

    /** readFile, then decode. */
    static std::unique_ptr<juce::XmlElement> decodeFile (const juce::File& file);

    /** True when the markup opens elements deeper than limit. */
    static bool nestsDeeperThan (const char* text, size_t length, int limit);

    /** Removes "value" from every PARAM whose value is not a finite number, so that the parameter
        takes its default as if the value were missing. */
    static void dropNonFiniteValues (juce::XmlElement& root);

    /** Gives the PARAM of each identifier the parameter's current value; a PARAM the document
        lacks is appended, so that loading the document keeps these parameters as they are. */
    static void keepCurrentValues (juce::XmlElement& root, const juce::StringArray& ids,
                                   juce::AudioProcessorValueTreeState& apvts);

    /** Gives every value-less PARAM of a parameter the text of that parameter's default. */
    static void fillInDefaults (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts);

    /** A parameter value as the parameter tree writes it ("440.0", "0.25"). */
    static juce::String valueText (float value);

    /** The impulse-response file a document names: a path relative to irFolder or an absolute one.
        A relative path's names are names in irFolder, also those starting with "~". An empty file
        when the reference could lead outside irFolder (empty, ".", "..", or an absolute path
        elsewhere); the file itself may not exist. */
    static juce::File resolveImpulseResponse (const juce::String& reference, const juce::File& irFolder);

    /** True for an existing regular file (after following links); false for folders and devices. */
    static bool isRegularFile (const juce::File& file);

    /** The decimal integer at the start of text (as C's atoi, without overflow): then fallback when
        it is missing or not positive, else clamped to minimum..maximum. */
    static int parseEditorSize (const juce::String& text, int fallback, int minimum, int maximum);

private:
    VxStateDocument() = delete;
};
