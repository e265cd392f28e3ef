/*
 * Feeds planar audio to libebur128 and reads back integrated loudness, loudness range and true
 * peak. The constructor either sets up a meter or leaves the state null, which makes add() return
 * false and figures() come back refused. Each add() interleaves its frames through one reused
 * buffer, and a failure there is remembered, so later figures are refused too. describeLoudness
 * turns the result into console text.
 */
#include "render/analysis/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvo::render
{
// Owns the libebur128 handle, so dropping the unique_ptr also destroys the meter.
struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;

    ~State()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }
};

namespace
{
constexpr int framesPerCall = 4096;

double toDecibels (double amplitude)
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
}

// Infinity is spelled out by hand because printf may write it as "inf" or "infinity", depending on
// the C library.
std::string number (double value, const char* unit)
{
    char text[48];
    if (std::isinf (value))
        std::snprintf (text, sizeof (text), "%s %s", value < 0 ? "-inf" : "inf", unit);
    else
        std::snprintf (text, sizeof (text), "%.1f %s", value, unit);
    return text;
}
} // namespace

LoudnessMeter::LoudnessMeter (int channels, double sampleRate) : numChannels (channels)
{
    // The rate test is negated so that NaN, which fails every comparison, is turned away too.
    if (channels < 1 || ! (sampleRate >= 1.0 && sampleRate <= 2822400.0))
        return;

    auto* meter = ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (std::lround (sampleRate)),
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (meter == nullptr)
        return;
    // Created only once the handle exists, so a non-null state always holds a usable meter.
    state = std::make_unique<State>();
    state->meter = meter;
    interleaved.resize (static_cast<size_t> (framesPerCall) * static_cast<size_t> (channels));
}

// Defaulted here rather than in the header because unique_ptr needs the complete State to delete
// it.
LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::isValid() const noexcept
{
    return state != nullptr;
}

bool LoudnessMeter::add (const float* const* channels, int numFrames)
{
    if (state == nullptr)
        return false;

    // The buffer holds 4096 frames, so longer blocks go in pieces: 10000 frames become 4096, 4096
    // and 1808.
    for (int start = 0; start < numFrames; start += framesPerCall)
    {
        const int frames = std::min (framesPerCall, numFrames - start);
        for (int c = 0; c < numChannels; ++c)
        {
            const float* in = channels[c] + start;
            // Channel c starts at offset c and steps by the channel count: in stereo, frame 3 of
            // channel 1 lands at index 7.
            float* out = interleaved.data() + c;
            for (int i = 0; i < frames; ++i)
                out[static_cast<size_t> (i) * static_cast<size_t> (numChannels)] = in[i];
        }
        if (ebur128_add_frames_float (state->meter, interleaved.data(), static_cast<size_t> (frames)) != EBUR128_SUCCESS)
        {
            // Never cleared.
            failed = true;
            return false;
        }
    }
    return true;
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures result;
    // A meter that missed audio would under-read without a sign of it.
    if (state == nullptr || failed)
    {
        result.refused = true;
        return result;
    }

    // libebur128 answers -HUGE_VAL for gated-out silence; keep that as -inf rather than a number.
    double integrated = -std::numeric_limits<double>::infinity();
    // The negated comparison sends NaN to -infinity as well.
    if (ebur128_loudness_global (state->meter, &integrated) != EBUR128_SUCCESS || ! (integrated > -HUGE_VAL))
        integrated = -std::numeric_limits<double>::infinity();
    result.integratedLufs = integrated;

    double range = 0.0;
    if (ebur128_loudness_range (state->meter, &range) != EBUR128_SUCCESS || ! std::isfinite (range))
        range = 0.0;
    result.rangeLu = range;

    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        // Linear amplitude, the highest of all channels; a channel whose query fails is skipped.
        if (ebur128_true_peak (state->meter, static_cast<unsigned int> (c), &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    result.truePeakDbtp = toDecibels (peak);
    return result;
}

std::string describeLoudness (const LoudnessFigures& f)
{
    // Checked first, since refused figures keep their default zeros and would print as 0.0 LUFS.
    if (f.refused)
        return "not measured (libebur128 refused this audio)";
    return number (f.integratedLufs, "LUFS") + ", LRA " + number (f.rangeLu, "LU") + ", " + number (f.truePeakDbtp, "dBTP");
}
} // namespace kelvo::render
