/*
 * Exercises a UTF-8 validator on raw bytes and a function that turns a saved-state blob into a
 * parsed XML tree. The validator runs over a table of cases, with the case's description printed
 * on a mismatch. The blob tests build their input with a local helper that takes the length field
 * separately from the text, so a test can make the two disagree. A refused blob shows up as a null
 * result.
 */
#include "processor/StateBlob.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* what;
    // Carries its own length: the zero-byte case passes an explicit 4, because the bare literal
    // would end after "ok" and lose the 0xff behind the zero.
    std::string bytes;
    bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case>
{
};

TEST_P (Utf8Validation, AcceptsWellFormedTextOnly)
{
    const auto& c = GetParam();
    EXPECT_EQ (kelvo::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, Utf8Validation,
    ::testing::Values (Utf8Case { "ascii", "<PARAMETERS/>", true },
                       Utf8Case { "empty", "", true },
                       Utf8Case { "two bytes", "caf\xc3\xa9", true },
                       Utf8Case { "three bytes", "\xe2\x82\xac", true },
                       Utf8Case { "four bytes", "\xf0\x9f\x8e\x9a", true },
                       Utf8Case { "highest code point", "\xf4\x8f\xbf\xbf", true },
                       Utf8Case { "stops at a zero byte", std::string ("ok\0\xff", 4), true },
                       Utf8Case { "0xff", "a\xff", false },
                       Utf8Case { "stray continuation", "\x80", false },
                       Utf8Case { "cut off at the end", "\xe2\x82", false },
                       Utf8Case { "bad continuation", "\xc3\x28", false },
                       Utf8Case { "overlong two bytes", "\xc0\xaf", false },
                       Utf8Case { "overlong three bytes", "\xe0\x80\xaf", false },
                       Utf8Case { "surrogate", "\xed\xa0\x80", false },
                       Utf8Case { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
                       Utf8Case { "five-byte lead", "\xf8\x88\x80\x80\x80", false }));

// Lays out four magic bytes, the length with its low byte first, the text and one zero byte, nine
// bytes more than the text alone. A length of 300 (0x12c) goes out as 2c 01 00 00.
std::string blob (const std::string& xml, int length)
{
    std::string out = "VC2!";
    for (int i = 0; i < 4; ++i)
        out += static_cast<char> ((static_cast<unsigned> (length) >> (8 * i)) & 0xff);
    return out + xml + '\0';
}

TEST (StateBlob, ReadsTheParametersTreeOfAWellFormedBlob)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"mix\" value=\"50\"/></PARAMETERS>";
    const auto data = blob (xml, (int) xml.size());
    const auto parsed = kelvo::parametersXmlFromState (data.data(), (int) data.size());
    // Ends the test on null, since the next line dereferences the result.
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 50.0);
}

// Malformed UTF-8 never reaches the XML parser, which would read past the end of its buffer.
TEST (StateBlob, RefusesMalformedText)
{
    const std::string xml = "<PARAMETERS><PARAM id=\"mix\" value=\"50\"/>\xff\xff\xff</PARAMETERS>";
    const auto data = blob (xml, (int) xml.size());
    EXPECT_EQ (kelvo::parametersXmlFromState (data.data(), (int) data.size()), nullptr);

    // A length field that cuts a multi-byte character in two leaves malformed text too.
    const std::string accented = "<PARAMETERS a=\"\xc3\xa9\"/>";
    // In this text 0xc3 sits at offset 15 and 0xa9 at 16, so a length of 16 ends the text right
    // after the lead byte.
    const auto cut = blob (accented, (int) accented.find ('\xa9'));
    EXPECT_EQ (kelvo::parametersXmlFromState (cut.data(), (int) cut.size()), nullptr);
}
} // namespace
