#pragma once

#include "shared/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace murel
{
// Vertical bar meter for a level in 0..1, filling from the bottom of a rounded well.
// It knows nothing of decibels: callers hand it values already scaled.
class Meter : public juce::Component
{
public:
    Meter (const mshared::Palette& palette, bool solidFill);
    ~Meter() override;

    void setLevel (float newLevel);
    void setCaption (const juce::String& newCaption);

    // What the level stands for, so that screen readers read a value with its unit ("6.2 dB")
    // rather than a share of the bar: the values at an empty and at a full bar, and the unit.
    struct Scale
    {
        double atEmpty = 0.0, atFull = 1.0;
        juce::String unit; // empty: the level reads as a percentage of the bar
    };
    void setScale (const Scale& newScale) { scale = newScale; }

    // The level as screen readers read it, e.g. "-12.4 dBFS" (one decimal) or "79%".
    juce::String getLevelText() const;

    float getLevel() const noexcept { return level; }
    const juce::String& getCaption() const noexcept { return caption; }

    void paint (juce::Graphics& g) override;

    // A read-only progress bar to screen readers: the level in 0..1, its text from getLevelText.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void drawCaption (juce::Graphics& g, juce::Rectangle<float> strip) const;

    const mshared::Palette* palette;
    bool solidFill;
    float level = 0.0f;
    juce::String caption;
    Scale scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};
} // namespace murel
