#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelvo::render
{
// A file's loudness as EBU R 128 defines it. Silence (or a file shorter than one 400 ms
// block) has no integrated loudness: -infinity, as for a true peak of digital silence.
struct LoudnessFigures
{
    double integratedLufs = 0.0;
    double rangeLu = 0.0;
    double truePeakDbtp = 0.0;
    // libebur128 refused the format or failed part-way: the numbers above mean nothing then.
    bool refused = false;
};

// Integrated loudness, loudness range and true peak of a stream of audio, measured by
// libebur128. Channels follow its default (WAV) order: L, R, C, LFE (left out), Ls, Rs; a mono
// file is one channel, as ITU-R BS.1770 counts it. Memory grows by a few bytes per 100 ms.
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    // False when libebur128 refused the format (no channels, a rate it cannot filter, no memory).
    bool isValid() const noexcept;

    // Frames in JUCE's layout: one pointer per channel.
    bool add (const float* const* channels, int numFrames);

    // Figures marked refused when libebur128 refused the format or any of the audio.
    LoudnessFigures figures() const;

private:
    struct State; // libebur128's, which is an unnamed struct and cannot be declared here
    std::unique_ptr<State> state;
    int numChannels = 0;
    bool failed = false;
    std::vector<float> interleaved;

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;
};

// "-23.0 LUFS, LRA 5.2 LU, -1.3 dBTP"; silence reads "-inf"; a refused measurement says so.
std::string describeLoudness (const LoudnessFigures&);
} // namespace kelvo::render
