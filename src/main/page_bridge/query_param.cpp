#include "query_param.h"

#include <string>
#include <string_view>

#include "common/utf8.h"

namespace brisko {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One key or value of a form: a "%" without two hex digits after it stays as it is.
QString form_decode(std::string_view piece) {
    std::string bytes;
    bytes.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            bytes += ' ';
            continue;
        }
        if (c == '%' && i + 2 < piece.size()) {
            const int high = hex_digit(piece[i + 1]);
            const int low = hex_digit(piece[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += c;
    }
    const std::string text = lossy_utf8(bytes);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The value of the first pair with that key in a form-encoded query.
QString value_in_query(std::string_view query, const QString& key) {
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        if (form_decode(pair.substr(0, equals)) != key) continue;
        return equals == std::string_view::npos ? QString() : form_decode(pair.substr(equals + 1));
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
    const QByteArray query = address.query(QUrl::FullyEncoded).toUtf8();
    return value_in_query(std::string_view(query.constData(), std::size_t(query.size())), key);
}

}  // namespace brisko
