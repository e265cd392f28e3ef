// The delivery limiter: the true peak its own 4x reading gives stays under the ceiling, the output
// is the input delayed by exactly latency(), and audio that never nears the ceiling passes unchanged.
#include <gtest/gtest.h>

#include "engine/TruePeakLimiter.h"

#include <cmath>
#include <random>
#include <vector>

using kelvo::TruePeakInterpolator;
using kelvo::TruePeakLimiter;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;

using Signal = std::vector<float>;

float truePeak (const Signal& x)
{
    TruePeakInterpolator reading;
    float peak = 0.0f;
    for (const float s : x)
        peak = std::fmax (peak, reading.push (s));
    for (int i = 0; i < TruePeakInterpolator::tapsPerPhase; ++i)
        peak = std::fmax (peak, reading.push (0.0f));
    return peak;
}

// Both channels the same signal, through a limiter prepared at the ceiling; the latency's
// leading silence dropped and the tail flushed, as the renderer does.
Signal limited (const Signal& in, double ceilingDb, TruePeakLimiter& limiter, int block = 512)
{
    limiter.prepare ({ rate, 2, ceilingDb });
    const int latency = limiter.latency();
    Signal padded (in);
    padded.resize (in.size() + static_cast<size_t> (latency), 0.0f);
    Signal left (padded), right (padded);
    for (size_t start = 0; start < padded.size(); start += static_cast<size_t> (block))
    {
        float* channels[] = { left.data() + start, right.data() + start };
        limiter.process (channels, static_cast<int> (std::min<size_t> (static_cast<size_t> (block), padded.size() - start)));
    }
    EXPECT_EQ (left, right);
    return Signal (left.begin() + latency, left.end());
}

Signal generate (int frames, float (*sample) (int, std::mt19937&))
{
    std::mt19937 random (7);
    Signal x (static_cast<size_t> (frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t> (i)] = sample (i, random);
    return x;
}

struct Material
{
    const char* name;
    float (*sample) (int, std::mt19937&);
};

const Material materials[] = {
    // fs/4 at 45 degrees: the samples are 3 dB under the peak between them.
    { "quarter-rate sine at 45 degrees", [] (int i, std::mt19937&) { return static_cast<float> (std::sin (pi * i / 2.0 + pi / 4.0)); } },
    { "1 kHz bursts at full scale",
      [] (int i, std::mt19937&) { return (i % 24000) < 4800 ? static_cast<float> (std::sin (2.0 * pi * 1000.0 * i / rate)) : 0.0f; } },
    { "noise clipped at full scale",
      [] (int, std::mt19937& r) { return std::fmax (-1.0f, std::fmin (1.0f, std::normal_distribution<float> (0.0f, 0.7f) (r))); } },
    { "a 6 dB step in a 300 Hz sine",
      [] (int i, std::mt19937&) { return static_cast<float> ((i < 30000 ? 0.4 : 1.0) * std::sin (2.0 * pi * 300.0 * i / rate)); } },
};

TEST (TruePeakLimiter, KeepsTheTruePeakUnderTheCeiling)
{
    for (const double ceilingDb : { -1.0, -2.0, -6.0 })
        for (const auto& m : materials)
        {
            SCOPED_TRACE (std::string (m.name) + " at " + std::to_string (ceilingDb) + " dBTP");
            const auto in = generate (96000, m.sample);
            ASSERT_GT (20.0 * std::log10 (truePeak (in)), ceilingDb + 0.5) << "the material must need limiting";
            TruePeakLimiter limiter;
            const auto out = limited (in, ceilingDb, limiter);
            ASSERT_EQ (out.size(), in.size());
            EXPECT_LE (20.0 * std::log10 (truePeak (out)), ceilingDb + 0.01);
            EXPECT_GT (limiter.limitedFrames, 0);
            EXPECT_LT (limiter.smallestGain, 1.0);
        }
}

TEST (TruePeakLimiter, PassesAudioUnderTheCeilingUnchangedAndAligned)
{
    // -3 dBFS at the loudest, fs/4-free: nothing reaches a -1 dBTP ceiling.
    const auto in = generate (50000, [] (int i, std::mt19937&) {
        return static_cast<float> (0.7 * std::sin (2.0 * pi * 440.0 * i / rate) * std::sin (pi * i / 50000.0));
    });
    for (const int block : { 1, 64, 4096 })
    {
        TruePeakLimiter limiter;
        EXPECT_EQ (limited (in, -1.0, limiter, block), in) << "block " << block;
        EXPECT_EQ (limiter.limitedFrames, 0);
        EXPECT_EQ (limiter.smallestGain, 1.0);
    }
}

TEST (TruePeakLimiter, GainIsSmoothAndRecovers)
{
    // A sine with one loud stretch: the gain must ramp (no step larger than the look-ahead's
    // share of the reduction) and come back to exactly 1 within seconds.
    const auto in = generate (240000, [] (int i, std::mt19937&) {
        const double level = (i >= 24000 && i < 28800) ? 1.0 : 0.25;
        return static_cast<float> (level * std::sin (2.0 * pi * 200.0 * i / rate));
    });
    TruePeakLimiter limiter;
    const auto out = limited (in, -6.0, limiter);
    double largestStep = 0.0, previous = 1.0;
    for (size_t i = 0; i < in.size(); ++i)
        if (std::fabs (in[i]) > 0.05f)
        {
            const double gain = out[i] / in[i];
            if (i > 0 && std::fabs (in[i - 1]) > 0.05f)
                largestStep = std::max (largestStep, std::fabs (gain - previous));
            previous = gain;
        }
    // 6 dB of reduction (gain 0.5) ramped over 240 samples: about 0.002 a sample.
    EXPECT_LT (largestStep, 0.004);
    EXPECT_NEAR (-20.0 * std::log10 (limiter.smallestGain), 6.0 + TruePeakLimiter::detectionMarginDb, 0.05);
    for (size_t i = 230000; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << "at " << i;
}
} // namespace

namespace
{
// The limiter skips the fine reading where no peak can reach its ceiling: a reading that passes
// the threshold must be the full reading, and none may be skipped that would have passed.
TEST (SincPeakInterpolator, SkippingUnderTheThresholdChangesNoReadingOverIt)
{
    std::mt19937 random (11);
    for (const float level : { 0.05f, 0.3f, 0.6f, 1.0f })
    {
        kelvo::SincPeakInterpolator full, skipping;
        const double threshold = 0.5;
        int over = 0;
        for (int i = 0; i < 20000; ++i)
        {
            // Noise in bursts, so the window's largest sample swings across the bound.
            const float envelope = (i / 700) % 3 == 0 ? level : level * 0.1f;
            const float x = envelope * std::normal_distribution<float> (0.0f, 0.5f) (random);
            const float reading = full.push (x);
            const float quick = skipping.push (x, threshold);
            if (reading > threshold)
            {
                ++over;
                ASSERT_EQ (quick, reading) << "sample " << i << " at level " << level;
            }
            else
                ASSERT_LE (quick, threshold);
        }
        if (level >= 0.6f)
            EXPECT_GT (over, 0) << "the case must reach the threshold";
    }
}
} // namespace
