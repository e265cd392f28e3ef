#pragma once

#include <juce_core/juce_core.h>

namespace kelvo::render
{
// Recognising a stream by its frames rather than its first sync word: MPEG audio (layers I to
// III) and AAC in ADTS frames share the 12-bit sync, and either may follow an ID3v2 tag.

// A file that starts as MPEG audio (below) and holds frames of layer I, II or III that follow one
// another, three in a row (or up to the file's end or its closing tag), starting in the first
// 64 KiB after any ID3v2 tags.
bool looksLikeMpegAudio (const juce::File&);

// An ID3v2 tag, or an MPEG audio sync word with a layer, at the start: what a damaged MPEG
// audio file can still be recognised by when no frames follow one another in it.
bool startsLikeMpegAudio (const juce::File&);

// AAC: ADTS frames that follow one another (after any ID3v2 tags), or an MP4 file (`ftyp`).
bool looksLikeAac (const juce::File&);
} // namespace kelvo::render
