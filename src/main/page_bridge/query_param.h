#pragma once

#include <QString>
#include <QUrl>

namespace brisko {

// The value of the first query pair of `address` whose key is `key`, both read as an HTML form
// reads them: "+" is a blank, "%hh" is one byte, and the bytes are UTF-8 with every ill-formed
// part shown as U+FFFD. Pairs are split at "&" and at their first "="; empty pairs are skipped and
// a pair without "=" has an empty value. "" when the address has no query or no such key.
QString query_param(const QString& address, const QString& key);

// The same for a parsed address; its query is read in its fully encoded form, as the engine sent
// it.
QString query_param(const QUrl& address, const QString& key);

}  // namespace brisko
