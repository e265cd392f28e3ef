/*
 * Carries values both ways between the host's ports and the model's parameters, with a control
 * port's index used directly as the parameter's index. Host values enter through portEvent; user
 * edits leave through the listener callbacks. Two guards prevent feedback: applyingHostValue stops
 * a host value from being written back, and held keeps host reports off a control during a
 * gesture.
 */
#include "lv2ui/PortConnection.h"

#include "engine/MeterMapping.h"
#include "lv2/PortLayout.h"

#include <cmath>

namespace kelvo::lv2ui
{
PortConnection::PortConnection (KelvoAudioProcessor& m, LV2UI_Write_Function w, LV2UI_Controller c, const LV2UI_Touch* t)
    : model (m),
      write (w),
      controller (c),
      touchFeature (t)
{
    // The ports are the parameters in host index order, which is the processor's own order.
    const auto& all = model.getParameters();
    for (size_t i = 0; i < controls.size(); ++i)
    {
        controls[i] = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]);
        jassert (controls[i] != nullptr && controls[i]->getParameterID() == parameters::table[i].id);
    }
    model.addListener (this);
}

PortConnection::~PortConnection()
{
    model.removeListener (this);
}

void PortConnection::portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    // Format 0 is LV2's plain float for a control port.
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;
    const float value = *static_cast<const float*> (buffer);
    if (! std::isfinite (value))
        return;

    if (port < lv2::controlCount)
        applyHostValue (port, value);
    else if (port == lv2::gainReductionPort)
    {
        model.gainReductionDb.store (std::max (value, 0.0f));
        model.gainReductionMeter.store (kelvo::gainReductionMeterValue (value));
    }
    else if (port == lv2::outputPeakPort)
        model.outputMeter.store (kelvo::outputMeterValueOfDb (value));
}

void PortConnection::applyHostValue (std::uint32_t port, float value)
{
    auto* parameter = controls[port];
    // A report that arrives during a gesture is dropped, not stored for later.
    if (held[port] || parameter == nullptr)
        return;

    const float normalised = parameter->convertTo0to1 (value);
    if (normalised == parameter->getValue())
        return;

    // setValueNotifyingHost calls audioProcessorParameterChanged below before it returns, so the
    // flag has to be set around the call.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter->setValueNotifyingHost (normalised);
}

void PortConnection::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float normalisedValue)
{
    if (applyingHostValue || write == nullptr || index < 0 || index >= (int) controls.size())
        return;

    // Listeners get 0 to 1, while the port holds the parameter's real units.
    const float value = controls[(size_t) index]->convertFrom0to1 (normalisedValue);
    write (controller, (std::uint32_t) index, sizeof (float), 0, &value);
}

void PortConnection::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    touch (index, true);
}

void PortConnection::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    touch (index, false);
}

void PortConnection::touch (int index, bool grabbed)
{
    if (index < 0 || index >= (int) controls.size())
        return;
    // Set even when the host has no touch feature, since the guard in applyHostValue depends on
    // it.
    held[(size_t) index] = grabbed;
    if (touchFeature != nullptr && touchFeature->touch != nullptr)
        touchFeature->touch (touchFeature->handle, (std::uint32_t) index, grabbed);
}
} // namespace kelvo::lv2ui
