// Kelvo's LV2 plug-in driven by a host that does everything LV2 allows and some
// things it does not: no features, odd block-length options, zero frames, blocks longer than
// announced, shared and crossed buffers, ports left unconnected, damaged state, activation
// cycles and instances on several threads. Built with the sanitizers in checking builds.
#include "Lv2TestHost.h"

#include "lv2/PluginUris.h"
#include "lv2/StateString.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelvo::lv2::test
{
namespace
{
constexpr std::uint32_t frames = 48000;

// Empty when equal sample for sample; otherwise where they first differ and how many do.
std::string differences (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0 && count++ == 0)
            first = i;
    if (count == 0)
        return {};
    return std::to_string (count) + " samples differ, the first at " + std::to_string (first) + ": "
           + std::to_string (actual[first]) + " instead of " + std::to_string (expected[first]);
}

bool allFinite (const std::vector<float>& audio)
{
    for (const float sample : audio)
        if (! std::isfinite (sample))
            return false;
    return true;
}

struct Setting
{
    const char* symbol;
    float value;
};

const std::vector<Setting> fetSettings { { "mode", 2 }, { "threshold", -30 }, { "ratio", 8 }, { "attack", 0.5f }, { "release", 60 } };

std::unique_ptr<Instance> prepared (Variant variant, const std::vector<Setting>& settings, std::uint32_t bufferFrames = 8192,
                                    std::optional<BlockLengthOption> blockLength = std::nullopt)
{
    auto instance = Instance::create (variant, 48000.0, true, blockLength);
    if (instance == nullptr)
        return nullptr;
    instance->connectDefaults (bufferFrames);
    for (const auto& setting : settings)
        instance->setControl (setting.symbol, setting.value);
    instance->activate();
    return instance;
}

// The reference: a fresh stereo instance given the signal in blocks of 512.
std::vector<float> reference (const std::vector<Setting>& settings, Variant variant = Variant::stereo)
{
    auto instance = prepared (variant, settings);
    const auto input = testSignal (channelCount (variant), frames);
    return instance == nullptr ? std::vector<float>() : instance->process (input, frames, 512);
}

//==============================================================================
TEST (HostileHost, InstantiatesWithoutAnyFeature)
{
    for (const auto variant : { Variant::stereo, Variant::mono })
    {
        auto instance = Instance::create (variant, 48000.0, false);
        ASSERT_NE (instance, nullptr) << uriOf (variant);
        instance->connectDefaults (512);
        instance->activate();
        const auto output = instance->process (testSignal (instance->channels(), 4096), 4096, 512);
        EXPECT_TRUE (allFinite (output));
        // Without a URID map there is no way to name the state: an error, not a crash.
        SavedState state;
        EXPECT_EQ (instance->save (state), LV2_STATE_ERR_NO_FEATURE);
        EXPECT_EQ (instance->restore (stateWithString ("1.AA")), LV2_STATE_ERR_NO_FEATURE);
    }
}

TEST (HostileHost, RefusesSampleRatesThatAreNotAudio)
{
    for (const double rate : { 0.0, -48000.0, std::nan (""), 1.0e12 })
        EXPECT_EQ (Instance::create (Variant::stereo, rate), nullptr) << rate;
}

// However the host announces its block length, any block length it then sends works, and the
// output is the same.
TEST (HostileHost, AnyMaxBlockLengthOptionFallsBackToASafeLength)
{
    const BlockLengthOption options[] = {
        { "absent", false, LV2_ATOM__Int, 4, 0 },
        { "int 512", true, LV2_ATOM__Int, 4, 512 },
        { "int of 8 bytes", true, LV2_ATOM__Int, 8, 512 },
        { "long 4096", true, LV2_ATOM__Long, 8, 4096 },
        { "minus one", true, LV2_ATOM__Int, 4, -1 },
        { "zero", true, LV2_ATOM__Int, 4, 0 },
        { "far too large", true, LV2_ATOM__Long, 8, std::int64_t (1) << 40 },
        { "a float", true, LV2_ATOM__Float, 4, 0x44000000 },
        { "three bytes", true, LV2_ATOM__Int, 3, 512 },
    };

    const auto expected = reference (fetSettings);
    const auto input = testSignal (2, frames);
    for (const auto& option : options)
    {
        SCOPED_TRACE (option.name);
        auto instance = prepared (Variant::stereo, fetSettings, 4096, option);
        ASSERT_NE (instance, nullptr);
        // 4096 frames per call: more than some of them announced.
        EXPECT_EQ (differences (instance->process (input, frames, 4096), expected), "");
    }
}

TEST (HostileHost, ZeroFramesProcessNothing)
{
    auto instance = prepared (Variant::stereo, fetSettings, 512);
    ASSERT_NE (instance, nullptr);
    for (int i = 0; i < 10; ++i)
        instance->run (0);
    // Nothing moved: the output after empty calls is a fresh instance's.
    EXPECT_EQ (differences (instance->process (testSignal (2, frames), frames, 512), reference (fetSettings)), "");
}

// A block far longer than announced is processed in parts, into buffers that are exactly as
// long as the block (the sanitizers see any write past them).
TEST (HostileHost, BlocksLongerThanAnnouncedAreProcessedWhole)
{
    constexpr std::uint32_t longBlock = 100000;
    const BlockLengthOption announced { "int 256", true, LV2_ATOM__Int, 4, 256 };
    auto instance = prepared (Variant::stereo, fetSettings, longBlock, announced);
    ASSERT_NE (instance, nullptr);
    const auto input = testSignal (2, longBlock);
    const auto output = instance->process (input, longBlock, longBlock);
    EXPECT_TRUE (allFinite (output));

    // The same as a host that sends the parts itself.
    auto parts = prepared (Variant::stereo, fetSettings, 8192);
    ASSERT_NE (parts, nullptr);
    EXPECT_EQ (differences (output, parts->process (input, longBlock, 8192)), "");
}

//==============================================================================
// How a host may lay out the four audio buffers over its own memory.
struct BufferLayout
{
    const char* name;
    std::size_t inLeft, inRight, outLeft, outRight; // offsets into one block of memory
};

TEST (HostileHost, SharedAndOverlappingBuffersGiveTheSameOutput)
{
    constexpr std::uint32_t block = 512;
    const BufferLayout layouts[] = {
        { "separate", 0, block, 2 * block, 3 * block },
        { "in place", 0, block, 0, block },
        { "in place, channels crossed", 0, block, block, 0 },
        { "outputs shifted over the inputs", 0, block, 7, block + 7 },
        { "one input for both channels", 0, 0, block, 2 * block },
    };

    const auto input = testSignal (2, frames);
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        const bool monoInput = layout.inLeft == layout.inRight;
        auto expectedInput = input;
        if (monoInput)
            std::memcpy (expectedInput.data() + frames, input.data(), frames * sizeof (float));
        auto reference = prepared (Variant::stereo, fetSettings, block);
        ASSERT_NE (reference, nullptr);
        const auto expected = reference->process (expectedInput, frames, block);

        auto instance = prepared (Variant::stereo, fetSettings, block);
        ASSERT_NE (instance, nullptr);
        std::vector<float> memory (5 * block, 0.0f);
        float* inL = memory.data() + layout.inLeft;
        float* inR = memory.data() + layout.inRight;
        float* outL = memory.data() + layout.outLeft;
        float* outR = memory.data() + layout.outRight;
        instance->connect (audioInputPort (Variant::stereo, 0), inL);
        instance->connect (audioInputPort (Variant::stereo, 1), inR);
        instance->connect (audioOutputPort (Variant::stereo, 0), outL);
        instance->connect (audioOutputPort (Variant::stereo, 1), outR);

        std::vector<float> output (2 * frames);
        for (std::uint32_t start = 0; start < frames; start += block)
        {
            const auto length = std::min (block, frames - start);
            std::memcpy (inL, input.data() + start, length * sizeof (float));
            if (! monoInput)
                std::memcpy (inR, input.data() + frames + start, length * sizeof (float));
            instance->run (length);
            std::memcpy (output.data() + start, outL, length * sizeof (float));
            std::memcpy (output.data() + frames + start, outR, length * sizeof (float));
        }
        EXPECT_EQ (differences (output, expected), "");
    }
}

TEST (HostileHost, UnconnectedPortsAreToleratedAndAMissingInputIsSilence)
{
    constexpr std::uint32_t block = 512;
    for (const auto variant : { Variant::stereo, Variant::mono })
    {
        SCOPED_TRACE (uriOf (variant));
        // Nothing connected at all: run() must still return.
        {
            auto bare = Instance::create (variant);
            ASSERT_NE (bare, nullptr);
            bare->activate();
            for (const std::uint32_t length : { 0u, 1u, 512u, 20000u })
                bare->run (length);
        }

        // Audio connected, meters and controls not: the defaults are processed, silence in gives silence out.
        auto instance = Instance::create (variant);
        ASSERT_NE (instance, nullptr);
        instance->connectDefaults (block);
        for (std::uint32_t port = 0; port < firstAudioPort; ++port)
            instance->connect (port, nullptr);
        for (std::uint32_t c = 0; c < instance->channels(); ++c)
            instance->connect (audioInputPort (variant, c), nullptr);
        instance->activate();
        const auto output = instance->process (std::vector<float> (instance->channels() * 4096, 0.5f), 4096, block);
        for (const float sample : output)
            ASSERT_EQ (sample, 0.0f);
    }
}

//==============================================================================
// A host may send anything through a control port: NaN keeps the last good value, numbers
// beyond the range are held at its ends, and what lies between snaps as the parameter does.
TEST (HostileHost, ControlValuesOutsideTheirRangesNeverReachTheProcessor)
{
    struct Row
    {
        const char* name;
        std::vector<Setting> sent;     // in this order, one block each
        std::vector<Setting> expected; // what the processor must be running with
    };
    const float nan = std::nanf ("");
    const float inf = INFINITY;
    const Row rows[] = {
        { "NaN keeps the last good value", { { "threshold", -30 }, { "threshold", nan } }, { { "threshold", -30 } } },
        { "NaN first keeps the default", { { "ratio", nan } }, { { "ratio", 4 } } },
        { "infinity is the maximum", { { "ratio", inf } }, { { "ratio", 30 } } },
        { "minus infinity is the minimum", { { "threshold", -inf } }, { { "threshold", -60 } } },
        { "below the range is the minimum", { { "attack", -5 } }, { { "attack", 0.01f } } },
        { "a mode beyond FET is FET", { { "mode", 7 } }, { { "mode", 2 } } },
        { "a mode between choices snaps", { { "mode", 1.4f } }, { { "mode", 1 } } },
        { "a switch at 0.7 is on", { { "autoGain", 0.7f } }, { { "autoGain", 1 } } },
        { "hpf snaps to whole hertz", { { "hpf", 80.4f } }, { { "hpf", 80 } } },
    };

    constexpr std::uint32_t block = 512;
    const auto input = testSignal (2, frames);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto instance = prepared (Variant::stereo, {}, block);
        ASSERT_NE (instance, nullptr);
        for (const auto& setting : row.sent)
        {
            instance->setControl (setting.symbol, setting.value);
            instance->process (std::vector<float> (2 * block, 0.0f), block, block);
        }
        // The blocks of silence above left no trace worth hearing; compare what follows with
        // an instance that went through the same silence with the expected values.
        auto expected = prepared (Variant::stereo, {}, block);
        ASSERT_NE (expected, nullptr);
        for (std::size_t i = 0; i < row.sent.size(); ++i)
        {
            for (const auto& setting : row.expected)
                expected->setControl (setting.symbol, setting.value);
            expected->process (std::vector<float> (2 * block, 0.0f), block, block);
        }
        EXPECT_EQ (differences (instance->process (input, frames, block), expected->process (input, frames, block)), "");
    }
}

//==============================================================================
TEST (HostileHost, DamagedStateIsRefusedAndChangesNothing)
{
    auto& map = world().uridMap();
    SavedState wrongType = stateWithString ("10.AAAAAAAAAAAAAA");
    wrongType.begin()->second.type = map.map (LV2_ATOM__Int);

    const struct
    {
        const char* name;
        SavedState state;
        LV2_State_Status expected;
    } rows[] = {
        { "negative size", stateWithString ("-1.AAAA"), LV2_STATE_ERR_UNKNOWN },
        { "size beyond 32 bits", stateWithString ("4294967295.AAAA"), LV2_STATE_ERR_UNKNOWN },
        { "size far beyond the data", stateWithString ("1000000.AAAA"), LV2_STATE_ERR_UNKNOWN },
        { "no dot", stateWithString ("AAAA"), LV2_STATE_ERR_UNKNOWN },
        { "empty", stateWithString (""), LV2_STATE_ERR_UNKNOWN },
        { "characters outside the alphabet", stateWithString ("3.A*AA"), LV2_STATE_ERR_UNKNOWN },
        { "twelve bytes that are no saved state", stateWithString ("12.AAAAAAAAAAAAAAAA"), LV2_STATE_ERR_UNKNOWN },
        { "not a string", wrongType, LV2_STATE_ERR_BAD_TYPE },
    };

    const std::vector<Setting> settings { { "mode", 1 }, { "threshold", -41 }, { "makeup", 7 } };
    constexpr std::uint32_t block = 512;
    const auto input = testSignal (2, frames);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto instance = prepared (Variant::stereo, settings, block);
        ASSERT_NE (instance, nullptr);
        instance->run (0);
        SavedState before;
        ASSERT_EQ (instance->save (before), LV2_STATE_SUCCESS);

        EXPECT_EQ (instance->restore (row.state), row.expected);

        SavedState after;
        ASSERT_EQ (instance->save (after), LV2_STATE_SUCCESS);
        EXPECT_EQ (stateString (after), stateString (before));
        EXPECT_EQ (differences (instance->process (input, frames, block), reference (settings)), "");
    }
}

TEST (HostileHost, StateSavedByOneInstanceRestoresInAnother)
{
    const std::vector<Setting> settings { { "mode", 2 }, { "input", -4.5f }, { "threshold", -41 }, { "ratio", 12 }, { "attack", 3.25f }, { "release", 750 }, { "knee", 2.5f }, { "makeup", 7 }, { "mix", 35 }, { "hpf", 90 }, { "autoRel", 1 }, { "autoGain", 1 } };
    auto original = prepared (Variant::stereo, settings, 512);
    ASSERT_NE (original, nullptr);
    original->run (0);
    SavedState saved;
    ASSERT_EQ (original->save (saved), LV2_STATE_SUCCESS);
    ASSERT_FALSE (stateString (saved).empty());

    // The restored settings stand, although this host's ports still hold the defaults.
    auto restored = prepared (Variant::stereo, {}, 512);
    ASSERT_NE (restored, nullptr);
    ASSERT_EQ (restored->restore (saved), LV2_STATE_SUCCESS);
    const auto input = testSignal (2, frames);
    EXPECT_EQ (differences (restored->process (input, frames, 512), reference (settings)), "");

    // A control moved after the restore still takes effect.
    auto moved = prepared (Variant::stereo, {}, 512);
    ASSERT_NE (moved, nullptr);
    ASSERT_EQ (moved->restore (saved), LV2_STATE_SUCCESS);
    moved->setControl ("threshold", -20);
    auto movedSettings = settings;
    movedSettings[2].value = -20;
    EXPECT_EQ (differences (moved->process (input, frames, 512), reference (movedSettings)), "");
}

// A session from before the control ports: the state restores every setting, and the host's
// ports, which hold the defaults (the session has no values for them), do not undo it.
TEST (HostileHost, ASessionSavedBeforeTheControlPortsRestoresItsSettings)
{
    const std::vector<Setting> saved { { "mode", 2 }, { "threshold", -33.5f }, { "ratio", 6 }, { "makeup", 3.5f }, { "attack", 2.5f }, { "release", 240 }, { "knee", 3 }, { "mix", 80 }, { "hpf", 60 }, { "autoRel", 1 } };
    for (const auto variant : { Variant::stereo, Variant::mono })
    {
        SCOPED_TRACE (uriOf (variant));
        auto instance = prepared (variant, {}, 512);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->restoreFile (KELVO_LV2_SESSIONS_DIR "/saved-before-control-ports/state.ttl"));
        const auto input = testSignal (instance->channels(), frames);
        EXPECT_EQ (differences (instance->process (input, frames, 512), reference (saved, variant)), "");
    }
}

// The value a saved state holds for a parameter, read from the blob's XML; NaN when it has none.
float savedValue (const std::string& stateText, const char* id)
{
    const auto blob = decodeStateString (stateText);
    if (! blob.has_value() || blob->size() < 9)
        return std::nanf ("");
    const std::string xml (blob->begin() + 8, blob->end() - 1);
    const auto at = xml.find ("id=\"" + std::string (id) + "\" value=\"");
    if (at == std::string::npos)
        return std::nanf ("");
    return std::strtof (xml.c_str() + at + std::strlen (id) + 13, nullptr);
}

// A host may save while run() goes on; what it saves is the settings of one block, never half
// of one block's changes and half of another's.
TEST (HostileHost, StateSavedWhileRunningHoldsTheSettingsOfOneBlock)
{
    const std::vector<Setting> first { { "mode", 0 }, { "input", 0 }, { "threshold", -18 }, { "ratio", 4 }, { "attack", 10 }, { "release", 120 }, { "knee", 6 }, { "makeup", 0 }, { "mix", 100 }, { "hpf", 0 }, { "autoRel", 0 }, { "autoGain", 0 } };
    const std::vector<Setting> second { { "mode", 2 }, { "input", 6 }, { "threshold", -40 }, { "ratio", 10 }, { "attack", 1 }, { "release", 500 }, { "knee", 0 }, { "makeup", 6 }, { "mix", 50 }, { "hpf", 100 }, { "autoRel", 1 }, { "autoGain", 1 } };
    auto instance = prepared (Variant::stereo, first, 64);
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> saving { true };
    std::thread audio ([&] {
        for (int block = 0; saving.load() || block < 2000; ++block)
        {
            for (const auto& setting : (block % 2 == 0 ? second : first))
                instance->setControl (setting.symbol, setting.value);
            instance->run (1);
        }
    });
    std::vector<std::string> saved;
    for (int i = 0; i < 1000; ++i)
    {
        SavedState state;
        if (instance->save (state) == LV2_STATE_SUCCESS)
            saved.push_back (stateString (state));
    }
    saving = false;
    audio.join();
    ASSERT_EQ (saved.size(), 1000u);

    const auto matches = [] (const std::string& text, const std::vector<Setting>& settings) {
        for (const auto& setting : settings)
            if (! (std::abs (savedValue (text, setting.symbol) - setting.value) <= 1.0e-3f * (1.0f + std::abs (setting.value))))
                return false;
        return true;
    };
    for (const auto& text : saved)
        ASSERT_TRUE (matches (text, first) || matches (text, second)) << "a state of mixed settings: " << text;
}

//==============================================================================
TEST (HostileHost, ActivateAfterDeactivateStartsAfresh)
{
    for (const auto variant : { Variant::stereo, Variant::mono })
    {
        SCOPED_TRACE (uriOf (variant));
        const auto expected = reference (fetSettings, variant);
        auto instance = prepared (variant, fetSettings, 512);
        ASSERT_NE (instance, nullptr);
        const auto input = testSignal (instance->channels(), frames);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            SCOPED_TRACE (cycle);
            EXPECT_EQ (differences (instance->process (input, frames, 512), expected), "");
            instance->deactivate();
            instance->run (512); // a careless host runs it while inactive too
            instance->activate();
        }
    }
}

TEST (HostileHost, InstancesOnTwoThreadsRunAsAloneOnOne)
{
    const std::vector<Setting> other { { "mode", 1 }, { "threshold", -36 }, { "autoGain", 1 } };
    const auto expectedFet = reference (fetSettings);
    const auto expectedOther = reference (other);

    const auto runOnThread = [] (const std::vector<Setting>& settings, std::vector<float>& output) {
        for (int round = 0; round < 4; ++round)
        {
            auto instance = prepared (Variant::stereo, settings, 512);
            if (instance == nullptr)
                return;
            output = instance->process (testSignal (2, frames), frames, 512);
            SavedState state;
            instance->save (state);
        }
    };
    std::vector<float> fet, otherOutput;
    std::thread first (runOnThread, std::cref (fetSettings), std::ref (fet));
    std::thread second (runOnThread, std::cref (other), std::ref (otherOutput));
    first.join();
    second.join();
    EXPECT_EQ (differences (fet, expectedFet), "");
    EXPECT_EQ (differences (otherOutput, expectedOther), "");
}

// The meters report each block: gain reduction in dB (0..24), the output peak in dBFS (-60..0).
TEST (HostileHost, MeterPortsReportEveryBlock)
{
    auto instance = prepared (Variant::stereo, { { "threshold", -40 }, { "ratio", 20 } }, 4800);
    ASSERT_NE (instance, nullptr);
    instance->process (std::vector<float> (2 * 512, 0.0f), 512, 512);
    EXPECT_EQ (instance->meter (gainReductionPort), 0.0f);
    EXPECT_EQ (instance->meter (outputPeakPort), -60.0f);

    const auto loud = testSignal (2, 9600);
    instance->process (loud, 4800, 4800);
    EXPECT_GT (instance->meter (gainReductionPort), 6.0f);
    EXPECT_LE (instance->meter (gainReductionPort), 24.0f);
    EXPECT_GT (instance->meter (outputPeakPort), -30.0f);
    EXPECT_LE (instance->meter (outputPeakPort), 0.0f);
}
} // namespace
} // namespace kelvo::lv2::test
