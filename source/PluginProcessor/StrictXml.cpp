// Strict XML reading (expat) for host state and preset files.
#include "StrictXml.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace strict_xml
{
namespace
{
struct ParseState
{
    XML_Parser parser = nullptr;
    Limits limits;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    int elements = 0;
    bool failed = false;

    void abort()
    {
        failed = true;
        XML_StopParser (parser, XML_FALSE);
    }
};

void XMLCALL onStartElement (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (s.failed)
        return;

    if ((int) s.open.size() >= s.limits.maxDepth || ++s.elements > s.limits.maxElements
        || (s.open.empty() && s.root != nullptr))
    {
        s.abort();
        return;
    }

    auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
    for (auto** a = attributes; a[0] != nullptr && a[1] != nullptr; a += 2)
        element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

    auto* raw = element.get();
    if (s.open.empty())
        s.root = std::move (element);
    else
        s.open.back()->addChildElement (element.release());
    s.open.push_back (raw);
}

void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    auto& s = *static_cast<ParseState*> (userData);
    if (! s.failed && ! s.open.empty())
        s.open.pop_back();
}

// A document type declaration is the door to entity expansion and external loads; the
// formats read here never carry one.
void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<ParseState*> (userData)->abort();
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

    const auto status = XML_Parse (parser, static_cast<const char*> (data), (int) size, XML_TRUE);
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
} // namespace strict_xml
