#pragma once

#include "render/input/InputAudio.h"

#include <algorithm>

namespace kelvo::render
{
// An input whose decoder hands out audio a packet (or frame) at a time. What a packet holds waits
// in `pending` until reads take it, so reads of any length see one continuous stream.
class PacketInput : public InputAudio
{
public:
    int read (juce::AudioBuffer<float>& chunk, int frames) override
    {
        int filled = 0;
        while (filled < frames)
        {
            if (pendingStart == pendingFrames)
            {
                pendingStart = pendingFrames = 0;
                if (! decodeMore())
                    break;
            }
            const int n = std::min (frames - filled, pendingFrames - pendingStart);
            for (int c = 0; c < channels; ++c)
                chunk.copyFrom (c, filled, pending, c, pendingStart, n);
            pendingStart += n;
            filled += n;
        }
        return damageText.empty() ? filled : -1;
    }

protected:
    // Decodes the next packet that holds audio into `pending` (its first pendingFrames frames);
    // false at the end of the audio, or when damageText says why no more can be read.
    virtual bool decodeMore() = 0;

    juce::AudioBuffer<float> pending;
    int pendingFrames = 0;

private:
    int pendingStart = 0;
};
} // namespace kelvo::render
