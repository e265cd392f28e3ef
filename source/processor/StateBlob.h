#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kelvo
{
// Whether `size` bytes of text, up to a terminating zero if there is one, are well-formed UTF-8:
// no stray continuation bytes, no cut-off, overlong or surrogate sequences, nothing past U+10FFFF.
bool isValidUtf8 (const char* text, size_t size) noexcept;

// The parameter tree's XML from a saved-state blob (JUCE's binary XML: "VC2!", a 32-bit length,
// UTF-8 text), or nullptr when the data is not such a blob with a PARAMETERS root. Text that is
// not well-formed UTF-8 or XML is refused before it reaches JUCE's XML parser, which reads past
// the end of its buffer on malformed multi-byte sequences and hangs on some malformed tags.
std::unique_ptr<juce::XmlElement> parametersXmlFromState (const void* data, int sizeInBytes);
} // namespace kelvo
