// Reads XML that comes from outside (host state, preset files) with expat instead of
// JUCE's XmlDocument: no DTDs or custom entities, validated UTF-8, bounded size and depth.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::strict_xml
{
struct Limits
{
    size_t maxBytes = 1 << 20;
    int maxDepth = 16;
    int maxElements = 4096;
    // Per element. JUCE's XmlElement checks each new attribute against all before it, so
    // an unbounded count costs quadratic time.
    int maxAttributes = 64;
    // In the whole document: expat itself spends about a microsecond on each new name.
    int maxTotalAttributes = 8192;
    // The attribute names the reader uses; others are dropped unread, so crafted names never
    // reach JUCE's global pool of identifiers. Empty: keep every attribute.
    std::vector<std::string> keptAttributes;
    // Likewise for the elements under the root, which is always kept.
    std::vector<std::string> keptElements;
};

// Parses a whole document; returns nothing on any error or when a limit is exceeded.
// Text content is dropped: the formats read with it carry everything in attributes.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size, const Limits& limits = {});

// Reads the binary form written by juce::AudioProcessor::copyXmlToBinary (a magic number,
// a length and the UTF-8 text) and parses the text strictly.
std::unique_ptr<juce::XmlElement> parseJuceBinary (const void* data, int sizeInBytes, const Limits& limits = {});
} // namespace quorvane::strict_xml
