#pragma once

#include <libxml/parser.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "opi/xml/xml.h"

namespace brisko {

// libxml2 refuses elements nested more than this many levels below the root (without
// XML_PARSE_HUGE); the tree holds to the same bound, which also covers depth that entity
// expansion builds up past libxml2's own count.
inline constexpr std::size_t kMaxXmlDepth = 256;

// Where the reader's text starts within the decoded message, to report its error positions
// against the message as sent.
struct PositionShift {
    int lines = 0;            // line feeds removed
    int last_line_chars = 0;  // characters removed from what is now the reader's first line
};

// What one parse gathers: the tree and its first error. It rides on the parser context's
// _private, which libxml2 hands on to the contexts it makes for entity content, so that parses
// on several threads never see each other's state.
struct ParseRecord {
    PositionShift shift;
    std::optional<std::string> first_error;
    std::optional<XmlElement> root;
    std::vector<XmlElement*> open;  // the elements from the root down to the one being read
    std::size_t entity_text = 0;    // the entity text expanded so far, against kMaxEntityText

    void fail(std::string text) {
        if (!first_error) first_error = std::move(text);
    }
};

// Points the handler's element, text and entity callbacks at the builder of the XmlElement tree,
// which also holds the expansion of entities (general and parameter ones) to kMaxEntityText and
// the depth to kMaxXmlDepth. The declaration callbacks stay libxml2's own, so that declared
// entities are known.
void use_tree_builder(xmlSAXHandler& sax);

}  // namespace brisko
