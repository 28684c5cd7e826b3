#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.h"

namespace brisko {

// One element of a parsed message: local names, no namespace declarations, the element's own
// character data concatenated.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    std::string text;
};

// The entity text that the expansion of one message may add up to, references inside other
// entities and to parameter entities of the document type included: as much as the largest
// message may hold. Real terminal messages declare no
// entities; a message beyond it fails to parse.
inline constexpr std::size_t kMaxEntityText = std::size_t{1} << 20;

// The message's root element, or "onbekende tekenset {name}", "ongeldige UTF-8" or the XML
// reader's own message.
// Sets the XML library up once for the process. libxml2 wants this on the thread that starts the
// others, before any of them parses; parse_xml calls it too, for programs that do not.
void prepare_xml_reader();

Expected<XmlElement> parse_xml(std::string_view message);

// The value of the first attribute with exactly that name; "" when there is none.
std::string xml_attr(const XmlElement& element, std::string_view name);

// The same value, or null when the element carries no such attribute (which xml_attr reads as
// empty); valid as long as the element.
const std::string* find_attribute(const XmlElement& element, std::string_view name);

// The first descendant with that name, depth first, pre-order; the element itself never counts.
const XmlElement* find_descendant(const XmlElement& element, std::string_view name);

// Every descendant with that name, in the same order.
std::vector<const XmlElement*> find_descendants(const XmlElement& element, std::string_view name);

// The text made safe for an attribute value or character data.
std::string xml_escape(std::string_view text);

}  // namespace brisko
