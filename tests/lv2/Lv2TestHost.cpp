/*
 * Maps URIs to numbers, loads one bundle per process and drives plug-in instances through lilv. An
 * instance comes from create, is wired by connectDefaults, then activated and fed by process,
 * which moves audio through buffers the plug-in holds pointers to. Control values live in one
 * float vector indexed by port number, so a value written there is what a connected port reads at
 * the next run. Saved state is a map from URID to typed bytes, which two callbacks fill and read.
 */
#include "Lv2TestHost.h"

#include "lv2/PluginUris.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cmath>
#include <cstring>

namespace kelvo::lv2::test
{
LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = ids.find (uri);
    if (found != ids.end())
        return found->second;
    uris.emplace_back (uri);
    // The size after the append is the id, so the first URI gets 1 and sits at uris[0]. 0 is never
    // handed out, as LV2 reserves it for "no URID".
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uri, id);
    return id;
}

const char* UridMap::unmap (LV2_URID id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // 0 and ids not yet handed out give null; the lower bound also keeps id - 1 from wrapping.
    return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
}

LV2_URID UridMap::mapThunk (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*> (handle)->map (uri);
}

World::World() : world (lilv_world_new())
{
    // Only the bundle just built: an installed Kelvo must not stand in for it.
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, KELVO_LV2_BUNDLE_DIR "/");
    // lilv expects a bundle URI to end in a slash, hence the one appended to the directory above.
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
}

World::~World()
{
    lilv_world_free (world);
}

// The result belongs to the world and must not be freed; the URI node serves only the lookup. Null
// when the bundle has no such plug-in.
const LilvPlugin* World::plugin (Variant variant) const
{
    LilvNode* uri = lilv_new_uri (world, uriOf (variant));
    const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    return found;
}

World& world()
{
    static World instance;
    return instance;
}

std::unique_ptr<Instance> Instance::create (Variant variant, double sampleRate, bool withMap, std::optional<BlockLengthOption> blockLength)
{
    std::unique_ptr<Instance> result (new Instance());
    result->kind = variant;
    auto& map = world().uridMap();

    result->featureStorage.reserve (4);
    if (withMap)
        result->featureStorage.push_back ({ LV2_URID__map, &map.feature });
    result->featureStorage.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    // An option's key and type are URIDs, so without a map the block length cannot be announced at
    // all.
    if (blockLength.has_value() && blockLength->present && withMap)
    {
        result->optionValue.assign (8, 0);
        std::memcpy (result->optionValue.data(), &blockLength->value, std::min<std::size_t> (blockLength->size, 8));
        // Four-byte values are written again as an int32, because the first four bytes of an int64
        // are its low half only on little-endian machines.
        if (blockLength->size == 4)
        {
            const auto narrow = static_cast<std::int32_t> (blockLength->value);
            std::memcpy (result->optionValue.data(), &narrow, 4);
        }
        // The zeroed second entry ends the array. The value pointer leads into optionValue, a
        // member, so it stays valid as long as the instance does.
        result->options = {
            { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), blockLength->size, map.map (blockLength->type),
              result->optionValue.data() },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        result->featureStorage.push_back ({ LV2_OPTIONS__options, result->options.data() });
    }
    // Pointers are taken only after the last push_back, since a growing featureStorage would move
    // its elements. LV2 wants the list closed by a null.
    for (auto& feature : result->featureStorage)
        result->features.push_back (&feature);
    result->features.push_back (nullptr);

    const LilvPlugin* plugin = world().plugin (variant);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "no plug-in " << uriOf (variant) << " in " << KELVO_LV2_BUNDLE_DIR;
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> guard (world().lifetimeLock());
        result->instance = lilv_plugin_instantiate (plugin, sampleRate, result->features.data());
    }
    // A refused instantiation returns null without recording a test failure, unlike a missing
    // plug-in above. The destructor copes with the null instance.
    if (result->instance == nullptr)
        return nullptr;
    result->state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (result->instance, LV2_STATE__interface));
    // One slot per port: the first controlCount hold the parameters in table order, and the rest,
    // such as meters, start at 0.
    result->controls.assign (portCount (variant), 0.0f);
    for (std::uint32_t i = 0; i < controlCount; ++i)
        result->controls[i] = parameters::table[i].defaultValue;
    return result;
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        // LV2 requires deactivate before cleanup, so a test may drop an instance that is still
        // active.
        if (active)
            lilv_instance_deactivate (instance);
        const std::lock_guard<std::mutex> guard (world().lifetimeLock());
        lilv_instance_free (instance);
    }
}

void Instance::connectDefaults (std::uint32_t frames)
{
    for (std::uint32_t i = 0; i < firstAudioPort; ++i)
        connect (i, &controls[i]);
    // Inputs come first, then outputs: with two channels, 0 and 1 are inputs, 2 and 3 outputs.
    // Reassigning may free the old buffers, so every audio port is connected again below.
    audio.assign (2 * channels(), std::vector<float> (frames, 0.0f));
    for (std::uint32_t c = 0; c < channels(); ++c)
    {
        connect (audioInputPort (kind, c), audio[c].data());
        connect (audioOutputPort (kind, c), audio[channels() + c].data());
    }
}

void Instance::connect (std::uint32_t port, void* data)
{
    lilv_instance_connect_port (instance, port, data);
}

void Instance::setControl (const char* symbol, float value)
{
    const auto index = parameters::indexOf (symbol);
    // A failed assertion returns from here, leaving the controls untouched.
    ASSERT_LT (index, controlCount) << symbol;
    controls[index] = value;
}

void Instance::activate()
{
    lilv_instance_activate (instance);
    active = true;
}

void Instance::deactivate()
{
    lilv_instance_deactivate (instance);
    active = false;
}

void Instance::run (std::uint32_t frames)
{
    lilv_instance_run (instance, frames);
}

// Needs connectDefaults first, with at least blockSize frames, and a blockSize above zero. The
// last block may be short: 1000 frames in blocks of 256 run as 256, 256, 256 and 232.
std::vector<float> Instance::process (const std::vector<float>& input, std::uint32_t frames, std::uint32_t blockSize)
{
    std::vector<float> output (input.size(), 0.0f);
    for (std::uint32_t start = 0; start < frames; start += blockSize)
    {
        const auto length = std::min (blockSize, frames - start);
        for (std::uint32_t c = 0; c < channels(); ++c)
            std::memcpy (audio[c].data(), input.data() + c * frames + start, length * sizeof (float));
        run (length);
        for (std::uint32_t c = 0; c < channels(); ++c)
            std::memcpy (output.data() + c * frames + start, audio[channels() + c].data(), length * sizeof (float));
    }
    return output;
}

namespace
{
LV2_State_Status storeEntry (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    auto& state = *static_cast<SavedState*> (handle);
    const auto* bytes = static_cast<const std::uint8_t*> (value);
    // The bytes are copied because the plug-in's value need only last for this call; a key stored
    // twice keeps the later value.
    state[key] = { type, std::vector<std::uint8_t> (bytes, bytes + size) };
    return LV2_STATE_SUCCESS;
}

const void* retrieveEntry (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& state = *static_cast<const SavedState*> (handle);
    const auto found = state.find (key);
    if (found == state.end())
        return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // The pointer leads into the caller's map, which must stay unchanged while the plug-in
    // restores.
    return found->second.value.data();
}
} // namespace

LV2_State_Status Instance::save (SavedState& saved)
{
    if (state == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    return state->save (lilv_instance_get_handle (instance), storeEntry, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
}

LV2_State_Status Instance::restore (const SavedState& saved)
{
    if (state == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    // The cast only fits the callback's void handle; retrieveEntry makes it const again and just
    // reads.
    return state->restore (lilv_instance_get_handle (instance), retrieveEntry, const_cast<SavedState*> (&saved), 0, features.data());
}

namespace
{
void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto& controls = *static_cast<std::vector<float>*> (user);
    const auto index = parameters::indexOf (symbol);
    // Values for unknown symbols, for ports past the parameters or of a type other than float are
    // dropped. Accepted ones go into the controls, not to the plug-in directly.
    if (index < controlCount && type == world().uridMap().map (LV2_ATOM__Float) && size == sizeof (float))
        std::memcpy (&controls[index], value, sizeof (float));
}
} // namespace

bool Instance::restoreFile (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (world().lifetimeLock());
    LilvState* saved = lilv_state_new_from_file (world().get(), &world().uridMap().feature, nullptr, path.c_str());
    if (saved == nullptr)
        return false;
    lilv_state_restore (saved, instance, setPortValue, &controls, 0, features.data());
    lilv_state_free (saved);
    // True means only that the file was read; lilv reports no result for the restore itself.
    return true;
}

SavedState stateWithString (const std::string& text)
{
    auto& map = world().uridMap();
    SavedState state;
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.c_str());
    // The size counts the terminating zero, as an atom String's does: "abc" is stored as 4 bytes.
    state[map.map (stateStringKey)] = { map.map (LV2_ATOM__String), std::vector<std::uint8_t> (bytes, bytes + text.size() + 1) };
    return state;
}

std::string stateString (const SavedState& state)
{
    const auto found = state.find (world().uridMap().map (stateStringKey));
    if (found == state.end() || found->second.value.empty())
        return {};
    // Reads up to the first zero byte, so the stored value must contain one.
    return std::string (reinterpret_cast<const char*> (found->second.value.data()));
}

std::vector<float> testSignal (std::uint32_t channels, std::uint32_t frames)
{
    std::vector<float> signal (channels * frames);
    std::uint32_t noise = 0x6b656c76;
    const double twoPi = 6.283185307179586;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // Loud and quiet stretches of unequal length, so attack, release and the auto modes act.
        const auto section = i / 7919;
        // The level changes every 7919 frames: 0.9 from frame 0, 0.05 from 7919, 0.3 from 15838,
        // then 0.9 again.
        const float level = section % 3 == 0 ? 0.9f : (section % 3 == 1 ? 0.05f : 0.3f);
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits, divided by 2^23 and less 1, span -1 to just under 1, so the hiss stays
        // within 0.02. All channels share it, while their tones differ: 220 Hz, 331 Hz and so on
        // at 48 kHz.
        const float hiss = 0.02f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
        for (std::uint32_t c = 0; c < channels; ++c)
            signal[c * frames + i] = level * static_cast<float> (std::sin (twoPi * (220.0 + 111.0 * c) * i / 48000.0)) + hiss;
    }
    return signal;
}
} // namespace kelvo::lv2::test
