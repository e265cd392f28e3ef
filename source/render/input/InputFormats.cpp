#include "render/input/InputFormats.h"

#include "render/input/FlacInput.h"
#include "render/input/Mp3Input.h"
#include "render/input/OggPages.h"
#include "render/input/OpusInput.h"
#include "render/input/PcmInput.h"
#include "render/input/VorbisInput.h"

#include <cstring>

namespace kelvo::render
{
namespace
{
// The file's first four bytes; zeros when it has fewer.
std::array<unsigned char, 4> head (const juce::File& file)
{
    std::array<unsigned char, 4> bytes {};
    juce::FileInputStream in (file);
    if (in.failedToOpen() || in.read (bytes.data(), 4) != 4)
        return {};
    return bytes;
}

bool isOgg (const juce::File& file)
{
    return std::memcmp (head (file).data(), "OggS", 4) == 0;
}

bool isOggVorbis (const juce::File& file)
{
    return isOgg (file) && oggCodec (file) == OggCodec::vorbis;
}

bool isOggOpus (const juce::File& file)
{
    return isOgg (file) && oggCodec (file) == OggCodec::opus;
}

// An ID3v2 tag (FLAC has been ruled out), or an MPEG audio frame's sync word.
bool looksLikeMpeg (const juce::File& file)
{
    const auto bytes = head (file);
    return std::memcmp (bytes.data(), "ID3", 3) == 0 || (bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0);
}

bool anyFile (const juce::File&)
{
    return true;
}

std::unique_ptr<InputAudio> refuseOtherOgg (const juce::File& file, std::string& error)
{
    error = describeInput (file) + " is an Ogg file holding neither Vorbis nor Opus audio (or its first page is damaged)";
    return {};
}
} // namespace

const std::array<InputFormatRow, 6>& inputFormats()
{
    static const std::array<InputFormatRow, 6> table { {
        { "FLAC", looksLikeFlac, openFlacInput },
        { "Ogg Vorbis", isOggVorbis, openVorbisInput },
        { "Ogg Opus", isOggOpus, openOpusInput },
        { "Ogg of another codec", isOgg, refuseOtherOgg },
        { "MP3", looksLikeMpeg, openMp3Input },
        { "WAV or AIFF", anyFile, openPcmInput },
    } };
    return table;
}
} // namespace kelvo::render
