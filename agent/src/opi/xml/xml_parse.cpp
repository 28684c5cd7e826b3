#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>
#include <optional>

#include "common/lower_case.h"
#include "common/utf8.h"
#include "opi/xml/xml.h"
#include "opi/xml/xml_utf8.h"

namespace brisko {

namespace {

// Only the start of a message is searched for its declared character set.
constexpr std::size_t kHeadSize = 200;
constexpr std::string_view kDeclarationOpen = "<?xml";
constexpr std::string_view kEncodingKey = "encoding=";

// libxml2 refuses elements nested more than this many levels below the root (without
// XML_PARSE_HUGE); the conversion holds to the same bound, which also covers depth that entity
// expansion builds up past libxml2's own count.
constexpr int kMaxDepth = 256;

constexpr int kParseOptions = XML_PARSE_NOENT          // declared entities are expanded ...
                              | XML_PARSE_NONET        // ... but never fetched from the network
                              | XML_PARSE_IGNORE_ENC;  // the text is UTF-8 whatever it declares

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// The text after its leading (Unicode) white space.
std::string_view skip_white_space(std::string_view valid_utf8) {
    const std::string_view trimmed = trim_unicode_whitespace(valid_utf8);
    if (trimmed.empty()) return {};
    return valid_utf8.substr(static_cast<std::size_t>(trimmed.data() - valid_utf8.data()));
}

// The character set named by an XML declaration at the start of the message, lower-cased; none
// when there is no declaration there or it names none.
std::optional<std::string> declared_charset(std::string_view message) {
    const std::string head = lower_case_utf8(lossy_utf8(message.substr(0, kHeadSize)));
    if (!skip_white_space(head).starts_with(kDeclarationOpen)) return std::nullopt;
    const std::size_t at = head.find(kEncodingKey);
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(head).substr(at + kEncodingKey.size());
    rest = skip_white_space(rest.substr(0, rest.find(kEncodingKey)));
    if (rest.empty()) return std::nullopt;
    // Whatever character follows is the quote, and the name runs to its twin or to the end.
    const std::string_view quote = rest.substr(0, first_code_point(rest).length);
    rest.remove_prefix(quote.size());
    return std::string(rest.substr(0, rest.find(quote)));
}

bool is_latin1_name(std::string_view name) {
    // The windows-1252 names are read as ISO-8859-1 too: 0x80..0x9F stay U+0080..U+009F.
    return name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "latin-1" ||
           name == "windows-1252" || name == "cp1252";
}

// The whole message as UTF-8 text, by the character set it declares.
Expected<std::string> decode_message(std::string_view message) {
    const auto name = declared_charset(message);
    if (!name || name->empty() || *name == "utf-8" || *name == "utf8") {
        if (!is_valid_utf8(message)) return Failure{"ongeldige UTF-8"};
        return std::string(message);
    }
    if (is_latin1_name(*name)) {
        std::string text;
        text.reserve(message.size() * 2);
        for (const char byte : message) append_utf8(text, static_cast<unsigned char>(byte));
        return text;
    }
    return Failure{"onbekende tekenset " + *name};
}

// Where the reader's text starts within the decoded message, to report its error positions
// against the message as sent.
struct Shift {
    int lines = 0;            // line feeds removed
    int last_line_chars = 0;  // characters removed from what is now the reader's first line
};

// The length of the XML declaration (with the white space before it) at the start of the text;
// 0 when there is none. The reader never sees it, nor the character set it names.
std::size_t declaration_length(std::string_view text) {
    if (!skip_white_space(text).starts_with(kDeclarationOpen)) return 0;
    const std::size_t close = text.find("?>");
    return close == std::string_view::npos ? 0 : close + 2;
}

Shift shift_of(std::string_view removed) {
    Shift shift;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < removed.size(); ++i) {
        if (removed[i] == '\n') ++shift.lines, line_start = i + 1;
    }
    for_each_code_point(removed.substr(line_start), [&](char32_t) { ++shift.last_line_chars; });
    return shift;
}

// The first error of a parse, kept per parser context so that parses on several threads never
// see each other's messages.
struct ParseErrors {
    Shift shift;
    std::optional<std::string> first;
};

std::string describe(const xmlError& error, const Shift& shift) {
    std::string text = error.message != nullptr ? error.message : "XML-fout";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (error.line > 0) {
        const int line = error.line + shift.lines;
        int column = error.int2;
        if (column > 0 && error.line == 1) column += shift.last_line_chars;
        text += " (line " + std::to_string(line);
        if (column > 0) text += ", column " + std::to_string(column);
        text += ')';
    }
    return text;
}

void record_error(void* user_data, xmlErrorPtr error) {
    // libxml2 hands over the context's userData, which is the context itself; the parsers it
    // makes for entity content carry our record along in _private.
    const auto* ctxt = static_cast<const xmlParserCtxt*>(user_data);
    if (ctxt == nullptr || ctxt->_private == nullptr || error == nullptr) return;
    auto* errors = static_cast<ParseErrors*>(ctxt->_private);
    if (error->level >= XML_ERR_ERROR && !errors->first)
        errors->first = describe(*error, errors->shift);
}

// A terminal has no business pointing us at files or URLs: external entities are refused, and
// the message fails (libxml2 would otherwise quietly leave the reference empty). libxml2 offers
// this hook only process-wide; nothing else in the program uses libxml2.
xmlParserInputPtr refuse_external_entity(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    if (ctxt != nullptr && ctxt->_private != nullptr) {
        auto* errors = static_cast<ParseErrors*>(ctxt->_private);
        if (!errors->first) {
            errors->first = "externe entiteit geweigerd: " + std::string(url != nullptr ? url : "");
        }
    }
    return nullptr;
}

// Appends the character data of a node list to `text` and its elements to `children`.
bool convert_children(const xmlNode* node, XmlElement& element, int depth);

bool convert(const xmlNode* node, XmlElement& element, int depth) {
    if (depth > kMaxDepth) return false;
    element.name = reinterpret_cast<const char*>(node->name);
    // Namespace declarations live in nsDef, never among the properties.
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        std::unique_ptr<xmlChar, XmlCharFree> value(
            xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr)));
        element.attributes.emplace_back(reinterpret_cast<const char*>(attr->name),
                                        value ? reinterpret_cast<const char*>(value.get()) : "");
    }
    return convert_children(node->children, element, depth);
}

bool convert_children(const xmlNode* node, XmlElement& element, int depth) {
    for (; node != nullptr; node = node->next) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                element.children.emplace_back();
                if (!convert(node, element.children.back(), depth + 1)) return false;
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (node->content != nullptr)
                    element.text += reinterpret_cast<const char*>(node->content);
                break;
            default:  // comments, processing instructions
                break;
        }
    }
    return true;
}

}  // namespace

void prepare_xml_reader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external_entity);
    });
}

Expected<XmlElement> parse_xml(std::string_view message) {
    auto text = decode_message(message);
    if (!text) return Failure{text.error()};
    const std::size_t removed = declaration_length(*text);
    const std::string_view body = std::string_view(*text).substr(removed);
    if (body.size() > INT_MAX) return Failure{"XML-bericht te groot"};

    prepare_xml_reader();
    std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return Failure{"XML-lezer kan niet starten"};
    ParseErrors errors{shift_of(std::string_view(*text).substr(0, removed)), std::nullopt};
    ctxt->_private = &errors;
    // A structured handler of the context's own: libxml2's default would print to stderr.
    ctxt->sax->serror = record_error;

    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", kParseOptions));
    // An undeclared namespace prefix leaves libxml2's document in place: any error fails.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed || errors.first) {
        if (errors.first) return Failure{*errors.first};
        const xmlError* last = xmlCtxtGetLastError(ctxt.get());
        return Failure{last != nullptr ? describe(*last, errors.shift) : "XML-fout"};
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) return Failure{"geen XML-element"};
    XmlElement element;
    if (!convert(root, element, 0)) {
        return Failure{"XML te diep genest (meer dan " + std::to_string(kMaxDepth) +
                       " niveaus onder de wortel)"};
    }
    return element;
}

}  // namespace brisko
