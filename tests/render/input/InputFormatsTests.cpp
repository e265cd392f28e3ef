// The table of input formats: sniffing picks the row by the file's first bytes, never its name,
// and the row's decoder opens what ffmpeg wrote in that format.
#include <gtest/gtest.h>

#include "render/input/InputFormats.h"
#include "render/support/RenderTestSupport.h"

#include <cstdlib>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The first row that recognises the file, as openInputAudio() walks them.
const InputFormatRow* sniffedRow (const juce::File& file)
{
    for (const auto& row : inputFormats())
        if (row.recognises (file))
            return &row;
    return nullptr;
}
} // namespace

TEST (InputFormatTable, SniffingFindsEachFormatWhateverTheNameAndItsDecoderOpensIt)
{
    struct Case
    {
        const char* codecArguments; // ffmpeg's output options
        const char* container;
        const char* row;
        const char* formatName; // what the opened input says it is
    };
    const Case cases[] = {
        { "-c:a flac", "flac", "FLAC", "FLAC" },
        { "-c:a libvorbis", "ogg", "Ogg Vorbis", "Ogg Vorbis" },
        { "-c:a libopus", "ogg", "Ogg Opus", "Ogg Opus" },
        { "-c:a libmp3lame", "mp3", "MP3", "MP3" },
        { "-c:a libmp3lame -id3v2_version 0", "mp3", "MP3", "MP3" },
        { "-c:a libmp3lame -ar 22050", "mp3", "MP3", "MP3" }, // MPEG-2 layer III
        { "-c:a libmp3lame -ar 8000", "mp3", "MP3", "MP3" },  // MPEG-2.5
        { "-c:a mp2", "mp2", "MP3", "MP3" },                  // layer II
        { "-c:a mp2 -b:a 32k -ar 24000", "mp2", "MP3", "MP3" },
        { "-c:a pcm_s16le", "wav", "WAV or AIFF", "WAV" },
        { "-c:a pcm_s24be", "aiff", "WAV or AIFF", "AIFF" },
    };

    TemporaryFolder folder;
    writeAudio (folder.file ("source.wav"), makeTestSignal (2, 48000, 48000.0), 48000.0, 16);
    for (const auto& c : cases)
    {
        // Named .wav whatever it holds: the name must not decide.
        const auto file = folder.file ("misnamed.wav");
        file.deleteFile();
        const auto command = std::string ("ffmpeg -nostdin -v error -y -i '") + folder.path ("source.wav") + "' " + c.codecArguments
                             + " -f " + c.container + " '" + file.getFullPathName().toStdString() + "'";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;

        const auto* row = sniffedRow (file);
        ASSERT_NE (row, nullptr) << c.codecArguments;
        EXPECT_STREQ (row->name, c.row) << c.codecArguments;

        std::string error;
        const auto input = row->open (file, error);
        ASSERT_NE (input, nullptr) << c.codecArguments << ": " << error;
        EXPECT_STREQ (input->formatName, c.formatName);
        EXPECT_EQ (input->channels, 2);
    }
}

TEST (InputFormatTable, AnOggOfAnotherCodecIsRefusedSayingSo)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("source.wav"), makeTestSignal (1, 48000, 48000.0), 48000.0, 16);
    const auto file = folder.file ("flac-in.ogg");
    const auto command = "ffmpeg -nostdin -v error -y -i '" + folder.path ("source.wav") + "' -c:a flac -f ogg '"
                         + file.getFullPathName().toStdString() + "'";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    const auto* row = sniffedRow (file);
    ASSERT_NE (row, nullptr);
    std::string error;
    EXPECT_EQ (row->open (file, error), nullptr);
    EXPECT_NE (error.find ("is an Ogg file holding neither Vorbis nor Opus audio"), std::string::npos) << error;
}

namespace
{
// ffmpeg's encoding of a 1 s stereo tone, named .mp3 whatever it holds.
juce::File encodedTone (TemporaryFolder& folder, const std::string& arguments)
{
    const auto file = folder.file ("encoded.mp3");
    const auto command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=440:d=1 -ac 2 " + arguments + " '"
                         + file.getFullPathName().toStdString() + "'";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return file;
}

// The file's bytes with `prefix` before them and `bytes` bytes from `at` on replaced by `with`.
void rewrite (const juce::File& file, const std::string& prefix, size_t at = 0, const std::string& with = {})
{
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    auto bytes = prefix;
    bytes.append (static_cast<const char*> (data.getData()), data.getSize());
    bytes.replace (prefix.size() + at, with.size(), with);
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}
} // namespace

// AAC shares MPEG audio's sync word: the MP3 decoder once took noise at full scale from it. AAC
// is read by its own decoder, whatever the container, and renders without a warning.
TEST (InputFormatTable, AacIsReadByItsOwnDecoderAndNeverDecodedAsMpegAudio)
{
    const char* const cases[] = {
        "-c:a aac -f adts",
        "-c:a aac -f adts -write_id3v2 1",
        "-c:a aac -b:a 32k -ar 8000 -f adts",
        "-c:a aac -f ipod", // .m4a
        "-c:a aac -f mp4",
        "-c:a aac -f mov",
        "-c:a alac -f ipod",
    };
    for (const auto* arguments : cases)
    {
        TemporaryFolder folder;
        const auto file = encodedTone (folder, arguments);
        const auto* row = sniffedRow (file);
        ASSERT_NE (row, nullptr) << arguments;
        EXPECT_STREQ (row->name, "MP4 or AAC") << arguments;

        const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
        EXPECT_EQ (result.exitCode, 0) << arguments << ": " << result.err;
        EXPECT_EQ (result.err.find ("warning"), std::string::npos) << arguments << ": " << result.err;
        EXPECT_TRUE (folder.file ("out.wav").exists()) << arguments;
    }
}

// A sync word alone does not make MPEG audio: only frames that follow one another go to the
// decoder; damage at the start does not hide those after it.
TEST (InputFormatTable, OnlyFramesThatFollowOneAnotherAreMpegAudio)
{
    struct Case
    {
        const char* name;
        const char* encoding; // ffmpeg's options for the file changed
        std::string prefix;   // put before it
        size_t at;            // where `with` overwrites it
        std::string with;
        const char* row;
    };
    const char* const mp3 = "-c:a libmp3lame -id3v2_version 0 -f mp3";
    const std::string noise = "\x01\x7f\x33\x10\x55\x20\x61\x02\x44\x0f\x70\x12\x08\x39\x5a\x66";
    const Case cases[] = {
        { "a damaged first frame", mp3, "", 4, noise + noise, "MP3" },
        { "junk before the first frame", mp3, std::string ("\0\x01\x02\x03\x04", 5), 0, "", "WAV or AIFF" },
        { "an MPEG header before AAC", "-c:a aac -f adts", "\xff\xfb\x90\x64", 0, "", "MPEG audio without frames" },
        { "an ADTS header alone", mp3, "\xff\xf1\x50\x80\x02\x1f\xfc", 0, "", "WAV or AIFF" },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = encodedTone (folder, c.encoding);
        rewrite (file, c.prefix, c.at, c.with);
        const auto* row = sniffedRow (file);
        ASSERT_NE (row, nullptr) << c.name;
        EXPECT_STREQ (row->name, c.row) << c.name;
    }
}
