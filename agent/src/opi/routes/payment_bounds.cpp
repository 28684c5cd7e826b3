/*
 * Bounds what one payment keeps of the terminal's output. Display texts are cut at a UTF-8
 * character boundary. Receipts are weighed by their bytes plus a fixed cost per line, and kept in
 * print order until the first one that does not fit. After that the payment stops keeping receipts
 * altogether.
 */
#include "opi/routes/payment_bounds.h"

namespace brisko {

namespace {

// The extra weight each receipt line adds on top of its bytes.
constexpr std::size_t kLineCost = 4;

}  // namespace

std::string bounded_terminal_text(std::string text) {
    if (text.size() <= kMaxTerminalTextBytes) return text;
    std::size_t end = kMaxTerminalTextBytes;
    // Back to the start of the character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

std::size_t receipt_weight(std::string_view target, const std::vector<std::string>& lines) {
    std::size_t weight = target.size();
    for (const std::string& line : lines) weight += line.size() + kLineCost;
    return weight;
}

bool keep_receipt(Betaling& payment, const std::string& target,
                  const std::vector<std::string>& lines) {
    if (payment.receipts_full) return false;
    const std::size_t weight = receipt_weight(target, lines);
    // Comparing against the room left, rather than adding the weight to the bytes already used,
    // cannot overflow. receipt_bytes never exceeds kMaxReceiptBytes, because it only grows when a
    // receipt fits. Example: two receipts of 524188 'x' bytes each to "Printer" weigh 524199
    // apiece, leaving 178 bytes. A third receipt of 200 bytes weighs 211, so it is refused.
    if (payment.bonnen.size() < kMaxReceipts &&
        weight <= kMaxReceiptBytes - payment.receipt_bytes) {
        payment.bonnen.push_back(std::make_shared<const Bon>(Bon{target, lines}));
        payment.receipt_bytes += weight;
        return false;
    }
    // The flag is sticky. Later receipts are refused at the first check, so the kept receipts stay
    // a prefix of what was printed, and the true return happens only once.
    payment.receipts_full = true;
    return true;
}

}  // namespace brisko
