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
