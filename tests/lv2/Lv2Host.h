// What an LV2 host gives every plug-in it loads: the plug-in's descriptor from its shared object,
// and a URI map. Header-only, for the test hosts in this folder.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{
// The host's URI table; plug-in threads may map too.
struct UridTable
{
    std::mutex mutex;
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& table = *static_cast<UridTable*> (handle);
        const std::lock_guard<std::mutex> lock (table.mutex);
        for (size_t i = 0; i < table.uris.size(); ++i)
            if (table.uris[i] == uri)
                return (LV2_URID) (i + 1);
        table.uris.emplace_back (uri);
        return (LV2_URID) table.uris.size();
    }
};

// The first plug-in of a shared object, or null with the reason in `error`. The library stays
// loaded for the life of the process, as hosts keep it.
inline const LV2_Descriptor* loadDescriptor (const char* sharedObject, std::string& error)
{
    void* library = ::dlopen (sharedObject, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = std::string ("cannot load the plug-in: ") + ::dlerror();
        return nullptr;
    }
    using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);
    const auto descriptorFunction = reinterpret_cast<DescriptorFunction> (::dlsym (library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = descriptorFunction != nullptr ? descriptorFunction (0) : nullptr;
    if (descriptor == nullptr)
        error = "no plug-in descriptor";
    return descriptor;
}
} // namespace lv2host
