#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
// One thread plays audio as a host's audio callback would, while this (message) thread does
// everything a user and a host do at the same time: automation, saving and restoring state,
// opening the editor, refreshing its meters and closing it.
TEST (ThreadStress, AudioThreadAgainstParametersStateAndEditor)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 1024);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> nonFinite { false };

    // Every parameter's range, read before the audio thread starts: what it loads while states
    // are restored and values automated on this thread must always lie within them.
    std::array<juce::NormalisableRange<float>, 12> ranges;
    std::array<std::atomic<float>*, 12> rawValues {};
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        ranges[i] = p.apvts.getParameterRange (kelvo::ids::all[i]);
        rawValues[i] = p.apvts.getRawParameterValue (kelvo::ids::all[i]);
    }
    std::atomic<int> parameterOutOfRange { -1 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> sample (-2.0f, 2.0f);
        const int sizes[] = { 1, 31, 64, 256, 480, 1024 };
        while (! stop.load())
        {
            const int size = sizes[blocks.load() % 6];
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    block.setSample (c, i, sample (random));
            for (size_t k = 0; k < rawValues.size(); ++k)
            {
                const float v = rawValues[k]->load();
                if (! (v >= ranges[k].start && v <= ranges[k].end))
                    parameterOutOfRange = (int) k;
            }
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        nonFinite = true;
            ++blocks;
        }
    });

    // A state naming values beyond their ranges, which loading must clamp before the audio
    // thread can see them.
    juce::MemoryBlock outOfRangeState;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<PARAMETERS><PARAM id=\"ratio\" value=\"500\"/><PARAM id=\"input\" value=\"-99\"/>"
                         "<PARAM id=\"hpf\" value=\"1e9\"/></PARAMETERS>"),
        outOfRangeState);

    std::minstd_rand random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto& parameters = p.getParameters();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (4);
    int rounds = 0, metersOutOfRange = 0;

    while (std::chrono::steady_clock::now() < deadline || blocks.load() < 100)
    {
        for (int k = 0; k < 4; ++k)
            parameters[(int) (random() % 12)]->setValueNotifyingHost (unit (random));

        if (rounds % 5 == 0)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            parameters[2]->setValueNotifyingHost (unit (random));
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        if (rounds % 7 == 3)
            p.setStateInformation (outOfRangeState.getData(), (int) outOfRangeState.getSize());

        if (rounds % 20 == 0)
            editor.reset (p.createEditorIfNeeded());
        if (editor != nullptr)
        {
            if (auto* refresh = dynamic_cast<juce::Timer*> (editor.get()))
                refresh->timerCallback(); // the meter refresh
        }
        // The meters, written by the audio thread, as the editor reads them.
        for (const float meter : { p.gainReductionMeter.load(), p.outputMeter.load() })
            if (! (meter >= 0.0f && meter <= 1.0f)) // false for NaN too
                ++metersOutOfRange;
        if (rounds % 20 == 13 && editor != nullptr)
        {
            p.editorBeingDeleted (editor.get());
            editor.reset();
        }
        ++rounds;
    }

    stop = true;
    audio.join();
    if (editor != nullptr)
    {
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }

    EXPECT_FALSE (nonFinite.load());
    EXPECT_EQ (metersOutOfRange, 0);
    EXPECT_EQ (parameterOutOfRange.load(), -1) << "parameter index seen out of range on the audio thread";
    EXPECT_GE (blocks.load(), 100);
    EXPECT_GE (rounds, 20);
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        const float v = rawValues[i]->load();
        EXPECT_TRUE (v >= ranges[i].start && v <= ranges[i].end) << kelvo::ids::all[i] << " = " << v;
    }
}
} // namespace
