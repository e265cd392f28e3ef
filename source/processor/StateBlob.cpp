#include "processor/StateBlob.h"

#include "processor/StateXmlCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvo
{
bool isValidUtf8 (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < size && bytes[i] != 0)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3;
        else
            return false; // a stray continuation byte, an overlong two-byte lead, or past U+10FFFF

        // The first continuation byte also rules out overlong forms, surrogates and past U+10FFFF.
        const unsigned int lowest = lead == 0xe0 ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
        const unsigned int highest = lead == 0xed ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);

        if (size - i <= static_cast<size_t> (extra))
            return false; // cut off by the end of the text
        if (bytes[i + 1] < lowest || bytes[i + 1] > highest)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((bytes[i + static_cast<size_t> (k)] & 0xc0) != 0x80)
                return false;
        i += static_cast<size_t> (extra) + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parametersXmlFromState (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textSize = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    if (! isValidUtf8 (text, textSize) || ! isWellFormedStateXml (text, textSize))
        return nullptr;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    // The tag exactly: JUCE's hasTagName ignores letter case, and a tree restored under another
    // spelling would be saved under it again.
    if (xml == nullptr || xml->getTagName() != "PARAMETERS")
        return nullptr;
    return xml;
}
} // namespace kelvo
