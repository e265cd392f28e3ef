#include "engine/CompressorEngine.h"
#include "engine/TestSignals.h"
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Output
{
    std::vector<float> left, right;
};

Output throughProcessor (KelvoAudioProcessor& processor, const StereoSignal& signal)
{
    processor.prepareToPlay (rate, blockSize);
    Output out;
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.size(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.size() - start);
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, signal.left.data() + start, n);
        buffer.copyFrom (1, 0, signal.right.data() + start, n);
        processor.processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return out;
}

Output throughEngine (const CompressorSettings& settings, const StereoSignal& signal)
{
    CompressorEngine engine;
    engine.prepare (rate);
    engine.setSettings (settings);
    Output out { signal.left, signal.right };
    for (int start = 0; start < signal.size(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.size() - start);
        float* channels[2] = { out.left.data() + start, out.right.data() + start };
        const juce::ScopedNoDenormals noDenormals; // as the processor runs it
        engine.process (channels, channels, 2, n);
    }
    return out;
}

// The first sample where two outputs differ, or -1 when they are the same bit for bit.
long firstDifference (const Output& a, const Output& b)
{
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (long) i;
    return a.left.size() == b.left.size() ? -1 : (long) a.left.size();
}

struct SettingCase
{
    const char* id;
    float value;
    std::function<void (CompressorSettings&, float raw)> set; // the field the parameter feeds
};

// One parameter moved from its default reaches its own field of the engine's settings and no
// other: the processor's output equals, bit for bit, an engine given the defaults with only that
// field changed, and differs from the defaults' output, so a parameter read into the wrong field
// shows whichever field that is.
TEST (SettingsRecord, EachParameterFeedsItsOwnField)
{
    const SettingCase cases[] = {
        { "mode", 2.0f, [] (auto& s, float v) { s.mode = static_cast<CompressorMode> ((int) v); } },
        { "input", 6.0f, [] (auto& s, float v) { s.inputDb = v; } },
        { "threshold", -30.0f, [] (auto& s, float v) { s.thresholdDb = v; } },
        { "ratio", 10.0f, [] (auto& s, float v) { s.ratio = v; } },
        { "attack", 1.0f, [] (auto& s, float v) { s.attackMs = v; } },
        { "release", 500.0f, [] (auto& s, float v) { s.releaseMs = v; } },
        { "knee", 0.0f, [] (auto& s, float v) { s.kneeDb = v; } },
        { "makeup", 6.0f, [] (auto& s, float v) { s.makeupDb = v; } },
        { "mix", 50.0f, [] (auto& s, float v) { s.mix = v / 100.0f; } },
        { "hpf", 150.0f, [] (auto& s, float v) { s.hpfHz = v; } },
        { "autoRel", 1.0f, [] (auto& s, float v) { s.autoRelease = v > 0.5f; } },
        { "autoGain", 1.0f, [] (auto& s, float v) { s.autoGain = v > 0.5f; } },
    };
    ASSERT_EQ (std::size (cases), std::size (kelvo::ids::all));

    const auto signal = makeProgramme (rate, 0.5);
    const auto defaults = throughEngine (CompressorSettings {}, signal);

    for (const auto& c : cases)
    {
        KelvoAudioProcessor processor;
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));

        CompressorSettings expected;
        c.set (expected, processor.apvts.getRawParameterValue (c.id)->load());

        const auto processed = throughProcessor (processor, signal);
        const auto reference = throughEngine (expected, signal);
        EXPECT_NE (firstDifference (reference, defaults), -1) << c.id << " changes nothing on this signal";
        EXPECT_EQ (firstDifference (processed, reference), -1) << c.id;
    }
}
} // namespace
