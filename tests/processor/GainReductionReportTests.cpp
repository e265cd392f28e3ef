// The gain reduction the VST3's edit controller reports to hosts, asked of the processor as the
// VST3 wrapper asks it.

#include "engine/CompressorEngine.h"
#include "engine/TestSignals.h"
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
Presonus::IGainReductionInfo* queryReport (KelvoAudioProcessor& processor)
{
    void* object = nullptr;
    const auto result = processor.queryIEditController (Presonus::IGainReductionInfo_iid, &object);
    EXPECT_EQ (result, Steinberg::kResultOk);
    return static_cast<Presonus::IGainReductionInfo*> (object);
}

void setValue (KelvoAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (GainReductionReport, IsOfferedUnderItsOwnIdOnly)
{
    KelvoAudioProcessor processor;
    auto* report = queryReport (processor);
    ASSERT_NE (report, nullptr);

    // Asked again through the interface itself, under its id or FUnknown's, it is the same object.
    for (const auto* id : { Presonus::IGainReductionInfo_iid, Steinberg::FUnknown_iid })
    {
        void* again = nullptr;
        EXPECT_EQ (report->queryInterface (id, &again), Steinberg::kResultOk);
        EXPECT_EQ (again, report);
        report->release();
    }

    // Any other interface is left to the wrapper: the processor answers nothing for it, not even
    // FUnknown, which the edit controller itself is.
    const Steinberg::TUID otherId = INLINE_UID (0x12345678, 0x9abcdef0, 0x0fedcba9, 0x87654321);
    for (const auto* id : { otherId, Steinberg::FUnknown_iid })
    {
        void* object = &processor;
        EXPECT_NE (processor.queryIEditController (id, &object), Steinberg::kResultOk);
        EXPECT_EQ (object, nullptr);
    }

    void* object = &processor;
    EXPECT_EQ (report->queryInterface (otherId, &object), Steinberg::kNoInterface);
    EXPECT_EQ (object, nullptr);

    // The references taken above are given back; the last release leaves none.
    EXPECT_EQ (report->addRef(), 2u);
    EXPECT_EQ (report->release(), 1u);
    EXPECT_EQ (report->release(), 0u);
}

// What the report says for what the audio thread stored: 0 or negative, never NaN.
TEST (GainReductionReport, IsZeroOrNegativeAndAlwaysANumber)
{
    struct Case
    {
        float storedDb;
        double reportedDb;
    };
    const Case cases[] = {
        { 0.0f, 0.0 },
        { 6.25f, -6.25 },
        { 40.5f, -40.5 }, // beyond the meter's 24 dB: the number is not limited as the meter is
        { -0.5f, 0.0 },
        { -0.0f, 0.0 },
        { std::numeric_limits<float>::quiet_NaN(), 0.0 },
        { std::numeric_limits<float>::infinity(), 0.0 },
    };

    KelvoAudioProcessor processor;
    auto* report = queryReport (processor);
    ASSERT_NE (report, nullptr);
    for (const auto& c : cases)
    {
        processor.gainReductionDb.store (c.storedDb);
        const double reported = report->getGainReductionValueInDb();
        EXPECT_EQ (reported, c.reportedDb) << "stored " << c.storedDb;
        if (c.reportedDb == 0.0)
        {
            EXPECT_FALSE (std::signbit (reported)) << "stored " << c.storedDb << ": -0 reported";
        }
    }
    report->release();
}

// After each block the report is the engine's own gain reduction for that block, exactly: an
// engine given the same settings and signal on its own is the reference.
TEST (GainReductionReport, FollowsTheEngineBlockByBlock)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    const auto signal = makeProgramme (rate, 2.0);

    for (const auto mode : { CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET })
    {
        SCOPED_TRACE ((int) mode);
        KelvoAudioProcessor processor;
        setValue (processor, "mode", (float) mode);
        setValue (processor, "threshold", -30.0f);
        setValue (processor, "ratio", 8.0f);
        processor.prepareToPlay (rate, blockSize);
        auto* report = queryReport (processor);
        ASSERT_NE (report, nullptr);
        EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);

        CompressorSettings settings;
        settings.mode = mode;
        settings.thresholdDb = -30.0f;
        settings.ratio = 8.0f;
        CompressorEngine engine;
        engine.prepare (rate);
        engine.setSettings (settings);

        juce::MidiBuffer midi;
        double deepest = 0.0;
        for (int start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.copyFrom (0, 0, signal.left.data() + start, blockSize);
            buffer.copyFrom (1, 0, signal.right.data() + start, blockSize);
            processor.processBlock (buffer, midi);

            float left[blockSize], right[blockSize];
            float* channels[2] = { left, right };
            std::copy_n (signal.left.data() + start, blockSize, left);
            std::copy_n (signal.right.data() + start, blockSize, right);
            {
                const juce::ScopedNoDenormals noDenormals; // as the processor runs it
                engine.process (channels, channels, 2, blockSize);
            }

            const double expected = engine.getGainReductionDb() > 0.0f ? -(double) engine.getGainReductionDb() : 0.0;
            ASSERT_EQ (report->getGainReductionValueInDb(), expected) << "after the block at " << start;
            deepest = std::min (deepest, expected);
        }
        // The programme drives the compressor hard: the comparison is not one of zeros.
        EXPECT_LT (deepest, -10.0);
        report->release();
    }
}
} // namespace
