#include "query_param.h"

#include <gtest/gtest.h>

#include <tuple>

namespace brisko {
namespace {

TEST(QueryParam, DecodesAsAnHtmlForm) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://print.x/?id=7&printer=Bon&soort=kassa", "printer", "Bon"},
        {"https://print.x/?id=7&printer=Bon&soort=kassa", "id", "7"},
        // "+" is a blank, "%hh" one byte
        {"?printer=a+b", "printer", "a b"},
        {"?printer=a%2Bb", "printer", "a+b"},
        {"?printer=A%26B", "printer", "A&B"},
        {"?printer=%23%3D%25", "printer", "#=%"},
        {"?printer=%41%62", "printer", "Ab"},
        {"?printer=%C3%A9", "printer", "\u00e9"},
        {"?printer=caf%c3%a9%20%E2%82%AC", "printer", "caf\u00e9 \u20ac"},
        {"?printer=\u00e9", "printer", "\u00e9"},  // unencoded text counts as its UTF-8 bytes
        // a "%" without two hex digits stays
        {"?printer=%zz%4", "printer", "%zz%4"},
        {"?printer=100%", "printer", "100%"},
        // bytes that are no UTF-8: one U+FFFD per ill-formed part
        {"?printer=%FF", "printer", "\ufffd"},
        {"?printer=%E2%82x", "printer", "\ufffdx"},
        {"?printer=%C0%AF", "printer", "\ufffd\ufffd"},
        // keys are decoded the same way and compared exactly
        {"?pr%69nter=X", "printer", "X"},
        {"?p+q=1", "p q", "1"},
        {"?a%3Db=c", "a=b", "c"},
        {"?Printer=X", "printer", ""},
        // pairs: split at "&" and the first "=", empty ones skipped, the first key wins
        {"?a=b=c", "a", "b=c"},
        {"?&&x=1", "x", "1"},
        {"?x=1&&", "x", "1"},
        {"?printer=a&printer=b", "printer", "a"},
        {"?printer=&printer=b", "printer", ""},
        {"?k", "k", ""},
        {"?k&k=2", "k", ""},
        {"?=x", "", "x"},
        // no query, or the "?" sits in the fragment
        {"https://print.x/", "printer", ""},
        {"https://print.x/?", "printer", ""},
        {"https://print.x/?id=1", "printer", ""},
        {"https://print.x/?printer=Y#z", "printer", "Y"},
        {"https://print.x/?x=1#?printer=Y", "printer", ""},
        {"https://print.x/#?printer=Y", "printer", ""},
        {"", "printer", ""},
    };
    for (const auto& [address, key, value] : cases) {
        EXPECT_EQ(query_param(QString::fromUtf8(address), QString::fromUtf8(key)),
                  QString::fromUtf8(value))
            << address << " [" << key << "]";
    }
}

TEST(QueryParam, ReadsAParsedAddressAsTheEngineSentIt) {
    const QUrl encoded(QStringLiteral("https://print.x/?printer=A%26B%20%23%C3%A9+x&soort=%FF"));
    const QUrl raw(QString::fromUtf8("https://print.x/?printer=\u00e9 \u20ac#frag"));

    EXPECT_EQ(query_param(encoded, "printer"), QString::fromUtf8("A&B #\u00e9 x"));
    EXPECT_EQ(query_param(encoded, "soort"), QString::fromUtf8("\ufffd"));
    EXPECT_EQ(query_param(raw, "printer"), QString::fromUtf8("\u00e9 \u20ac"));
    EXPECT_EQ(query_param(QUrl("about:blank"), "printer"), "");
}

}  // namespace
}  // namespace brisko
