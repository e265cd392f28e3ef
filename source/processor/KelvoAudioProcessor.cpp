#include "processor/KelvoAudioProcessor.h"

#include "editor/KelvoAudioEditor.h"

#include "engine/MeterMapping.h"
#include "processor/ParameterIds.h"
#include "processor/RestoredState.h"
#include "processor/StateBlob.h"

#include <algorithm>
#include <cmath>

KelvoAudioProcessor::KelvoAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (kelvo::ids::all[i]);
}

KelvoAudioProcessor::~KelvoAudioProcessor() = default;

const juce::String KelvoAudioProcessor::getName() const
{
    return "Kelvo";
}

void KelvoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
}

void KelvoAudioProcessor::releaseResources() {}

namespace
{
// A host can pass NaN through a parameter's normalisable range, and a float outside int's range
// cannot be cast to int at all: such a mode is taken as the default, and the rest kept in range.
CompressorMode modeFromValue (float value) noexcept
{
    if (! std::isfinite (value))
        return CompressorMode::VCA;
    return static_cast<CompressorMode> (static_cast<int> (std::clamp (value, 0.0f, 2.0f)));
}
} // namespace

CompressorSettings KelvoAudioProcessor::readSettings() const noexcept
{
    const auto value = [this] (size_t index) { return parameterValues[index]->load(); };

    CompressorSettings s;
    s.mode = modeFromValue (value (0));
    s.inputDb = value (1);
    s.thresholdDb = value (2);
    s.ratio = value (3);
    s.attackMs = value (4);
    s.releaseMs = value (5);
    s.kneeDb = value (6);
    s.makeupDb = value (7);
    s.mix = value (8) / 100.0f;
    s.hpfHz = value (9);
    s.autoRelease = value (10) > 0.5f;
    s.autoGain = value (11) > 0.5f;
    return s;
}

void KelvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    engine.setSettings (readSettings());

    juce::ScopedNoDenormals noDenormals;

    const float* inputs[2] = { buffer.getReadPointer (0), numChannels == 2 ? buffer.getReadPointer (1) : nullptr };
    float* outputs[2] = { buffer.getWritePointer (0), numChannels == 2 ? buffer.getWritePointer (1) : nullptr };
    engine.process (inputs, outputs, numChannels, numSamples);

    // The engine takes the output's peak as it writes it, which saves another pass over the block.
    const float reductionDb = engine.getGainReductionDb();
    gainReductionDb.store (reductionDb);
    gainReductionMeter.store (kelvo::gainReductionMeterValue (reductionDb));
    outputMeter.store (kelvo::outputMeterValue (engine.getOutputPeak()));
}

double KelvoAudioProcessor::getTailLengthSeconds() const { return 0.3; }
bool KelvoAudioProcessor::acceptsMidi() const { return false; }
bool KelvoAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* KelvoAudioProcessor::createEditor()
{
    return new KelvoAudioEditor (*this);
}

bool KelvoAudioProcessor::hasEditor() const { return true; }

int KelvoAudioProcessor::getNumPrograms() { return 1; }
int KelvoAudioProcessor::getCurrentProgram() { return 0; }
void KelvoAudioProcessor::setCurrentProgram (int) {}
const juce::String KelvoAudioProcessor::getProgramName (int) { return {}; }
void KelvoAudioProcessor::changeProgramName (int, const juce::String&) {}

void KelvoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KelvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = kelvo::parametersXmlFromState (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    apvts.replaceState (kelvo::completeRestoredState (juce::ValueTree::fromXml (*xml), apvts));
}

int32_t KelvoAudioProcessor::queryIEditController (const Steinberg::TUID interfaceId, void** object)
{
    return gainReductionReport.queryInterface (interfaceId, object);
}

bool KelvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() <= 2
           && layouts.getMainOutputChannelSet().size() <= 2;
}
