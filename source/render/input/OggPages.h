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

// What the page structure of an Ogg file shows, whatever the codec: the decoders pass over bad
// pages without a word when they are the first of a stream, and no Ogg header states a length.
struct OggPageCheck
{
    // Bytes that are no valid page (a bad checksum, noise) or pages missing between valid ones.
    bool damaged = false;
    // The file stops without its last page marked as the end of its stream: it was cut short.
    bool cut = false;
};

OggPageCheck checkOggPages (const juce::File&);
} // namespace kelvo::render
