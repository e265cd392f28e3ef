/*
 * Tests a checker that decides whether a text is XML of the limited kind a saved state may hold,
 * then runs a directory of seed files through the processor. The table covers accepted documents
 * first and refused ones after them, including some that general XML allows, such as a document
 * type or a comment inside an element. The corpus test loads each seed as a whole state and checks
 * only that the parameters stay within their range.
 */
#include "processor/StateXmlCheck.h"
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct XmlCase
{
    const char* what;
    // A std::string, because the zero-byte case has bytes behind its zero: four of tag, the zero
    // and seven of garbage make the 12 given there.
    std::string text;
    bool wellFormed;
};

class StateXmlCheck : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P (StateXmlCheck, AcceptsWhatASavedStateCanHoldOnly)
{
    const auto& c = GetParam();
    EXPECT_EQ (kelvo::isWellFormedStateXml (c.text.data(), c.text.size()), c.wellFormed) << c.what;
}

// Ends in a space, not a line break, matching the prefix that BlobFormat expects in a real save.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// `levels` open elements around `inner`.
std::string nested (int levels, const std::string& inner)
{
    // With 2 levels around "x" this gives <a><a>x</a></a>.
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "<a>";
    s += inner;
    for (int i = 0; i < levels; ++i)
        s += "</a>";
    return s;
}

// The depth limit counts open elements: 32 of them with a self-closing one inside pass, 33 do not.
// Position matters too: a processing instruction is accepted after the root but refused inside it.
INSTANTIATE_TEST_SUITE_P (
    Documents, StateXmlCheck,
    ::testing::Values (
        XmlCase { "a saved state", declaration + "<PARAMETERS><PARAM id=\"mode\" value=\"0.0\"/><PARAM id=\"mix\" value=\"100.0\"/></PARAMETERS>", true },
        XmlCase { "no declaration, single quotes, spaces", "<PARAMETERS >\n <PARAM id = 'knee' value='6'/>\n</PARAMETERS >", true },
        XmlCase { "self-closing root", "<PARAMETERS/>", true },
        XmlCase { "comments around, text, references, CDATA", "<!-- x --><A b=\"&amp;&#38;&#x26;\">t &lt; <![CDATA[<>]]></A><?pi x?>", true },
        XmlCase { "processing instruction inside", "<PARAMETERS><?xml?>PARAM</PARAMETERS>", false },
        XmlCase { "comment inside", "<A><!-- x -->text</A>", false },
        XmlCase { "ends at a zero byte", std::string ("<A/>\0garbage", 12), true },
        XmlCase { "32 open levels", nested (32, "<a/>"), true },
        XmlCase { "control character in a tag", "<PARAMETERS><PARAM \x01=\"mode\"/></PARAMETERS>", false },
        XmlCase { "control character in text", "<A>\x02</A>", false },
        XmlCase { "unquoted attribute", "<A b=1/>", false },
        XmlCase { "repeated attribute", "<PARAMETERS><PARAM id=\"release\" value=\"120.\" value=\"0.0\"/></PARAMETERS>", false },
        XmlCase { "attribute without a space", "<A b=\"1\"c=\"2\"/>", false },
        XmlCase { "mismatched close tag", "<A><B></A></B>", false },
        XmlCase { "unclosed root", "<A><B/>", false },
        XmlCase { "two roots", "<A/><B/>", false },
        XmlCase { "text after the root", "<A/>x", false },
        XmlCase { "bare ampersand", "<A>a & b</A>", false },
        XmlCase { "unterminated comment", "<!-- x <A/>", false },
        XmlCase { "document type", "<!DOCTYPE A><A/>", false },
        XmlCase { "element type inside", "<A><!ELEMENT x></A>", false },
        XmlCase { "less-than in a value", "<A b=\"<\"/>", false },
        XmlCase { "empty", "", false },
        XmlCase { "33 open levels", nested (33, "x"), false }));

// Every seed of the state fuzzers, the inputs that once hung or overran JUCE's parser among them,
// is read or refused at once, and leaves the parameters legal.
TEST (StateCorpus, EverySeedIsHandled)
{
    const juce::File corpus (KELVO_STATE_CORPUS_DIR);
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false);
    // A wrong or empty directory would otherwise let the loop below pass without testing a single
    // file.
    ASSERT_GE (seeds.size(), 10);
    for (const auto& seed : seeds)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (seed.loadFileAsData (data));
        KelvoAudioProcessor p;
        p.setStateInformation (data.getData(), (int) data.getSize());
        for (auto* parameter : p.getParameters())
        {
            const float value = parameter->getValue();
            // Values here are scaled to 0..1. NaN fails both comparisons, so it is caught along
            // with values out of range.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << seed.getFileName() << " " << parameter->getName (32);
        }
    }
}
} // namespace
