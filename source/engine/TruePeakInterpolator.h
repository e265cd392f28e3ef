#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace kelvo
{
// The 4x oversampling of ITU-R BS.1770-4's true-peak meter: its 48-tap polyphase interpolation
// filter, 12 taps per phase. Each input sample yields the four interpolated values of the
// interval between the samples 6 and 5 steps back (at about 1/8, 3/8, 5/8 and 7/8 of the way),
// so the reading lags the input by 6 samples. One channel; no allocation.
class TruePeakInterpolator
{
public:
    static constexpr int tapsPerPhase = 12;
    static constexpr int phases = 4;
    // The interval read at input sample n lies between samples n - delay and n - delay + 1.
    static constexpr int delay = 6;

    void reset() noexcept
    {
        history.fill (0.0f);
        position = 0;
    }

    // Takes one sample; returns the largest magnitude of the interval it completes, the
    // interval's two end samples included.
    float push (float sample) noexcept
    {
        position = (position + tapsPerPhase - 1) % tapsPerPhase;
        history[static_cast<size_t> (position)] = sample;
        float largest = 0.0f;
        for (int p = 0; p < phases; ++p)
        {
            float sum = 0.0f;
            for (int j = 0; j < tapsPerPhase; ++j)
                sum += coefficient (p, j) * history[static_cast<size_t> ((position + j) % tapsPerPhase)];
            largest = std::fmax (largest, std::fabs (sum));
        }
        const float older = std::fabs (history[static_cast<size_t> ((position + delay) % tapsPerPhase)]);
        const float newer = std::fabs (history[static_cast<size_t> ((position + delay - 1) % tapsPerPhase)]);
        return std::fmax (largest, std::fmax (older, newer));
    }

    // Tap j of phase p multiplies the sample j steps back.
    static constexpr float coefficient (int p, int j) noexcept
    {
        return taps[static_cast<size_t> (p)][static_cast<size_t> (j)];
    }

private:
    static constexpr std::array<std::array<float, tapsPerPhase>, phases> taps { {
        { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f, 0.1373291015625f,
          0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f },
        { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f, 0.4650878906250f,
          0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f },
        { -0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f, 0.7797851562500f,
          0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f, 0.0292968750000f, -0.0291748046875f },
        { -0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f, 0.9721679687500f,
          0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f, 0.0109863281250f, 0.0017089843750f },
    } };

    std::array<float, tapsPerPhase> history {};
    int position = 0;
};
} // namespace kelvo
