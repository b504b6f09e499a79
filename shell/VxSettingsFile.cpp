#include "VxSettingsFile.h"

#include "VxAtomicFile.h"
#include "VxStateDocument.h"

#include <cstdlib>

namespace
{
const juce::String rootTag { "PROPERTIES" }, valueTag { "VALUE" };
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
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"))
        if (juce::File::isAbsolutePath (xdg))
            folder = juce::File (xdg);
    return folder.getChildFile ("TOLVEN.settings");
}

juce::File VxSettingsFile::invalidFileFor (const juce::File& f)
{
    return f.getSiblingFile (f.getFileName() + ".invalid");
}

void VxSettingsFile::load()
{
    if (! file.exists())
        return;

    bool ok = false;
    if (file.existsAsFile() && file.getSize() <= maxFileBytes)
    {
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes) && bytes.getSize() > 0)
        {
            const auto* text = static_cast<const char*> (bytes.getData());
            if (! VxStateDocument::nestsDeeperThan (text, bytes.getSize(), VxStateDocument::maxNesting))
                ok = parse (bytes.toString());
        }
    }

    if (ok)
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
        file.moveFileTo (invalidFileFor (file));
}

bool VxSettingsFile::parse (const juce::String& text)
{
    auto doc = juce::parseXML (text);
    if (doc == nullptr || ! doc->hasTagName (rootTag))
        return false;

    const juce::ScopedValueSetter<bool> quiet (loading, true);
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        if (auto* child = e->getFirstChildElement())
            setValue (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            setValue (name, e->getStringAttribute ("val"));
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
            if (value.trimStart().startsWithChar ('<'))
                child = juce::parseXML (value);
            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }
    }

    if (! VxAtomicFile::writeText (file, doc.toString()))
        return false;
    needsWriting = false;
    return true;
}
