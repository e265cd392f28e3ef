#include "lv2/KelvoLv2Plugin.h"

#include "engine/MeterMapping.h"
#include "lv2/PluginUris.h"
#include "lv2/StateString.h"
#include "processor/StateBlob.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace kelvo::lv2
{
namespace
{
// Rates the engine is tested at lie well inside; beyond these a host is not describing audio.
constexpr double lowestRate = 1000.0;
constexpr double highestRate = 1536000.0;

bool sameNumber (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The value the processor reads after a host sets the parameter to `number` in its own units:
// the parameter keeps its range's snapped value, and the value tree state hands the processor
// that value's round trip through the normalised scale, exactly as setValueNotifyingHost does.
// A number beyond the range (infinities included) is held at the range's end.
float valueAfterHostSets (const juce::RangedAudioParameter& parameter, float number) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    const float held = std::clamp (number, range.start, range.end);
    const float kept = parameter.convertFrom0to1 (parameter.convertTo0to1 (held));
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (kept));
}
} // namespace

std::unique_ptr<KelvoLv2Plugin> KelvoLv2Plugin::create (Variant variant, double sampleRate, const LV2_Feature* const* features)
{
    if (! std::isfinite (sampleRate) || sampleRate < lowestRate || sampleRate > highestRate)
        return nullptr;
    return std::unique_ptr<KelvoLv2Plugin> (new KelvoLv2Plugin (variant, sampleRate, readHostFeatures (features)));
}

KelvoLv2Plugin::KelvoLv2Plugin (Variant v, double rate, const HostFeatures& features)
    : variant (v),
      channels (channelCount (v)),
      sampleRate (rate),
      chunkFrames (framesPerCall (features.maxBlockLength)),
      map (features.map),
      processor (std::make_unique<KelvoAudioProcessor>())
{
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        const auto* id = parameters::table[i].id;
        parameters[i] = processor->apvts.getParameter (id);
        values[i] = processor->apvts.getRawParameterValue (id);
        jassert (parameters[i] != nullptr && values[i] != nullptr);
    }

    scratch.assign (static_cast<std::size_t> (channels) * chunkFrames, 0.0f);
    for (std::uint32_t c = 0; c < channels; ++c)
        scratchChannels[c] = scratch.data() + static_cast<std::size_t> (c) * chunkFrames;

    // A host must activate before it runs; one that does not still gets a prepared processor.
    activate();
}

KelvoLv2Plugin::~KelvoLv2Plugin() = default;

void KelvoLv2Plugin::connectPort (std::uint32_t port, void* data) noexcept
{
    if (port < controlCount)
        controls[port] = static_cast<const float*> (data);
    else if (port == gainReductionPort)
        gainReduction = static_cast<float*> (data);
    else if (port == outputPeakPort)
        outputPeak = static_cast<float*> (data);
    else
        for (std::uint32_t c = 0; c < channels; ++c)
        {
            if (port == audioInputPort (variant, c))
                inputs[c] = static_cast<const float*> (data);
            else if (port == audioOutputPort (variant, c))
                outputs[c] = static_cast<float*> (data);
        }
}

void KelvoLv2Plugin::activate()
{
    // A fresh start, as a new instance makes one: the envelope, the averages and the filter.
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (chunkFrames));
    processor->prepareToPlay (sampleRate, static_cast<int> (chunkFrames));
}

void KelvoLv2Plugin::deactivate()
{
    processor->releaseResources();
}

void KelvoLv2Plugin::takeControlPorts() noexcept
{
    std::array<float, controlCount> next {};
    std::array<bool, controlCount> changed {};
    bool anyChanged = false;
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        const float* port = controls[i];
        if (port == nullptr)
            continue;
        const float number = *port;
        if (seen[i] && sameNumber (number, lastSeen[i]))
            continue;
        const bool apply = seen[i] || ! adopting[i];
        seen[i] = true;
        adopting[i] = false;
        lastSeen[i] = number;
        // A NaN has no place in any range: the last good value stays.
        if (apply && ! std::isnan (number))
        {
            next[i] = valueAfterHostSets (*parameters[i], number);
            changed[i] = anyChanged = true;
        }
    }
    if (! anyChanged)
        return;

    // An odd version while the values change, so that save() takes them all from one block.
    settingsVersion.fetch_add (1);
    for (std::size_t i = 0; i < controlCount; ++i)
        if (changed[i])
            values[i]->store (next[i]);
    settingsVersion.fetch_add (1);
}

std::array<float, controlCount> KelvoLv2Plugin::settingsOfOneBlock() const
{
    std::array<float, controlCount> settings {};
    for (;;)
    {
        const auto before = settingsVersion.load();
        if ((before & 1u) == 0)
        {
            for (std::size_t i = 0; i < controlCount; ++i)
                settings[i] = values[i]->load();
            if (settingsVersion.load() == before)
                return settings;
        }
        std::this_thread::yield();
    }
}

void KelvoLv2Plugin::processChunk (std::uint32_t offset, std::uint32_t frames) noexcept
{
    const auto bytes = static_cast<std::size_t> (frames) * sizeof (float);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        if (inputs[c] != nullptr)
            std::memcpy (scratchChannels[c], inputs[c] + offset, bytes);
        else
            std::memset (scratchChannels[c], 0, bytes);
    }

    juce::AudioBuffer<float> block (scratchChannels.data(), static_cast<int> (channels), static_cast<int> (frames));
    processor->processBlock (block, midi);

    for (std::uint32_t c = 0; c < channels; ++c)
        if (outputs[c] != nullptr)
            std::memcpy (outputs[c] + offset, scratchChannels[c], bytes);
}

void KelvoLv2Plugin::writeMeters() noexcept
{
    if (gainReduction != nullptr)
        *gainReduction = gainReductionDbOfMeterValue (processor->gainReductionMeter.load());
    if (outputPeak != nullptr)
        *outputPeak = outputDbOfMeterValue (processor->outputMeter.load());
}

void KelvoLv2Plugin::run (std::uint32_t frames) noexcept
{
    takeControlPorts();
    for (std::uint32_t offset = 0; offset < frames; offset += chunkFrames)
        processChunk (offset, std::min (chunkFrames, frames - offset));
    writeMeters();
}

LV2_State_Status KelvoLv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    // run() may be going on: the values it set, all from one block, go into a copy of the state
    // tree, so the blob is what the processor would save had a host set those values.
    const auto settings = settingsOfOneBlock();
    auto tree = processor->apvts.copyState();
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        auto child = tree.getChildWithProperty ("id", juce::String (parameters::table[i].id));
        if (child.isValid())
            child.setProperty ("value", settings[i], nullptr);
    }
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    const auto text = encodeStateString (static_cast<const std::uint8_t*> (blob.getData()), blob.getSize());
    const auto key = map->map (map->handle, stateStringKey);
    const auto type = map->map (map->handle, LV2_ATOM__String);
    return store (handle, key, text.c_str(), text.size() + 1, type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status KelvoLv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, map->map (map->handle, stateStringKey), &size, &type, &flags));
    // Nothing saved: the control ports carry the settings.
    if (data == nullptr)
        return LV2_STATE_SUCCESS;
    if (type != map->map (map->handle, LV2_ATOM__String))
        return LV2_STATE_ERR_BAD_TYPE;

    const auto blob = decodeStateString (std::string_view (data, strnlen (data, size)));
    if (! blob.has_value() || parametersXmlFromState (blob->data(), static_cast<int> (blob->size())) == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    // The parameter objects learn what run() set, so that a parameter the state leaves out keeps
    // the value it had.
    for (std::size_t i = 0; i < controlCount; ++i)
        parameters[i]->setValue (parameters[i]->convertTo0to1 (values[i]->load()));
    processor->setStateInformation (blob->data(), static_cast<int> (blob->size()));

    // The restored settings stand until the host moves a control: what the ports hold now (the
    // defaults, for a session saved before Kelvo had control ports) is taken as already applied.
    for (std::size_t i = 0; i < controlCount; ++i)
    {
        seen[i] = controls[i] != nullptr;
        adopting[i] = ! seen[i];
        if (seen[i])
            lastSeen[i] = *controls[i];
    }
    return LV2_STATE_SUCCESS;
}
} // namespace kelvo::lv2
