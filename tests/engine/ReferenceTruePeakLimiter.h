#pragma once

// The delivery limiter as first written, one sample at a time: its true-peak reading takes the
// largest of the last 64 samples for every sample to decide whether to read, and each phase's sum
// runs alone. TruePeakLimiter must give the same output bit for bit; the tests compare the two and
// the benchmark times them side by side.
#include "engine/TruePeakInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kelvo::reference
{
class ReferenceSincPeakInterpolator
{
public:
    static constexpr int tapsPerPhase = 64;
    static constexpr int phases = 8;
    static constexpr int delay = 32;
    // The 4x filter's taps start this far back, so that it reads the same interval.
    static constexpr int standardOffset = delay - kelvo::TruePeakInterpolator::delay;

    ReferenceSincPeakInterpolator()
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
        for (int p = 0; p < kelvo::TruePeakInterpolator::phases; ++p)
        {
            double magnitude = 0.0;
            for (int j = 0; j < kelvo::TruePeakInterpolator::tapsPerPhase; ++j)
                magnitude += std::fabs (static_cast<double> (kelvo::TruePeakInterpolator::coefficient (p, j)));
            largestGain = std::fmax (largestGain, magnitude);
        }
        largestGain *= 1.0001; // the float sums' rounding
    }

    void reset() noexcept
    {
        history.fill (0.0f);
        position = 0;
    }

    // Takes one sample; returns the largest magnitude of the interval it completes, ends included.
    // With a threshold: when no reading can pass it (the samples under the filters are too small
    // for any sum of them to), returns 0 instead of reading, which spares the filters wherever
    // the signal is well under a limiter's ceiling; a reading over it is the same as without.
    float push (float sample, double threshold = -1.0) noexcept
    {
        // Each sample is kept twice, tapsPerPhase apart, so the last tapsPerPhase are always one
        // run: history[position + j] is the sample j steps back.
        position = (position + tapsPerPhase - 1) % tapsPerPhase;
        history[static_cast<size_t> (position)] = sample;
        history[static_cast<size_t> (position + tapsPerPhase)] = sample;
        const float* recent = history.data() + position;

        if (threshold > 0.0)
        {
            float window = 0.0f;
            for (int j = 0; j < tapsPerPhase; ++j)
                window = std::fmax (window, std::fabs (recent[j]));
            const double bound = static_cast<double> (window) * largestGain;
            if (bound <= threshold)
                return 0.0f;
        }

        // Phases innermost: eight independent sums, each in tap order, which vectorise as they are.
        std::array<float, phases> sums {};
        for (int j = 0; j < tapsPerPhase; ++j)
            for (int p = 0; p < phases; ++p)
                sums[static_cast<size_t> (p)] += weights[static_cast<size_t> (j)][static_cast<size_t> (p)] * recent[j];
        float largest = 0.0f;
        for (const float v : sums)
            largest = std::fmax (largest, std::fabs (v));

        for (int p = 0; p < kelvo::TruePeakInterpolator::phases; ++p)
        {
            float sum = 0.0f;
            for (int j = 0; j < kelvo::TruePeakInterpolator::tapsPerPhase; ++j)
                sum += kelvo::TruePeakInterpolator::coefficient (p, j) * recent[standardOffset + j];
            largest = std::fmax (largest, std::fabs (sum));
        }
        const float older = std::fabs (recent[delay]);
        const float newer = std::fabs (recent[delay - 1]);
        return std::fmax (largest, std::fmax (older, newer));
    }

private:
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

    std::array<std::array<float, phases>, tapsPerPhase> weights {};
    double largestGain = 0.0; // the largest sum of magnitudes of one phase's taps
    std::array<float, 2 * tapsPerPhase> history {};
    int position = 0;
};

class ReferenceTruePeakLimiter
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int channels = 2;
        double ceilingDb = -1.0;
        // 5 ms: long enough that the attack ramp has no audible click on a plosive, short
        // enough that the gain is not seen dipping before the peak that asks for it.
        double lookaheadMs = 5.0;
        // 200 ms (to 1/e): slower than the syllables of speech, so the gain does not follow each
        // one and pump, and gone within a word, so one loud consonant does not duck a sentence.
        double releaseMs = 200.0;
    };

    void prepare (const Settings& s)
    {
        settings = s;
        ceiling = std::pow (10.0, (s.ceilingDb - detectionMarginDb) / 20.0);
        average = std::max (1, static_cast<int> (std::lround (s.lookaheadMs * 0.001 * s.sampleRate)));
        window = average + 1 + 2 * flatSpan;
        delaySamples = average - 1 + ReferenceSincPeakInterpolator::delay + flatSpan;
        release = std::exp (-1.0 / (s.releaseMs * 0.001 * s.sampleRate));
        interpolators.assign (static_cast<size_t> (s.channels), {});
        delayLine.assign (static_cast<size_t> (s.channels) * static_cast<size_t> (delaySamples + 1), 0.0f);
        minimumValues.assign (static_cast<size_t> (window), 1.0);
        minimumTimes.assign (static_cast<size_t> (window), 0);
        deficits.assign (static_cast<size_t> (average), 0.0);
        reset();
    }

    void reset() noexcept
    {
        for (auto& i : interpolators)
            i.reset();

        std::fill (delayLine.begin(), delayLine.end(), 0.0f);
        std::fill (deficits.begin(), deficits.end(), 0.0);
        delayPosition = 0;
        minimumHead = minimumCount = 0;
        held = 1.0;
        deficitSum = 0.0;
        deficitPosition = 0;
        nonzeroDeficits = 0;
        time = 0;
        smallestGain = 1.0;
        limitedFrames = 0;
    }

    int latency() const noexcept { return delaySamples; }

    // Headroom under the ceiling for the meters that judge the file. An 8x reading misses at
    // most 0.14 dB (a peak falls 1/16 sample from one of its points; cos (2 pi 0.45 / 16) for
    // content up to 0.45 of the rate); libebur128's 4x filter, whose passband rises above
    // unity, reads heavily limited speech up to 0.3 dB over a 16x reference.
    static constexpr double detectionMarginDb = 0.3;

    // The gain is held flat this many samples either side of a peak: what a meter interpolates
    // there is then the peak's own samples scaled by one gain, not samples scaled by the
    // different gains of a ramp, which can add up to more than the ceiling.
    static constexpr int flatSpan = ReferenceSincPeakInterpolator::tapsPerPhase / 2;

    // In place, one pointer per channel (as many as prepared).
    void process (float* const* channels, int frames) noexcept
    {
        const int numChannels = settings.channels;
        const size_t stride = static_cast<size_t> (delaySamples + 1);
        for (int i = 0; i < frames; ++i)
        {
            float peak = 0.0f;
            for (int c = 0; c < numChannels; ++c)
            {
                peak = std::fmax (peak, interpolators[static_cast<size_t> (c)].push (channels[c][i], ceiling));
            }
            const double needed = static_cast<double> (peak) > ceiling ? ceiling / static_cast<double> (peak) : 1.0;
            const double gain = smoothed (runningMinimum (needed));

            const size_t write = static_cast<size_t> (delayPosition);
            const size_t read = static_cast<size_t> ((delayPosition + 1) % (delaySamples + 1));
            for (int c = 0; c < numChannels; ++c)
            {
                float* line = delayLine.data() + static_cast<size_t> (c) * stride;
                line[write] = channels[c][i];
                channels[c][i] = gain < 1.0 ? line[read] * static_cast<float> (gain) : line[read];
            }
            delayPosition = static_cast<int> (read);

            if (time >= delaySamples && gain < 1.0)
            {
                limitedFrames += gain < noticeableGain ? 1 : 0;
                smallestGain = std::min (smallestGain, gain);
            }
            ++time;
        }
    }

    // Of the outputs after the delay line's silence: the smallest gain, and how many frames were
    // reduced by 0.01 dB or more (the release's last, inaudible approach to 1 is not counted).
    static constexpr double noticeableGain = 0.998849;
    double smallestGain = 1.0;
    long long limitedFrames = 0;

private:
    // The smallest needed gain of the last `window` samples (a monotonic queue in a ring; the
    // oldest leaves before the new one comes in, so a rising run never overfills it).
    double runningMinimum (double needed) noexcept
    {
        const int size = window;
        if (minimumCount > 0 && minimumTimes[static_cast<size_t> (minimumHead)] <= time - window)
        {
            minimumHead = (minimumHead + 1) % size;
            --minimumCount;
        }
        while (minimumCount > 0 && minimumValues[static_cast<size_t> ((minimumHead + minimumCount - 1) % size)] >= needed)
            --minimumCount;
        const size_t slot = static_cast<size_t> ((minimumHead + minimumCount) % size);
        minimumValues[slot] = needed;
        minimumTimes[slot] = time;
        ++minimumCount;
        return minimumValues[static_cast<size_t> (minimumHead)];
    }

    // Release (never above the minimum), then the moving average over the look-ahead. The
    // average sums the shortfalls from 1, and is exactly 1 once none is left in it.
    double smoothed (double minimum) noexcept
    {
        held = minimum <= held ? minimum : minimum - (minimum - held) * release;
        if (1.0 - held < 1.0e-7)
            held = 1.0;
        const double deficit = 1.0 - held;
        double& oldest = deficits[static_cast<size_t> (deficitPosition)];
        nonzeroDeficits += (deficit > 0.0 ? 1 : 0) - (oldest > 0.0 ? 1 : 0);
        deficitSum += deficit - oldest;
        oldest = deficit;
        deficitPosition = (deficitPosition + 1) % average;
        if (nonzeroDeficits == 0)
            deficitSum = 0.0;
        return nonzeroDeficits == 0 ? 1.0 : 1.0 - deficitSum / average;
    }

    Settings settings;
    double ceiling = 1.0, release = 0.0, held = 1.0, deficitSum = 0.0;
    int average = 1, window = 2, delaySamples = 0;
    std::vector<ReferenceSincPeakInterpolator> interpolators;
    std::vector<float> delayLine;
    int delayPosition = 0;
    std::vector<double> minimumValues;
    std::vector<long long> minimumTimes;
    int minimumHead = 0, minimumCount = 0;
    std::vector<double> deficits;
    int deficitPosition = 0, nonzeroDeficits = 0;
    long long time = 0;
};
} // namespace kelvo::reference
