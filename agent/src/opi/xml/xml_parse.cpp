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
#include "opi/xml/xml_tree_builder.h"
#include "opi/xml/xml_utf8.h"

namespace brisko {

namespace {

// Only the start of a message is searched for its declared character set.
constexpr std::size_t kHeadSize = 200;
constexpr std::string_view kDeclarationOpen = "<?xml";
constexpr std::string_view kEncodingKey = "encoding=";

constexpr int kParseOptions = XML_PARSE_NOENT          // declared entities are expanded ...
                              | XML_PARSE_NONET        // ... but never fetched from the network
                              | XML_PARSE_IGNORE_ENC;  // the text is UTF-8 whatever it declares

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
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

// The length of the XML declaration (with the white space before it) at the start of the text;
// 0 when there is none. The reader never sees it, nor the character set it names.
std::size_t declaration_length(std::string_view text) {
    if (!skip_white_space(text).starts_with(kDeclarationOpen)) return 0;
    const std::size_t close = text.find("?>");
    return close == std::string_view::npos ? 0 : close + 2;
}

PositionShift shift_of(std::string_view removed) {
    PositionShift shift;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < removed.size(); ++i) {
        if (removed[i] == '\n') ++shift.lines, line_start = i + 1;
    }
    for_each_code_point(removed.substr(line_start), [&](char32_t) { ++shift.last_line_chars; });
    return shift;
}

std::string describe(const xmlError& error, const PositionShift& shift) {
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
    auto* record = static_cast<ParseRecord*>(ctxt->_private);
    if (error->level >= XML_ERR_ERROR) record->fail(describe(*error, record->shift));
}

// A terminal has no business pointing us at files or URLs: external entities are refused, and
// the message fails (libxml2 would otherwise quietly leave the reference empty). libxml2 offers
// this hook only process-wide; nothing else in the program uses libxml2.
xmlParserInputPtr refuse_external_entity(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    if (ctxt != nullptr && ctxt->_private != nullptr) {
        static_cast<ParseRecord*>(ctxt->_private)
            ->fail("externe entiteit geweigerd: " + std::string(url != nullptr ? url : ""));
    }
    return nullptr;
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
    ParseRecord record;
    record.shift = shift_of(std::string_view(*text).substr(0, removed));
    ctxt->_private = &record;
    // A structured handler of the context's own: libxml2's default would print to stderr.
    ctxt->sax->serror = record_error;
    use_tree_builder(*ctxt->sax);

    // The document that comes back holds the type declaration only; the tree is the record's.
    const std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        ctxt.get(), body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", kParseOptions));
    if (record.first_error) return Failure{*record.first_error};
    // An undeclared namespace prefix leaves libxml2's document in place: any error fails.
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) {
        const xmlError* last = xmlCtxtGetLastError(ctxt.get());
        return Failure{last != nullptr ? describe(*last, record.shift) : "XML-fout"};
    }
    if (!record.root) return Failure{"geen XML-element"};
    return std::move(*record.root);
}

}  // namespace brisko
