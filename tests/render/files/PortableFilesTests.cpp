#include <gtest/gtest.h>

#include "kelvo-render/Options.h"
#include "render/Render.h"
#include "render/batch/Batch.h"
#include "render/files/FileSystem.h"
#include "render/files/PendingFile.h"
#include "render/files/StateFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

// kelvo-render's own handling of files, as every system it is built for must give it: this
// program is built for Linux and for Windows (where it runs under Wine), so it uses nothing but
// the library, JUCE and the C++ library.

using namespace kelvo::render;

namespace
{
#ifdef _WIN32
constexpr bool namesIgnoreCase = true;    // NTFS, and Wine over any file system
constexpr bool oldFilesAreLinked = false; // the file a commit replaces is renamed aside instead
#else
constexpr bool namesIgnoreCase = false;
constexpr bool oldFilesAreLinked = true;
#endif

// A name's length as the system's limit counts it, worked out here rather than by the code
// under test: UTF-16 units on Windows, UTF-8 bytes elsewhere.
size_t lengthAsTheSystemCounts (const std::string& utf8Name)
{
#ifdef _WIN32
    const auto name = juce::String::fromUTF8 (utf8Name.c_str());
    return name.toUTF16().sizeInBytes() / 2 - 1; // without the terminating zero
#else
    return utf8Name.size();
#endif
}

class Folder
{
public:
    Folder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kelvo-portable-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~Folder() { folder.deleteRecursively(); }

    juce::File file (const std::string& utf8Name) const { return folder.getChildFile (juce::String::fromUTF8 (utf8Name.c_str())); }

    // Names in the folder, sorted, as UTF-8: shows leftovers such as temporary files.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.push_back (entry.getFile().getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }

    const juce::File folder;
};

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return "(unreadable)";
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

std::string readWithStateReader (const juce::File& file)
{
    juce::MemoryBlock data;
    std::string error;
    if (! readWholeFile (file, data, 1 << 24, error))
        return "(" + error + ")";
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// Writes BYTES under TARGET's name through PendingFile. Empty when it worked, else the error.
std::string commitBytes (const juce::File& target, const std::string& bytes)
{
    PendingFile file (target);
    std::string error;
    if (! file.open (error))
        return error;
    file.createStream()->write (bytes.data(), bytes.size());
    if (! file.commit (error))
        return error;
    return {};
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string everyByteValue()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back (static_cast<char> (i));
    return bytes;
}

// Audio goes out and comes back unchanged whatever its bytes: text mode would turn "\n" into
// "\r\n" on the way out and stop reading at 0x1A. The bytes are written in small pieces and
// large ones (past the stream's buffer), and a seek back patches the middle, as an audio
// writer does its header.
TEST (PortableFiles, BytesComeBackExactly)
{
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a Ctrl-Z, where a text-mode read stops", std::string ("before\x1A") + "after" },
        { "CR LF and lone LF, which text mode rewrites", "one\r\ntwo\nthree\r\n\n\r" },
        { "NUL bytes", std::string ("\0\0a\0b\0\0", 7) },
        { "every byte value", everyByteValue() },
        { "more than the stream's buffer", repeated (everyByteValue(), 800) },
    };
    const std::string patch ("\r\n\x1A\0", 4);

    for (const auto& c : cases)
    {
        Folder folder;
        const auto target = folder.file ("out.wav");
        auto expected = c.bytes;
        {
            PendingFile file (target);
            std::string error;
            ASSERT_TRUE (file.open (error)) << c.what << ": " << error;
            auto stream = file.createStream();
            const size_t pieces[] = { 1, 3, 70000, 17 };
            for (size_t done = 0, i = 0; done < c.bytes.size(); ++i)
            {
                const auto n = std::min (pieces[i % 4], c.bytes.size() - done);
                ASSERT_TRUE (stream->write (c.bytes.data() + done, n)) << c.what;
                done += n;
            }
            if (expected.size() >= 2 * patch.size())
            {
                const auto middle = expected.size() / 2;
                ASSERT_TRUE (stream->setPosition (static_cast<juce::int64> (middle))) << c.what;
                ASSERT_TRUE (stream->write (patch.data(), patch.size())) << c.what;
                expected.replace (middle, patch.size(), patch);
            }
            stream.reset();
            ASSERT_TRUE (file.commit (error)) << c.what << ": " << error;
        }

        EXPECT_EQ (target.getSize(), static_cast<juce::int64> (expected.size())) << c.what;
        EXPECT_TRUE (bytesOf (target) == expected) << c.what << ": JUCE reads it back changed";
        EXPECT_TRUE (readWithStateReader (target) == expected) << c.what << ": readWholeFile reads it back changed";
        EXPECT_EQ (folder.listing(), std::vector<std::string> { "out.wav" }) << c.what;
    }
}

// A commit takes the name whatever it held: std::rename onto an existing file fails on Windows.
// Nothing is left beside it, neither the temporary nor the old file kept until the end.
TEST (PortableFiles, CommitReplacesWhatTheNameHeld)
{
    enum class Before
    {
        nothing,
        longerFile,
        shorterFile,
        emptyFile,
        readOnlyFile,
        earlierCommit
    };
    const struct
    {
        const char* what;
        Before before;
    } cases[] = {
        { "no file", Before::nothing },
        { "a longer file", Before::longerFile },
        { "a shorter file", Before::shorterFile },
        { "an empty file", Before::emptyFile },
        { "a read-only file", Before::readOnlyFile },
        { "a file an earlier commit wrote", Before::earlierCommit },
    };
    const std::string replacement ("new\r\ncontent\x1A\0", 14);

    for (const auto& c : cases)
    {
        Folder folder;
        const auto target = folder.file ("out.wav");
        switch (c.before)
        {
            case Before::nothing: break;
            case Before::longerFile: ASSERT_TRUE (target.replaceWithText (repeated ("earlier output ", 100))); break;
            case Before::shorterFile: ASSERT_TRUE (target.replaceWithText ("old")); break;
            case Before::emptyFile: ASSERT_TRUE (target.create()); break;
            case Before::readOnlyFile:
                ASSERT_TRUE (target.replaceWithText ("read-only output"));
                ASSERT_TRUE (target.setReadOnly (true));
                break;
            case Before::earlierCommit: ASSERT_EQ (commitBytes (target, "earlier commit"), ""); break;
        }

        EXPECT_EQ (commitBytes (target, replacement), "") << c.what;
        EXPECT_TRUE (bytesOf (target) == replacement) << c.what;
        EXPECT_EQ (folder.listing(), std::vector<std::string> { "out.wav" }) << c.what;
    }
}

// OUTPUT and its companions appear together or not at all. When one cannot take its name (a
// folder holding a file has appeared there, which no rename replaces), those already in place
// are taken back and what every name held before is there again, wherever in the list the
// failure comes.
TEST (PortableFiles, AFailedCommitPutsBackWhatTheNamesHeld)
{
    const std::array<std::string, 3> names { "out.wav", "out.csv", "out.kelvostate" };
    const struct
    {
        std::array<bool, 3> existed;
        size_t blocked;
    } cases[] = {
        { { false, false, false }, 2 },
        { { true, true, false }, 2 },
        { { true, false, false }, 1 },
        { { true, false, true }, 1 },
        { { false, true, true }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto what = "blocked " + names[c.blocked] + ", existed " + std::to_string (c.existed[0]) + std::to_string (c.existed[1])
                          + std::to_string (c.existed[2]);
        Folder folder;
        std::vector<std::string> expectedListing;
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (i == c.blocked || c.existed[i])
                expectedListing.push_back (names[i]);
            if (i != c.blocked && c.existed[i])
            {
                ASSERT_TRUE (folder.file (names[i]).replaceWithText ("earlier " + names[i]));
            }
        }
        std::sort (expectedListing.begin(), expectedListing.end());

        {
            PendingFile first (folder.file (names[0])), second (folder.file (names[1])), third (folder.file (names[2]));
            PendingFile* files[] = { &first, &second, &third };
            std::string error;
            for (size_t i = 0; i < names.size(); ++i)
            {
                ASSERT_TRUE (files[i]->open (error)) << what << ": " << error;
                const auto text = "new " + names[i];
                files[i]->createStream()->write (text.data(), text.size());
            }
            ASSERT_TRUE (folder.file (names[c.blocked]).getChildFile ("x").create()) << what;

            EXPECT_FALSE (commitTogether ({ &first, &second, &third }, error)) << what;
            EXPECT_NE (error.find (names[c.blocked]), std::string::npos) << what << ": " << error;
        }

        EXPECT_EQ (folder.listing(), expectedListing) << what;
        EXPECT_TRUE (folder.file (names[c.blocked]).getChildFile ("x").existsAsFile()) << what;
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (i == c.blocked)
                continue;
            if (c.existed[i])
                EXPECT_EQ (bytesOf (folder.file (names[i])), "earlier " + names[i]) << what;
            else
                EXPECT_FALSE (folder.file (names[i]).exists()) << names[i] << ", " << what;
        }
    }
}

// Names outside ASCII reach the system as they are spelt, in every script and beyond the
// 16-bit range (a surrogate pair in UTF-16), through every call the commit makes.
TEST (PortableFiles, NamesOutsideAsciiKeepTheirSpelling)
{
    for (const std::string name : { "entrevista-ñandú.wav", "録音 テスト.flac", "\xF0\x9F\x8E\x99 toma.wav", "Ärger—ß.csv" })
    {
        Folder folder;
        const auto target = folder.file (name);
        ASSERT_EQ (commitBytes (target, "first\x1A"), "") << name;
        EXPECT_EQ (folder.listing(), std::vector<std::string> { name });
        EXPECT_EQ (readWithStateReader (target), "first\x1A") << name;
        ASSERT_TRUE (fs::lookUp (target).has_value()) << name;
        EXPECT_EQ (fs::lookUp (target)->bytes, 6) << name;

        ASSERT_EQ (commitBytes (target, "second"), "") << name;
        EXPECT_EQ (folder.listing(), std::vector<std::string> { name });
        EXPECT_EQ (bytesOf (target), "second") << name;
    }
}

void writeStereoWav (const juce::File& file)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, 24000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, static_cast<float> (0.5 * std::sin (0.03 * (c + 1) * i)));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// A file named entrevista-ñandú.wav renders, and so does every format kelvo-render reads and
// writes under such names: each decoder library opens its input by name.
TEST (PortableFiles, FilesWithNamesOutsideAsciiRenderInEveryFormat)
{
    Folder folder;
    writeStereoWav (folder.file ("entrevista-ñandú.wav"));

    // In order: each input is an earlier step's output.
    const struct
    {
        const char *input, *output;
    } steps[] = {
        { "entrevista-ñandú.wav", "entrevista-ñandú (comprimida).wav" },
        { "entrevista-ñandú.wav", "録音.flac" },
        { "録音.flac", "録音 de FLAC.wav" },
        { "entrevista-ñandú.wav", "ñandú \xF0\x9F\x8E\x99.ogg" },
        { "ñandú \xF0\x9F\x8E\x99.ogg", "de Vorbis.wav" },
        { "entrevista-ñandú.wav", "ñandú.mp3" },
        { "ñandú.mp3", "ñandú de MP3.wav" },
        { "entrevista-ñandú.wav", "ñandú.opus" },
        { "ñandú.opus", "ñandú de Opus.wav" },
    };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& step : steps)
    {
        const auto input = folder.file (step.input), output = folder.file (step.output);
        const auto parsed = parseArguments ({ input.getFullPathName().toStdString(), output.getFullPathName().toStdString() });
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;

        Reporter quiet;
        const auto result = render (*parsed.options, quiet);
        ASSERT_TRUE (result.ok) << step.input << " to " << step.output << ": " << result.error;
        EXPECT_EQ (result.summary.channels, 2) << step.output;
        EXPECT_GT (result.summary.frames, 20000) << step.output;
        ASSERT_TRUE (output.existsAsFile()) << step.output;

        if (output.hasFileExtension ("wav;flac"))
        {
            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
            ASSERT_NE (reader, nullptr) << step.output;
            EXPECT_EQ (reader->numChannels, 2u) << step.output;
            EXPECT_EQ (reader->lengthInSamples, result.summary.frames) << step.output;
        }
    }
}

// Two jobs of a batch that would write one file are refused before anything runs, and names
// that differ only in letter case are one file where the system ignores case.
TEST (PortableFiles, ABatchRefusesTwoJobsThatWouldWriteOneFile)
{
    const struct
    {
        std::vector<std::string> inputs, options;
        bool refusedWhereCaseCounts, refusedWhereCaseIsIgnored;
    } cases[] = {
        { { "a.wav", "b.wav" }, {}, false, false },
        { { "Take.wav", "take.wav" }, {}, false, true },
        { { "x.wav", "x.flac" }, { "--meters", ".csv" }, true, true },
        { { "x.wav", "X.flac" }, { "--meters", ".csv" }, false, true },
    };

    for (const auto& c : cases)
    {
        Folder folder;
        const auto outputs = folder.file ("out");
        ASSERT_TRUE (outputs.createDirectory());
        std::vector<std::string> args { "--output-dir", outputs.getFullPathName().toStdString() };
        args.insert (args.end(), c.options.begin(), c.options.end());
        for (const auto& input : c.inputs)
        {
            writeStereoWav (folder.file (input));
            args.push_back (folder.file (input).getFullPathName().toStdString());
        }
        const auto parsed = parseArguments (args);
        ASSERT_TRUE (parsed.options.has_value()) << parsed.error;

        const auto plan = planBatch (*parsed.options);
        const bool refused = namesIgnoreCase ? c.refusedWhereCaseIsIgnored : c.refusedWhereCaseCounts;
        EXPECT_EQ (! plan.error.empty(), refused) << c.inputs[1] << ": " << plan.error;
        if (refused)
        {
            EXPECT_EQ (exitCodeFor (plan.errorKind), exitUsage) << c.inputs[1];
            EXPECT_NE (plan.error.find ("would both write"), std::string::npos) << plan.error;
        }
        else
        {
            EXPECT_EQ (plan.jobs.size(), 2u) << c.inputs[1];
        }
    }
}

// A name the folder cannot take is refused as such before anything is written; one that just
// fits is written and replaced, its hidden temporary and kept-aside names cut to fit. Windows
// counts UTF-16 units and Linux bytes, so "é" is one there and two here, and a character beyond
// the 16-bit range two there and four here.
TEST (PortableFiles, NamesLongerThanTheFolderAllowsAreRefused)
{
    const std::string e = "\xC3\xA9", microphone = "\xF0\x9F\x8E\x99";
    const std::string names[] = {
        repeated ("a", 251) + ".wav",              // 255 on both
        repeated ("a", 252) + ".wav",              // 256 on both
        repeated (e, 125) + ".wav",                // 254 bytes, 129 units
        "xy" + repeated (e, 125) + ".wav",         // 256 bytes, 131 units
        repeated (microphone, 125) + ".wav",       // 504 bytes, 254 units
        "x" + repeated (microphone, 125) + ".wav", // 505 bytes, 255 units
        repeated (microphone, 126) + ".wav",       // 508 bytes, 256 units
    };

    // Under Wine a Windows volume is a Linux folder: it says 255 UTF-16 units, but what it really
    // takes is 255 bytes of UTF-8. A name whose length in bytes differs from the system's count
    // and that fits is then only checked for not being refused; elsewhere it is written too.
    const bool takesMoreThan255Bytes = [] {
        const Folder folder;
        const auto probe = folder.file (repeated ("\xC3\xA9", 200)); // 400 bytes, 200 units
        return probe.create().wasOk() && probe.existsAsFile();
    }();

    for (const auto& name : names)
    {
        Folder folder;
        ASSERT_EQ (fs::nameLimit (folder.folder), 255u);
        const auto length = lengthAsTheSystemCounts (name);
        const auto target = folder.file (name);

        if (length <= 255 && length != name.size() && ! takesMoreThan255Bytes)
        {
            // Not refused for its length, whatever the folder underneath then does with it.
            std::cout << "[   NOTE   ] the folder takes no name over 255 bytes: " << length << " units in "
                      << name.size() << " bytes checked only for not being refused\n";
            PendingFile file (target);
            std::string error;
            file.open (error);
            EXPECT_EQ (error.find ("longer than the folder allows"), std::string::npos) << error;
        }
        else if (length <= 255)
        {
            for (const auto* text : { "first", "second" }) // the second replaces an existing file
                ASSERT_EQ (commitBytes (target, text), "") << length;
            EXPECT_EQ (folder.listing(), std::vector<std::string> { name }) << length;
            EXPECT_EQ (bytesOf (target), "second") << length;
        }
        else
        {
            PendingFile file (target);
            std::string error;
            EXPECT_FALSE (file.open (error)) << length;
            EXPECT_NE (error.find ("its name is longer than the folder allows (255 "), std::string::npos) << error;
            EXPECT_EQ (folder.listing(), std::vector<std::string> {}) << length;
        }
    }
}

// A batch never overwrites one of its inputs however a path spells it: files are told apart by
// what the system says they are, not by their names.
TEST (PortableFiles, SameFileIsTheFileNotTheName)
{
    Folder folder;
    const auto original = folder.file ("in.wav");
    ASSERT_TRUE (original.replaceWithText ("audio"));
    ASSERT_TRUE (folder.file ("copy.wav").replaceWithText ("audio"));
    ASSERT_TRUE (folder.file ("sub").createDirectory());
    ASSERT_EQ (fs::addHardLink (original, folder.file ("link.wav")), oldFilesAreLinked);

    const struct
    {
        const char* other;
        bool same;
    } cases[] = {
        { "in.wav", true },
        { "IN.WAV", namesIgnoreCase },
        { "link.wav", oldFilesAreLinked }, // a hard link where there are any
        { "copy.wav", false },             // the same bytes in another file
        { "sub", false },
        { "missing.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSameFile (original, folder.file (c.other)), c.same) << c.other;

    // The identity goes with the file when it is renamed, and a file that replaces another under
    // its name has one of its own.
    const auto before = fs::lookUp (original);
    ASSERT_TRUE (before.has_value());
    EXPECT_EQ (before->bytes, 5);
    const auto moved = folder.file ("moved.wav");
    ASSERT_TRUE (fs::renameReplacing (original, moved));
    ASSERT_TRUE (fs::lookUp (moved).has_value());
    EXPECT_EQ (fs::lookUp (moved)->identity, before->identity);

    ASSERT_EQ (commitBytes (moved, "other audio"), "");
    ASSERT_TRUE (fs::lookUp (moved).has_value());
    EXPECT_NE (fs::lookUp (moved)->identity, before->identity);
}

// Temporary names are unique only because creating one fails when the name is taken: an existing
// file is never opened and never truncated.
TEST (PortableFiles, CreatingANewFileNeverOpensAnExistingOne)
{
    Folder folder;
    const auto taken = folder.file ("taken.tmp");
    ASSERT_TRUE (taken.replaceWithText ("someone else's"));

    errno = 0;
    EXPECT_EQ (fs::createNewFile (taken), -1);
    EXPECT_EQ (errno, EEXIST);
    EXPECT_EQ (bytesOf (taken), "someone else's");

    const int fd = fs::createNewFile (folder.file ("free.tmp"));
    ASSERT_GE (fd, 0);
    EXPECT_EQ (fs::writeSome (fd, "ok", 2), 2);
    EXPECT_TRUE (fs::syncFile (fd));
    EXPECT_TRUE (fs::closeFile (fd));
    EXPECT_EQ (bytesOf (folder.file ("free.tmp")), "ok");
}
} // namespace
