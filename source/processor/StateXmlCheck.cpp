#include "processor/StateXmlCheck.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace kelvo
{
namespace
{
constexpr size_t maximumDepth = 32;
constexpr size_t maximumAttributes = 64;

class XmlChecker
{
public:
    XmlChecker (const char* text, size_t size) : p (text),
                                                 end (text + size) {}

    bool document()
    {
        if (! skipMisc() || ! startsWith ("<") || ! elements())
            return false;
        return skipMisc() && atEnd();
    }

private:
    const char* p;
    const char* end;
    std::vector<std::string_view> attributeNames;

    bool atEnd() const { return p >= end; }
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char> (*p); }

    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        return static_cast<size_t> (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    static bool isSpace (unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isAllowedChar (unsigned char c) { return c >= 0x20 || isSpace (c); }

    static bool isNameStart (unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    }

    static bool isNameChar (unsigned char c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipSpace()
    {
        while (! atEnd() && isSpace (peek()))
            ++p;
    }

    // Moves past `terminator`, checking every character on the way.
    bool skipPast (const char* terminator)
    {
        while (! atEnd())
        {
            if (startsWith (terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
            if (! isAllowedChar (peek()))
                return false;
            ++p;
        }
        return false;
    }

    // Whitespace, comments and processing instructions (the XML declaration among them).
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
                return true;
        }
    }

    bool name (std::string_view& out)
    {
        const char* start = p;
        if (! isNameStart (peek()))
            return false;
        while (! atEnd() && isNameChar (peek()))
            ++p;
        out = std::string_view (start, static_cast<size_t> (p - start));
        return true;
    }

    // "&amp;", "&#38;", "&#x26;" and the like; p is at the '&'.
    bool reference()
    {
        ++p;
        const char* start = p;
        if (peek() == '#')
        {
            ++p;
            const bool hex = peek() == 'x';
            if (hex)
                ++p;
            const char* digits = p;
            while (! atEnd() && (std::isdigit (peek()) || (hex && std::isxdigit (peek()))))
                ++p;
            if (p == digits)
                return false;
        }
        else
        {
            std::string_view ignored;
            if (! name (ignored))
                return false;
        }
        if (peek() != ';' || p - start > 16)
            return false;
        ++p;
        return true;
    }

    // Character data up to (not past) `stop` or '<', checking characters and references;
    // fails at the end of the input.
    bool characterData (unsigned char stop)
    {
        while (! atEnd())
        {
            const unsigned char c = peek();
            if (c == stop || c == '<')
                return true;
            if (! isAllowedChar (c))
                return false;
            if (c == '&')
            {
                if (! reference())
                    return false;
            }
            else
                ++p;
        }
        return false;
    }

    bool quotedValue()
    {
        const unsigned char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        if (! characterData (quote) || peek() != quote)
            return false;
        ++p;
        return true;
    }

    // p is at '<' of a start tag. Attribute names must be unique, as XML demands: JUCE keeps
    // duplicates side by side, and which of them a reader sees differs from call to call.
    bool startTag (std::string_view& tag, bool& selfClosing)
    {
        ++p;
        if (! name (tag))
            return false;
        attributeNames.clear();
        for (;;)
        {
            const bool spaced = isSpace (peek());
            skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (peek() == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }
            std::string_view attribute;
            if (! spaced || ! name (attribute) || attributeNames.size() >= maximumAttributes)
                return false;
            for (const auto& seen : attributeNames)
                if (seen == attribute)
                    return false;
            attributeNames.push_back (attribute);
            skipSpace();
            if (peek() != '=')
                return false;
            ++p;
            skipSpace();
            if (! quotedValue())
                return false;
        }
    }

    // Text up to the next markup; fails at the end of the input, where an element is still open.
    bool text() { return characterData ('<'); }

    // The root element and everything inside it, without recursion.
    bool elements()
    {
        std::vector<std::string_view> open;
        do
        {
            std::string_view tag;
            bool selfClosing = false;
            if (! startTag (tag, selfClosing))
                return false;
            if (! selfClosing)
            {
                if (open.size() >= maximumDepth)
                    return false;
                open.push_back (tag);
            }

            while (! open.empty())
            {
                if (! text())
                    return false;
                if (startsWith ("</"))
                {
                    p += 2;
                    std::string_view closing;
                    if (! name (closing) || closing != open.back())
                        return false;
                    skipSpace();
                    if (peek() != '>')
                        return false;
                    ++p;
                    open.pop_back();
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<!") || startsWith ("<?"))
                {
                    // Comments and processing instructions inside an element send JUCE's parser
                    // into an endless loop when text follows them; declarations have no place here.
                    return false;
                }
                else
                    break; // a child element's start tag
            }
        } while (! open.empty());
        return true;
    }
};
} // namespace

bool isWellFormedStateXml (const char* text, size_t size)
{
    const void* zero = std::memchr (text, 0, size);
    const size_t length = zero != nullptr ? static_cast<size_t> (static_cast<const char*> (zero) - text) : size;
    return XmlChecker (text, length).document();
}
} // namespace kelvo
