#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace kelvo::render
{
// The last step before every integer file: rounds each sample to the nearest step of the file's
// word, with triangular (TPDF) dither when asked, and counts the samples the word cannot hold.
//
// A step is 2^-(bits-1) of full scale, the scaling JUCE's readers use, so a sample read from an
// integer file and left unchanged is written back as the same integer. JUCE's writers scale by
// 2^31 - 1 and then truncate towards minus infinity when they narrow their 32-bit words, which
// would take one step off large positive samples and bias the rest by half a step; the values
// handed on here sit in the middle of their step, so the writer lands exactly on the integer
// chosen here.
//
// The noise comes from a fixed-seed generator per channel, drawn in sample order: the same
// input and options give the same file, however the audio is cut into chunks. The channels'
// noises are independent of each other.
class IntegerOutput
{
public:
    IntegerOutput (int numChannels, int bits, bool dither);

    // Quantises (and dithers) the first frames of every channel in place.
    void process (juce::AudioBuffer<float>&, int frames) noexcept;

    long long clippedSamples() const noexcept { return clipped; }

    static constexpr std::uint64_t defaultSeed = 0x6b656c766f2d6469ULL;

private:
    double nextUniform (size_t channel) noexcept;

    double scale; // steps per unit of full scale: 2^(bits-1)
    bool dither;
    std::vector<std::uint64_t> state;
    long long clipped = 0;
};
} // namespace kelvo::render
