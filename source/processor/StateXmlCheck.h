#pragma once

#include <cstddef>

namespace kelvo
{
// A strict well-formedness check of a saved state's XML text, run before JUCE's XML parser sees
// it. That parser loops forever on some malformed input (a control character inside a tag, a
// comment or processing instruction followed by text inside an element) and recurses once per
// nesting level, so a damaged or hostile state file could hang or overflow the stack of whatever
// loads it. Accepts: an optional XML declaration, comments and processing instructions around
// (not inside) one root element; quoted, distinct attributes, at most 64 per element; elements
// nested up to 32 deep; text with character and entity references; CDATA. Stops at a terminating
// zero byte if there is one.
bool isWellFormedStateXml (const char* text, size_t size);
} // namespace kelvo
