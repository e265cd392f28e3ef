#include "render/input/PcmInput.h"
#include "render/input/HeaderFields.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>

namespace kelvo::render
{
namespace
{
// Read before JUCE's readers see the file, which trust some fields too far: the WAV reader adds
// one channel to a layout per channel claimed (2^32 - 1 of them for a 16-bit 65535), and turns
// every bit of an extensible format's channel mask into a speaker, valid or not. The AIFF reader
// takes its length from COMM and would read the file's first bytes as audio when there is no
// SSND chunk. The walk also finds a WAV data chunk whose size was never written.
struct HeaderWalk
{
    // Empty when the header is fit for the readers; otherwise what is wrong with it.
    std::string problem;
    // Where the samples of a RIFF data chunk of size 0 start, or -1: a recorder that stopped
    // before finishing the file leaves that size, with the samples running to the file's end.
    juce::int64 unsizedDataStart = -1;
};

HeaderWalk walkHeader (const juce::File& file)
{
    juce::FileInputStream in (file);
    char header[12] {};
    if (in.failedToOpen() || in.read (header, 12) != 12)
        return {}; // too short for either: the readers refuse it

    const bool riff = std::memcmp (header, "RIFF", 4) == 0 || std::memcmp (header, "RF64", 4) == 0;
    const bool aiff = std::memcmp (header, "FORM", 4) == 0;
    if (! riff && ! aiff)
        return {}; // not a layout walked here: left to the reader
    // RF64 keeps its sizes in its ds64 chunk, and writes the data chunk's own field as -1.
    const bool plainRiff = std::memcmp (header, "RIFF", 4) == 0;
    HeaderWalk walk;

    const char* const dataChunk = riff ? "data" : "SSND";
    const char* const formatChunk = riff ? "fmt " : "COMM";
    const auto fileSize = in.getTotalLength();
    bool haveData = false;
    juce::int64 position = 12;
    for (int chunks = 0; chunks < 100000 && position + 8 <= fileSize; ++chunks)
    {
        in.setPosition (position);
        char id[4] {};
        in.read (id, 4);
        const auto size = static_cast<juce::uint32> (riff ? in.readInt() : in.readIntBigEndian());

        if (std::memcmp (id, formatChunk, 4) == 0)
        {
            unsigned char fields[18] {};
            const int got = in.read (fields, sizeof (fields));
            const int tag = riff ? static_cast<int> (le16 (fields)) : 0;
            const auto channels = riff ? le16 (fields + 2) : static_cast<unsigned> (fields[0] << 8 | fields[1]);
            // The rate as the header states it, before a reader turns 0 or a rate past 2^31 into "damaged".
            const bool haveRate = got >= (riff ? 8 : 18);
            const double rate = riff ? static_cast<double> (le32 (fields + 4)) : aiffExtended (fields + 8);
            if (const auto problem = limitsProblem (channels, haveRate ? rate : minInputSampleRate); ! problem.empty())
                return { problem };

            // WAVE_FORMAT_EXTENSIBLE: the mask's bits 0 to 17 are the speakers that exist.
            if (riff && tag == 0xfffe && size >= 40)
            {
                in.setPosition (position + 8 + 20);
                const auto mask = static_cast<juce::uint32> (in.readInt());
                if ((mask & ~0x3ffffu) != 0)
                    return { "its channel mask (0x" + juce::String::toHexString (static_cast<juce::int64> (mask)).toStdString()
                             + ") names speakers that do not exist" };
            }
        }
        else if (std::memcmp (id, dataChunk, 4) == 0)
        {
            haveData = true;
            if (plainRiff && size == 0 && position + 8 < fileSize)
            {
                walk.unsizedDataStart = position + 8;
                break; // what follows is samples, not chunks
            }
        }
        position += 8 + static_cast<juce::int64> (size) + (size & 1u);
    }
    if (! haveData)
        walk.problem = "it has no audio data";
    return walk;
}

// Passes reads through and remembers whether one came back short: JUCE's WAV and AIFF readers
// fill a short read with silence without saying so.
class ShortReadStream final : public juce::InputStream
{
public:
    ShortReadStream (std::unique_ptr<juce::InputStream> s, bool& flag) : source (std::move (s)),
                                                                         shortRead (flag) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const int got = source->read (destination, bytes);
        if (got < bytes)
            shortRead = true;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool& shortRead;
};

// WAV and AIFF through JUCE's readers, which read each frame at a fixed place in the file: the
// frames the file really holds are found by asking for single frames and watching for short reads.
class PcmInput final : public InputAudio
{
public:
    bool open (const juce::File& file, std::string& error)
    {
        const auto name = describeInput (file);

        auto stream = std::make_unique<juce::FileInputStream> (file);
        if (stream->failedToOpen())
        {
            error = "cannot read " + name + ": " + stream->getStatus().getErrorMessage().toStdString();
            return false;
        }

        const auto walk = walkHeader (file);
        if (! walk.problem.empty())
        {
            error = name + " is corrupt or unsupported: " + walk.problem;
            return false;
        }

        if (! openReader (file, std::move (stream), name, error) || ! checkReader (name, error))
            return false;

        channels = static_cast<int> (reader->numChannels);
        sampleRate = reader->sampleRate;
        bits = static_cast<int> (reader->bitsPerSample);
        isFloat = reader->usesFloatingPointData;
        declaredFrames = std::max<juce::int64> (0, reader->lengthInSamples);
        if (walk.unsizedDataStart >= 0 && formatName == std::string ("WAV") && declaredFrames == 0)
        {
            // Read as if the size were the 0xFFFFFFFF of a streaming writer: up to the file's end.
            const auto bytesPerFrame = static_cast<juce::int64> (channels) * (bits / 8);
            reader->lengthInSamples = (file.getSize() - walk.unsizedDataStart) / bytesPerFrame;
        }
        realFrames = framesPresent (std::max<juce::int64> (0, reader->lengthInSamples));
        return true;
    }

    int read (juce::AudioBuffer<float>& chunk, int frames) override
    {
        for (;;)
        {
            const int n = static_cast<int> (std::min<long long> (frames, realFrames - position));
            if (n <= 0)
                return 0;
            shortRead = false;
            reader->read (&chunk, 0, n, position, true, true);
            if (! shortRead)
            {
                position += n;
                return n;
            }
            // The file shrank since it was opened (a recorder or a copy still at work, a share):
            // what it holds now ends the audio, and the read is made again up to there. (A short
            // read that no frame's absence explains leaves the frames as they were read.)
            const auto present = framesPresentFrom (position, n);
            if (present == n)
            {
                position += n;
                return n;
            }
            realFrames = position + present;
            cutShort = true;
        }
    }

private:
    // JUCE's WAV reader, else its AIFF reader, on the file's stream.
    bool openReader (const juce::File& file, std::unique_ptr<juce::FileInputStream> stream, const std::string& name, std::string& error)
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
        {
            stream->setPosition (0);
            auto wrapped = std::make_unique<ShortReadStream> (std::move (stream), shortRead);
            reader.reset (format->createReaderFor (wrapped.get(), false));
            if (reader != nullptr)
            {
                wrapped.release(); // the reader owns it now
                break;
            }
            // Take the file stream back out for the next format.
            stream = std::make_unique<juce::FileInputStream> (file);
        }

        if (reader == nullptr)
        {
            error = name + " is not an audio file that kelvo-render reads (WAV, AIFF, W64, CAF, FLAC, Ogg Vorbis, Ogg Opus, MP3), or its header is damaged";
            return false;
        }

        // A WAV file may carry Ogg Vorbis inside, which JUCE hands to another reader.
        const auto kind = reader->getFormatName();
        if (kind != wav.getFormatName() && kind != aiff.getFormatName())
        {
            error = name + " holds " + kind.toStdString() + " audio inside a WAV file, which kelvo-render does not read";
            return false;
        }
        formatName = kind == wav.getFormatName() ? "WAV" : "AIFF";
        return true;
    }

    // Checked before anything is sized from them: a header may claim any numbers at all.
    bool checkReader (const std::string& name, std::string& error) const
    {
        // JUCE reads the channel count as a signed 16-bit field, so 65535 arrives as 2^32 - 1.
        const auto claimedChannels = reader->numChannels > 0xffffu ? (reader->numChannels & 0xffffu) : reader->numChannels;
        if (const auto problem = limitsProblem (claimedChannels, reader->sampleRate); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        const auto bitsPerSample = reader->bitsPerSample;
        if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        {
            error = name + " is corrupt or unsupported: its header claims " + std::to_string (bitsPerSample)
                    + "-bit samples (kelvo-render reads 8, 16, 24 and 32)";
            return false;
        }
        return true;
    }

    bool frameIsPresent (long long frame)
    {
        int samples[maxInputChannels] {};
        int* destinations[maxInputChannels] {};
        for (int c = 0; c < channels; ++c)
            destinations[c] = samples + c;

        shortRead = false;
        reader->read (destinations, channels, frame, 1, false);
        return ! shortRead;
    }

    // The longest start of the audio that the file holds completely: whether a frame is there
    // only changes once, so a bisection needs at most 63 single-frame reads.
    long long framesPresent (long long length) { return framesPresentFrom (0, length); }

    // How many of the `length` frames from `start` on the file holds completely.
    long long framesPresentFrom (long long start, long long length)
    {
        if (length == 0 || frameIsPresent (start + length - 1))
            return length;

        long long present = start - 1, missing = start + length - 1;
        while (missing - present > 1)
        {
            const auto middle = present + (missing - present) / 2;
            (frameIsPresent (middle) ? present : missing) = middle;
        }
        return missing - start;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    bool shortRead = false;
    long long realFrames = 0, position = 0;
};
} // namespace

std::unique_ptr<InputAudio> openPcmInput (const juce::File& file, std::string& error)
{
    auto pcm = std::make_unique<PcmInput>();
    if (! pcm->open (file, error))
        return {};
    return pcm;
}
} // namespace kelvo::render
