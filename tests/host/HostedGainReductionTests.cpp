// The built VST3's gain reduction as a host that shows it asks for it: from an edit controller of
// the plug-in's own module, connected to the hosted component.

#include "HostedKelvo.h"

#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wzero-as-null-pointer-constant", "-Wextra-semi")
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace kelvo::host
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct ComponentOf : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    Steinberg::Vst::IComponent* component = nullptr;
};

// The library inside the bundle: on Linux the bundle is a folder, on Windows the harness is given the DLL.
juce::File vst3Module()
{
    const auto plugin = vst3Plugin();
    if (! plugin.isDirectory())
        return plugin;
    const auto found = plugin.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

template <typename Interface>
Interface* queried (Steinberg::FUnknown* object, const Steinberg::TUID id)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (id, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// A second edit controller made by the module's factory, as a host makes one, connected to the
// hosted component so that it sees the same processor; released when the test ends.
class SecondController
{
public:
    explicit SecondController (juce::AudioPluginInstance& instance)
    {
        ComponentOf visitor;
        instance.getExtensions (visitor);
        if (visitor.component == nullptr || ! library.open (vst3Module().getFullPathName()))
            return;

        using GetFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<GetFactory> (library.getFunction ("GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        Steinberg::TUID controllerId {};
        if (factory == nullptr || visitor.component->getControllerClassId (controllerId) != Steinberg::kResultOk)
            return;

        void* created = nullptr;
        if (factory->createInstance (controllerId, Steinberg::Vst::IEditController_iid, &created) != Steinberg::kResultOk)
            return;
        controller = static_cast<Steinberg::Vst::IEditController*> (created);
        controller->initialize (nullptr);

        ownConnection = queried<Steinberg::Vst::IConnectionPoint> (controller, Steinberg::Vst::IConnectionPoint_iid);
        componentConnection = queried<Steinberg::Vst::IConnectionPoint> (visitor.component, Steinberg::Vst::IConnectionPoint_iid);
        if (ownConnection != nullptr && componentConnection != nullptr)
            ownConnection->connect (componentConnection);
    }

    ~SecondController()
    {
        if (ownConnection != nullptr)
        {
            if (componentConnection != nullptr)
                ownConnection->disconnect (componentConnection);
            ownConnection->release();
        }
        if (componentConnection != nullptr)
            componentConnection->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (factory != nullptr)
            factory->release();
    }

    Steinberg::Vst::IEditController* get() const { return controller; }

private:
    juce::DynamicLibrary library;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* ownConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SecondController)
};

struct ModeCase
{
    const char* name;
    const char* position; // the mode control's, normalised
    CompressorMode engineMode;
};

class HostedGainReduction : public ::testing::TestWithParam<ModeCase>
{
};

// After every block the host reads the engine's gain reduction for that block, negated, exactly as
// the engine gives it for the same signal and settings on its own.
TEST_P (HostedGainReduction, IsTheEnginesAfterEveryBlock)
{
    auto instance = createKelvo (Format::vst3, sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    enableLayout (*instance, juce::AudioChannelSet::stereo());
    apply (*instance, { { "Modo", GetParam().position } });
    instance->prepareToPlay (sampleRate, blockSize);

    SecondController controller (*instance);
    ASSERT_NE (controller.get(), nullptr) << "no edit controller from " << vst3Module().getFullPathName();
    auto* report = queried<Presonus::IGainReductionInfo> (controller.get(), Presonus::IGainReductionInfo_iid);
    ASSERT_NE (report, nullptr) << "the edit controller does not offer its gain reduction";
    EXPECT_EQ (report->getGainReductionValueInDb(), 0.0);

    CompressorSettings settings;
    settings.mode = GetParam().engineMode;
    CompressorEngine engine;
    engine.prepare (sampleRate);
    engine.setSettings (settings);

    auto audio = testSignal (sampleRate, (int) sampleRate);
    auto reference = audio;
    juce::MidiBuffer midi;
    double deepest = 0.0;
    int changes = 0;
    double last = 0.0;
    for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
        instance->processBlock (block, midi);

        float* channels[2] = { reference.getWritePointer (0, start), reference.getWritePointer (1, start) };
        {
            const juce::ScopedNoDenormals noDenormals; // as the processor runs it
            engine.process (channels, channels, 2, blockSize);
        }

        const double expected = engine.getGainReductionDb() > 0.0f ? -(double) engine.getGainReductionDb() : 0.0;
        const double reported = report->getGainReductionValueInDb();
        ASSERT_EQ (reported, expected) << "after the block at " << start;
        deepest = std::min (deepest, reported);
        changes += reported != last ? 1 : 0;
        last = reported;
    }
    // The signal's loud stretches are compressed and its quiet ones let go: a moving number.
    EXPECT_LT (deepest, -3.0);
    EXPECT_GT (changes, 100);
    report->release();
}

INSTANTIATE_TEST_SUITE_P (Modes, HostedGainReduction,
                          ::testing::Values (ModeCase { "VCA", "@0", CompressorMode::VCA },
                                             ModeCase { "Opto", "@0.5", CompressorMode::Opto },
                                             ModeCase { "FET", "@1", CompressorMode::FET }),
                          [] (const ::testing::TestParamInfo<ModeCase>& modeCase) { return std::string (modeCase.param.name); });
} // namespace
} // namespace kelvo::host
