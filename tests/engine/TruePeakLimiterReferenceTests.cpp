// The limiter runs its frames in runs, decides whether to read from a count rather than the
// window's maximum, and sums all phases of both filters side by side: none of that may change a
// bit of what the plain per-sample version gives, whatever the material, channels, rate, block
// sizes or threshold. Run under qemu as well, this checks each vector build of the filters.
#include <gtest/gtest.h>

#include "ReferenceTruePeakLimiter.h"
#include "TestSignals.h"
#include "engine/TruePeakLimiter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

struct Material
{
    const char* name;
    // Sample i of channel c at the rate, from the channel's own noise.
    float (*sample) (int i, int c, double rate, TestNoise& noise);
};

const Material materials[] = {
    { "noise bursts over and under the ceiling",
      [] (int i, int c, double, TestNoise& noise) { return ((i + 300 * c) / 700) % 3 == 0 ? 1.6f * noise() : 0.2f * noise(); } },
    { "a quarter-rate sine at 45 degrees rising past full scale",
      [] (int i, int c, double, TestNoise&) {
          return static_cast<float> ((0.2 + i * 4.0e-5) * std::sin (pi * i / 2.0 + pi / 4.0 + c));
      } },
    // The peaks fall steadily for thousands of samples while over the ceiling: the needed gain
    // rises all the time, and the running minimum's queue holds its whole window.
    { "a level over the ceiling falling slowly",
      [] (int i, int c, double rate, TestNoise&) { return static_cast<float> ((2.0 - 0.1 * c) * std::exp (-i / (0.2 * rate))); } },
    { "quiet programme with silence",
      [] (int i, int c, double rate, TestNoise& noise) {
          return (i / 5000) % 2 == 0 ? static_cast<float> (0.3 * std::sin (2.0 * pi * 440.0 * (c + 1) * i / rate)) + 0.05f * noise() : 0.0f;
      } },
    { "loud noise with now and then a NaN or an infinity",
      [] (int i, int c, double, TestNoise& noise) {
          if ((i + c) % 1009 == 0)
              return std::numeric_limits<float>::quiet_NaN();
          if ((i + 2 * c) % 3001 == 0)
              return (i / 3001) % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
          return 1.2f * noise();
      } },
};

struct Layout
{
    int channels;
    double rate;
    int block; // 0: blocks of changing sizes, across the limiter's runs
    double ceilingDb;
};

const Layout layouts[] = {
    { 1, 44100.0, 1, -1.0 },
    { 2, 48000.0, 256, -1.0 },
    { 2, 48000.0, 257, -2.0 },
    { 2, 44100.0, 0, -1.0 },
    { 3, 96000.0, 4096, -0.5 },
    { 1, 48000.0, 20000, -6.0 },
};

std::vector<std::vector<float>> generate (const Material& m, int channels, double rate, int frames)
{
    std::vector<std::vector<float>> x (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (frames)));
    for (int c = 0; c < channels; ++c)
    {
        TestNoise noise (static_cast<std::uint32_t> (17 + c));
        for (int i = 0; i < frames; ++i)
            x[static_cast<size_t> (c)][static_cast<size_t> (i)] = m.sample (i, c, rate, noise);
    }
    return x;
}

template <typename Limiter>
void run (Limiter& limiter, std::vector<std::vector<float>>& x, int block)
{
    static constexpr int changing[] = { 1, 255, 256, 257, 1000, 3, 4096, 2 };
    const int frames = static_cast<int> (x[0].size());
    std::vector<float*> channels (x.size());
    int k = 0;
    for (int start = 0; start < frames;)
    {
        const int n = std::min (block > 0 ? block : changing[k++ % 8], frames - start);
        for (size_t c = 0; c < x.size(); ++c)
            channels[c] = x[c].data() + start;
        limiter.process (channels.data(), n);
        start += n;
    }
}

TEST (TruePeakLimiter, GivesThePlainPerSampleLimitersOutputBitForBit)
{
    for (const auto& m : materials)
        for (const auto& l : layouts)
        {
            SCOPED_TRACE (std::string (m.name) + ", " + std::to_string (l.channels) + " channels at " + std::to_string (l.rate) + " Hz, block "
                          + std::to_string (l.block));
            const auto in = generate (m, l.channels, l.rate, static_cast<int> (0.4 * l.rate));
            kelvo::TruePeakLimiter limiter;
            kelvo::reference::ReferenceTruePeakLimiter reference;
            const kelvo::TruePeakLimiter::Settings settings { l.rate, l.channels, l.ceilingDb };
            limiter.prepare (settings);
            reference.prepare ({ l.rate, l.channels, l.ceilingDb });
            ASSERT_EQ (limiter.latency(), reference.latency());
            // Twice, with a reset between, as the renderer limits a file again.
            for (int pass = 0; pass < 2; ++pass)
            {
                auto out = in, expected = in;
                run (limiter, out, l.block);
                run (reference, expected, l.block);
                for (size_t c = 0; c < in.size(); ++c)
                    for (size_t i = 0; i < in[c].size(); ++i)
                        ASSERT_EQ (bitsOf (out[c][i]), bitsOf (expected[c][i])) << "pass " << pass << ", channel " << c << ", frame " << i;
                EXPECT_EQ (limiter.limitedFrames, reference.limitedFrames);
                EXPECT_EQ (limiter.smallestGain, reference.smallestGain);
                limiter.reset();
                reference.reset();
            }
        }
}

// The count that stands in for the window's maximum follows a threshold that changes from one
// sample to the next, or is left out for a while.
TEST (SincPeakInterpolator, ReadsAsThePlainVersionWhateverTheThreshold)
{
    const double thresholds[] = { 0.5, 0.5, 0.2, -1.0, 0.5, 2.0, 0.0, 1.0e-3, 0.9 };
    for (const auto& m : materials)
    {
        SCOPED_TRACE (m.name);
        const auto in = generate (m, 1, 48000.0, 30000);
        kelvo::SincPeakInterpolator quick;
        kelvo::reference::ReferenceSincPeakInterpolator plain;
        int read = 0;
        for (int i = 0; i < 30000; ++i)
        {
            // Held for a while, then changed; now and then for a single sample.
            const int stretch = i % 997 == 0 ? i : i / 150;
            const double threshold = thresholds[static_cast<size_t> (stretch) % 9];
            const float x = in[0][static_cast<size_t> (i)];
            const float expected = plain.push (x, threshold);
            ASSERT_EQ (bitsOf (quick.push (x, threshold)), bitsOf (expected)) << "sample " << i << ", threshold " << threshold;
            read += expected > 0.0f ? 1 : 0;
            if (i == 15000)
            {
                quick.reset();
                plain.reset();
            }
        }
        EXPECT_GT (read, 0);
    }
}
} // namespace
