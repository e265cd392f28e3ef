// The table of output formats: every row is found by each of its extensions and by its --format
// name, and every row's encoder writes a file that ffmpeg reads back in that format.
#include <gtest/gtest.h>

#include "render/output/OutputFormats.h"
#include "render/support/RenderTestSupport.h"

#include <cstdio>
#include <memory>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// ffmpeg's name for the codec of the file's first stream, or empty when it reads none.
std::string probedCodec (const juce::File& file)
{
    // Errors from ffprobe are discarded, so an unreadable file yields an empty string and the
    // caller's comparison reports it.
    const auto command = "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of default=nw=1:nk=1 '"
                         + file.getFullPathName().toStdString() + "' 2>/dev/null";
    std::string out;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[256];
        // fgets returns at most 255 characters at a time, so the pieces are joined until the pipe
        // is exhausted.
        while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
            out += buffer;
        pclose (pipe);
    }
    // ffprobe ends its answer with a line break, which has to go before the name can be compared
    // exactly.
    while (! out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}
} // namespace

// Each row is looked up in every way the table offers, and each lookup has to lead back to the
// same row, so two rows sharing an extension or a name would fail.
TEST (OutputFormatTable, EveryRowIsFoundByItsExtensionsAndItsName)
{
    for (const auto& row : outputFormats())
    {
        // Unused extension slots hold null and are skipped. The first slot has to be filled,
        // because it is the one formatExtension returns.
        for (const auto* extension : row.extensions)
            if (extension != nullptr)
            {
                EXPECT_EQ (outputFormatForPath (std::string ("a/b") + extension), row.format) << extension;
                // The upper-case form, such as B.WAV, shows that case is ignored and that a path
                // needs no folder.
                EXPECT_EQ (outputFormatForPath ("B" + juce::String (extension).toUpperCase().toStdString()), row.format) << extension;
            }
        EXPECT_EQ (outputFormatNamed (row.option), row.format) << row.option;
        EXPECT_STREQ (formatExtension (row.format), row.extensions[0]);
        // Addresses are compared, so the lookup has to return the table's own row and not an equal
        // copy.
        EXPECT_EQ (&outputFormat (row.format), &row);
        EXPECT_NE (outputFormatChoices().find (row.option), std::string::npos) << row.option;
    }
    EXPECT_FALSE (outputFormatForPath ("out.m4a"));
    // A bare "wav" is a file name without an extension, not a format.
    EXPECT_FALSE (outputFormatForPath ("wav"));
}

TEST (OutputFormatTable, EveryEncoderWritesItsOwnFormat)
{
    const TemporaryFolder folder;
    const auto signal = makeTestSignal (2, 44100, 44100.0);
    const RenderRequest request;

    struct Expected
    {
        OutputFormat format;
        const char* probed;
    };
    const Expected cases[] = { { OutputFormat::wav, "pcm_s24le" }, { OutputFormat::aiff, "pcm_s24be" }, { OutputFormat::flac, "flac" }, { OutputFormat::ogg, "vorbis" }, { OutputFormat::mp3, "mp3" }, { OutputFormat::opus, "opus" } };
    // A row added to the table without a case here fails at this point instead of going untested.
    ASSERT_EQ (std::size (cases), outputFormats().size());

    for (const auto& c : cases)
    {
        const auto& row = outputFormat (c.format);
        const auto file = folder.file ((std::string ("out") + row.extensions[0]).c_str());
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (stream->openedOk());
        // Formats with a selectable sample format are opened at 24 bits, which is why WAV and AIFF
        // are expected as pcm_s24le and pcm_s24be.
        const int bits = row.hasSampleFormat() ? 24 : 16;
        auto writer = row.open (stream.get(), { 44100.0, 2, bits, request, "title" });
        ASSERT_NE (writer, nullptr) << row.name;
        // Ownership passes only once open has succeeded. Had the check above failed, the
        // unique_ptr would still have deleted the stream.
        stream.release(); // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples())) << row.name;
        // Destroying the writer finishes and closes the file, so this has to happen before ffprobe
        // reads it.
        writer.reset();
        EXPECT_EQ (probedCodec (file), c.probed) << row.name;
    }
}

// The check works both ways: a row marked monoOrStereoOnly has to refuse three channels, and a row
// without the mark has to accept them.
TEST (OutputFormatTable, EncodersThatTakeMonoOrStereoOnlyRefuseMoreChannels)
{
    const TemporaryFolder folder;
    const RenderRequest request;
    for (const auto& row : outputFormats())
    {
        // The name has no extension and is shared by all rows, since open receives only a stream:
        // the row alone picks the encoder.
        auto stream = std::make_unique<juce::FileOutputStream> (folder.file ("three"));
        auto writer = row.open (stream.get(), { 48000.0, 3, 16, request, {} });
        EXPECT_EQ (writer == nullptr, row.monoOrStereoOnly) << row.name;
        // An accepted stream belongs to the writer, so it is released here to avoid deleting it
        // twice. A refused one stays with the unique_ptr, which deletes it at the end of the pass.
        if (writer != nullptr)
            stream.release();
    }
}
