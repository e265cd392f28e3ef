#include "Lv2Turtle.h"

#include "engine/MeterMapping.h"
#include "lv2/PluginUris.h"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>

namespace kelvo::lv2::turtle
{
namespace
{
using parameters::Kind;
using parameters::Parameter;
using parameters::Unit;

const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

const Variant variants[] = { Variant::stereo, Variant::mono };

std::string projectUri()
{
    return std::string (stereoUri) + "#project";
}

const char* unitUri (Unit unit)
{
    switch (unit)
    {
        case Unit::decibels: return "units:db";
        case Unit::milliseconds: return "units:ms";
        case Unit::percent: return "units:pc";
        case Unit::hertz: return "units:hz";
        case Unit::none: break;
    }
    return nullptr;
}

// Whole values only: a choice, a switch, or a number that snaps to steps of one from a whole number.
bool snapsToWholeValues (const Parameter& p)
{
    return p.kind != Kind::number || (p.interval == 1.0f && std::floor (p.minimum) == p.minimum);
}

std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

void writeControlInput (std::ostream& out, std::uint32_t index, const Parameter& p)
{
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted (p.id) << " ;\n"
        << "\t\tlv2:name " << quoted (p.name) << " ;\n"
        << "\t\tlv2:default " << number (p.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << number (p.minimum) << " ;\n"
        << "\t\tlv2:maximum " << number (p.maximum);

    std::string properties;
    const auto addProperty = [&properties] (const char* property) {
        properties += (properties.empty() ? "" : " , ") + std::string (property);
    };
    if (snapsToWholeValues (p))
        addProperty ("lv2:integer");
    // A switch is an enumeration of its two labels too: hosts that offer menus of labels offer one.
    if (p.kind != Kind::number)
        addProperty ("lv2:enumeration");
    if (p.kind == Kind::toggle)
        addProperty ("lv2:toggled");
    // The knob's skew gives short times most of the travel; hosts draw their sliders the same way.
    if (p.kind == Kind::number && p.skew != 1.0f && p.minimum > 0.0f)
        addProperty ("pprops:logarithmic");
    if (! properties.empty())
        out << " ;\n\t\tlv2:portProperty " << properties;

    if (const char* unit = unitUri (p.unit))
        out << " ;\n\t\tunits:unit " << unit;

    // Hosts offer the labels as a menu: a choice's names, and the switches' texts in the processor.
    const auto writeScalePoints = [&out] (const auto& labels) {
        out << " ;\n\t\tlv2:scalePoint ";
        for (std::size_t k = 0; k < labels.size(); ++k)
            out << (k == 0 ? "" : " , ") << "[ rdfs:label " << quoted (labels[k]) << " ; rdf:value " << k << " ]";
    };
    if (p.kind == Kind::choice)
        writeScalePoints (parameters::choiceNames (p));
    if (p.kind == Kind::toggle)
        writeScalePoints (std::array<const char*, 2> { "Off", "On" });
}

void writeMeter (std::ostream& out, std::uint32_t index, const char* symbol, const char* name, float minimum, float maximum)
{
    out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << quoted (symbol) << " ;\n"
        << "\t\tlv2:name " << quoted (name) << " ;\n"
        << "\t\tlv2:minimum " << number (minimum) << " ;\n"
        << "\t\tlv2:maximum " << number (maximum) << " ;\n"
        // A host that shows no meters need not connect them.
        << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
        << "\t\tunits:unit units:db";
}

std::string groupUri (Variant variant, bool isInput)
{
    return std::string (uriOf (variant)) + (variant == Variant::stereo ? "#" : "-") + (isInput ? "in" : "out");
}

// The audio ports form one group each way, stereo or mono, so hosts lay out their channels as
// a stereo pair or a single channel instead of as unrelated ports.
void writeGroup (std::ostream& out, Variant variant, bool isInput)
{
    out << "<" << groupUri (variant, isInput) << ">\n"
        << "\ta " << (variant == Variant::stereo ? "pg:StereoGroup" : "pg:MonoGroup") << " , "
        << (isInput ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
        << "\tlv2:symbol \"" << (isInput ? "in" : "out") << "\" ;\n"
        << "\trdfs:label \"" << (isInput ? "Input" : "Output") << "\" .\n\n";
}

void writeAudio (std::ostream& out, Variant variant, std::uint32_t channel, bool isInput)
{
    const bool stereo = variant == Variant::stereo;
    const std::string side = stereo ? (channel == 0 ? " L" : " R") : "";
    const char* designation = stereo ? (channel == 0 ? "pg:left" : "pg:right") : "pg:center";
    out << "\t\ta lv2:AudioPort , " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "\t\tlv2:index " << (isInput ? audioInputPort (variant, channel) : audioOutputPort (variant, channel)) << " ;\n"
        << "\t\tlv2:symbol \"audio_" << (isInput ? "in" : "out") << "_" << channel + 1 << "\" ;\n"
        << "\t\tlv2:name \"" << (isInput ? "Input" : "Output") << side << "\" ;\n"
        << "\t\tpg:group <" << groupUri (variant, isInput) << "> ;\n"
        << "\t\tlv2:designation " << designation;
}

void writePlugin (std::ostream& out, Variant variant, const Bundle& bundle)
{
    out << "<" << uriOf (variant) << ">\n"
        << "\ta lv2:Plugin , lv2:CompressorPlugin ;\n"
        << "\tdoap:name \"" << (variant == Variant::stereo ? "Kelvo" : "Kelvo Mono") << "\" ;\n"
        << "\trdfs:comment \"A stereo dynamics compressor with VCA, Opto and FET characters.\" ;\n"
        << "\tlv2:project <" << projectUri() << "> ;\n"
        // The JUCE-built plug-in of earlier builds said 0.0: where a host finds a stale copy of
        // the bundle beside this one, it takes the newer version.
        << "\tlv2:minorVersion 2 ;\n"
        << "\tlv2:microVersion 0 ;\n"
        // Nothing is required, so that every host can load it; the state needs the URID map.
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tpg:mainInput <" << groupUri (variant, true) << "> ;\n"
        << "\tpg:mainOutput <" << groupUri (variant, false) << "> ;\n";
    if (bundle.ui.has_value())
        out << "\tui:ui <" << bundle.ui->uri << "> ;\n";

    out << "\tlv2:port [\n";
    for (std::uint32_t i = 0; i < controlCount; ++i)
    {
        writeControlInput (out, i, parameters::table[i]);
        out << "\n\t] , [\n";
    }
    writeMeter (out, gainReductionPort, gainReductionSymbol, "Gain reduction", 0.0f, gainReductionMeterRangeDb);
    out << "\n\t] , [\n";
    writeMeter (out, outputPeakPort, outputPeakSymbol, "Output peak", outputMeterFloorDb, 0.0f);
    for (const bool isInput : { true, false })
        for (std::uint32_t c = 0; c < channelCount (variant); ++c)
        {
            out << "\n\t] , [\n";
            writeAudio (out, variant, c, isInput);
        }
    out << "\n\t] .\n";
}
} // namespace

std::string number (float value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    std::string s (text, result.ptr);
    if (s.find_first_of (".e") == std::string::npos)
        s += ".0";
    return s;
}

std::string manifest (const Bundle& bundle)
{
    std::ostringstream out;
    out << prefixes;
    for (const auto variant : variants)
        out << "<" << uriOf (variant) << ">\n"
            << "\ta lv2:Plugin ;\n"
            << "\tlv2:binary <" << bundle.binary << "> ;\n"
            // The presets' values come along when a host loads the plug-in's data, so a host can
            // apply one by its URI without listing the presets first.
            << "\trdfs:seeAlso <" << bundle.pluginData << "> , <" << bundle.presetData << "> .\n\n";
    if (bundle.ui.has_value())
        out << "<" << bundle.ui->uri << ">\n"
            << "\ta " << bundle.ui->type << " ;\n"
            << "\tui:binary <" << bundle.ui->binary << "> ;\n"
            << "\trdfs:seeAlso <" << bundle.ui->dataFile << "> .\n\n";
    return out.str();
}

std::string pluginDescription (const Bundle& bundle)
{
    std::ostringstream out;
    out << prefixes;
    out << "<" << projectUri() << ">\n"
        << "\ta doap:Project ;\n"
        << "\tdoap:name \"Kelvo\" ;\n"
        << "\tdoap:maintainer [ a foaf:Person ; foaf:name \"murel\" ; foaf:homepage <https://murel.audio> ] .\n\n"
        // Sessions and presets hold the processor's saved state under this key.
        << "<" << stateStringKey << ">\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"Kelvo's saved state\" ;\n"
        << "\trdfs:comment \"The processor's saved-state blob as JUCE's base-64 text: the size in bytes, a dot, the data.\" .\n\n";
    for (const auto variant : variants)
    {
        writeGroup (out, variant, true);
        writeGroup (out, variant, false);
        writePlugin (out, variant, bundle);
        out << "\n";
    }
    return out.str();
}
} // namespace kelvo::lv2::turtle
