#include "VxSettingsFile.h"

#include "VxAtomicFile.h"
#include "VxLibraryFile.h"
#include "VxStateDocument.h"
#include "VxUtf8.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
const juce::String rootTag { "PROPERTIES" }, valueTag { "VALUE" };
// The keys the framework's holder reads further: a base64 block and an XML element.
const juce::String stateKey { "filterState" }, deviceKey { "audioSetup" };
constexpr juce::uint64 maxReferenceWork = 1u << 27;

// A value that a write stores as an element of its own (the device setup), once it parses.
bool looksLikeMarkup (const juce::String& value)
{
    return value.trimStart().startsWithChar ('<');
}

// The framework's parser recurses once per element: a value whose markup nests deeper than any
// document of ours would take the stack with it.
bool nestsTooDeep (const juce::String& value)
{
    return VxStateDocument::nestsDeeperThan (value.toRawUTF8(), value.getNumBytesAsUTF8(), VxStateDocument::maxNesting);
}

// Whether the framework may be given a stored value of this key to read further.
bool isSafeValue (const juce::String& key, const juce::String& value)
{
    if (key == stateKey)
        return VxSettingsFile::isStoredBlock (value);
    if (key == deviceKey || looksLikeMarkup (value))
        return ! nestsTooDeep (value);
    return true;
}
} // namespace

VxSettingsFile::VxSettingsFile (const juce::File& f, int millisecondsBeforeSaving)
    : PropertySet (false), file (f), saveDelayMs (millisecondsBeforeSaving)
{
    load();
}

VxSettingsFile::~VxSettingsFile()
{
    saveIfNeeded();
}

juce::File VxSettingsFile::defaultFile()
{
    juce::File folder ("~/.config");
    // Taken as UTF-8 bytes (a plain char string would read them as Latin-1 and name another folder);
    // bytes that are no UTF-8 cannot name a folder here at all.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"))
        if (const auto length = std::strlen (xdg); VxUtf8::isValid (xdg, length))
            if (const auto path = juce::String::fromUTF8 (xdg, (int) length); juce::File::isAbsolutePath (path))
                folder = juce::File (path);
    return folder.getChildFile ("TOLVEN.settings");
}

bool VxSettingsFile::isStoredBlock (const juce::String& text)
{
    auto p = text.getCharPointer();
    juce::int64 size = 0;
    int digits = 0;
    for (; p.isDigit(); ++p)
    {
        // The framework reads the size as an int.
        if (++digits > 10 || (size = size * 10 + (*p - '0')) > INT_MAX)
            return false;
    }
    if (digits == 0 || *p != '.')
        return false;

    juce::int64 characters = 0;
    for (++p; ! p.isEmpty(); ++p, ++characters)
    {
        const auto c = *p;
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                                || c == '.' || c == '+';
        if (! inAlphabet)
            return false;
    }
    // Six bits a character, the last one partly used.
    return characters == (size * 8 + 5) / 6;
}

void VxSettingsFile::load()
{
    // A write that a crash or kill interrupted before its rename left its temporary file behind.
    VxAtomicFile::removeStaleTemporariesOf (file);

    if (! file.exists())
        return;

    // Read without blocking and only from a regular file: a FIFO in its place would stop the start
    // for good, a link to a device would read without end.
    juce::MemoryBlock bytes;
    if (VxLibraryFile::read (file, bytes, (size_t) maxFileBytes) && bytes.getSize() > 0
        && parse (static_cast<const char*> (bytes.getData()), bytes.getSize()))
    {
        loadOutcome = LoadOutcome::loaded;
        return;
    }

    // Whatever was read is dropped: a half-parsed file is no better than none.
    {
        const juce::ScopedLock lock (getLock());
        getAllProperties().clear();
    }
    loadOutcome = LoadOutcome::invalid;
    if (file.existsAsFile())
        setAsideFile = VxLibraryFile::setAside (file);
}

bool VxSettingsFile::parse (const char* text, size_t length)
{
    // The framework's parser reads past the end of text that is not UTF-8, and recurses per element.
    if (! VxUtf8::isValid (text, length) || VxStateDocument::nestsDeeperThan (text, length, VxStateDocument::maxNesting))
        return false;

    // It also copies what it has read of a value once for every reference in it: a long value full of
    // references ("&lt;" in hundreds of thousands) would hold the start up for minutes. A file of ours
    // has a few dozen in a few kilobytes, far below this bound on references times bytes.
    const auto references = (juce::uint64) std::count (text, text + length, '&');
    if (references * length > maxReferenceWork)
        return false;

    auto doc = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    if (doc == nullptr || ! doc->hasTagName (rootTag))
        return false;

    const juce::ScopedValueSetter<bool> quiet (loading, true);
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        const auto* child = e->getFirstChildElement();
        const auto value = child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                            : e->getStringAttribute ("val");
        // An escaped value is text to the file's own check, however deep the markup it spells.
        if (! isSafeValue (name, value))
            return false;
        setValue (name, value);
    }
    return true;
}

void VxSettingsFile::propertyChanged()
{
    if (loading)
        return;
    needsWriting = true;
    if (saveDelayMs > 0)
        startTimer (saveDelayMs);
}

void VxSettingsFile::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}

bool VxSettingsFile::saveIfNeeded()
{
    return needsWriting ? save() : true;
}

bool VxSettingsFile::save()
{
    stopTimer();

    juce::XmlElement doc (rootTag);
    {
        const juce::ScopedLock lock (getLock());
        const auto& all = getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            auto* e = doc.createNewChildElement (valueTag);
            e->setAttribute ("name", all.getAllKeys()[i]);

            // A value that is itself an XML element (the device setup) is stored as a child element.
            const auto& value = all.getAllValues()[i];
            std::unique_ptr<juce::XmlElement> child;
            if (looksLikeMarkup (value) && ! nestsTooDeep (value))
                child = juce::parseXML (value);
            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }
    }

    if (! VxAtomicFile::writeText (file, doc.toString(), VxAtomicFile::Existing::keepLinkAndPermissions))
        return false;
    needsWriting = false;
    return true;
}
