#include "shared/Meter.h"

#include <cmath>

namespace murel
{
Meter::Meter (const mshared::Palette& paletteToUse, bool shouldUseSolidFill)
    : palette (&paletteToUse),
      solidFill (shouldUseSolidFill)
{
}

Meter::~Meter() = default;

void Meter::setLevel (float newLevel)
{
    // jlimit lets NaN through, and a NaN bar would reach the renderer as a NaN rectangle.
    level = std::isnan (newLevel) ? 0.0f : juce::jlimit (0.0f, 1.0f, newLevel);
    repaint();
}

juce::String Meter::getLevelText() const
{
    if (scale.unit.isEmpty())
        return juce::String (juce::roundToInt (level * 100.0f)) + "%";
    // Rounded first, so that a hair below zero reads "0.0", never "-0.0" (adding 0.0 turns -0 into +0).
    const auto value = std::round ((scale.atEmpty + (double) level * (scale.atFull - scale.atEmpty)) * 10.0) / 10.0 + 0.0;
    return juce::String (value, 1) + " " + scale.unit;
}

namespace
{
// The numbers stay the bar's share, 0..1, as for any progress bar: screen readers that speak a
// progress bar as a percentage (Orca) work it out from them. The unit is in the text.
struct LevelValue : juce::AccessibilityValueInterface
{
    explicit LevelValue (const Meter& m) : meter (m) {}

    bool isReadOnly() const override { return true; }
    double getCurrentValue() const override { return (double) meter.getLevel(); }
    juce::String getCurrentValueAsString() const override { return meter.getLevelText(); }
    void setValue (double) override {}
    void setValueAsString (const juce::String&) override {}
    AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, 0.01 }; }

    const Meter& meter;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> Meter::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<LevelValue> (*this) });
}

void Meter::setCaption (const juce::String& newCaption)
{
    caption = newCaption;
    repaint();
}

void Meter::paint (juce::Graphics& g)
{
    const auto width = juce::jmax ((float) getWidth() - 2.0f, 0.0f);
    const auto height = juce::jmax ((float) getHeight(), 0.0f);
    const juce::Rectangle<float> area { 1.0f, 0.0f, width, height };

    const auto captionHeight = juce::jmin (height, 18.0f);
    const juce::Rectangle<float> captionStrip { 1.0f, height - captionHeight, width, captionHeight };

    const juce::Rectangle<float> well { area.getX() + 8.0f, 2.0f,
                                        juce::jmax (width - 16.0f, 0.0f),
                                        juce::jmax (height - 22.0f, 0.0f) };

    // A flat well would still stroke its border as a hairline; when there is no room for
    // a well, only the caption shows.
    if (well.isEmpty())
    {
        drawCaption (g, captionStrip);
        return;
    }

    g.setColour (palette->panel);
    g.fillRoundedRectangle (well, 5.0f);
    g.setColour (palette->outline);
    g.drawRoundedRectangle (well, 5.0f, 1.0f);

    const auto barHeight = juce::jmax (well.getHeight() * level, 0.0f);
    const juce::Rectangle<float> bar { well.getX(), well.getBottom() - barHeight, well.getWidth(), barHeight };

    // An empty bar would make a gradient whose two points coincide; there is nothing to draw anyway.
    if (barHeight > 0.0f)
    {
        if (solidFill)
        {
            g.setColour (palette->accent);
        }
        else
        {
            // The gradient spans the bar, not the well, so its top always fades to the same opacity.
            g.setGradientFill (juce::ColourGradient (palette->accent.withAlpha (0.95f), bar.getBottomLeft(),
                                                     palette->accent.withAlpha (0.35f), bar.getTopLeft(),
                                                     false));
        }
        g.fillRoundedRectangle (bar, 4.0f);
    }

    drawCaption (g, captionStrip);
}

void Meter::drawCaption (juce::Graphics& g, juce::Rectangle<float> strip) const
{
    // Wide default faces (DejaVu on Linux) do not fit "REDUCCION" into a 56 px meter; narrow
    // the glyphs a little before resorting to an ellipsis, which would cut the word.
    juce::Font font (10.0f, juce::Font::bold);
    const auto textWidth = font.getStringWidthFloat (caption);
    if (textWidth > strip.getWidth() && strip.getWidth() > 0.0f)
        font.setHorizontalScale (juce::jmax (0.75f, strip.getWidth() / textWidth));

    g.setColour (palette->mutedText);
    g.setFont (font);
    g.drawText (caption, strip, juce::Justification::centredBottom, true);
}
} // namespace murel
