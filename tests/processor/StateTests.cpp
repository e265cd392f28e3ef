/*
 * Checks how the processor saves its parameters to a binary blob and loads them back. The tests
 * move a processor away from its defaults, feed it a blob that is real, hand-built or damaged, and
 * compare a snapshot of the parameter values with the expected one. Hand-built blobs come from a
 * helper whose length field is independent of the text. One table lists blobs that must change
 * nothing, another lists trees that change a single parameter, and a further test pins the byte
 * layout of a save.
 */
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Values = std::map<std::string, float>;

// Reads the values in their own units, such as -30 for the threshold, not scaled to 0..1. Two
// snapshots compare with exact float equality, so a save that lost precision would show up as a
// difference.
Values valuesOf (KelvoAudioProcessor& p)
{
    Values values;
    for (const char* id : kelvo::ids::all)
        values[id] = p.apvts.getRawParameterValue (id)->load();
    return values;
}

// The host-facing setter takes a value scaled to 0..1, so the plain value is converted through the
// parameter's own range first.
void setValue (KelvoAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Every parameter away from its default, so "unchanged" means something.
void setNonDefaults (KelvoAudioProcessor& p)
{
    setValue (p, "mode", 2.0f);
    setValue (p, "input", 3.5f);
    // The default is -18 and several bad blobs carry -12, so a threshold of -30 tells "untouched"
    // apart from both "reset" and "loaded".
    setValue (p, "threshold", -30.0f);
    setValue (p, "ratio", 8.0f);
    setValue (p, "attack", 1.0f);
    setValue (p, "release", 80.0f);
    setValue (p, "knee", 2.5f);
    setValue (p, "makeup", 3.0f);
    setValue (p, "mix", 80.0f);
    setValue (p, "hpf", 120.0f);
    setValue (p, "autoRel", 1.0f);
    setValue (p, "autoGain", 1.0f);
}

juce::MemoryBlock stateOf (KelvoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Writes the same layout as a real save. writeInt puts the low byte first, so 0x21324356 becomes
// 56 43 32 21, the order BlobFormat checks. The length field is written as given, even if it is
// negative or does not match the text.
juce::MemoryBlock blobWithXml (const std::string& xml, std::int32_t lengthField)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return block;
}

juce::MemoryBlock blobWithXml (const std::string& xml)
{
    return blobWithXml (xml, (std::int32_t) xml.size());
}

TEST (SavedState, BlobFormat)
{
    KelvoAudioProcessor p;
    setNonDefaults (p);
    const auto blob = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    // Four magic bytes, four length bytes and the closing zero make nine, so more than nine means
    // there is some text.
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Each byte is widened to unsigned before its shift, so a high top byte cannot run into the
    // sign bit of an int.
    const auto length = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8)
                        | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string xml (reinterpret_cast<const char*> (bytes + 8), length);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ (xml.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>", 0), 0u) << xml;
    EXPECT_EQ (xml.find ('\n'), std::string::npos);

    const auto parsed = juce::parseXML (juce::String::fromUTF8 (xml.data(), (int) xml.size()));
    ASSERT_NE (parsed, nullptr);
    // One child for each of the twelve parameters that setNonDefaults moves.
    EXPECT_EQ (parsed->getNumChildElements(), 12);
    for (auto* param : parsed->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), "PARAM");
        EXPECT_TRUE (param->hasAttribute ("id"));
        EXPECT_TRUE (param->hasAttribute ("value"));
    }
    auto* threshold = parsed->getChildByAttribute ("id", "threshold");
    ASSERT_NE (threshold, nullptr);
    EXPECT_FLOAT_EQ ((float) threshold->getDoubleAttribute ("value"), -30.0f);
    EXPECT_EQ (parsed->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 2.0);
    EXPECT_EQ (parsed->getChildByAttribute ("id", "autoGain")->getDoubleAttribute ("value"), 1.0);
}

TEST (SavedState, RoundTripsEveryParameter)
{
    KelvoAudioProcessor source;
    setNonDefaults (source);
    const auto blob = stateOf (source);

    KelvoAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (valuesOf (restored), valuesOf (source));
    // Proves the restored values differ from a fresh processor's, so the check above cannot pass
    // on defaults alone. Going through a pointer gives valuesOf the lvalue its non-const reference
    // needs.
    EXPECT_NE (valuesOf (restored), valuesOf (*std::make_unique<KelvoAudioProcessor>()));
}

struct BadBlob
{
    const char* what;
    juce::MemoryBlock data;
};

std::vector<BadBlob> badBlobs()
{
    // The good blob holds default values. If a damaged copy of it were loaded after all, the
    // non-default parameters of the test would fall back and show it.
    KelvoAudioProcessor defaults;
    const auto good = stateOf (defaults);
    // Where a blob names a value, it is one the processor does not hold before it loads it.
    std::vector<BadBlob> blobs;
    blobs.push_back ({ "empty", {} });
    blobs.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    // A separate copy of the bytes, so that overwriting the first one leaves the good blob intact
    // for the truncated case below.
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blobs.push_back ({ "wrong magic", wrongMagic });
    blobs.push_back ({ "zero length", blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-12\"/></PARAMETERS>", 0) });
    blobs.push_back ({ "negative length", blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-12\"/></PARAMETERS>", -5) });
    blobs.push_back ({ "truncated xml", juce::MemoryBlock (good.getData(), good.getSize() / 2) });
    blobs.push_back ({ "another root", blobWithXml ("<STATE><PARAM id=\"threshold\" value=\"-12\"/></STATE>") });
    blobs.push_back ({ "the root in other letters",
                       blobWithXml ("<PaRAMETERS><PARAM id=\"threshold\" value=\"-12\"/></PaRAMETERS>") });
    blobs.push_back ({ "not xml", blobWithXml ("threshold=-30") });
    blobs.push_back ({ "plain xml without header", juce::MemoryBlock ("<PARAMETERS/>", 13) });
    // The oversized length alone is no reason to refuse, as
    // LengthFieldLongerThanTheDataTakesWhatIsThere shows. Here the closing root tag is missing as
    // well.
    blobs.push_back ({ "length beyond the data, cut xml",
                       blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-12\"/>", 100000) });
    blobs.push_back ({ "not a number", blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"nan\"/></PARAMETERS>") });
    blobs.push_back ({ "infinite", blobWithXml ("<PARAMETERS><PARAM id=\"ratio\" value=\"inf\"/></PARAMETERS>") });
    // Exponents that overflow the int JUCE's number parser adds them up in.
    blobs.push_back ({ "an exponent of ten digits",
                       blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-3e2222222222\"/></PARAMETERS>") });
    blobs.push_back ({ "a negative exponent of ten digits",
                       blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\" -3.5E-0002222222222\"/></PARAMETERS>") });
    blobs.push_back ({ "an overlong exponent on an element that is no parameter",
                       blobWithXml ("<PARAMETERS><PAIAM id=\"input\" value=\"4.0e+99999999999\"/></PARAMETERS>") });
    blobs.push_back ({ "malformed utf-8",
                       blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-12\"/>\xff\xfe</PARAMETERS>") });
    return blobs;
}

TEST (SavedState, BadDataLeavesEveryParameterAsItWas)
{
    for (auto& bad : badBlobs())
    {
        // A new processor for each blob, so a change made by one cannot hide or cause a failure in
        // the next.
        KelvoAudioProcessor p;
        setNonDefaults (p);
        const auto before = valuesOf (p);
        p.setStateInformation (bad.data.getData(), (int) bad.data.getSize());
        EXPECT_EQ (valuesOf (p), before) << bad.what;
    }
    KelvoAudioProcessor p;
    // The size claims 100 bytes, yet the null pointer must not be read; the threshold stays at its
    // default.
    p.setStateInformation (nullptr, 100);
    EXPECT_FLOAT_EQ (valuesOf (p)["threshold"], -18.0f);
}

TEST (SavedState, LengthFieldLongerThanTheDataTakesWhatIsThere)
{
    KelvoAudioProcessor p;
    // The field claims 100000 bytes while the text has only 60, and those 60 form a complete
    // document.
    const auto blob = blobWithXml ("<PARAMETERS><PARAM id=\"threshold\" value=\"-30\"/></PARAMETERS>", 100000);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (valuesOf (p)["threshold"], -30.0f);
}

struct PartialCase
{
    const char* what;
    const char* xml;
    const char* id;
    float expected;
};

class PartialTree : public ::testing::TestWithParam<PartialCase>
{
};

// A partial or odd tree is taken over as far as it goes; everything it does not name stays.
TEST_P (PartialTree, TakesOverWhatItNames)
{
    const auto& c = GetParam();
    KelvoAudioProcessor p;
    setNonDefaults (p);
    // Starts from the full snapshot and replaces one entry, so the comparison covers the named
    // parameter and also catches changes to the others.
    auto expected = valuesOf (p);
    expected[c.id] = c.expected;

    const auto blob = blobWithXml (c.xml);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (valuesOf (p), expected) << c.what;

    // The restored tree again holds one entry per parameter, so the next save is complete.
    const auto saved = stateOf (p);
    // This processor starts from defaults, so an entry missing from the second save would come
    // back as a default instead of the expected value.
    KelvoAudioProcessor again;
    again.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (valuesOf (again), expected) << c.what;
}

// Out-of-range values are clamped: a ratio of 500 becomes 30 and an input of -99 becomes -18. A
// release of 7.3 lands on the nearby step 7.5. A knee without a value goes to its default of 6,
// not to the 2.5 set before. In the last case the ratio must keep its 8 while the hpf beside it is
// loaded.
INSTANTIATE_TEST_SUITE_P (
    Trees, PartialTree,
    ::testing::Values (
        PartialCase { "only threshold", "<PARAMETERS><PARAM id=\"threshold\" value=\"-30\"/></PARAMETERS>", "threshold", -30.0f },
        PartialCase { "only ratio, beyond range", "<PARAMETERS><PARAM id=\"ratio\" value=\"500\"/></PARAMETERS>", "ratio", 30.0f },
        PartialCase { "below range", "<PARAMETERS><PARAM id=\"input\" value=\"-99\"/></PARAMETERS>", "input", -18.0f },
        PartialCase { "snapped", "<PARAMETERS><PARAM id=\"release\" value=\"7.3\"/></PARAMETERS>", "release", 7.5f },
        PartialCase { "no value means the default", "<PARAMETERS><PARAM id=\"knee\"/></PARAMETERS>", "knee", 6.0f },
        PartialCase { "unknown ids are ignored",
                      "<PARAMETERS><PARAM id=\"bogus\" value=\"3\"/><PARAM id=\"mix\" value=\"25\"/></PARAMETERS>", "mix", 25.0f },
        PartialCase { "mode index", "<PARAMETERS><PARAM id=\"mode\" value=\"1\"/></PARAMETERS>", "mode", 1.0f },
        PartialCase { "an exponent", "<PARAMETERS><PARAM id=\"threshold\" value=\"-0.3e+0002\"/></PARAMETERS>", "threshold", -30.0f },
        PartialCase { "a bad value beside a good one",
                      "<PARAMETERS><PARAM id=\"ratio\" value=\"nan\"/><PARAM id=\"hpf\" value=\"50\"/></PARAMETERS>", "hpf", 50.0f }));
} // namespace
