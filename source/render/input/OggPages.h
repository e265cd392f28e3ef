#pragma once

#include <juce_core/juce_core.h>

#include <string>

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
    // The last page's granule position (where its stream's audio ends) is damaged: negative, or
    // before or far beyond the page before it. The decoders would trim the audio to it, or keep
    // what the encoder padded; repairedLastPage is that page with a position that trims nothing
    // (and its checksum made again), to be read in its place at lastPageStart.
    // A link of a chain starts with a serial number an earlier link had (the same file joined
    // twice): a decoder that finds the links by serial number from the file's end loses some.
    bool serialRepeated = false;
    bool endPositionDamaged = false;
    long long damagedEndPosition = 0;
    long long lastPageStart = -1;
    std::string repairedLastPage;
};

OggPageCheck checkOggPages (const juce::File&);
} // namespace kelvo::render
