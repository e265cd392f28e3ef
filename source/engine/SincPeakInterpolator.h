#pragma once

#include "engine/TruePeakInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kelvo
{
// The peaks between samples as both BS.1770-4's 4x filter (TruePeakInterpolator's taps) and a
// finer 8x reading give them, the larger of the two. The 4x filter's points sit an eighth of a
// sample either side of where a peak may fall, its middle phases read low frequencies 0.24 dB
// low, and 12 taps (or 32) follow content near the top of the band loosely: on speech and broadband
// material it reads some tenths of a decibel under finer meters (ffmpeg's). The 8x reading is a
// Kaiser-windowed sinc of 64 taps per phase, each phase scaled to unity gain. The interval read
// at input sample n lies between samples n - delay and n - delay + 1. No allocation.
class SincPeakInterpolator
{
public:
    static constexpr int tapsPerPhase = 64;
    static constexpr int phases = 8;
    static constexpr int delay = 32;
    // The 4x filter's taps start this far back, so that it reads the same interval.
    static constexpr int standardOffset = delay - TruePeakInterpolator::delay;
    // Tap j's weights for every phase, phases innermost: the phases' sums run side by side in
    // vectors, each in tap order, so they are the same as summed one phase at a time.
    using Weights = std::array<std::array<float, phases>, tapsPerPhase>;
    using StandardWeights = std::array<std::array<float, TruePeakInterpolator::phases>, TruePeakInterpolator::tapsPerPhase>;

    SincPeakInterpolator()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double beta = 10.0;
        for (int p = 0; p < phases; ++p)
        {
            double sum = 0.0;
            double column[tapsPerPhase];
            for (int j = 0; j < tapsPerPhase; ++j)
            {
                // Tap j multiplies the sample j steps back; the point read is p/8 after the sample `delay` back.
                const double t = static_cast<double> (j - delay) + static_cast<double> (p) / phases;
                const double x = pi * t;
                const double sinc = std::fabs (t) < 1.0e-12 ? 1.0 : std::sin (x) / x;
                const double r = t / (tapsPerPhase / 2.0 + 0.5);
                const double window = std::fabs (r) >= 1.0 ? 0.0 : bessel0 (beta * std::sqrt (1.0 - r * r)) / bessel0 (beta);
                column[j] = sinc * window;
                sum += column[j];
            }
            double magnitude = 0.0;
            for (int j = 0; j < tapsPerPhase; ++j)
            {
                weights[static_cast<size_t> (j)][static_cast<size_t> (p)] = static_cast<float> (column[j] / sum);
                magnitude += std::fabs (column[j] / sum);
            }
            largestGain = std::fmax (largestGain, magnitude);
        }
        for (int p = 0; p < TruePeakInterpolator::phases; ++p)
        {
            double magnitude = 0.0;
            for (int j = 0; j < TruePeakInterpolator::tapsPerPhase; ++j)
            {
                standardWeights[static_cast<size_t> (j)][static_cast<size_t> (p)] = TruePeakInterpolator::coefficient (p, j);
                magnitude += std::fabs (static_cast<double> (TruePeakInterpolator::coefficient (p, j)));
            }
            largestGain = std::fmax (largestGain, magnitude);
        }
        largestGain *= 1.0001; // the float sums' rounding
    }

    void reset() noexcept
    {
        history.fill (0.0f);
        end = tapsPerPhase - 1;
        countedThreshold = -1.0;
        sinceOver = tapsPerPhase;
    }

    // Takes one sample; returns the largest magnitude of the interval it completes, ends included.
    // With a threshold: when no reading can pass it (the samples under the filters are too small
    // for any sum of them to), returns 0 instead of reading, which spares the filters wherever
    // the signal is well under a limiter's ceiling; a reading over it is the same as without.
    float push (float sample, double threshold = -1.0) noexcept
    {
        float reading;
        pushRun (&sample, 1, &reading, threshold);
        return reading;
    }

    // The same for count samples at once, a reading for each: what push would give sample by sample.
    void pushRun (const float* samples, int count, float* readings, double threshold = -1.0) noexcept
    {
        while (count > 0)
        {
            if (end == historySize)
            {
                // The window of the next sample is the last tapsPerPhase - 1 before it.
                std::copy (history.end() - (tapsPerPhase - 1), history.end(), history.begin());
                end = tapsPerPhase - 1;
            }
            const int n = std::min (count, historySize - end);
            std::copy (samples, samples + n, history.begin() + end);
            readPiece (end, n, readings, threshold);
            end += n;
            samples += n;
            readings += n;
            count -= n;
        }
    }

private:
    // In the history, samples run in time order: the window of the sample at k is history[k - j],
    // the sample j steps back, for j up to tapsPerPhase - 1. When it fills, its last window's
    // samples move to the front.
    static constexpr int historySize = 1024;

    static double bessel0 (double x) noexcept
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    void readPiece (int first, int n, float* readings, double threshold) noexcept
    {
        bool needed[historySize];
        for (int i = 0; i < n; ++i)
        {
            const int k = first + i;
            readings[i] = 0.0f;
            needed[i] = true;
            if (threshold > 0.0)
            {
                // No sum of the window can pass the threshold when its largest magnitude times the
                // largest gain does not. Rounded multiplication keeps the order of its operands, so
                // that is so exactly when no sample of the window, times the gain, passes it: a
                // count of the samples since the last that did decides, without the window's maximum.
                if (threshold != countedThreshold)
                    recount (k, threshold);
                else if (passes (history[static_cast<size_t> (k)], threshold))
                    sinceOver = 0;
                else if (sinceOver < tapsPerPhase)
                    ++sinceOver;
                needed[i] = sinceOver < tapsPerPhase;
            }
            else
                countedThreshold = -1.0;
        }
        read (first, needed, n, readings);
    }

    bool passes (float sample, double threshold) const noexcept
    {
        return static_cast<double> (std::fabs (sample)) * largestGain > threshold;
    }

    void recount (int k, double threshold) noexcept
    {
        countedThreshold = threshold;
        sinceOver = tapsPerPhase;
        for (int j = 0; j < tapsPerPhase; ++j)
        {
            if (passes (history[static_cast<size_t> (k - j)], threshold))
            {
                sinceOver = j;
                return;
            }
        }
    }

    // Both filters over the windows of the count samples from history[first], those needed
    // read into readings; in the engine's library, where it is built for wider vectors too.
    void read (int first, const bool* needed, int count, float* readings) const noexcept;

    Weights weights {};
    StandardWeights standardWeights {};
    double largestGain = 0.0; // the largest sum of magnitudes of one phase's taps
    std::array<float, historySize> history {};
    int end = tapsPerPhase - 1; // where the next sample goes
    // The threshold sinceOver counts against (none when negative), and how many samples back the
    // last one lies whose magnitude times largestGain passes it (tapsPerPhase: none in the window).
    double countedThreshold = -1.0;
    int sinceOver = tapsPerPhase;
};
} // namespace kelvo
