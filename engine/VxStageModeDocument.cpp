#include "VxStageModeDocument.h"

#include "VxLibraryFile.h"
#include "VxUtf8.h"

#include <BinaryData.h>

juce::var VxStageModeDocument::builtIn()
{
    return juce::JSON::parse (juce::String::fromUTF8 (BinaryData::StageMode_json, BinaryData::StageMode_jsonSize));
}

juce::var VxStageModeDocument::member (const juce::var& object, const juce::Identifier& name)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (name);
    return {};
}

bool VxStageModeDocument::isUsable (const juce::var& document)
{
    return document.getDynamicObject() != nullptr
        && member (document, "MIDI").getDynamicObject() != nullptr
        && member (document, "OSC").getDynamicObject() != nullptr
        && member (document, "scenes").getDynamicObject() != nullptr;
}

bool VxStageModeDocument::nestingWithin (const juce::String& text, int maxDepth)
{
    // Strings are read as the framework's parser reads them: in double or single quotes, a
    // backslash taking the next character with it. Brackets inside them nest nothing.
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == '}' || c == ']')
        {
            --depth;
        }
    }
    return true;
}

bool VxStageModeDocument::parse (const void* data, size_t size, juce::var& document)
{
    document = juce::var();
    if (data == nullptr || size > (size_t) maxFileBytes || ! VxUtf8::isValid (static_cast<const char*> (data), size))
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    // The framework's parser recurses once per level and would overflow the stack on a deeply
    // nested file, so depth is checked before it sees the text.
    juce::var parsed;
    if (! nestingWithin (text, maxNesting) || juce::JSON::parse (text, parsed).failed() || ! isUsable (parsed))
        return false;

    document = parsed;
    return true;
}

VxStageModeDocument::Loaded VxStageModeDocument::read (const juce::File& file)
{
    Loaded loaded;

    if (! file.existsAsFile())
    {
        loaded.document = builtIn();
        loaded.source = Source::missing;
        return loaded;
    }

    // Only a regular file of a bounded size is read, and never with a blocking open.
    juce::var parsed;
    juce::MemoryBlock bytes;
    if (VxLibraryFile::read (file, bytes, (size_t) maxFileBytes))
    {
        if (parse (bytes.getData(), bytes.getSize(), parsed))
        {
            loaded.document = parsed;
            loaded.source = Source::file;
            return loaded;
        }
    }

    loaded.document = builtIn();
    loaded.source = Source::invalid;
    return loaded;
}

int VxStageModeDocument::upgrade (juce::var& document)
{
    auto* midi = member (document, "MIDI").getDynamicObject();
    auto* osc = member (document, "OSC").getDynamicObject();
    if (midi == nullptr || osc == nullptr)
        return 0;

    int steps = 0;

    // Maps written before chorus and phaser existed.
    if (! midi->hasProperty ("chorus"))
    {
        osc->setProperty ("chorus", "/chorus");
        osc->setProperty ("phaser", "/phaser");
        midi->setProperty ("chorus", "PC 17");
        midi->setProperty ("phaser", "PC 18");
        ++steps;
    }

    // Maps written before dynamic control and tap tempo existed.
    if (! midi->hasProperty ("dyn_control"))
    {
        osc->setProperty ("dyn_control", "/dyn_control");
        osc->setProperty ("tap_tempo", "/tap_tempo");
        midi->setProperty ("dyn_control", "PC 19");
        midi->setProperty ("tap_tempo", "CC ON 64");
        ++steps;
    }

    return steps;
}

juce::String VxStageModeDocument::toText (const juce::var& document)
{
    // The framework already ends lines with CR LF; normalising keeps that true whatever it does.
    return juce::JSON::toString (document).replace ("\r\n", "\n").replace ("\n", "\r\n");
}
