#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Just enough of an LV2 host to run an effect over a stereo signal: what the benchmark of Kelvo
// beside other compressors needs, and no more (no UI, no state, no worker).
namespace kelvo::bench
{
// Interns URIs as small integers. Plug-ins map their URIs while they are instantiated; a map
// called from run() would allocate, which a benchmark can live with.
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature { this, &UridMap::mapThunk };
    LV2_URID_Unmap unmapFeature { this, &UridMap::unmapThunk };

private:
    static LV2_URID mapThunk (LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapThunk (LV2_URID_Unmap_Handle handle, LV2_URID urid);

    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris; // stable addresses for unmap
};

// A control input set by its symbol, in the plug-in's own units.
struct ControlValue
{
    std::string symbol;
    float value;
};

// What the host gives every plug-in: URID map and unmap, the options (rate, block lengths, atom
// sequence size) and the promise of fixed, bounded, power-of-two blocks.
class HostFeatures
{
public:
    HostFeatures (UridMap& map, double sampleRate, int blockSize, int sequenceSize);

    const LV2_Feature* const* list() const { return pointers.data(); }
    bool provides (const char* uri) const;

private:
    float rate;
    int32_t block;
    int32_t sequence;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature, unmapFeature, optionsFeature, bounded, fixed, powerOf2;
    std::vector<const LV2_Feature*> pointers;
};

// One instantiated plug-in with every port connected: the first two audio inputs that are not a
// side chain take the signal, the first two audio outputs give the result, every other audio or
// CV port gets a buffer of its own (silence in), atom inputs an empty sequence and atom outputs
// room to write. Control inputs start at the defaults of the plug-in's description.
class Lv2Effect
{
public:
    // Returns nullptr and says why in `whyNot` when the plug-in is missing, needs a feature this
    // host lacks, or has ports it cannot connect.
    static std::unique_ptr<Lv2Effect> load (LilvWorld* world, const char* uri, const HostFeatures& features,
                                            UridMap& map, double sampleRate, int blockSize,
                                            const std::vector<ControlValue>& settings, std::string& whyNot);
    ~Lv2Effect();

    Lv2Effect (const Lv2Effect&) = delete;
    Lv2Effect& operator= (const Lv2Effect&) = delete;

    // Processes one block of `blockSize` frames, copied into the plug-in's input buffers as a
    // host copies from its sound card; the result stays in output (0) and output (1).
    void process (const float* inLeft, const float* inRight);
    const float* output (int channel) const { return outs[channel]; }

    const std::string& name() const { return pluginName; }
    const std::string& library() const { return libraryPath; }

private:
    Lv2Effect() = default;

    struct AtomBuffer
    {
        std::vector<uint64_t> storage; // 8-byte aligned, as atoms require
        bool isInput = false;
    };

    LilvInstance* instance = nullptr;
    bool active = false;
    int blockSize = 0;
    LV2_URID sequenceType = 0, chunkType = 0;
    std::string pluginName, libraryPath;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<AtomBuffer> atoms;
    float* ins[2] = {};
    float* outs[2] = {};
};
} // namespace kelvo::bench
