#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "opi/opi_shared.h"

namespace brisko {

// What one payment keeps of the terminal's output, so that a terminal that prints without end
// cannot grow the service or its status replies without end.
inline constexpr std::size_t kMaxReceipts = 64;
inline constexpr std::size_t kMaxReceiptBytes = 1 << 20;  // all receipts of one payment together
inline constexpr std::size_t kMaxTerminalTextBytes =
    4096;  // a display text, a question, a card field

// The text cut to kMaxTerminalTextBytes at a character boundary.
std::string bounded_terminal_text(std::string text);

// What a receipt weighs against kMaxReceiptBytes: its bytes, and a little per line for the
// quotes and commas it costs in a status reply.
std::size_t receipt_weight(std::string_view target, const std::vector<std::string>& lines);

// Keeps the receipt when it fits within the bounds; once one did not fit, none is kept any more.
// True for the first receipt that was not kept, so that the caller logs it once.
bool keep_receipt(Betaling& payment, const std::string& target,
                  const std::vector<std::string>& lines);

}  // namespace brisko
