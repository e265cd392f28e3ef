#pragma once

#include "lv2/HostFeatures.h"
#include "lv2/PortLayout.h"
#include "processor/KelvoAudioProcessor.h"

#include <lv2/state/state.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kelvo::lv2
{
// One instance of Kelvo's LV2 plug-in: KelvoAudioProcessor behind LV2 ports. The host's control
// ports set the processor's parameter values the way a host's automation does, as run() finds
// them changed; the processor takes its settings once per block, as in every other host.
//
// run() neither allocates nor locks: it writes the parameters' atomic values only, which is all
// the processor reads. The parameter objects and the state tree catch up outside the audio
// thread: save() patches those values into a copy of the tree, restore() brings the parameter
// objects in line before the processor takes the restored state.
class KelvoLv2Plugin
{
public:
    // Null when the sample rate is unusable.
    static std::unique_ptr<KelvoLv2Plugin> create (Variant, double sampleRate, const LV2_Feature* const* features);
    ~KelvoLv2Plugin();

    void connectPort (std::uint32_t port, void* data) noexcept;
    void activate();
    void run (std::uint32_t frames) noexcept;
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    KelvoLv2Plugin (const KelvoLv2Plugin&) = delete;
    KelvoLv2Plugin& operator= (const KelvoLv2Plugin&) = delete;

private:
    KelvoLv2Plugin (Variant, double sampleRate, const HostFeatures&);

    void takeControlPorts() noexcept;
    // The parameters' values as one block's run() left them, read while run() may go on.
    std::array<float, controlCount> settingsOfOneBlock() const;
    void processChunk (std::uint32_t offset, std::uint32_t frames) noexcept;
    void writeMeters() noexcept;

    const Variant variant;
    const std::uint32_t channels;
    const double sampleRate;
    const std::uint32_t chunkFrames;
    const LV2_URID_Map* const map;

    std::unique_ptr<KelvoAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, controlCount> parameters {};
    std::array<std::atomic<float>*, controlCount> values {};

    std::array<const float*, controlCount> controls {};
    float* gainReduction = nullptr;
    float* outputPeak = nullptr;
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    // The last number read from each control port, so that only changes reach the parameters;
    // a port marked as adopting takes its next number as read without applying it (after a
    // restore, the restored state stands until the host moves a control).
    std::array<float, controlCount> lastSeen {};
    std::array<bool, controlCount> seen {};
    std::array<bool, controlCount> adopting {};
    // Counts the changes run() makes to the values: odd while it is making one.
    std::atomic<std::uint32_t> settingsVersion { 0 };

    // The processor works in place on copies of the host's buffers, which may be shared between
    // ports, missing, or longer than announced.
    std::vector<float> scratch;
    std::array<float*, 2> scratchChannels {};
    juce::MidiBuffer midi;
};
} // namespace kelvo::lv2
