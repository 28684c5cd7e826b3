#include "opi/xml/xml_tree_builder.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <string_view>

namespace brisko {

namespace {

std::string_view text_of(const xmlChar* begin, const xmlChar* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

ParseRecord& record_of(void* ctx) {
    return *static_cast<ParseRecord*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

// Ends the parse with our own error; the contexts of outer entity levels end at their next
// entity lookup, and every callback after this one is ignored.
void stop(void* ctx, ParseRecord& record, std::string text) {
    record.fail(std::move(text));
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// Counts entity text about to be expanded; false (and the parse stopped) beyond the bound.
bool spend_entity_text(void* ctx, ParseRecord& record, std::size_t bytes) {
    if (bytes <= kMaxEntityText - record.entity_text) {
        record.entity_text += bytes;
        return true;
    }
    stop(ctx, record,
         "entiteiten geven samen meer dan " + std::to_string(kMaxEntityText) + " bytes tekst");
    return false;
}

// A declaration looks its own entity up once, to store its raw text beside it; nothing is
// expanded then. Every later lookup finds that raw text stored.
bool is_declarations_own_lookup(void* ctx, const xmlEntity& entity) {
    const xmlParserInputState state = static_cast<xmlParserCtxt*>(ctx)->instate;
    return (state == XML_PARSER_ENTITY_DECL || state == XML_PARSER_ENTITY_VALUE) &&
           entity.orig == nullptr;
}

// Charges the entity that libxml2 is about to expand against the message's bound; the entity, or
// null (and the parse stopped) beyond the bound or after an earlier error.
xmlEntityPtr charged(void* ctx, xmlEntityPtr entity) {
    ParseRecord& record = record_of(ctx);
    if (record.first_error) {
        xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
        return nullptr;
    }
    if (entity != nullptr && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY &&
        !is_declarations_own_lookup(ctx, *entity) &&
        !spend_entity_text(ctx, record, static_cast<std::size_t>(entity->length))) {
        return nullptr;
    }
    return entity;
}

// Every reference to a declared entity comes here before libxml2 expands it, also the references
// inside another entity's text and inside attribute values: what they add up to is the
// expansion of the message, held to a bound so that a small message cannot fill memory.
xmlEntityPtr get_entity(void* ctx, const xmlChar* name) {
    return charged(ctx, xmlSAX2GetEntity(ctx, name));
}

// The same for parameter entities: a reference in the document type pushes the entity's text, and
// one inside an entity value copies it into that value, so that values built of references to
// large values can grow the declarations far beyond the message.
xmlEntityPtr get_parameter_entity(void* ctx, const xmlChar* name) {
    return charged(ctx, xmlSAX2GetParameterEntity(ctx, name));
}

void start_element(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                   const xmlChar**, int nb_attributes, int nb_defaulted,
                   const xmlChar** attributes) {
    ParseRecord& record = record_of(ctx);
    if (record.first_error) return;
    XmlElement* element = nullptr;
    if (record.open.empty()) {
        if (record.root) return;  // libxml2 reports a second root itself
        element = &record.root.emplace();
    } else {
        if (record.open.size() > kMaxXmlDepth) {
            stop(ctx, record,
                 "XML te diep genest (meer dan " + std::to_string(kMaxXmlDepth) +
                     " niveaus onder de wortel)");
            return;
        }
        element = &record.open.back()->children.emplace_back();
    }
    element->name = reinterpret_cast<const char*>(localname);
    // Five pointers per attribute: local name, prefix, URI, value, end of value. Namespace
    // declarations come apart from them; the defaulted attributes, last, stay out of the tree.
    for (int i = 0; i < nb_attributes - nb_defaulted; ++i) {
        const xmlChar* const* attribute = attributes + 5 * i;
        element->attributes.emplace_back(reinterpret_cast<const char*>(attribute[0]),
                                         text_of(attribute[3], attribute[4]));
    }
    record.open.push_back(element);
}

void end_element(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    ParseRecord& record = record_of(ctx);
    if (record.first_error || record.open.empty()) return;
    record.open.pop_back();
}

// Character data, CDATA sections and resolved references alike.
void characters(void* ctx, const xmlChar* text, int length) {
    ParseRecord& record = record_of(ctx);
    if (record.first_error || record.open.empty()) return;
    record.open.back()->text.append(reinterpret_cast<const char*>(text),
                                    static_cast<std::size_t>(length));
}

}  // namespace

void use_tree_builder(xmlSAXHandler& sax) {
    sax.getEntity = get_entity;
    sax.getParameterEntity = get_parameter_entity;
    sax.startElementNs = start_element;
    sax.endElementNs = end_element;
    sax.characters = characters;
    sax.ignorableWhitespace = characters;
    sax.cdataBlock = characters;
    // No DOM tree: libxml2 then parses an entity's text anew, through these callbacks, at every
    // reference, and so every expansion passes get_entity.
    sax.reference = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
}

}  // namespace brisko
