#pragma once

// The processor's state as the plug-in test hosts handle it: the binary container around one line
// of XML, and the one parameter the hosts change to tell a restored state from the one before.
#include <string>

namespace pluginstate
{
/** "VC2!", the text's length (32 bits, little-endian), the text and a zero byte. */
inline std::string container (const std::string& xml)
{
    std::string bytes = "VC2!";
    for (int i = 0; i < 4; ++i)
        bytes += (char) (xml.size() >> (8 * i));
    return bytes + xml + '\0';
}

constexpr const char* changedParameter = "outputGaindB";
constexpr const char* changedValue = "-6.0";

/** The value text of the changed parameter's PARAM element; empty when it has none. */
inline std::string parameterValue (const std::string& xml)
{
    const auto element = xml.find (std::string ("<PARAM id=\"") + changedParameter + "\"");
    const auto end = xml.find ("/>", element);
    const auto value = xml.find ("value=\"", element);
    if (element == std::string::npos || value > end)
        return {};
    return xml.substr (value + 7, xml.find ('"', value + 7) - value - 7);
}

/** Gives the parameter's PARAM element the changed value (a fresh state names the parameter
    without a value); false when there is no such element. */
inline bool changeParameter (std::string& xml)
{
    const auto element = xml.find (std::string ("<PARAM id=\"") + changedParameter + "\"");
    if (element == std::string::npos)
        return false;
    const auto end = xml.find ("/>", element);
    const auto value = xml.find ("value=\"", element);
    if (value < end)
        xml.replace (value + 7, xml.find ('"', value + 7) - value - 7, changedValue);
    else
        xml.insert (end, std::string (" value=\"") + changedValue + "\"");
    return true;
}
} // namespace pluginstate
