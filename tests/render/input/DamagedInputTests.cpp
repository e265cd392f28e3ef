// Damaged and hostile input files: the tool never aborts, refuses what it cannot read with one
// line naming INPUT, leaves nothing behind when it fails, and never renders audio the file does
// not hold (a cut-off file gives exactly the start of what the intact file gives; a damaged
// stretch of a lossy file is left out, never replaced by silence).
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace kelvo::render::test;

namespace
{
constexpr int channels = 2;
constexpr int frames = 6000;
constexpr int bytesPerFrame = channels * 2; // 16-bit

std::string le32 (uint32_t v)
{
    return { static_cast<char> (v), static_cast<char> (v >> 8), static_cast<char> (v >> 16), static_cast<char> (v >> 24) };
}
std::string le16 (uint32_t v)
{
    return le32 (v).substr (0, 2);
}
std::string be32 (uint32_t v)
{
    return { static_cast<char> (v >> 24), static_cast<char> (v >> 16), static_cast<char> (v >> 8), static_cast<char> (v) };
}
std::string be16 (uint32_t v)
{
    return be32 (v).substr (2);
}

std::vector<int> sampleValues()
{
    const auto signal = makeTestSignal (channels, frames, 48000.0);
    std::vector<int> values;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            values.push_back (static_cast<int> (std::lround (signal.getSample (c, i) * 32767.0f)));
    return values;
}

// Written by hand so every field sits at a known place: 44 bytes of header, then the samples.
struct WavFields
{
    uint32_t channels = 2, rate = 48000, bits = 16, dataSize = frames * bytesPerFrame;
};
constexpr size_t wavHeaderBytes = 44;

std::string wavFile (const WavFields& f = {})
{
    std::string data;
    for (int v : sampleValues())
        data += le16 (static_cast<uint32_t> (v));
    const uint32_t block = f.channels * f.bits / 8;
    const auto fmt = le16 (1) + le16 (f.channels) + le32 (f.rate) + le32 (f.rate * block) + le16 (block) + le16 (f.bits);
    const auto body = "WAVEfmt " + le32 (16) + fmt + "data" + le32 (f.dataSize) + data;
    return "RIFF" + le32 (static_cast<uint32_t> (body.size())) + body;
}

// The same audio as wavFile() with the extensible format's header and the given channel mask.
std::string extensibleWav (uint32_t mask)
{
    std::string data;
    for (int v : sampleValues())
        data += le16 (static_cast<uint32_t> (v));
    const std::string pcmGuid ("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    const auto fmt = le16 (0xfffe) + le16 (2) + le32 (48000) + le32 (48000 * 4) + le16 (4) + le16 (16) + le16 (22) + le16 (16)
                     + le32 (mask) + pcmGuid;
    const auto body = "WAVEfmt " + le32 (40) + fmt + "data" + le32 (static_cast<uint32_t> (data.size())) + data;
    return "RIFF" + le32 (static_cast<uint32_t> (body.size())) + body;
}

struct AiffFields
{
    uint32_t channels = 2, declaredFrames = frames, bits = 16;
};
constexpr size_t aiffHeaderBytes = 12 + 26 + 16;

std::string aiffFile (const AiffFields& f = {})
{
    std::string data;
    for (int v : sampleValues())
        data += be16 (static_cast<uint32_t> (v));
    // 48000 as an 80-bit extended float: exponent 16383 + 15, mantissa 48000 << 48.
    const std::string rate = be16 (16383 + 15) + be32 (48000u << 16) + be32 (0);
    const auto comm = be16 (f.channels) + be32 (f.declaredFrames) + be16 (f.bits) + rate;
    const auto ssnd = be32 (0) + be32 (0) + data;
    const auto body = "AIFFCOMM" + be32 (static_cast<uint32_t> (comm.size())) + comm + "SSND"
                      + be32 (static_cast<uint32_t> (ssnd.size())) + ssnd;
    return "FORM" + be32 (static_cast<uint32_t> (body.size())) + body;
}

// Encoded by libFLAC through JUCE's writer: real frames, with the encoder's own framing.
std::string flacBytes (TemporaryFolder& folder, int length)
{
    // JUCE's FLAC writer rewrites its stream header at the end, which needs a seekable file.
    const auto file = folder.file ("encoded.flac");
    file.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 48000.0, channels, 16, {}, 5));
        stream.release();
        writer->writeFromAudioSampleBuffer (makeTestSignal (channels, length, 48000.0), 0, length);
    }
    const auto data = fileBytes (file);
    file.deleteFile();
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// STREAMINFO's 36-bit sample count: the low 4 bits of byte 21 and bytes 22 to 25.
std::string withFlacLength (std::string bytes, uint64_t length)
{
    bytes[21] = static_cast<char> ((static_cast<unsigned char> (bytes[21]) & 0xf0) | ((length >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t> (22 + i)] = static_cast<char> (length >> (24 - 8 * i));
    return bytes;
}

// Where the metadata blocks end and the first frame begins.
size_t flacAudioStart (const std::string& bytes)
{
    size_t at = 4;
    for (bool last = false; ! last && at + 4 <= bytes.size();)
    {
        const auto byte = [&] (size_t i) { return static_cast<size_t> (static_cast<unsigned char> (bytes[at + i])); };
        last = (byte (0) & 0x80) != 0;
        at += 4 + (byte (1) << 16 | byte (2) << 8 | byte (3));
    }
    return at;
}

// The lossy files are longer, so that a damaged stretch can lie between whole pages or frames.
constexpr int lossyFrames = 2 * 48000;

std::string bytesOf (const juce::File& file)
{
    const auto data = fileBytes (file);
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

std::string vorbisBytes (TemporaryFolder& folder)
{
    const auto file = folder.file ("encoded.ogg");
    file.deleteFile();
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream.get(), 48000.0, channels, 16, {}, 6));
        stream.release();
        writer->writeFromAudioSampleBuffer (makeTestSignal (channels, lossyFrames, 48000.0), 0, lossyFrames);
    }
    const auto bytes = bytesOf (file);
    file.deleteFile();
    return bytes;
}

// Encoded by a command-line encoder from the test packages (lame, opusenc) out of a 16-bit WAV.
std::string encodedBytes (TemporaryFolder& folder, const std::string& command, const char* name)
{
    const auto wav = folder.file ("encoder-input.wav");
    const auto encoded = folder.file (name);
    writeAudio (wav, makeTestSignal (channels, lossyFrames, 48000.0), 48000.0, 16);
    const auto line = command + " '" + wav.getFullPathName().toStdString() + "' '" + encoded.getFullPathName().toStdString() + "'";
    EXPECT_EQ (std::system (line.c_str()), 0) << line << ": ./scripts/test installs the encoder";
    const auto bytes = bytesOf (encoded);
    wav.deleteFile();
    encoded.deleteFile();
    return bytes;
}

// Bytes from `from` to `to` (fractions of the file) overwritten with noise, as a bad sector would.
std::string withNoise (std::string bytes, double from, double to)
{
    juce::Random random (99);
    const auto size = static_cast<double> (bytes.size());
    for (auto i = static_cast<size_t> (size * from); i < static_cast<size_t> (size * to); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return bytes;
}

// Bytes below 0x80 only, so no MPEG sync word can appear in them.
std::string noiseWithoutSyncWords (size_t size)
{
    juce::Random random (7);
    std::string bytes (size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char> (random.nextInt (128));
    return bytes;
}

// The lossy table's MP3 is CBR 192 kbit/s at 48 kHz: every frame 576 bytes, without padding,
// the first the encoder's info frame. Where the frame in the middle of the file starts.
constexpr size_t mp3FrameBytes = 576;
size_t middleMp3Frame (const std::string& bytes)
{
    return bytes.size() / mp3FrameBytes / 2 * mp3FrameBytes;
}

// Sets `count` bits from bit `first` of that frame's side information (MPEG-1 stereo: 32 bytes
// after the 4-byte header; main_data_begin 9 bits, private 3, scfsi 8, then 59 bits for each
// granule and channel: part2_3_length 12, big_values 9, ...).
std::string withSideInfoBits (std::string bytes, size_t frame, int first, int count, unsigned value)
{
    for (int i = 0; i < count; ++i)
    {
        const auto bit = static_cast<size_t> (first + i);
        auto& byte = bytes[frame + 4 + bit / 8];
        const auto mask = static_cast<unsigned char> (0x80u >> (bit % 8));
        const bool set = ((value >> (count - 1 - i)) & 1u) != 0;
        byte = static_cast<char> (set ? (static_cast<unsigned char> (byte) | mask) : (static_cast<unsigned char> (byte) & ~mask));
    }
    return bytes;
}
constexpr int sideInfoGranuleBits = 59;
constexpr int firstGranuleBit = 20;

// The last Ogg page with another granule position (where its stream's audio ends), its
// checksum made again (CRC-32, polynomial 0x04c11db7, unreflected, the field counted as zeros).
std::string withLastGranule (std::string bytes, int64_t position)
{
    const auto at = bytes.rfind ("OggS");
    for (int i = 0; i < 8; ++i)
        bytes[at + 6 + static_cast<size_t> (i)] = static_cast<char> (static_cast<uint64_t> (position) >> (8 * i));
    auto* page = reinterpret_cast<unsigned char*> (&bytes[at]);
    const size_t length = bytes.size() - at;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= static_cast<uint32_t> (i >= 22 && i < 26 ? 0 : page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<unsigned char> (crc >> (8 * i));
    return bytes;
}

std::string patched (std::string bytes, size_t at, const std::string& with)
{
    bytes.replace (at, with.size(), with);
    return bytes;
}

enum class Source
{
    wav,
    aiff,
    flac,
    longFlac, // as long as the lossy files, so that a damaged stretch lies between whole frames
    mp3,
    vorbis,
    opus,
    m4a, // AAC, its index (moov) before the audio, so that a cut file still has one
    adts
};

bool isLong (Source source)
{
    return source == Source::longFlac || source == Source::mp3 || source == Source::vorbis || source == Source::opus
           || source == Source::m4a || source == Source::adts;
}

// ADTS states no priming: its 1024 frames lead, and the last frame is filled up.
constexpr int adtsFrames = (lossyFrames + 1024 + 1023) / 1024 * 1024;

// Encoded by ffmpeg, bit-exact, out of a 16-bit WAV.
std::string ffmpegBytes (TemporaryFolder& folder, const std::string& options)
{
    const auto wav = folder.file ("encoder-input.wav");
    const auto encoded = folder.file ("encoded.out");
    writeAudio (wav, makeTestSignal (channels, lossyFrames, 48000.0), 48000.0, 16);
    const auto line = "ffmpeg -nostdin -v error -y -i '" + wav.getFullPathName().toStdString() + "' -fflags +bitexact -flags:a +bitexact "
                      + options + " '" + encoded.getFullPathName().toStdString() + "'";
    EXPECT_EQ (std::system (line.c_str()), 0) << line;
    const auto bytes = bytesOf (encoded);
    wav.deleteFile();
    encoded.deleteFile();
    return bytes;
}

// Every byte of the MP4's audio (the mdat box's body) overwritten with noise: its index intact.
std::string withMdatNoise (const std::string& bytes)
{
    const auto at = bytes.find ("mdat");
    return withNoise (bytes, static_cast<double> (at + 4) / static_cast<double> (bytes.size()), 1.0);
}

// Every ADTS frame's payload (after its 7-byte header) overwritten with noise, the headers kept.
std::string withAdtsPayloadNoise (std::string bytes)
{
    juce::Random random (5);
    for (size_t at = 0; at + 7 <= bytes.size();)
    {
        const auto* h = reinterpret_cast<const unsigned char*> (bytes.data() + at);
        const size_t length = static_cast<size_t> ((h[3] & 0x03) << 11 | h[4] << 3 | h[5] >> 5);
        if (length < 7)
            break;
        for (size_t i = at + 7; i < std::min (at + length, bytes.size()); ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));
        at += length;
    }
    return bytes;
}

struct DamagedCase
{
    const char* name;
    Source source;
    std::function<std::string (const std::string& intact)> damage;
    int exitCode;
    const char* mentions;
    // On success: the frames OUTPUT must hold, always the start of the intact file's render;
    // -1 for all of them, -2 for "fewer than all, but some", -3 for all and a padded last packet.
    long long outputFrames = -1;
    // A stretch inside the file is damaged: OUTPUT is then the audio decoded around it, which
    // holds more than the start up to the damage and no silence in place of what was lost.
    bool damagedInside = false;
};

void PrintTo (const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr long long fewer = -2;
// All of them and the rest of the last packet: more, by less than Vorbis's longest block.
constexpr long long lastPacketPadded = -3;
constexpr long long all = -1;

const std::vector<DamagedCase>& damagedCases()
{
    // Byte offsets in the hand-made files: WAV fmt fields from 20, data from 44; AIFF COMM fields
    // from 20, samples from 54; FLAC's stream header from 8 to 42, other metadata after it.
    static const std::vector<DamagedCase> cases {
        { "WavNoChannels", Source::wav, [] (auto&) { return wavFile ({ 0 }); }, 1, "claims 0 channels" },
        { "WavThreeChannels", Source::wav, [] (auto&) { return wavFile ({ 3 }); }, 0, "3 channels", frames * 2 / 3 },
        { "Wav65535Channels", Source::wav, [] (const std::string& b) { return patched (b, 22, le16 (65535)); }, 1, "65535 channels" },
        { "Wav30000Channels", Source::wav, [] (const std::string& b) { return patched (b, 22, le16 (30000)); }, 1, "30000 channels" },
        { "WavRateZero", Source::wav, [] (const std::string& b) { return patched (b, 24, le32 (0)); }, 1, "sample rate of 0 Hz" },
        { "WavRateBeyond32BitInt", Source::wav, [] (const std::string& b) { return patched (b, 24, le32 (4000000000u)); }, 1, "4000000000 Hz" },
        { "WavAbsurdRate", Source::wav, [] (const std::string& b) { return patched (b, 24, le32 (2000000000)); }, 1, "2000000000 Hz" },
        { "WavZeroBits", Source::wav, [] (auto&) { return wavFile ({ 2, 48000, 0 }); }, 1, "damaged" },
        { "WavSevenBits", Source::wav, [] (const std::string& b) { return patched (b, 34, le16 (7)); }, 1, "7-bit" },
        { "Wav64Bits", Source::wav, [] (const std::string& b) { return patched (b, 34, le16 (64)); }, 1, "damaged" },
        { "WavLengthBeyondData", Source::wav, [] (const std::string& b) { return patched (b, 40, le32 (0x7ffffff0)); }, 0, "header claims", all },
        { "WavLengthUnknown", Source::wav, [] (const std::string& b) { return patched (b, 40, le32 (0xffffffff)); }, 0, "header claims", all },
        // A recorder that stopped before finishing the file leaves the size 0: read to the file's end.
        { "WavLengthZero", Source::wav, [] (const std::string& b) { return patched (b, 40, le32 (0)); }, 0, "claims 0 frames but the file holds 6000", all },
        { "WavCutInRiffHeader", Source::wav, [] (const std::string& b) { return b.substr (0, 8); }, 1, "damaged" },
        { "WavCutAfterRiffHeader", Source::wav, [] (const std::string& b) { return b.substr (0, 12); }, 1, "no audio data" },
        { "WavCutInFmt", Source::wav, [] (const std::string& b) { return b.substr (0, 30); }, 1, "no audio data" },
        // Found by the fuzzer: JUCE's reader turns every bit of the mask into a speaker.
        { "WavExtensibleMaskBeyondSpeakers", Source::wav, [] (auto&) { return extensibleWav (0x80000003u); }, 1, "channel mask (0x80000003)" },
        { "WavExtensibleStereo", Source::wav, [] (auto&) { return extensibleWav (0x3u); }, 0, "", all },
        { "WavCutAfterFmt", Source::wav, [] (const std::string& b) { return b.substr (0, 36); }, 1, "no audio data" },
        { "WavCutAfterDataHeader", Source::wav, [] (const std::string& b) { return b.substr (0, wavHeaderBytes); }, 0, "header claims", 0 },
        { "WavCutBetweenFrames", Source::wav, [] (const std::string& b) { return b.substr (0, wavHeaderBytes + 1000 * bytesPerFrame); }, 0, "header claims", 1000 },
        { "WavCutInsideAFrame", Source::wav, [] (const std::string& b) { return b.substr (0, wavHeaderBytes + 1000 * bytesPerFrame + 3); }, 0, "header claims", 1000 },

        { "AiffNoChannels", Source::aiff, [] (auto&) { return aiffFile ({ 0 }); }, 1, "claims 0 channels" },
        { "Aiff65535Channels", Source::aiff, [] (const std::string& b) { return patched (b, 20, be16 (65535)); }, 1, "65535 channels" },
        { "AiffZeroBits", Source::aiff, [] (const std::string& b) { return patched (b, 26, be16 (0)); }, 1, "0-bit" },
        { "AiffSevenBits", Source::aiff, [] (const std::string& b) { return patched (b, 26, be16 (7)); }, 1, "7-bit" },
        { "AiffRateZero", Source::aiff, [] (const std::string& b) { return patched (b, 28, std::string (10, '\0')); }, 1, "sample rate of 0 Hz" },
        { "AiffLengthBeyondData", Source::aiff, [] (auto&) { return aiffFile ({ 2, 100000000 }); }, 0, "header claims", all },
        { "AiffLengthZero", Source::aiff, [] (auto&) { return aiffFile ({ 2, 0 }); }, 0, "", 0 },
        { "AiffCutAfterComm", Source::aiff, [] (const std::string& b) { return b.substr (0, 38); }, 1, "no audio data" },
        { "AiffCutInSoundHeader", Source::aiff, [] (const std::string& b) { return b.substr (0, 50); }, 0, "header claims", 0 },
        { "AiffCutInsideAFrame", Source::aiff, [] (const std::string& b) { return b.substr (0, aiffHeaderBytes + 2500 * bytesPerFrame + 1); }, 0, "header claims", 2500 },

        { "FlacLyingStreamHeader", Source::flac, [] (const std::string& b) { return withFlacLength (b, 15ull * 3600 * 48000); }, 0, "header claims", all },
        { "FlacLengthUnknown", Source::flac, [] (const std::string& b) { return withFlacLength (b, 0); }, 0, "", all },
        { "FlacCutInStreamHeader", Source::flac, [] (const std::string& b) { return b.substr (0, 20); }, 1, "damaged" },
        { "FlacCutInMetadata", Source::flac, [] (const std::string& b) { return b.substr (0, 42); }, 1, "damaged" },
        { "FlacCutAfterMetadata", Source::flac, [] (const std::string& b) { return b.substr (0, flacAudioStart (b)); }, 0, "header claims", 0 },
        { "FlacCutInFirstFrame", Source::flac, [] (const std::string& b) { return b.substr (0, flacAudioStart (b) + 100); }, 0, "header claims", 0 },
        { "FlacCutInLastFrame", Source::flac, [] (const std::string& b) { return b.substr (0, b.size() - 100); }, 0, "header claims", fewer },
        // A frame whose checksum fails is left out, the frames around it rendered.
        { "FlacDamagedFrame", Source::longFlac,
          [] (const std::string& b) { auto d = b; d[d.size() / 2] = static_cast<char> (d[d.size() / 2] ^ 0x55); return d; }, 0, "damaged in places", fewer, true },
        // 2 kB overwritten, as a bad sector would: the decoder finds the next frame after it.
        { "FlacDamagedStretch", Source::longFlac,
          [] (const std::string& b) { return withNoise (b, 0.5, 0.5 + 2048.0 / static_cast<double> (b.size())); }, 0, "damaged in places", fewer, true },
        // The stream header says 32 bits, the frames 16.
        { "FlacFramesDisagreeWithHeader", Source::flac,
          [] (const std::string& b) { auto d = b; d[20] = static_cast<char> (d[20] | 0x01); d[21] = static_cast<char> (d[21] | 0xf0); return d; }, 1, "is corrupt" },

        // Lossy files: a cut file renders as far as its audio goes, with a warning; audio decoded
        // after a damaged stretch is kept, without silence for what was lost; no audio, refused.
        { "Mp3CutInHalf", Source::mp3, [] (const std::string& b) { return b.substr (0, b.size() / 2); }, 0, "header claims", fewer },
        { "Mp3CutInLengthHeader", Source::mp3, [] (const std::string& b) { return b.substr (0, 200); }, 1, "no MP3 audio" },
        { "Mp3DamagedStretch", Source::mp3, [] (const std::string& b) { return withNoise (b, 0.4, 0.5); }, 0, "damaged in places", fewer, true },
        // Frames libmpg123 decodes as silence: no exact-zero stretch may stand in for them.
        { "Mp3DamagedSideInformation", Source::mp3,
          [] (const std::string& b) { return patched (b, middleMp3Frame (b) + 4, std::string (32, '\xff')); }, 0, "damaged in places", fewer, true },
        // big_values beyond what a granule holds, in the second granule's left channel only.
        { "Mp3DamagedGranule", Source::mp3,
          [] (const std::string& b) { return withSideInfoBits (b, middleMp3Frame (b), firstGranuleBit + 2 * sideInfoGranuleBits + 12, 9, 0x1ff); },
          0, "damaged in places", fewer, true },
        // The bytes before a frame, where its main data begins (the bit reservoir), zeroed.
        { "Mp3DamagedBitReservoir", Source::mp3,
          [] (const std::string& b) { return patched (b, middleMp3Frame (b) - 300, std::string (300, '\0')); }, 0, "damaged in places", fewer, true },
        { "Mp3SyncWordThenNoise", Source::mp3, [] (auto&) { return "\xff\xfb" + noiseWithoutSyncWords (5000); }, 1, "no MP3 audio" },
        // A lone MPEG-2 intensity-stereo frame, cut short: the kind of input on which a decoder
        // once wrote past its buffer.
        { "Mp3TruncatedIntensityStereoFrame", Source::mp3,
          [] (auto&) { return std::string ("\xff\xf2\x20\x73\x40\x60\x00\x00\x4c\x01\x00\x00\x00\x00\x53\x1c\x24\x47\xfc\xc9\x33\x02", 22); }, 1, "no MP3 audio" },
        { "VorbisCutInHalf", Source::vorbis, [] (const std::string& b) { return b.substr (0, b.size() / 2); }, 0, "cut short", fewer },
        { "VorbisCutInHeaders", Source::vorbis, [] (const std::string& b) { return b.substr (0, 100); }, 1, "no Ogg Vorbis audio" },
        { "VorbisDamagedStretch", Source::vorbis, [] (const std::string& b) { return withNoise (b, 0.4, 0.5); }, 0, "damaged in places", fewer, true },
        // A damaged end position on the last page: the audio decoded is trusted over it, all of
        // it, with a warning (and with what the encoder padded its last packet with).
        { "VorbisNegativeEndPosition", Source::vorbis, [] (const std::string& b) { return withLastGranule (b, -2); }, 0, "(-2) is damaged: rendered all", lastPacketPadded },
        { "VorbisEndPositionFarBeyond", Source::vorbis, [] (const std::string& b) { return withLastGranule (b, 1ll << 62); }, 0, "is damaged: rendered all", lastPacketPadded },
        { "OpusNegativeEndPosition", Source::opus, [] (const std::string& b) { return withLastGranule (b, -1000); }, 0, "(-1000) is damaged: rendered all", lastPacketPadded },
        { "OpusEndPositionFarBeyond", Source::opus, [] (const std::string& b) { return withLastGranule (b, 1ll << 62); }, 0, "is damaged: rendered all", lastPacketPadded },
        { "OpusCutInHalf", Source::opus, [] (const std::string& b) { return b.substr (0, b.size() / 2); }, 0, "cut short", fewer },
        { "OpusCutInHeaders", Source::opus, [] (const std::string& b) { return b.substr (0, 60); }, 1, "no Ogg Opus audio" },
        { "OpusDamagedStretch", Source::opus, [] (const std::string& b) { return withNoise (b, 0.4, 0.5); }, 0, "damaged in places", fewer, true },
        { "M4aCutInHalf", Source::m4a, [] (const std::string& b) { return b.substr (0, b.size() / 2); }, 0, "header claims 96000 frames", fewer },
        { "M4aCutInIndex", Source::m4a, [] (const std::string& b) { return b.substr (0, 200); }, 1, "holds no MP4 audio that can be read" },
        { "M4aDamagedStretch", Source::m4a, [] (const std::string& b) { return withNoise (b, 0.4, 0.5); }, 0, "damaged in places", fewer, true },
        { "M4aNothingDecodable", Source::m4a, withMdatNoise, 1, "holds no AAC audio that can be decoded" },
        { "AdtsCutInHalf", Source::adts, [] (const std::string& b) { return b.substr (0, b.size() / 2 + 3); }, 0, "cut short", fewer },
        { "AdtsDamagedStretch", Source::adts, [] (const std::string& b) { return withNoise (b, 0.4, 0.5); }, 0, "damaged in places", fewer, true },
        { "AdtsNothingDecodable", Source::adts, withAdtsPayloadNoise, 1, "holds no AAC audio that can be decoded" },
    };
    return cases;
}

std::string intactBytes (Source source, TemporaryFolder& folder)
{
    switch (source)
    {
        case Source::wav: return wavFile();
        case Source::aiff: return aiffFile();
        case Source::flac: return flacBytes (folder, frames);
        case Source::longFlac: return flacBytes (folder, lossyFrames);
        case Source::mp3: return encodedBytes (folder, "lame --quiet -b 192", "encoded.mp3");
        case Source::vorbis: return vorbisBytes (folder);
        case Source::opus: return encodedBytes (folder, "opusenc --quiet --bitrate 128 --max-delay 100", "encoded.opus");
        case Source::m4a: return ffmpegBytes (folder, "-c:a aac -movflags +faststart -f ipod");
        case Source::adts: return ffmpegBytes (folder, "-c:a aac -f adts");
    }
    return {};
}

// The longest run of frames that are exactly zero on every channel.
int longestSilence (const juce::AudioBuffer<float>& audio)
{
    int longest = 0, run = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        bool silent = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            silent = silent && audio.getSample (c, i) == 0.0f;
        run = silent ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

class DamagedInput : public ::testing::TestWithParam<DamagedCase>
{
};

int lineCount (const std::string& text)
{
    return static_cast<int> (std::count (text.begin(), text.end(), '\n'));
}

TEST_P (DamagedInput, IsRefusedOrRenderedOnlyAsFarAsItGoes)
{
    const auto& c = GetParam();
    TemporaryFolder folder;

    const char* const extensions[] = { ".wav", ".aiff", ".flac", ".flac", ".mp3", ".ogg", ".opus", ".m4a", ".aac" };
    const char* extension = extensions[static_cast<int> (c.source)];
    const auto intact = intactBytes (c.source, folder);
    ASSERT_FALSE (intact.empty());
    const auto damaged = c.damage (intact);

    const auto intactFile = folder.file ((std::string ("intact") + extension).c_str());
    const auto inputFile = folder.file ((std::string ("in") + extension).c_str());
    ASSERT_TRUE (intactFile.replaceWithData (intact.data(), intact.size()));
    ASSERT_TRUE (inputFile.replaceWithData (damaged.data(), damaged.size()));

    // The reference: the intact file rendered, to compare what the damaged one gives with.
    const auto reference = runTool ({ "--quiet", intactFile.getFullPathName().toStdString(), folder.path ("reference.wav") });
    ASSERT_EQ (reference.exitCode, 0) << reference.err;
    EXPECT_EQ (reference.err.find ("warning"), std::string::npos) << reference.err;
    const auto expected = readAudio (folder.file ("reference.wav")).samples;
    ASSERT_EQ (expected.getNumSamples(), c.source == Source::adts ? adtsFrames : isLong (c.source) ? lossyFrames
                                                                                                   : frames)
        << reference.err;
    ASSERT_EQ (longestSilence (expected), 0);

    const auto before = folder.listing();
    const auto result = runTool ({ "--quiet", inputFile.getFullPathName().toStdString(), folder.path ("out.wav") });
    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;

    if (c.exitCode != 0)
    {
        EXPECT_EQ (lineCount (result.err), 1) << result.err;
        EXPECT_EQ (result.err.rfind ("kelvo-render: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find ("INPUT '" + inputFile.getFullPathName().toStdString() + "'"), std::string::npos) << result.err;
        EXPECT_EQ (folder.listing(), before) << "a file was left behind";
        return;
    }

    auto after = before;
    after.push_back ("out.wav");
    std::sort (after.begin(), after.end());
    EXPECT_EQ (folder.listing(), after);

    const auto out = readAudio (folder.file ("out.wav")).samples;
    if (c.outputFrames == all)
        EXPECT_EQ (out.getNumSamples(), expected.getNumSamples());
    else if (c.outputFrames == lastPacketPadded)
    {
        EXPECT_GT (out.getNumSamples(), expected.getNumSamples());
        EXPECT_LT (out.getNumSamples(), expected.getNumSamples() + 8192);
    }
    else if (c.outputFrames == fewer)
    {
        EXPECT_GT (out.getNumSamples(), 0);
        EXPECT_LT (out.getNumSamples(), expected.getNumSamples());
    }
    else
        EXPECT_EQ (out.getNumSamples(), c.outputFrames);

    if (c.damagedInside)
    {
        // The audio after the damage is there: more than the file cut where the damage starts
        // gives. And none of it is silence standing in for what was lost.
        const auto cut = intact.substr (0, intact.size() * 4 / 10);
        const auto cutFile = folder.file ((std::string ("cut") + extension).c_str());
        ASSERT_TRUE (cutFile.replaceWithData (cut.data(), cut.size()));
        // (Cut inside its first audio page or frame, a file has no audio and is refused.)
        const auto cutRender = runTool ({ "--quiet", cutFile.getFullPathName().toStdString(), folder.path ("cut.wav") });
        const int framesBeforeDamage = cutRender.exitCode == 0 ? readAudio (folder.file ("cut.wav")).samples.getNumSamples() : 0;
        EXPECT_GT (out.getNumSamples(), framesBeforeDamage + 48000 / 4);
        EXPECT_LT (longestSilence (out), 32);
        return;
    }

    // Nothing invented: what is there is the start of the intact file's render, bit for bit.
    if (out.getNumChannels() == expected.getNumChannels())
    {
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < std::min (out.getNumSamples(), expected.getNumSamples()); ++i)
                ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, DamagedInput, ::testing::ValuesIn (damagedCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// Without a LAME header an MP3 states no length; cut inside a frame, it is still known to be cut:
// the bytes after its last whole frame are no tag.
TEST (DamagedMp3, CutWithoutLengthHeaderRendersItsStartWithAWarning)
{
    TemporaryFolder folder;
    const auto intact = encodedBytes (folder, "lame --quiet -t -b 192", "untagged.mp3");
    ASSERT_FALSE (intact.empty());
    const auto cut = intact.substr (0, intact.size() / 2 + 100);
    ASSERT_TRUE (folder.file ("intact.mp3").replaceWithData (intact.data(), intact.size()));
    ASSERT_TRUE (folder.file ("cut.mp3").replaceWithData (cut.data(), cut.size()));

    const auto whole = runTool ({ "--quiet", folder.path ("intact.mp3"), folder.path ("intact.wav") });
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    EXPECT_EQ (whole.err.find ("warning"), std::string::npos) << whole.err;
    const auto result = runTool ({ "--quiet", folder.path ("cut.mp3"), folder.path ("cut.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("cut short"), std::string::npos) << result.err;

    const auto expected = readAudio (folder.file ("intact.wav")).samples;
    const auto out = readAudio (folder.file ("cut.wav")).samples;
    ASSERT_GT (out.getNumSamples(), 0);
    ASSERT_LT (out.getNumSamples(), expected.getNumSamples() * 3 / 4);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " frame " << i;
}
} // namespace
