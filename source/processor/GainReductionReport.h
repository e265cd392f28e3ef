#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace kelvo
{
// The gain reduction as hosts that show it beside their channel strips ask a VST3 for it: through an
// interface of the edit controller, which they poll from their own UI thread.
class GainReductionReport
{
public:
    // Reads the processor's gain reduction, in dB as a positive number, which the audio thread stores.
    explicit GainReductionReport (const std::atomic<float>& gainReductionDb);
    ~GainReductionReport();

    // The edit controller's answer for an interface it does not implement itself: a Steinberg
    // result code, and the interface (with a reference taken) in `object` when it is this one.
    int32_t queryInterface (const Steinberg::TUID interfaceId, void** object) noexcept;

    // What hosts are told: 0 without reduction, otherwise negative; never NaN.
    double reportedDb() const noexcept;

private:
    const std::atomic<float>& gainReductionDb;

    struct Interface;
    std::unique_ptr<Interface> interface;

    JUCE_DECLARE_NON_COPYABLE (GainReductionReport)
};
} // namespace kelvo
