/*
 * Declares the JUCE processor that sits between the host, a compressor engine and the parameter
 * tree in apvts. The tree's layout comes from createParameterLayout, and parameterValues keeps one
 * pointer per table entry, null until filled, so the pointers must be set before the first one is
 * read. Meter readings leave through atomics that start at zero, which lets another thread load
 * them without a data race.
 */
#pragma once

#include "engine/CompressorEngine.h"
#include "processor/GainReductionReport.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class KelvoAudioProcessor : public juce::AudioProcessor,
                            public juce::VST3ClientExtensions
{
public:
    KelvoAudioProcessor();
    ~KelvoAudioProcessor() override;

    // Static, so it can run in the constructor's initialiser list, before any member exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // Overriding one overload hides the others by name, so the using-declaration keeps JUCE's
    // double-precision version visible.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The VST3's edit controller offers hosts the gain reduction through this.
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** object) override;

    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> gainReductionMeter { 0.0f };
    std::atomic<float> outputMeter { 0.0f };
    // The last block's gain reduction in dB (0 or more), for what reports it as a number.
    std::atomic<float> gainReductionDb { 0.0f };

private:
    CompressorSettings readSettings() const noexcept;

    CompressorEngine engine;

    // The parameters' atomic values, looked up once so the audio thread never searches by id.
    std::array<std::atomic<float>*, kelvo::parameters::count> parameterValues {};

    // Must stay declared after gainReductionDb: members are built in declaration order, and the
    // atomic has to exist before it is passed here.
    kelvo::GainReductionReport gainReductionReport { gainReductionDb };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvoAudioProcessor)
};
