#pragma once

#include "shared/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mshared
{
// LookAndFeel_V4 coloured from the palette, with a minimal two-arc rotary dial.
// The palette is read once here; no reference to it is kept.
class MLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit MLookAndFeel (const Palette& palette);
    ~MLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MLookAndFeel)
};
} // namespace mshared
