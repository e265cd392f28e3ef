#pragma once

#include <juce_core/juce_core.h>

namespace kelvo::render
{
enum class OggCodec
{
    vorbis,
    opus,
    other
};

// Which codec the first stream of an Ogg file carries, from its first packet.
OggCodec oggCodec (const juce::File&);

// Whether the file ends with a whole Ogg page marked as the end of its stream: a file cut short
// loses that mark, and no Ogg header states the length it should have had.
bool oggEndsWithStreamEnd (const juce::File&);
} // namespace kelvo::render
