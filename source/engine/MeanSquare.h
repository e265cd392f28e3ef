#pragma once

#include "engine/Decibels.h"

#include <cmath>

namespace kelvo
{
// The RMS detector's one-pole average of the square, time constant 2 ms.
inline constexpr float meanSquareSeconds = 0.002f;

inline float meanSquareCoefficient (float sampleRate) noexcept
{
    return std::exp (-1.0f / (meanSquareSeconds * sampleRate));
}

// The average is the recursion ms[n] = c ms[n-1] + w[n] on the weighted squares
// w = (1 - c) x^2. Sample by sample, every sample waits for the multiply and add of the one before.
// Over a group of four samples it unrolls to
//
//     ms[n+k] = p[k] + c^(k+1) S,   p[0] = w[n],  p[k] = w[n+k] + c p[k-1],
//
// with S the mean square before the group: the p do not depend on S, so the only thing one group
// waits for from the last is S, one multiply and one add per four samples. Rounded this way each
// value differs from the sample-by-sample form by a few units in the last place (every term is
// positive), far below what the level in dB can show.
//
// So that a host's block size changes no bit of the output, groups are counted from the last
// restart, not from the block: a group that a block leaves open is carried on in the next from
// S and the p so far. Lane k reads only lanes 0..k, so the lanes of an open group are the values
// the whole group gives. A value that is not finite (a square that overflows) restarts the
// average, and that sample reads as silence.
struct MeanSquareCoefficients
{
    float c = 0.0f, weight = 1.0f; // weight = 1 - c
    float power[4] {};             // c, c^2, c^3, c^4

    MeanSquareCoefficients() = default;

    explicit MeanSquareCoefficients (float coefficient) noexcept
        : c (coefficient),
          weight (1.0f - coefficient)
    {
        power[0] = c;
        for (int k = 1; k < 4; ++k)
            power[k] = power[k - 1] * c;
    }

    float weighted (float x) const noexcept { return weight * x * x; }
};

struct MeanSquare
{
    float groupStart = 0.0f; // S: the mean square before the open group
    float partial = 0.0f;    // p of the open group's last lane
    int filled = 0;          // lanes of the open group done

    // Starts again from silence; the next sample opens a new group.
    void restart() noexcept { *this = MeanSquare {}; }

    // One sample in, the mean square after it out. The caller restarts the average when that is
    // not finite (a square that overflows).
    float next (float x, const MeanSquareCoefficients& k) noexcept { return nextWeighted (k.weighted (x), k); }

    // The same from the sample's weighted square.
    float nextWeighted (float w, const MeanSquareCoefficients& k) noexcept
    {
        partial = filled == 0 ? w : w + k.c * partial;
        const float value = partial + k.power[filled] * groupStart;
        if (++filled == 4)
        {
            groupStart = value;
            filled = 0;
        }
        return value;
    }

    // Replaces the samples x[0..count) with the mean square after each. Call it on a
    // local copy: the array could otherwise alias the state, which would then go through memory.
    void run (float* x, int count, const MeanSquareCoefficients& k) noexcept
    {
        // The weighted squares do not depend on each other: a loop of their own, in vectors,
        // leaves the groups only their sums.
        for (int i = 0; i < count; ++i)
            x[i] = k.weighted (x[i]);

        for (int i = 0; i < count;)
        {
            if (filled == 0 && i + 4 <= count)
            {
                const float s = groupStart;
                const float p0 = x[i];
                const float p1 = x[i + 1] + k.c * p0;
                const float p2 = x[i + 2] + k.c * p1;
                const float p3 = x[i + 3] + k.c * p2;
                const float m0 = p0 + k.power[0] * s, m1 = p1 + k.power[1] * s;
                const float m2 = p2 + k.power[2] * s, m3 = p3 + k.power[3] * s;
                // All four are positive or NaN: their sum is finite only if each is. Otherwise the
                // group goes lane by lane, to restart exactly where the average stops being finite.
                if (isFinite (m0 + m1 + m2 + m3))
                {
                    x[i] = m0, x[i + 1] = m1, x[i + 2] = m2, x[i + 3] = m3;
                    groupStart = m3;
                    i += 4;
                    continue;
                }
            }
            const float value = nextWeighted (x[i], k);
            if (! isFinite (value))
                restart();
            x[i] = isFinite (value) ? value : 0.0f;
            ++i;
        }
    }
};
} // namespace kelvo
