/*
 * Admits a saved-state blob in stages: header, declared length, UTF-8, XML form, then JUCE's
 * parser and the root tag. A failure at any stage yields nullptr, so the caller owns either a
 * PARAMETERS element or nothing. isValidUtf8 steps over whole sequences and stops at the first
 * zero byte.
 */
#include "processor/StateBlob.h"

#include "processor/StateXmlCheck.h"
#include "processor/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvo
{
bool isValidUtf8 (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < size && bytes[i] != 0)
    {
        const size_t length = utf8SequenceLength (bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parametersXmlFromState (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;

    // A declared length of 0x80000000 or more turns negative here and is refused along with zero.
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + 8;
    // The shorter length wins: a 100-byte blob declaring 500 has 92 bytes checked.
    const auto textSize = static_cast<size_t> (juce::jmin (sizeInBytes - 8, length));
    // UTF-8 goes first because the XML check lets bytes from 0x80 up pass unexamined.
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
