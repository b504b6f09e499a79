#pragma once

#include <juce_core/juce_core.h>

/*  Reading, checking and upgrading the stage-mode map ("StageMode.json"). The processor keeps the
    document itself; this class only knows its shape.

    A file is read only when it is small and shallow enough for the JSON parser to handle safely,
    and used only when it is an object whose "MIDI", "OSC" and "scenes" members are objects.
    Anything else is left on disk for the user and the built-in map is used in memory instead.
*/
class VxStageModeDocument
{
public:
    enum class Source
    {
        missing, // no file: the built-in map
        invalid, // a file that cannot be used: the built-in map, the file kept as it is
        file     // the file's own document
    };

    struct Loaded
    {
        juce::var document;
        Source source = Source::missing;
    };

    // Far above any real map (about 27 kB, three levels deep), far below what hurts the parser.
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;
    static constexpr int maxNesting = 32;

    /** Reads the file, or gives the built-in map when the file is missing or unusable. */
    static Loaded read (const juce::File& file);

    /** The document in the given UTF-8 bytes when it is a usable map within the size and nesting
        limits; false (and a void document) otherwise. */
    static bool parse (const void* data, size_t size, juce::var& document);

    /** A fresh copy of the built-in map. */
    static juce::var builtIn();

    /** True when the text is an object with object members "MIDI", "OSC" and "scenes". */
    static bool isUsable (const juce::var& document);

    /** True when no object or array in the text is nested deeper than maxDepth. */
    static bool nestingWithin (const juce::String& text, int maxDepth);

    /** Brings an older map up to date in place, appending the members it lacks. Returns the number of
        upgrade steps made (0 for a current map). */
    static int upgrade (juce::var& document);

    /** The document as the program writes it: multi-line JSON, two-space indentation, CR LF. */
    static juce::String toText (const juce::var& document);

    /** The member of an object, or void when the value is no object or lacks it. */
    static juce::var member (const juce::var& object, const juce::Identifier& name);

private:
    VxStageModeDocument() = delete;
};
