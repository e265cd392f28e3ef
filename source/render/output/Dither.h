#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace kelvo::render
{
// The last step before an integer file: rounds each sample to the file's word length itself,
// with triangular (TPDF) dither when asked, and counts the samples the word cannot hold.
//
// JUCE's writers truncate towards minus infinity when they narrow their 32-bit words, which
// would bias every sample by half a step; the values handed on here sit in the middle of their
// step, so the writer's truncation lands exactly on the integer chosen here.
//
// The noise comes from a fixed-seed generator per channel, drawn in sample order: the same
// input and options give the same file, however the audio is cut into chunks.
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

// Without dither the writer's own conversion stays untouched (files come out as they always
// have); only the samples it clips are counted.
long long countClippedSamples (const juce::AudioBuffer<float>&, int frames) noexcept;
} // namespace kelvo::render
