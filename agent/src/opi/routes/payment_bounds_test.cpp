#include "opi/routes/payment_bounds.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(PaymentBounds, KeepsAtMost64Receipts) {
    Betaling payment;
    for (std::size_t i = 0; i < kMaxReceipts; ++i) {
        EXPECT_FALSE(keep_receipt(payment, "Printer", {"Bon " + std::to_string(i)}));
    }
    EXPECT_EQ(payment.bonnen.size(), kMaxReceipts);
    EXPECT_TRUE(keep_receipt(payment, "Printer", {"te veel"}));   // the first one left out: log it
    EXPECT_FALSE(keep_receipt(payment, "Printer", {"nog een"}));  // and only that one
    EXPECT_EQ(payment.bonnen.size(), kMaxReceipts);
    EXPECT_EQ(payment.bonnen.back()->regels[0], "Bon 63");
}

TEST(PaymentBounds, KeepsAtMostOneMebibyteOfReceipts) {
    const std::vector<std::string> half = {std::string(kMaxReceiptBytes / 2 - 100, 'x')};
    Betaling payment;
    EXPECT_FALSE(keep_receipt(payment, "Printer", half));
    EXPECT_FALSE(keep_receipt(payment, "Printer", half));
    EXPECT_TRUE(keep_receipt(payment, "Printer", {std::string(200, 'y')}));
    EXPECT_EQ(payment.bonnen.size(), 2u);
    // Once full, a small receipt is left out as well: the receipts stay a prefix of what printed.
    EXPECT_FALSE(keep_receipt(payment, "Printer", {"z"}));
    EXPECT_EQ(payment.bonnen.size(), 2u);

    // A single receipt above the bound, or one of a million empty lines, is left out whole.
    Betaling other;
    EXPECT_TRUE(keep_receipt(other, "Printer", {std::string(kMaxReceiptBytes + 1, 'x')}));
    Betaling lines;
    EXPECT_TRUE(keep_receipt(lines, "Printer", std::vector<std::string>(kMaxReceiptBytes / 2)));
    EXPECT_TRUE(other.bonnen.empty());
    EXPECT_TRUE(lines.bonnen.empty());
}

TEST(PaymentBounds, TerminalTextsAreCutAtACharacterBoundary) {
    EXPECT_EQ(bounded_terminal_text("Kaart insteken"), "Kaart insteken");
    EXPECT_EQ(bounded_terminal_text(std::string(kMaxTerminalTextBytes, 'a')).size(),
              kMaxTerminalTextBytes);
    // A two-byte é straddling the bound is dropped whole, never split.
    const std::string text = std::string(kMaxTerminalTextBytes - 1, 'a') + "\xC3\xA9" + "b";
    EXPECT_EQ(bounded_terminal_text(text), std::string(kMaxTerminalTextBytes - 1, 'a'));
}

}  // namespace
}  // namespace brisko
