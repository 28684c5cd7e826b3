/*
 * Checks that the page copy's bound counts UTF-8 bytes, and that read_page_copy maps html,
 * failures and a non-map value to the right result.
 */
#include "main/silent_print/page_copy.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include "main/page_bridge/page_copy_script.h"

namespace brisko {
namespace {

TEST(PageCopy, TheBoundIsOnTheBytesOfUtf8) {
    const QString two_bytes(QChar(0x00E9));
    const QString three_bytes(QChar(0x20AC));
    const QString pair = QString::fromUtf8("\xF0\x9F\xA7\xBE");
    const QString lone(QChar(0xD800));
    const struct {
        QString text;
        qsizetype bytes;
    } cases[] = {
        {QStringLiteral("bon"), 3},
        {two_bytes, 2},
        {three_bytes, 3},
        {pair, 4},
        {QStringLiteral("a") + two_bytes + three_bytes + pair, 10},
        // Half a pair is counted as the three bytes of the character that stands for it.
        {lone + QStringLiteral("a"), 4},
        {pair.left(1), 3},
        {pair.right(1) + pair.left(1), 6},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_size(c.text), c.bytes) << c.bytes;

    const auto read = [](const QVariantMap& taken) { return read_page_copy(taken).value(); };
    // Within the bound in UTF-16 units, beyond it in bytes.
    const PageCopy large =
        read({{QStringLiteral("document"), 7.5},
              {QStringLiteral("html"), two_bytes.repeated(kPageCopyLimit / 2 + 1)}});
    EXPECT_EQ(large.failure, kPageTooLarge);
    EXPECT_TRUE(large.html.isEmpty());
    EXPECT_EQ(large.time_origin, 7.5);
    // 2 × (kPageCopyLimit / 2) bytes never exceeds the limit, so this copy is kept whole.
    const PageCopy whole = read({{QStringLiteral("html"), two_bytes.repeated(kPageCopyLimit / 2)}});
    EXPECT_EQ(whole.failure, "");
    EXPECT_EQ(whole.html.size(), kPageCopyLimit / 2);
    EXPECT_EQ(read({{QStringLiteral("failure"), QStringLiteral("large")}}).failure, kPageTooLarge);
    EXPECT_EQ(read({{QStringLiteral("failure"), QStringLiteral("failed")}}).failure,
              kPageNotCopied);
    EXPECT_FALSE(read_page_copy(QVariant()));
}

}  // namespace
}  // namespace brisko
