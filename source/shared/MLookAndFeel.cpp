/*
 * Maps the palette onto JUCE's colour ids and draws the rotary dial. The constructor stores the
 * colours in the look-and-feel, and drawRotarySlider fetches them back through the slider, so a
 * colour set on a single slider takes precedence. The dial is a full-range track arc, a value arc
 * over it and a dot marking the position.
 */
#include "shared/MLookAndFeel.h"

namespace mshared
{
MLookAndFeel::MLookAndFeel (const Palette& palette)
{
    setColour (juce::Slider::rotarySliderFillColourId, palette.accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, palette.track);
    setColour (juce::Slider::textBoxTextColourId, palette.text);
    setColour (juce::Slider::textBoxBackgroundColourId, palette.background);
    setColour (juce::Slider::textBoxOutlineColourId, palette.outline);
    setColour (juce::ComboBox::backgroundColourId, palette.background);
    setColour (juce::ComboBox::outlineColourId, palette.outline);
    setColour (juce::ComboBox::textColourId, palette.text);
    setColour (juce::ComboBox::arrowColourId, palette.mutedText);
    setColour (juce::PopupMenu::backgroundColourId, palette.background);
    setColour (juce::PopupMenu::textColourId, palette.text);
    // The highlight background and its text colour work as a pair: highlightText has to stay
    // legible on accent.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette.highlightText);
    setColour (juce::ToggleButton::textColourId, palette.text);
    setColour (juce::ToggleButton::tickColourId, palette.accent);
    setColour (juce::Label::textColourId, palette.mutedText);
}

MLookAndFeel::~MLookAndFeel() = default;

void MLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPosProportional, float rotaryStartAngle,
                                     float rotaryEndAngle, juce::Slider& slider)
{
    // Sized from the shorter side to stay circular: a 100 by 80 area gives 27.2, leaving 12.8 px
    // between the arc's centre line and the nearer edges for the stroke.
    const auto radius = 0.34f * (float) juce::jmin (width, height);
    const auto centreX = (float) x + 0.5f * (float) width;
    const auto centreY = (float) y + 0.5f * (float) height;
    // Position 0 lands on the start angle and 1 on the end angle; 0.5 is halfway between them.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto alpha = slider.isEnabled() ? 1.0f : 0.35f;

    // The stroke width is in fixed pixels and does not grow with the dial.
    const juce::PathStrokeType stroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    // withAlpha replaces the colour's own alpha instead of scaling it, so transparency set in the
    // palette has no effect on the dial.
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId).withAlpha (alpha));
    g.strokePath (track, stroke);

    // The value arc always grows from the start angle, even for bipolar ranges.
    juce::Path value;
    // Drawn after the track with the same radius and stroke, so it covers the track up to the
    // current angle.
    value.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (alpha));
    g.strokePath (value, stroke);

    // Keeps the dot inside the arc: with a radius of 27.2 its centre sits about 19.6 px out.
    const auto dotDistance = 0.72f * radius;
    // JUCE measures these angles clockwise from twelve o'clock and y grows downwards, hence sine
    // for x and minus cosine for y: angle 0 puts the dot straight above the centre.
    const auto dotX = centreX + dotDistance * std::sin (angle);
    const auto dotY = centreY - dotDistance * std::cos (angle);
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (alpha));
    // fillEllipse takes the top-left corner, so half the 5 px diameter is subtracted to centre the
    // dot.
    g.fillEllipse (dotX - 2.5f, dotY - 2.5f, 5.0f, 5.0f);
}
} // namespace mshared
