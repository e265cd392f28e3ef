#pragma once

#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterTable.h"

#include <lv2/ui/ui.h>

#include <array>
#include <cstdint>

namespace kelvo::lv2ui
{
// Joins the UI's own processor, the editor's model, to the plug-in's ports. What the host says a
// control port holds becomes the parameter's value without being written back; what the user
// does to a parameter is written to its port, inside touch gestures when the host follows them;
// the two meter ports fill the processor's meter values, which the editor's timer shows.
//
// Everything runs on the host's UI thread; the model never processes audio.
class PortConnection : private juce::AudioProcessorListener
{
public:
    PortConnection (KelvoAudioProcessor& model,
                    LV2UI_Write_Function write,
                    LV2UI_Controller controller,
                    const LV2UI_Touch* touch);
    ~PortConnection() override;

    // A port's new value, as the host reports it: only float values of the ports Kelvo has are
    // taken, and numbers that are not finite are ignored.
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void applyHostValue (std::uint32_t port, float value);
    void touch (int index, bool grabbed);

    KelvoAudioProcessor& model;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touchFeature;

    std::array<juce::RangedAudioParameter*, parameters::count> controls {};
    // While the user holds a control, the host's reports for its port (its echo of earlier
    // values) would pull the control back under the pointer: they wait until the gesture ends.
    std::array<bool, parameters::count> held {};
    bool applyingHostValue = false;

    JUCE_DECLARE_NON_COPYABLE (PortConnection)
};
} // namespace kelvo::lv2ui
