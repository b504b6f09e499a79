// What a VST3 host does before it can talk to a plug-in: open the shared object, call its module
// entry and take its factory; create the audio effect's component. Header-only, on the plug-in
// SDK's interface headers alone, as the test hosts in this folder use it.
#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace vst3host
{
// The whole queryInterface of an object the host hands a plug-in: itself for its own interface and
// for FUnknown, nothing else.
template <typename Object>
Steinberg::tresult answerQuery (Object& self, const Steinberg::TUID ownIid, const Steinberg::TUID iid, void** object)
{
    const auto same = [iid] (const Steinberg::TUID other) { return std::memcmp (iid, other, sizeof (Steinberg::TUID)) == 0; };
    if (same (ownIid) || same (Steinberg::FUnknown_iid))
    {
        self.addRef();
        *object = &self;
        return Steinberg::kResultOk;
    }
    *object = nullptr;
    return Steinberg::kNoInterface;
}

class Module
{
public:
    // Empty error() on success.
    explicit Module (const char* path)
    {
        library = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            problem = std::string ("cannot load the plug-in: ") + ::dlerror();
            return;
        }

        using ModuleEntryFunction = bool (*) (void*);
        using FactoryFunction = Steinberg::IPluginFactory* (*) ();
        const auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (::dlsym (library, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<FactoryFunction> (::dlsym (library, "GetPluginFactory"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (::dlsym (library, "ModuleExit"));
        if (moduleEntry == nullptr || getFactory == nullptr || moduleExit == nullptr || ! moduleEntry (library))
        {
            problem = "no module entry points";
            moduleExit = nullptr;
            return;
        }

        factory = getFactory();
        if (factory == nullptr)
            problem = "no plug-in factory";
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (moduleExit != nullptr)
            moduleExit();
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    const std::string& error() const noexcept { return problem; }
    Steinberg::IPluginFactory& getFactory() const noexcept { return *factory; }

    // A new, uninitialised instance of the audio effect's component, or null.
    Steinberg::Vst::IComponent* createComponent() const
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};
            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk
                || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            void* object = nullptr;
            if (factory->createInstance (info.cid, Steinberg::Vst::IComponent_iid, &object) == Steinberg::kResultOk)
                return static_cast<Steinberg::Vst::IComponent*> (object);
        }
        return nullptr;
    }

private:
    using ModuleExitFunction = bool (*) ();
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    std::string problem;
};
} // namespace vst3host
