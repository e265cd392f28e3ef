#pragma once

#include "lv2/PortLayout.h"

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A small LV2 host over lilv for testing Kelvo's plug-in the way hosts (well-behaved or not)
// drive it: the features it passes, the buffers it connects and the state it hands over are the
// test's choice.
namespace kelvo::lv2::test
{
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID) const;
    LV2_URID_Map feature { this, &UridMap::mapThunk };

private:
    static LV2_URID mapThunk (LV2_URID_Map_Handle, const char*);
    mutable std::mutex lock; // instances on several threads share one map, as in a host
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One world with just the built bundle in it, shared by the tests of a process.
class World
{
public:
    World();
    ~World();
    const LilvPlugin* plugin (Variant) const;
    LilvWorld* get() const { return world; }
    UridMap& uridMap() { return map; }

    // lilv's world is not thread-safe: instances on several threads are made and freed one at
    // a time, as a host's instantiation thread would; everything else runs at once.
    std::mutex& lifetimeLock() { return lifetime; }

private:
    std::mutex lifetime;
    LilvWorld* world = nullptr;
    UridMap map;
};
World& world();

// How the host announces its block length, if at all.
struct BlockLengthOption
{
    const char* name;
    bool present;
    const char* type; // an atom type URI
    std::uint32_t size;
    std::int64_t value;
};

struct StateEntry
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> value;
};
using SavedState = std::map<LV2_URID, StateEntry>;

class Instance
{
public:
    // Null (with a test failure) when the plug-in does not instantiate.
    static std::unique_ptr<Instance> create (Variant, double sampleRate = 48000.0, bool withMap = true,
                                             std::optional<BlockLengthOption> blockLength = std::nullopt);
    ~Instance();

    // Control inputs start at their defaults and are connected; meters and audio are connected
    // to the instance's own buffers of `frames` frames unless the test connects something else.
    void connectDefaults (std::uint32_t frames);
    void connect (std::uint32_t port, void* data);
    void setControl (const char* symbol, float value);
    float meter (std::uint32_t port) const { return controls[port]; }

    void activate();
    void deactivate();
    void run (std::uint32_t frames);

    // Copies `input` (interleaved by channel: channel c at c * frames) through the connected
    // buffers in blocks of `blockSize`, and returns the output the same way.
    std::vector<float> process (const std::vector<float>& input, std::uint32_t frames, std::uint32_t blockSize);

    LV2_State_Status save (SavedState&);
    LV2_State_Status restore (const SavedState&);

    // Restores a state file saved by a host (lilv_state_save) as the host would: the state
    // through the plug-in, the port values into the control ports it knows. False when the file
    // cannot be read.
    bool restoreFile (const std::string& path);

    Variant variant() const { return kind; }
    std::uint32_t channels() const { return channelCount (kind); }

private:
    Instance() = default;

    Variant kind = Variant::stereo;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    bool active = false;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<std::uint8_t> optionValue;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
};

// The StateString property as a host stores it.
SavedState stateWithString (const std::string& text);
std::string stateString (const SavedState&);

// A loud, dynamic, deterministic signal, channel c at c * frames.
std::vector<float> testSignal (std::uint32_t channels, std::uint32_t frames);
} // namespace kelvo::lv2::test
