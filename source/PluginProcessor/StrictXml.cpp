// Strict XML reading (expat) for host state and preset files.
#include "StrictXml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quorvane::strict_xml
{
namespace
{
bool isListed (const std::vector<std::string>& names, const char* name)
{
    return names.empty() || std::find (names.begin(), names.end(), name) != names.end();
}

// An open element: built (with the children read so far) unless the reader has no use for it.
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
};

struct ParseState
{
    XML_Parser parser = nullptr;
    Limits limits;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    int elements = 0;
    bool failed = false;

    void abort()
    {
        failed = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // The root is always built; below it, only kept elements inside kept ones.
    bool builds (const char* name) const
    {
        return open.empty() || (open.back().element != nullptr && isListed (limits.keptElements, name));
    }
};

std::unique_ptr<juce::XmlElement> makeElement (const ParseState& s, const XML_Char* name, const XML_Char** attributes)
{
    auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
    for (auto** a = attributes; a[0] != nullptr && a[1] != nullptr; a += 2)
        if (isListed (s.limits.keptAttributes, a[0]))
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
    return element;
}

void XMLCALL onStartElement (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.failed)
        return;

    int attributeCount = 0;
    while (attributes[2 * attributeCount] != nullptr)
        ++attributeCount;

    if ((int) s.open.size() >= s.limits.maxDepth || ++s.elements > s.limits.maxElements
        || attributeCount > s.limits.maxAttributes || (s.open.empty() && s.root != nullptr))
    {
        s.abort();
        return;
    }

    OpenElement opened;
    if (s.builds (name))
        opened.element = makeElement (s, name, attributes);
    s.open.push_back (std::move (opened));
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.failed || s.open.empty())
        return;

    auto closed = std::move (s.open.back());
    s.open.pop_back();
    if (closed.element == nullptr)
        return;

    // Children go in at the front, last first: XmlElement appends by walking its whole list.
    for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
        closed.element->prependChildElement (child->release());

    if (s.open.empty())
        s.root = std::move (closed.element);
    else
        s.open.back().children.push_back (std::move (closed.element));
}

// A document type declaration is the door to entity expansion and external loads; the
// formats read here never carry one.
void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<ParseState*> (userData)->abort();
}

// XML 1.0's Char production.
bool isXmlCharacter (unsigned long c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

// The length of a character reference ("&#1;", "&#x1F;") at text, or 0 when there is none.
size_t referenceAt (const char* text, size_t left, unsigned long& code) noexcept
{
    if (left < 4 || text[0] != '&' || text[1] != '#')
        return 0;
    const bool hex = text[2] == 'x';
    const int base = hex ? 16 : 10;
    code = 0;
    size_t i = hex ? 3 : 2, digits = 0;
    for (; i < left && digits < 9; ++i, ++digits)
    {
        const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);
        if (d < 0 || d >= base)
            break;
        code = code * (unsigned long) base + (unsigned long) d;
    }
    return digits > 0 && i < left && text[i] == ';' ? i + 1 : 0;
}

// Writers that escape every character (JUCE's among them) put control characters and
// non-characters into documents as references that XML forbids, and one such reference
// would cost the whole document. Those references, and the same characters written raw
// (C0 controls, U+FFFE and U+FFFF), are left out; the rest is read as written.
std::string withoutForbiddenCharacters (const char* text, size_t size)
{
    std::string kept;
    kept.reserve (size);
    for (size_t i = 0; i < size;)
    {
        unsigned long code = 0;
        const auto c = (unsigned char) text[i];
        if (const auto length = referenceAt (text + i, size - i, code); length > 0 && ! isXmlCharacter (code))
            i += length;
        else if (c < 0x20 && c != 0x9 && c != 0xa && c != 0xd)
            ++i;
        else if (c == 0xef && i + 2 < size && (unsigned char) text[i + 1] == 0xbf && ((unsigned char) text[i + 2] & 0xfe) == 0xbe)
            i += 3;
        else
            kept.push_back (text[i++]);
    }
    return kept;
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*)
{
    static_cast<ParseState*> (userData)->abort();
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size, const Limits& limits)
{
    if (data == nullptr || size == 0 || size > limits.maxBytes || size > (size_t) std::numeric_limits<int>::max())
        return {};

    // Every attribute has an '=', so this bounds their number before expat sees any.
    const auto* bytes = static_cast<const char*> (data);
    if (std::count (bytes, bytes + size, '=') > limits.maxTotalAttributes)
        return {};

    // The encoding is fixed: a declaration naming another one cannot change how bytes are read.
    XML_Parser parser = XML_ParserCreate ("UTF-8");
    if (parser == nullptr)
        return {};

    ParseState state;
    state.parser = parser;
    state.limits = limits;

    XML_SetUserData (parser, &state);
    XML_SetElementHandler (parser, onStartElement, onEndElement);
    XML_SetStartDoctypeDeclHandler (parser, onDoctype);
    XML_SetEntityDeclHandler (parser, onEntityDeclaration);
    XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);

    const auto text = withoutForbiddenCharacters (bytes, size);
    const auto status = XML_Parse (parser, text.data(), (int) text.size(), XML_TRUE);
    XML_ParserFree (parser);

    if (status != XML_STATUS_OK || state.failed || ! state.open.empty())
        return {};
    return std::move (state.root);
}

std::unique_ptr<juce::XmlElement> parseJuceBinary (const void* data, int sizeInBytes, const Limits& limits)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declared = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* text = static_cast<const char*> (data) + 8;
    auto length = std::min ((size_t) declared, (size_t) sizeInBytes - 8);

    // The text ends at its terminating zero byte, as JUCE reads it.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    return parse (text, length, limits);
}
} // namespace quorvane::strict_xml
