/*
 * Decides which decoder gets a file, from its content. Each table row pairs a test with an opener,
 * and the caller takes the first row whose test passes, so narrow tests must stand before broad
 * ones. Some rows exist only to refuse: their opener sets the error and returns null, which ends
 * the search.
 */
#include "render/input/InputFormats.h"

#include "render/input/FfmpegInput.h"
#include "render/input/FlacInput.h"
#include "render/input/Mp3Input.h"
#include "render/input/MpegFrames.h"
#include "render/input/OggPages.h"
#include "render/input/OpusInput.h"
#include "render/input/PcmInput.h"
#include "render/input/SndfileInput.h"
#include "render/input/VorbisInput.h"

#include <cstring>

namespace kelvo::render
{
namespace
{
// The file's first four bytes; zeros when it has fewer.
std::array<unsigned char, 4> head (const juce::File& file)
{
    // A short read also gives four zeros, not the part that was read: a three-byte file holding
    // "Ogg" compares as zeros and matches no signature.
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
    // The signature is checked first, so oggCodec is asked only about files that start with
    // "OggS".
    return isOgg (file) && oggCodec (file) == OggCodec::vorbis;
}

bool isOggOpus (const juce::File& file)
{
    return isOgg (file) && oggCodec (file) == OggCodec::opus;
}

bool anyFile (const juce::File&)
{
    return true;
}

// Must come after the Vorbis and Opus rows, since isOgg accepts their files as well. Stopping here
// keeps other Ogg files from falling through to the PCM reader.
std::unique_ptr<InputAudio> refuseOtherOgg (const juce::File& file, std::string& error)
{
    error = describeInput (file) + " is an Ogg file holding neither Vorbis nor Opus audio (or its first page is damaged)";
    return {};
}

// A file that starts as MPEG audio would, but whose frames do not follow one another: whatever
// it holds, it is not the MPEG audio the decoder would be given.
std::unique_ptr<InputAudio> refuseMpegWithoutFrames (const juce::File& file, std::string& error)
{
    error = describeInput (file) + " holds no MP3 audio that can be decoded: no MPEG audio frames follow one another in it";
    return {};
}
} // namespace

const std::array<InputFormatRow, 11>& inputFormats()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The row count is part of the type: a new row changes it here, in the signature and in
    // the header.
    static const std::array<InputFormatRow, 11> table { {
        { "FLAC", looksLikeFlac, openFlacInput },
        { "Ogg Vorbis", isOggVorbis, openVorbisInput },
        { "Ogg Opus", isOggOpus, openOpusInput },
        { "Ogg of another codec", isOgg, refuseOtherOgg },
        { "MP4 or AAC", looksLikeAac, openFfmpegInput },
        { "MP3", looksLikeMpegAudio, openMp3Input },
        { "MPEG audio without frames", startsLikeMpegAudio, refuseMpegWithoutFrames },
        { "W64", looksLikeW64, openSndfileInput },
        { "CAF", looksLikeCaf, openSndfileInput },
        { "WAV or AIFF of another encoding", looksLikeOtherWavEncoding, openSndfileInput },
        { "WAV or AIFF", anyFile, openPcmInput },
    } };
    return table;
}
} // namespace kelvo::render
