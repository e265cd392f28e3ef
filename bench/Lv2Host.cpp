/*
 * Loads an LV2 plug-in through lilv, connects its ports to memory the host owns and runs it one
 * fixed-size block at a time. UridMap supplies the integer ids used by both the feature list and
 * the atom headers, and HostFeatures packs that map and the block sizes into the list passed at
 * instantiation. Lv2Effect::load checks features, instantiates, connects ports and then activates;
 * process can be called only on an effect it returned. The map and the features have to outlive
 * the plug-ins that received pointers to them.
 */
#include "Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::bench
{
// Returns the id already given to a known URI, so equal strings get equal ids. A new one is stored
// first and takes the new count as its id: the first URI becomes 1 and sits at index 0, which is
// why unmap subtracts one.
LV2_URID UridMap::map (const char* uri)
{
    const auto found = ids.find (uri);
    if (found != ids.end())
        return found->second;
    uris.push_back (std::make_unique<std::string> (uri));
    const auto id = (LV2_URID) uris.size(); // 0 means "no URID"
    ids.emplace (uri, id);
    return id;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // Zero and ids not handed out yet give nullptr instead of an index outside the vector.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

// LV2 takes plain C function pointers, so the object arrives as the handle. That handle is the
// address the map was built at, so a UridMap must stay in place while plug-ins use it.
LV2_URID UridMap::mapThunk (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*> (handle)->map (uri);
}

const char* UridMap::unmapThunk (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<const UridMap*> (handle)->unmap (urid);
}

// The options point at the members rate, block and sequence, and the feature list points at
// sibling members, so the object must keep its address for as long as the lists are in use.
HostFeatures::HostFeatures (UridMap& map, double sampleRate, int blockSize, int sequenceSize)
    : rate ((float) sampleRate),
      block (blockSize),
      sequence (sequenceSize)
{
    const auto intType = map.map (LV2_ATOM__Int);
    const auto floatType = map.map (LV2_ATOM__Float);
    const auto instance = LV2_OPTIONS_INSTANCE;
    // Size and type have to match the member behind each pointer, hence a float rate and 32-bit
    // integers. Minimum, maximum and nominal length share one value because the block length is
    // fixed. The entry with key 0 and a null value ends the array.
    options = {
        { instance, 0, map.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { instance, 0, map.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &block },
        { instance, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &block },
        { instance, 0, map.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &block },
        { instance, 0, map.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequence },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &map.mapFeature };
    unmapFeature = { LV2_URID__unmap, &map.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    bounded = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    fixed = { LV2_BUF_SIZE__fixedBlockLength, nullptr };
    powerOf2 = { LV2_BUF_SIZE__powerOf2BlockLength, nullptr };
    pointers = { &mapFeature, &unmapFeature, &optionsFeature, &bounded, &fixed };
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while 192 & 191 is
    // 128, so 192 would not be offered as one.
    if ((blockSize & (blockSize - 1)) == 0)
        pointers.push_back (&powerOf2);
    pointers.push_back (nullptr);
}

bool HostFeatures::provides (const char* uri) const
{
    // Properties of the plug-in itself that some descriptions list as required: this host runs
    // every plug-in in one thread, with inputs and outputs in separate buffers.
    for (const char* own : { LV2_CORE__hardRTCapable, LV2_CORE__inPlaceBroken, LV2_CORE__isLive })
        if (std::strcmp (uri, own) == 0)
            return true;
    // The last element is the null terminator that LV2 requires; the search stops before it
    // because the lambda dereferences each pointer.
    return std::any_of (pointers.begin(), pointers.end() - 1,
                        [uri] (const LV2_Feature* f) { return std::strcmp (f->URI, uri) == 0; });
}

namespace
{
// Owns the lilv nodes made during a load and frees them on whichever return is taken; callers must
// not free what uri() gives them.
struct Nodes
{
    explicit Nodes (LilvWorld* w) : world (w) {}
    ~Nodes()
    {
        for (auto* n : owned)
            lilv_node_free (n);
    }
    LilvNode* uri (const char* text)
    {
        owned.push_back (lilv_new_uri (world, text));
        return owned.back();
    }
    LilvWorld* world;
    std::vector<LilvNode*> owned;
};
} // namespace

// Failures found before instantiation need no plug-in clean-up; after it, an early return destroys
// the partly built effect, whose destructor frees the instance.
std::unique_ptr<Lv2Effect> Lv2Effect::load (LilvWorld* world, const char* uri, const HostFeatures& features,
                                            UridMap& map, double sampleRate, int blockSize,
                                            const std::vector<ControlValue>& settings, std::string& whyNot)
{
    Nodes nodes (world);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), nodes.uri (uri));
    if (plugin == nullptr)
    {
        whyNot = "not installed (not found on LV2_PATH)";
        return nullptr;
    }

    if (auto* required = lilv_plugin_get_required_features (plugin))
    {
        std::string missing;
        // The word nodes here is the lilv collection prefix that the macro pastes into function
        // names, not the local object.
        LILV_FOREACH (nodes, i, required)
        {
            const char* feature = lilv_node_as_uri (lilv_nodes_get (required, i));
            if (! features.provides (feature))
                missing += std::string (missing.empty() ? "" : ", ") + feature;
        }
        lilv_nodes_free (required);
        if (! missing.empty())
        {
            whyNot = "needs features this host lacks: " + missing;
            return nullptr;
        }
    }

    auto* audioClass = nodes.uri (LV2_CORE__AudioPort);
    auto* cvClass = nodes.uri (LV2_CORE__CVPort);
    auto* controlClass = nodes.uri (LV2_CORE__ControlPort);
    auto* atomClass = nodes.uri (LV2_ATOM__AtomPort);
    auto* inputClass = nodes.uri (LV2_CORE__InputPort);
    auto* outputClass = nodes.uri (LV2_CORE__OutputPort);
    auto* sideChain = nodes.uri (LV2_CORE_PREFIX "isSideChain");
    auto* optional = nodes.uri (LV2_CORE__connectionOptional);
    auto* minimumSize = nodes.uri (LV2_RESIZE_PORT__minimumSize);

    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Lv2Effect> effect (new Lv2Effect());
    effect->blockSize = blockSize;
    // These ids must come from the same map that the features carry, or the plug-in would not
    // recognise the atom types written in process.
    effect->sequenceType = map.map (LV2_ATOM__Sequence);
    effect->chunkType = map.map (LV2_ATOM__Chunk);
    if (auto* name = lilv_plugin_get_name (plugin))
    {
        effect->pluginName = lilv_node_as_string (name);
        lilv_node_free (name);
    }
    if (const auto* library = lilv_plugin_get_library_uri (plugin))
        if (auto* path = lilv_file_uri_parse (lilv_node_as_uri (library), nullptr))
        {
            effect->libraryPath = path;
            lilv_free (path);
        }

    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    // lilv reports NaN where a port has no such value, which the isfinite tests below sort out.
    std::vector<float> defaults (portCount), minimums (portCount);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), nullptr, defaults.data());
    // Sized once and for all, since ports are connected to addresses of its elements and a later
    // resize could leave them dangling.
    effect->controls.assign (portCount, 0.0f);
    effect->audioBuffers.reserve (portCount);
    effect->atoms.reserve (portCount);

    effect->instance = lilv_plugin_instantiate (plugin, sampleRate, features.list());
    if (effect->instance == nullptr)
    {
        whyNot = "failed to instantiate";
        return nullptr;
    }

    int audioIns = 0, audioOuts = 0;
    for (uint32_t index = 0; index < portCount; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        void* data = nullptr;

        if (lilv_port_is_a (plugin, port, controlClass))
        {
            float value = std::isfinite (defaults[index]) ? defaults[index]
                                                          : (std::isfinite (minimums[index]) ? minimums[index] : 0.0f);
            // A setting applies to input ports only. If a symbol is listed twice the last value
            // wins, and one that matches no port is ignored without a message.
            for (const auto& s : settings)
                if (isInput && s.symbol == symbol)
                    value = s.value;
            effect->controls[index] = value;
            data = &effect->controls[index];
        }
        else if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
        {
            // The buffer starts silent, and process writes only to the two main inputs, so side
            // chains, CV and further inputs stay at zero unless the plug-in writes there.
            effect->audioBuffers.emplace_back ((size_t) blockSize, 0.0f);
            auto* buffer = effect->audioBuffers.back().data();
            const bool isAudio = lilv_port_is_a (plugin, port, audioClass);
            if (isAudio && isInput && audioIns < 2 && ! lilv_port_has_property (plugin, port, sideChain))
                effect->ins[audioIns++] = buffer;
            else if (isAudio && ! isInput && lilv_port_is_a (plugin, port, outputClass) && audioOuts < 2)
                effect->outs[audioOuts++] = buffer;
            data = buffer;
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            size_t bytes = 8192;
            if (auto* size = lilv_port_get (plugin, port, minimumSize))
            {
                bytes = std::max (bytes, (size_t) lilv_node_as_int (size));
                lilv_node_free (size);
            }
            // Rounds up to whole 8-byte words: 8192 bytes take 1024 words, 8193 take 1025.
            effect->atoms.push_back ({ std::vector<uint64_t> ((bytes + 7) / 8, 0u), isInput });
            data = effect->atoms.back().storage.data();
        }
        else if (! lilv_port_has_property (plugin, port, optional))
        {
            whyNot = "port '" + symbol + "' is of a kind this host cannot connect";
            return nullptr;
        }
        // An optional port of another kind arrives here with data still null, which LV2 allows for
        // such ports.
        lilv_instance_connect_port (effect->instance, index, data);
    }

    // Both counters stop at two, so this rejects plug-ins with fewer main ports, not those with
    // more.
    if (audioIns != 2 || audioOuts != 2)
    {
        whyNot = "not a stereo effect (" + std::to_string (audioIns) + " main inputs, "
                 + std::to_string (audioOuts) + " outputs)";
        return nullptr;
    }
    lilv_instance_activate (effect->instance);
    // Set only after activation, so that the destructor deactivates exactly the instances that
    // were activated.
    effect->active = true;
    return effect;
}

// The instance goes first; the port buffers are members and are destroyed after this body, so the
// plug-in never holds freed memory.
Lv2Effect::~Lv2Effect()
{
    // A plug-in given up on between instantiate and activate is freed without deactivating.
    if (active)
        lilv_instance_deactivate (instance);
    if (instance != nullptr)
        lilv_instance_free (instance);
}

void Lv2Effect::process (const float* inLeft, const float* inRight)
{
    // Both inputs must hold at least blockSize frames; a shorter last block would be read past its
    // end.
    std::memcpy (ins[0], inLeft, sizeof (float) * (size_t) blockSize);
    std::memcpy (ins[1], inRight, sizeof (float) * (size_t) blockSize);

    // Atom buffers are handed over afresh before every run: inputs as an empty sequence, outputs
    // as a chunk giving the plug-in the whole buffer to write into.
    for (auto& atom : atoms)
    {
        // An atom's size leaves out its own 8-byte header. An empty sequence therefore counts just
        // its body, and an output of 8192 bytes is offered as 8184.
        auto* header = reinterpret_cast<LV2_Atom*> (atom.storage.data());
        if (atom.isInput)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (header);
            sequence->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), sequenceType };
            sequence->body = { 0, 0 };
        }
        else
        {
            *header = { (uint32_t) (atom.storage.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), chunkType };
        }
    }
    lilv_instance_run (instance, (uint32_t) blockSize);
}
} // namespace kelvo::bench
