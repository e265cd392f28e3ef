// The plug-in's entry points: one shared object, two plug-ins (stereo and mono), both
// KelvoLv2Plugin. Nothing here may throw into the host.
#include "lv2/KelvoLv2Plugin.h"
#include "lv2/PluginUris.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>
#include <mutex>

namespace kelvo::lv2
{
namespace
{
KelvoLv2Plugin& pluginOf (LV2_Handle handle)
{
    return *static_cast<KelvoLv2Plugin*> (handle);
}

// JUCE keeps singletons (the timer thread the parameters' value tree starts) until it is shut
// down; this shared object's copy of JUCE serves its instances alone, so when the last one goes,
// they go too, before the host unloads the shared object with them still allocated. Instances
// are made and deleted under one lock, on whichever threads the host uses.
std::mutex lifetimeLock;
int liveInstances = 0;

template <Variant variant>
LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    try
    {
        const std::lock_guard<std::mutex> lock (lifetimeLock);
        auto plugin = KelvoLv2Plugin::create (variant, sampleRate, features);
        if (plugin != nullptr)
            ++liveInstances;
        return plugin.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    pluginOf (handle).connectPort (port, data);
}

void activate (LV2_Handle handle)
{
    pluginOf (handle).activate();
}

void run (LV2_Handle handle, uint32_t frames)
{
    pluginOf (handle).run (frames);
}

void deactivate (LV2_Handle handle)
{
    pluginOf (handle).deactivate();
}

void cleanup (LV2_Handle handle)
{
    const std::lock_guard<std::mutex> lock (lifetimeLock);
    delete static_cast<KelvoLv2Plugin*> (handle);
    if (--liveInstances == 0)
        juce::DeletedAtShutdown::deleteAll();
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    try
    {
        return pluginOf (handle).save (store, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const*)
{
    try
    {
        return pluginOf (handle).restore (retrieve, state);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface stateInterface { save, restore };

const void* extensionData (const char* uri)
{
    return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}

const LV2_Descriptor descriptors[] = {
    { stereoUri, instantiate<Variant::stereo>, connectPort, activate, run, deactivate, cleanup, extensionData },
    { monoUri, instantiate<Variant::mono>, connectPort, activate, run, deactivate, cleanup, extensionData },
};
} // namespace
} // namespace kelvo::lv2

// LV2_SYMBOL_EXPORT declares it extern "C" itself.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < std::size (kelvo::lv2::descriptors) ? &kelvo::lv2::descriptors[index] : nullptr;
}
