/*
 * Connects the compressor engine to the host through JUCE's processor interface. The parameters
 * live in apvts, and the constructor keeps a pointer to each one's atomic value, so that the audio
 * thread needs no lookup by name. For each block, processBlock reads those values into settings,
 * runs the engine and stores the meter values in atomics for readers on other threads. State is
 * saved as XML of the parameter tree, and a restore replaces the tree only after the data has
 * passed its checks.
 */
#include "processor/KelvoAudioProcessor.h"

#include "editor/KelvoAudioEditor.h"

#include "engine/MeterMapping.h"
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
    // Filled in table order, so the constants in parameters::index address the table and this
    // array alike.
    for (size_t i = 0; i < parameterValues.size(); ++i)
        parameterValues[i] = apvts.getRawParameterValue (kelvo::parameters::table[i].id);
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
namespace parameters = kelvo::parameters;

// A host can pass NaN through a parameter's normalisable range, and a float outside int's range
// cannot be cast to int at all: such a mode is taken as the default, and the rest kept in range.
CompressorMode modeFromValue (float value) noexcept
{
    const auto& mode = parameters::table[parameters::index::mode];
    if (! std::isfinite (value))
        return static_cast<CompressorMode> (static_cast<int> (mode.defaultValue));
    // The clamp must come before the cast, which then drops any fraction: an in-range 1.9 gives 1.
    return static_cast<CompressorMode> (static_cast<int> (std::clamp (value, mode.minimum, mode.maximum)));
}
} // namespace

CompressorSettings KelvoAudioProcessor::readSettings() const noexcept
{
    // Each value is a separate atomic load, so a change made meanwhile on another thread can land
    // between two of them; the next block reads them all again.
    const auto value = [this] (size_t index) { return parameterValues[index]->load(); };
    // Switches are floats too, so the midpoint decides between off and on.
    const auto isOn = [&value] (size_t index) { return value (index) > 0.5f; };
    namespace index = parameters::index;

    CompressorSettings s;
    s.mode = modeFromValue (value (index::mode));
    s.inputDb = value (index::input);
    s.thresholdDb = value (index::threshold);
    s.ratio = value (index::ratio);
    s.attackMs = value (index::attack);
    s.releaseMs = value (index::release);
    s.kneeDb = value (index::knee);
    s.makeupDb = value (index::makeup);
    s.mix = value (index::mix) / 100.0f; // percent to the engine's wet share
    s.hpfHz = value (index::hpf);
    s.autoRelease = isOn (index::autoRel);
    s.autoGain = isOn (index::autoGain);
    return s;
}

void KelvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Only the first two channels are processed; any further ones stay as the host passed them.
    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    // An empty block returns before the stores below, so the meters keep their last values.
    if (numChannels <= 0 || numSamples <= 0)
        return;

    engine.setSettings (readSettings());

    // Decaying signals can reach denormal numbers, which are slow to compute with; the processor's
    // earlier mode comes back when this goes out of scope.
    juce::ScopedNoDenormals noDenormals;

    // Inputs and outputs point at the same channel memory, so the engine works in place and must
    // read a sample before it overwrites it. For mono the second pointers are null.
    const float* inputs[2] = { buffer.getReadPointer (0), numChannels == 2 ? buffer.getReadPointer (1) : nullptr };
    float* outputs[2] = { buffer.getWritePointer (0), numChannels == 2 ? buffer.getWritePointer (1) : nullptr };
    engine.process (inputs, outputs, numChannels, numSamples);

    // The engine takes the output's peak as it writes it, which saves another pass over the block.
    const float reductionDb = engine.getGainReductionDb();
    // The reduction is stored twice: in dB, and below as the value mapped for the meter.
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
    // copyState first brings the tree up to date with the current parameter values, and the XML is
    // made from that copy.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void KelvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = kelvo::parametersXmlFromState (data, sizeInBytes);
    // Unreadable data, or XML whose root is not this tree's type, leaves the current settings
    // untouched.
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    apvts.replaceState (kelvo::completeRestoredState (juce::ValueTree::fromXml (*xml), apvts));
}

int32_t KelvoAudioProcessor::queryIEditController (const Steinberg::TUID interfaceId, void** object)
{
    // For an interface the report does not offer, this gives kNoInterface and sets the object to
    // null.
    return gainReductionReport.queryInterface (interfaceId, object);
}

bool KelvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the channel counts matter, and input and output may differ: mono in with stereo out
    // passes, and so does an empty set.
    return layouts.getMainInputChannelSet().size() <= 2
           && layouts.getMainOutputChannelSet().size() <= 2;
}
