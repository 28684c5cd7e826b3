/*
 * Finds a form-encoded query value: the query is split at "&" and at each pair's first "=", and
 * key and value are read through form_decode as UTF-8. The string overload first cuts off the
 * fragment and starts after the first "?"; the QUrl overload uses the fully encoded query.
 */
#include "query_param.h"

#include <string>
#include <string_view>

#include "common/form_decode.h"

namespace brisko {

namespace {

QString form_decode_text(std::string_view piece) {
    const std::string text = form_decode(piece);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The value of the first pair with that key in a form-encoded query.
QString value_in_query(std::string_view query, const QString& key) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        // Without another "&" the rest becomes empty, which ends the loop.
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // The key is decoded before it is compared, so "pr%69nter" matches "printer".
        if (form_decode_text(pair.substr(0, equals)) != key) continue;
        // A pair without "=" gives a null QString, which compares equal to "".
        return equals == std::string_view::npos ? QString()
                                                : form_decode_text(pair.substr(equals + 1));
    }
    return {};
}

}  // namespace

QString query_param(const QString& address, const QString& key) {
    const QByteArray bytes = address.toUtf8();
    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    // A "?" inside the fragment does not start a query.
    text = text.substr(0, text.find('#'));
    const std::size_t question = text.find('?');
    if (question == std::string_view::npos) return {};
    return value_in_query(text.substr(question + 1), key);
}

QString query_param(const QUrl& address, const QString& key) {
    // Fully encoded, a raw "é" arrives as %C3%A9, so form_decode sees its UTF-8 bytes either way.
    const QByteArray query = address.query(QUrl::FullyEncoded).toUtf8();
    return value_in_query(std::string_view(query.constData(), std::size_t(query.size())), key);
}

}  // namespace brisko
