// The bundle's description as a host reads it through lilv: each setting a control port in host
// index order with the symbol, range, default, unit and properties hosts need to draw it, the
// meters as output ports, the audio in stereo and mono groups, and nothing a host must provide.
#include "Lv2TestHost.h"

#include "lv2/PluginUris.h"

#include <gtest/gtest.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <set>

namespace kelvo::lv2::test
{
namespace
{
// What hosts must see, written out here rather than read from the parameter table the
// description is made from.
struct ExpectedControl
{
    const char* symbol;
    float minimum, maximum, defaultValue;
    const char* unit; // null: none
    // Compared as a whole set, so a property the port has beyond these fails the test just as a
    // missing one does.
    std::set<std::string> properties;
    std::vector<const char*> labels; // scale points, by value 0, 1, ...
};

// The strings below are built from this one at start-up, and the table copies them in turn.
// Initialisation within a file follows declaration order, so these must stay above
// expectedControls.
const std::string core = "http://lv2plug.in/ns/lv2core#";
const std::string integer = core + "integer", enumeration = core + "enumeration", toggled = core + "toggled";
const std::string logarithmic = LV2_PORT_PROPS__logarithmic;

// A row's position is the port index it describes, so inserting or reordering rows changes what is
// expected of hosts. The twelve rows take indices 0 to 11, and the meters follow at 12 and 13.
const ExpectedControl expectedControls[] = {
    { "mode", 0, 2, 0, nullptr, { integer, enumeration }, { "VCA", "Opto", "FET" } },
    { "input", -18, 18, 0, LV2_UNITS__db, {}, {} },
    { "threshold", -60, 0, -18, LV2_UNITS__db, {}, {} },
    { "ratio", 1, 30, 4, nullptr, {}, {} },
    { "attack", 0.01f, 200, 10, LV2_UNITS__ms, { logarithmic }, {} },
    { "release", 5, 2000, 120, LV2_UNITS__ms, { logarithmic }, {} },
    { "knee", 0, 24, 6, LV2_UNITS__db, {}, {} },
    { "makeup", -6, 24, 0, LV2_UNITS__db, {}, {} },
    { "mix", 0, 100, 100, LV2_UNITS__pc, {}, {} },
    { "hpf", 0, 300, 0, LV2_UNITS__hz, { integer }, {} },
    { "autoRel", 0, 1, 0, nullptr, { integer, enumeration, toggled }, { "Off", "On" } },
    { "autoGain", 0, 1, 0, nullptr, { integer, enumeration, toggled }, { "Off", "On" } },
};

// Owns one node and frees it at the end of the scope, also when a failed ASSERT returns early.
// Copying is deleted because two owners would free the same node twice. Wrap only nodes the caller
// must free, not ones borrowed from a collection or a port.
class Node
{
public:
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* get() const { return node; }

private:
    LilvNode* node;
};

// Returning a Node by value works without a copy constructor because the temporary is built
// directly in the caller's variable.
Node uri (const std::string& text)
{
    return Node (lilv_new_uri (world().get(), text.c_str()));
}

std::set<std::string> propertiesOf (const LilvPlugin* plugin, const LilvPort* port)
{
    std::set<std::string> result;
    LilvNodes* properties = lilv_port_get_properties (plugin, port);
    LILV_FOREACH (nodes, i, properties)
    result.insert (lilv_node_as_uri (lilv_nodes_get (properties, i)));
    // The nodes belong to the collection, so it is freed only after their URIs have been copied
    // into strings.
    lilv_nodes_free (properties);
    return result;
}

class Description : public ::testing::TestWithParam<Variant>
{
};

TEST_P (Description, SettingsAreControlPortsInHostIndexOrder)
{
    const LilvPlugin* plugin = world().plugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const Node unitProperty = uri (LV2_UNITS__unit);
    const Node inputClass = uri (core + "InputPort");
    const Node controlClass = uri (core + "ControlPort");

    // The index selects both the table row and the port, which is what ties the order of the table
    // to the order hosts see.
    for (std::uint32_t index = 0; index < std::size (expectedControls); ++index)
    {
        const auto& expected = expectedControls[index];
        SCOPED_TRACE (expected.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        ASSERT_NE (port, nullptr);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), expected.symbol);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, inputClass.get()));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass.get()));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // The three nodes are new ones that the caller frees. One stays null when the port does
        // not state that value, hence the check before they are read.
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE (defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), expected.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), expected.maximum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (defaultValue), expected.defaultValue);
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        LilvNodes* units = lilv_port_get_value (plugin, port, unitProperty.get());
        // A null unit is an expectation too: the port must then state no unit at all.
        if (expected.unit == nullptr)
            EXPECT_EQ (lilv_nodes_size (units), 0u);
        else
        {
            ASSERT_EQ (lilv_nodes_size (units), 1u);
            EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (units)), expected.unit);
        }
        lilv_nodes_free (units);

        EXPECT_EQ (propertiesOf (plugin, port), expected.properties);

        // One slot for each expected label. A value that no scale point supplies leaves its slot
        // empty, which the comparison at the end reports.
        std::vector<std::string> labels (expected.labels.size());
        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        std::size_t count = 0;
        // Labels are filed under the point's value, so the order in which lilv lists the points
        // does not matter.
        LILV_FOREACH (scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, i);
            const float value = lilv_node_as_float (lilv_scale_point_get_value (point));
            const auto at = static_cast<std::size_t> (value);
            ++count;
            // Rejects fractional values: 1.5 truncates to 1, and 1 is not equal to 1.5. The next
            // check keeps the write inside labels.
            ASSERT_EQ (static_cast<float> (at), value);
            ASSERT_LT (at, labels.size());
            labels[at] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        // A port without scale points yields null rather than an empty collection.
        if (points != nullptr)
            lilv_scale_points_free (points);
        // Catches duplicates that the labels alone would hide: points at 0, 1 and 1 fill both
        // slots of a switch, but count is 3 instead of 2.
        EXPECT_EQ (count, expected.labels.size());
        for (std::size_t k = 0; k < labels.size(); ++k)
            EXPECT_EQ (labels[k], expected.labels[k]);
    }
}

TEST_P (Description, MetersAreOutputPortsAndAudioIsOneGroupEachWay)
{
    const auto variant = GetParam();
    const LilvPlugin* plugin = world().plugin (variant);
    ASSERT_NE (plugin, nullptr);
    // Two meters, then one input and one output for each channel. This stops the test on a
    // mismatch because the lookups by index below rely on those ports being there.
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), controlCount + 2 + 2 * channelCount (variant));

    const Node outputClass = uri (core + "OutputPort");
    const Node audioClass = uri (core + "AudioPort");
    const Node controlClass = uri (core + "ControlPort");
    struct Meter
    {
        std::uint32_t index;
        const char* symbol;
        float minimum, maximum;
    };
    for (const auto& meter : { Meter { 12, "gainReduction", 0, 24 }, Meter { 13, "outputPeak", -60, 0 } })
    {
        SCOPED_TRACE (meter.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, meter.index);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), meter.symbol);
        EXPECT_TRUE (lilv_port_is_a (plugin, port, outputClass.get()));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass.get()));
        // The meters may be left unconnected by a host. The settings are not marked so: their
        // expected sets do not contain this property.
        EXPECT_EQ (propertiesOf (plugin, port), std::set<std::string> { core + "connectionOptional" });
        LilvNode *minimum = nullptr, *maximum = nullptr;
        // The null asks lilv to leave out the default, which is not checked for a meter.
        lilv_port_get_range (plugin, port, nullptr, &minimum, &maximum);
        ASSERT_TRUE (minimum != nullptr && maximum != nullptr);
        EXPECT_FLOAT_EQ (lilv_node_as_float (minimum), meter.minimum);
        EXPECT_FLOAT_EQ (lilv_node_as_float (maximum), meter.maximum);
        lilv_node_free (minimum);
        lilv_node_free (maximum);
    }

    const Node groupProperty = uri (LV2_PORT_GROUPS__group);
    const Node designationProperty = uri (core + "designation");
    const std::vector<std::string> designations = variant == Variant::stereo
                                                      ? std::vector<std::string> { LV2_PORT_GROUPS__left, LV2_PORT_GROUPS__right }
                                                      : std::vector<std::string> { LV2_PORT_GROUPS__center };
    for (const bool isInput : { true, false })
    {
        // Collects the group of each channel in one direction, so a single entry at the end means
        // that all the channels share it. The set starts empty for each direction, and the two
        // groups are not compared with each other.
        std::set<std::string> groups;
        for (std::uint32_t c = 0; c < channelCount (variant); ++c)
        {
            const auto index = isInput ? audioInputPort (variant, c) : audioOutputPort (variant, c);
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audioClass.get()));
            // Checks both ways: an output must have the class and an input must not.
            EXPECT_EQ (lilv_port_is_a (plugin, port, outputClass.get()), ! isInput);
            LilvNode* group = lilv_port_get (plugin, port, groupProperty.get());
            LilvNode* designation = lilv_port_get (plugin, port, designationProperty.get());
            ASSERT_TRUE (group != nullptr && designation != nullptr);
            groups.insert (lilv_node_as_uri (group));
            EXPECT_EQ (lilv_node_as_uri (designation), designations[c]);
            lilv_node_free (group);
            lilv_node_free (designation);
        }
        EXPECT_EQ (groups.size(), 1u);
    }
}

TEST_P (Description, RequiresNoFeatureAndOffersItsState)
{
    const LilvPlugin* plugin = world().plugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);

    const Node state = uri (LV2_STATE__interface);
    // Answered from the bundle's data alone, without instantiating the plug-in.
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, state.get()));
}

// jalv's console applies a preset by URI with lilv_state_new_from_world, before anything has
// listed the presets: loading the plug-in's data must bring the presets' values along.
TEST_P (Description, APresetAppliesByUriWithoutListingThePresetsFirst)
{
    // A world of its own, because the shared one may already hold data that another test caused to
    // be loaded, which would hide a preset that cannot be found this way.
    LilvWorld* fresh = lilv_world_new();
    // The trailing slash matters: lilv expects a bundle's URI to name a directory.
    LilvNode* bundle = lilv_new_file_uri (fresh, nullptr, KELVO_LV2_BUNDLE_DIR "/");
    lilv_world_load_bundle (fresh, bundle);
    lilv_node_free (bundle);
    LilvNode* pluginUri = lilv_new_uri (fresh, uriOf (GetParam()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (fresh), pluginUri);
    lilv_node_free (pluginUri);
    ASSERT_NE (plugin, nullptr);
    // More than a check: lilv reads a plug-in's data files only when asked about it, and this
    // question triggers that. The preset lookup below depends on it.
    ASSERT_GT (lilv_plugin_get_num_ports (plugin), 0u); // what a host does first: read the ports

    // The mono run asks for the preset under the stereo URI as well, so there it shows that
    // loading the mono plug-in's data brings the preset along.
    LilvNode* presetUri = lilv_new_uri (fresh, (std::string (stereoUri) + "/presets/drum-bus").c_str());
    LilvState* preset = lilv_state_new_from_world (fresh, &world().uridMap().feature, presetUri);
    lilv_node_free (presetUri);
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (lilv_state_get_num_properties (preset), 1u); // the saved state
    EXPECT_STREQ (lilv_node_as_uri (lilv_state_get_plugin_uri (preset)), stereoUri);

    std::set<std::string> symbols;
    // With no instance given, lilv only hands each port value to the callback. The lambda captures
    // nothing, as a C function pointer requires, and reaches the set through the user pointer.
    lilv_state_restore (
        preset, nullptr,
        [] (const char* symbol, void* user, const void*, uint32_t, uint32_t) { static_cast<std::set<std::string>*> (user)->insert (symbol); },
        &symbols, 0, nullptr);
    // The set holds distinct symbols, so a preset that leaves out a control falls short here.
    EXPECT_EQ (symbols.size(), controlCount);

    // Every factory preset is offered for both plug-ins.
    LilvNode* presetClass = lilv_new_uri (fresh, LV2_PRESETS__Preset);
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    // A lower bound, so adding presets does not break the test.
    EXPECT_GE (lilv_nodes_size (related), 6u);
    lilv_nodes_free (related);
    lilv_node_free (presetClass);

    lilv_state_free (preset);
    lilv_world_free (fresh);
}

// Gives the suffix of each test's name, which must be unique within the suite and free of spaces
// and punctuation.
std::string variantName (const ::testing::TestParamInfo<Variant>& variant)
{
    return variant.param == Variant::stereo ? "Stereo" : "Mono";
}

// Runs each of the four tests once per variant, eight in all, with names ending in /Stereo or
// /Mono.
INSTANTIATE_TEST_SUITE_P (Variants, Description, ::testing::Values (Variant::stereo, Variant::mono), variantName);
} // namespace
} // namespace kelvo::lv2::test
