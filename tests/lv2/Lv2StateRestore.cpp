// Restores states into the LV2 build through its state interface, as a host loading a session does.
// The plug-in keeps its state as one text property: the length of the state in bytes, a dot, and
// the bytes six bits a character. A text whose length does not fit what follows (a negative one,
// or more than the characters carry) must change nothing and must not take the host down; the
// plug-in's own text, with one parameter changed, must still restore.
//
//   tolven_lv2_state_restore <bundle folder> <shared object>
#include "../PluginStateText.h"
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace pluginstate;

int fail (const std::string& message)
{
    std::fprintf (stderr, "tolven_lv2_state_restore: %s\n", message.c_str());
    return 1;
}

// The plug-in's properties as a host keeps them between save and restore.
struct Property
{
    uint32_t key = 0, type = 0;
    std::string value;   // with the terminating zero that the plug-in stores
};

struct SavedState
{
    std::vector<Property> properties;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                   uint32_t type, uint32_t)
    {
        auto& state = *static_cast<SavedState*> (handle);
        state.properties.push_back ({ key, type, std::string (static_cast<const char*> (value), size) });
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        for (const auto& property : static_cast<SavedState*> (handle)->properties)
            if (property.key == key)
            {
                *size = property.value.size();
                *type = property.type;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return property.value.data();
            }
        return nullptr;
    }
};

//==============================================================================
// The text form of the state, written out here from its layout: bit i of the bytes is bit i % 6
// of character i / 6, characters taken from this alphabet.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::string encode (const std::string& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;
    for (size_t at = 0; at < bits; at += 6)
    {
        unsigned value = 0;
        for (size_t bit = 0; bit < 6 && at + bit < bits; ++bit)
            value |= (((unsigned char) bytes[(at + bit) / 8] >> ((at + bit) % 8)) & 1u) << bit;
        text += alphabet[value];
    }
    return text;
}

bool decode (const std::string& text, std::string& bytes)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return false;
    bytes.assign ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t at = 0;
    for (size_t i = dot + 1; i < text.size() && text[i] != '\0'; ++i, at += 6)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            return false;
        for (size_t bit = 0; bit < 6 && (at + bit) / 8 < bytes.size(); ++bit)
            if ((value >> bit) & 1u)
                bytes[(at + bit) / 8] = (char) (bytes[(at + bit) / 8] | (1 << ((at + bit) % 8)));
    }
    return true;
}

// The state's XML text inside the bytes: "VC2!", the text's length, the text, a zero.
std::string xmlOf (const std::string& bytes)
{
    return bytes.size() > 9 && bytes.compare (0, 4, "VC2!") == 0 ? bytes.substr (8, bytes.size() - 9) : std::string {};
}

//==============================================================================
struct Host
{
    const LV2_Descriptor* descriptor = nullptr;
    std::string bundle;
    lv2host::UridTable table;
    LV2_URID_Map map { &table, &lv2host::UridTable::map };
    int32_t maxBlock = 256;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };
    uint32_t atomString = 0;

    Host()
    {
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map.map (&table, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       map.map (&table, LV2_ATOM__Int), &maxBlock };
        atomString = map.map (&table, LV2_ATOM__String);
    }
};

struct Case
{
    const char* name;
    bool restores;   // the changed parameter must arrive; otherwise nothing may change
    std::string text;   // empty: the plug-in's own text with the parameter changed
};

// The state text an instance saves, with its key; empty when it saved none.
std::string savedText (Host& host, LV2_Handle instance, const LV2_State_Interface& state, uint32_t& key)
{
    SavedState saved;
    state.save (instance, &SavedState::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features);
    for (const auto& property : saved.properties)
        if (property.type == host.atomString)
        {
            key = property.key;
            return property.value;
        }
    return {};
}

std::string runCase (Host& host, const Case& test)
{
    LV2_Handle instance = host.descriptor->instantiate (host.descriptor, 48000.0, host.bundle.c_str(), host.features);
    if (instance == nullptr)
        return "instantiation failed";
    const auto* state = static_cast<const LV2_State_Interface*> (host.descriptor->extension_data (LV2_STATE__interface));

    std::string problem;
    uint32_t key = 0;
    const std::string before = state != nullptr ? savedText (host, instance, *state, key) : std::string {};
    std::string ownBytes;
    std::string changedXml;
    if (before.empty() || ! decode (before, ownBytes) || ! changeParameter (changedXml = xmlOf (ownBytes)))
        problem = "the plug-in saved no usable state";
    else
    {
        const std::string text = test.text.empty() ? encode (pluginstate::container (changedXml)) : test.text;

        SavedState restored;
        restored.properties.push_back ({ key, host.atomString, text + '\0' });
        state->restore (instance, &SavedState::retrieve, &restored, 0, host.features);

        const std::string after = savedText (host, instance, *state, key);
        std::string afterBytes;
        if (! decode (after, afterBytes))
            problem = "the state saved afterwards is not a state";
        else if (test.restores && parameterValue (xmlOf (afterBytes)) != changedValue)
            problem = std::string (changedParameter) + " is " + parameterValue (xmlOf (afterBytes)) + " after the restore";
        else if (! test.restores && after != before)
            problem = "the state changed";
    }

    host.descriptor->cleanup (instance);
    return problem;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: tolven_lv2_state_restore <bundle folder> <shared object>");

    Host host;
    host.bundle = std::string (argv[1]) + "/";
    std::string error;
    host.descriptor = lv2host::loadDescriptor (argv[2], error);
    if (host.descriptor == nullptr)
        return fail (error);

    const Case cases[] = {
        { "the plug-in's own state with a parameter changed", true, {} },
        { "a negative length", false, "-1.AAAA" },
        { "a negative length and nothing after the dot", false, "-100." },
        { "a length far beyond what the characters carry", false, "2000000000.AAAA" },
    };

    int failures = 0;
    for (const auto& test : cases)
    {
        const auto problem = runCase (host, test);
        std::printf ("%s: %s\n", test.name, problem.empty() ? "ok" : problem.c_str());
        std::fflush (stdout);
        if (! problem.empty())
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
