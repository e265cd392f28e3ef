/*
 * Checks what parseArguments makes of a command line and which strings parseNumber takes as a
 * number. A parse gives either options or an error text, and the tests that go on to read several
 * fields assert the options first. Accepted lines each have a test of their own, while refused
 * ones are rows of one table run through a single parameterised test. The file names are just
 * strings here: no test creates them.
 */
#include <gtest/gtest.h>

#include "kelvo-render/Options.h"

#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
TEST (RenderOptions, DefaultsWithOnlyInputAndOutput)
{
    const auto parsed = parseArguments ({ "in.wav", "out.flac" });
    // An ASSERT leaves the test on failure, so the dereference below never meets an empty
    // optional; the parser's own error is printed instead.
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ (o.action, Action::render);
    EXPECT_EQ (o.input, "in.wav");
    EXPECT_EQ (o.output, "out.flac");
    EXPECT_EQ (o.blockSize, 512);
    // A bit depth that was not given stays empty rather than becoming a number, so it can be told
    // apart from one that was asked for.
    EXPECT_FALSE (o.bits.has_value());
    EXPECT_TRUE (o.parameters.empty());
    EXPECT_FALSE (o.quiet);
}

TEST (RenderOptions, EveryParameterOptionInBothSpellingsAndOrder)
{
    // Mixes `--input=-3.5` with `--threshold -24` and puts an option after the file names. A
    // leading minus, a leading plus and an exponent are all accepted in values, and OFF works in
    // capitals.
    const auto parsed = parseArguments ({ "--mode", "FET", "--input=-3.5", "--threshold", "-24", "--ratio", "+8", "--attack", "0.5",
                                          "--release", "1e3", "--knee", "0", "--makeup", "2", "--mix", "50", "--hpf", "80",
                                          "--auto-release", "on", "--auto-gain", "OFF", "in.wav", "out.wav", "--threshold", "-30" });
    ASSERT_TRUE (parsed.options) << parsed.error;

    struct Expected
    {
        const char* id;
        float value;
    };
    // In command line order, with words turned into numbers: FET is 2, on is 1, OFF is 0. The
    // threshold stands here twice, -24 and then -30, because a repeated option is appended and
    // does not replace the earlier entry.
    const std::vector<Expected> expected { { "mode", 2 }, { "input", -3.5f }, { "threshold", -24 }, { "ratio", 8 }, { "attack", 0.5f }, { "release", 1000 }, { "knee", 0 }, { "makeup", 2 }, { "mix", 50 }, { "hpf", 80 }, { "autoRel", 1 }, { "autoGain", 0 }, { "threshold", -30 } };

    const auto& got = parsed.options->parameters;
    // The loop indexes the parsed list by the expected size, so a shorter list has to end the test
    // here.
    ASSERT_EQ (got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (got[i].parameterId, expected[i].id) << i;
        // Exact comparison works because each value in the list, -3.5 and 0.5 included, has an
        // exact binary representation.
        EXPECT_EQ (got[i].value, expected[i].value) << expected[i].id;
    }
}

TEST (RenderOptions, FileAndProgramOptions)
{
    // 65536 is the largest block accepted; the table below has 65537 refused. After `--` a name
    // may begin with a dash, where `-x` without it is refused as an option.
    const auto parsed = parseArguments ({ "--state", "a.state", "--save-state", "b.state", "--meters", "m.csv", "--block", "65536",
                                          "--bits", "24", "--quiet", "--", "-odd name.wav", "out.aiff" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ (o.stateIn, "a.state");
    EXPECT_EQ (o.stateOut, "b.state");
    EXPECT_EQ (o.meters, "m.csv");
    EXPECT_EQ (o.blockSize, 65536);
    EXPECT_EQ (o.bits, 24);
    EXPECT_TRUE (o.quiet);
    EXPECT_EQ (o.input, "-odd name.wav");
}

TEST (RenderOptions, InformationalActionsNeedNoFiles)
{
    EXPECT_EQ (parseArguments ({ "--help" }).options->action, Action::help);
    EXPECT_EQ (parseArguments ({ "--version" }).options->action, Action::version);
    EXPECT_EQ (parseArguments ({ "--list-params" }).options->action, Action::listParams);
    // Help wins over an ordinary option before it, and still asks for no file names.
    EXPECT_EQ (parseArguments ({ "--ratio", "2", "--help" }).options->action, Action::help);
}

// One refused command line, without the program name, and a piece of text its error must contain.
// It is matched as a substring, so the wording around it is free to change.
struct UsageErrorCase
{
    std::vector<std::string> args;
    const char* mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageErrorCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const UsageErrorCase& c, std::ostream* os)
{
    for (const auto& a : c.args)
        *os << a << ' ';
}

// Empty on purpose: it only ties the TEST_P below to its parameter type.
class RenderUsageErrors : public ::testing::TestWithParam<UsageErrorCase>
{
};

TEST_P (RenderUsageErrors, AreRefusedWithOneLineNamingTheProblem)
{
    const auto& c = GetParam();
    const auto parsed = parseArguments (c.args);
    ASSERT_FALSE (parsed.options.has_value());
    EXPECT_NE (parsed.error.find (c.mentions), std::string::npos) << parsed.error;
    EXPECT_EQ (parsed.error.find ('\n'), std::string::npos) << parsed.error;
}

// Numbers must be finite and complete: 1e999 overflows a double, and -10dB has text left over.
// Some rows depend on a combination, such as 32 bits with a .flac output, or --jobs without
// --output-dir. GoogleTest names the cases by position, so a row added at the end keeps the
// existing names while one put in the middle shifts those after it.
INSTANTIATE_TEST_SUITE_P (
    Table,
    RenderUsageErrors,
    ::testing::Values (UsageErrorCase { { "--foo", "in.wav", "out.wav" }, "--foo" },
                       UsageErrorCase { { "-x", "in.wav", "out.wav" }, "-x" },
                       UsageErrorCase { { "in.wav", "out.wav", "--ratio" }, "--ratio needs a value" },
                       UsageErrorCase { { "--ratio", "abc", "in.wav", "out.wav" }, "abc" },
                       UsageErrorCase { { "--ratio", "4:1", "in.wav", "out.wav" }, "4:1" },
                       UsageErrorCase { { "--threshold", "-10dB", "in.wav", "out.wav" }, "-10dB" },
                       UsageErrorCase { { "--threshold", "nan", "in.wav", "out.wav" }, "nan" },
                       UsageErrorCase { { "--threshold", "-inf", "in.wav", "out.wav" }, "-inf" },
                       UsageErrorCase { { "--threshold", "1e999", "in.wav", "out.wav" }, "1e999" },
                       UsageErrorCase { { "--threshold", "", "in.wav", "out.wav" }, "--threshold" },
                       UsageErrorCase { { "--threshold", "--ratio", "4", "in.wav", "out.wav" }, "--ratio" },
                       UsageErrorCase { { "--mode", "tube", "in.wav", "out.wav" }, "tube" },
                       UsageErrorCase { { "--auto-gain", "yes", "in.wav", "out.wav" }, "yes" },
                       UsageErrorCase { { "--bits", "20", "in.wav", "out.wav" }, "--bits" },
                       UsageErrorCase { { "--bits", "32", "in.wav", "out.flac" }, "FLAC" },
                       UsageErrorCase { { "--block", "0", "in.wav", "out.wav" }, "--block" },
                       UsageErrorCase { { "--block", "65537", "in.wav", "out.wav" }, "--block" },
                       UsageErrorCase { { "--block", "1.5", "in.wav", "out.wav" }, "--block" },
                       UsageErrorCase { { "--quiet=yes", "in.wav", "out.wav" }, "--quiet" },
                       UsageErrorCase { { "in.wav" }, "missing OUTPUT" },
                       UsageErrorCase { {}, "missing INPUT" },
                       UsageErrorCase { { "a.wav", "b.wav", "c.wav" }, "c.wav" },
                       UsageErrorCase { { "in.wav", "out.m4a" }, "out.m4a" },
                       UsageErrorCase { { "in.wav", "out" }, ".wav" },
                       UsageErrorCase { { "--bits", "24", "in.wav", "out.ogg" }, "Ogg Vorbis" },
                       UsageErrorCase { { "--quality", "5", "in.wav", "out.wav" }, "--quality" },
                       UsageErrorCase { { "--quality", "11", "in.wav", "out.ogg" }, "--quality" },
                       UsageErrorCase { { "--suffix", "-x", "in.wav", "out.wav" }, "--output-dir" },
                       UsageErrorCase { { "--jobs", "2", "in.wav", "out.wav" }, "--output-dir" },
                       UsageErrorCase { { "--jobs", "0", "a.wav", "--output-dir", "d" }, "--jobs" },
                       UsageErrorCase { { "--format", "m4a", "a.wav", "--output-dir", "d" }, "m4a" },
                       UsageErrorCase { { "--suffix", "x/y", "a.wav", "--output-dir", "d" }, "'/'" },
                       UsageErrorCase { { "--output-dir", "d" }, "missing INPUT" }));

TEST (RenderOptions, BatchFormTakesEveryPositionalAsAnInput)
{
    // With --output-dir the names between and after the options are all inputs, kept in order;
    // without it a third name is refused. The suffix -k is taken as a value despite its dash.
    const auto parsed = parseArguments ({ "a.wav", "--output-dir", "out", "b.mp3", "--suffix", "-k", "--format", "OGG",
                                          "--jobs", "3", "--overwrite", "--quality", "7", "c.flac" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_EQ (o.inputs, (std::vector<std::string> { "a.wav", "b.mp3", "c.flac" }));
    EXPECT_EQ (o.outputDir, "out");
    EXPECT_EQ (o.suffix, "-k");
    // Given as OGG: the format is stored in lower case.
    EXPECT_EQ (o.format, "ogg");
    EXPECT_EQ (o.jobs, 3);
    EXPECT_TRUE (o.overwrite);
    EXPECT_EQ (o.quality, 7);
    // The fields of the single-file form stay empty in a batch.
    EXPECT_TRUE (o.input.empty() && o.output.empty());
}

TEST (RenderOptions, NumbersAreStrict)
{
    EXPECT_EQ (parseNumber ("-18"), -18.0);
    EXPECT_EQ (parseNumber ("+2.5"), 2.5);
    EXPECT_EQ (parseNumber (".5"), 0.5);
    EXPECT_EQ (parseNumber ("1e3"), 1000.0);
    // The whole string has to be a plain decimal number. Several of these, such as 0x10, inf, nan
    // and the one with a leading space, would pass a bare strtod.
    for (const char* bad : { "", "+", "-", "+-1", "1,5", "0x10", "inf", "nan", " 1", "1 ", "1.2.3" })
        EXPECT_FALSE (parseNumber (bad).has_value()) << "'" << bad << "'";
}
} // namespace
