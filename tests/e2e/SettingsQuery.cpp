// Reads the application's settings file for the end-to-end tests, without changing it.
//
//   tolven_settings_query FILE KEY          prints the key's text ("" when absent)
//   tolven_settings_query FILE param ID     prints the parameter's value in the stored processor state
//   tolven_settings_query FILE state ATTR   prints an attribute of the stored processor state
//   tolven_settings_query FILE state        prints the whole stored processor state
//
// Exit status 1 when the file or the stored state cannot be read.
#include "VxStateDocument.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace
{
juce::String keyText (const juce::XmlElement& doc, const juce::String& key)
{
    for (auto* e : doc.getChildWithTagNameIterator ("VALUE"))
        if (e->getStringAttribute ("name") == key)
            return e->getFirstChildElement() != nullptr
                       ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                       : e->getStringAttribute ("val");
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: tolven_settings_query FILE KEY | FILE param ID | FILE state [ATTR]\n";
        return 2;
    }

    const auto doc = juce::parseXML (juce::File (juce::String (argv[1])));
    if (doc == nullptr || ! doc->hasTagName ("PROPERTIES"))
        return 1;

    if (argc == 3 && juce::String (argv[2]) != "state")
    {
        std::cout << keyText (*doc, argv[2]) << "\n";
        return 0;
    }

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (keyText (*doc, "filterState")) || bytes.getSize() == 0)
        return 1;
    const auto state = VxStateDocument::decode (bytes.getData(), bytes.getSize());
    if (state == nullptr)
        return 1;

    if (argc == 3)
    {
        std::cout << state->toString() << "\n";
        return 0;
    }

    const juce::String what (argv[2]), name (argv[3]);
    if (what == "state")
    {
        std::cout << state->getStringAttribute (name) << "\n";
        return 0;
    }
    for (auto* p : state->getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == name)
        {
            std::cout << p->getStringAttribute ("value") << "\n";
            return 0;
        }
    std::cout << "\n";
    return 0;
}
