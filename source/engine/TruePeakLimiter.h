#pragma once

#include "engine/Larger.h"
#include "engine/RunningMinimum.h"
#include "engine/SincPeakInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kelvo
{
// A look-ahead limiter that keeps the true peak at or under a ceiling, as BS.1770-4's 4x reading
// and a finer 8x one both give it (SincPeakInterpolator): a file it limited passes meters that
// read closer than the 4x filter. One gain for all channels, so the
// stereo image stays put.
//
// The gain each sample needs (ceiling over its true peak, at most 1) goes through a running
// minimum a little longer than the look-ahead (flat around each peak), a slow release, and a moving average as long as
// the look-ahead: the average ramps the gain down over the whole look-ahead (no step, no click)
// and, fed by the minimum, reaches what a peak needs by the time the delayed peak comes out.
// Where nothing needs reducing the gain is exactly 1 and the samples pass unchanged.
//
// The output is the input delayed by latency() samples; the first latency() outputs are the
// delay line's silence. prepare() allocates; reset() and process() do not.
class TruePeakLimiter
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
        delaySamples = average - 1 + SincPeakInterpolator::delay + flatSpan;
        release = std::exp (-1.0 / (s.releaseMs * 0.001 * s.sampleRate));
        interpolators.assign (static_cast<size_t> (s.channels), {});
        delayLine.assign (static_cast<size_t> (s.channels) * static_cast<size_t> (delaySamples + 1), 0.0f);
        minimum.prepare (window);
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
        minimum.reset();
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
    static constexpr int flatSpan = SincPeakInterpolator::tapsPerPhase / 2;

    // In place, one pointer per channel (as many as prepared). The frames go through in runs of
    // up to runFrames, each stage over the whole run: the peaks channel by channel, the gains,
    // then the delay line channel by channel.
    void process (float* const* channels, int frames) noexcept
    {
        for (int start = 0; start < frames; start += runFrames)
            processRun (channels, start, std::min (runFrames, frames - start));
    }

    // Of the outputs after the delay line's silence: the smallest gain, and how many frames were
    // reduced by 0.01 dB or more (the release's last, inaudible approach to 1 is not counted).
    static constexpr double noticeableGain = 0.998849;
    double smallestGain = 1.0;
    long long limitedFrames = 0;

private:
    static constexpr int runFrames = 256;

    void processRun (float* const* channels, int start, int frames) noexcept
    {
        const int numChannels = settings.channels;
        std::fill (peaks.begin(), peaks.begin() + frames, 0.0f);
        for (int c = 0; c < numChannels; ++c)
        {
            interpolators[static_cast<size_t> (c)].pushRun (channels[c] + start, frames, readings.data(), ceiling);
            for (int i = 0; i < frames; ++i)
                peaks[static_cast<size_t> (i)] = larger (peaks[static_cast<size_t> (i)], readings[static_cast<size_t> (i)]);
        }

        for (int i = 0; i < frames; ++i)
        {
            const double peak = static_cast<double> (peaks[static_cast<size_t> (i)]);
            const double needed = peak > ceiling ? ceiling / peak : 1.0;
            const double gain = smoothed (minimum.push (needed));
            gains[static_cast<size_t> (i)] = gain;
            if (time >= delaySamples && gain < 1.0)
            {
                limitedFrames += gain < noticeableGain ? 1 : 0;
                smallestGain = std::min (smallestGain, gain);
            }
            ++time;
        }

        // Each frame is written where the oldest was read from the line, one step on.
        const int length = delaySamples + 1;
        const size_t stride = static_cast<size_t> (length);
        int position = delayPosition;
        for (int c = 0; c < numChannels; ++c)
        {
            float* line = delayLine.data() + static_cast<size_t> (c) * stride;
            float* x = channels[c] + start;
            position = delayPosition;
            for (int i = 0; i < frames; ++i)
            {
                const int read = position + 1 == length ? 0 : position + 1;
                const double gain = gains[static_cast<size_t> (i)];
                line[position] = x[i];
                x[i] = gain < 1.0 ? line[read] * static_cast<float> (gain) : line[read];
                position = read;
            }
        }
        if (numChannels > 0)
            delayPosition = position;
        else
            delayPosition = (delayPosition + frames) % length;
    }

    // i modulo size for the ring's indices, which are rarely more than one size over.
    static int wrapped (int i, int size) noexcept
    {
        while (i >= size)
            i -= size;
        return i;
    }

    // Release (never above the minimum), then the moving average over the look-ahead. The
    // average sums the shortfalls from 1, and is exactly 1 once none is left in it.
    double smoothed (double smallest) noexcept
    {
        held = smallest <= held ? smallest : smallest - (smallest - held) * release;
        if (1.0 - held < 1.0e-7)
            held = 1.0;
        const double deficit = 1.0 - held;
        double& oldest = deficits[static_cast<size_t> (deficitPosition)];
        nonzeroDeficits += (deficit > 0.0 ? 1 : 0) - (oldest > 0.0 ? 1 : 0);
        deficitSum += deficit - oldest;
        oldest = deficit;
        deficitPosition = wrapped (deficitPosition + 1, average);
        if (nonzeroDeficits == 0)
            deficitSum = 0.0;
        return nonzeroDeficits == 0 ? 1.0 : 1.0 - deficitSum / average;
    }

    Settings settings;
    double ceiling = 1.0, release = 0.0, held = 1.0, deficitSum = 0.0;
    int average = 1, window = 2, delaySamples = 0;
    std::vector<SincPeakInterpolator> interpolators;
    std::vector<float> delayLine;
    int delayPosition = 0;
    RunningMinimum minimum; // of the needed gains over the last `window` samples
    std::vector<double> deficits;
    std::array<float, runFrames> peaks {}, readings {};
    std::array<double, runFrames> gains {};
    int deficitPosition = 0, nonzeroDeficits = 0;
    long long time = 0;
};
} // namespace kelvo
