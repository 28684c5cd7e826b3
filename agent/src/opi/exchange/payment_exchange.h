#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/expected.h"
#include "opi/opi_shared.h"
#include "opi/xml/xml.h"

namespace brisko {

// How many abort exchanges run at once in the whole process. Each holds a thread and a
// connection for up to its reply time; one per payment says all there is to say, and a page that
// aborts payment after payment must not pile them up.
inline constexpr int kMaxAbortExchanges = 4;

// An exchange that brought no reply; `sent` says whether the request had left completely.
struct ExchangeFailure {
    std::string text;
    bool sent = false;
};

using ExchangeResult = std::variant<std::string, ExchangeFailure>;

// Connects to the terminal, sends one request and reads one reply before `reply_limit`, counted
// from the moment the request has gone.
ExchangeResult exchange_with_terminal(OpiShared& opi, std::string_view address,
                                      std::string_view request,
                                      std::chrono::milliseconds reply_limit);

// The local time now as "2025-03-14T10:15:30".
std::string pos_timestamp();

// The two requests the till sends to the terminal, byte for byte.
std::string card_payment_request(std::string_view id, std::string_view amount,
                                 std::string_view timestamp);
std::string abort_request(std::string_view id, std::string_view timestamp);

// What the exchange came to, as the payment's outcome: a failure, or the parsed reply.
using PaymentReply = std::variant<ExchangeFailure, Expected<XmlElement>>;

// Sets status, resultaat, fout and the card fields of the payment from the reply.
void apply_payment_outcome(Betaling& payment, const PaymentReply& reply);

// Thread bodies, and the detached threads that run them. A spawn answers false when no thread
// could be started; nothing runs then.
void run_payment(std::string id, std::string terminal_addr, std::string bedrag,
                 std::shared_ptr<OpiShared> opi);
void send_abort(std::string id, std::string terminal_addr, std::shared_ptr<OpiShared> opi);
bool spawn_payment_thread(std::string id, std::string terminal_addr, std::string bedrag,
                          std::shared_ptr<OpiShared> opi);
bool spawn_abort_thread(std::string id, std::string terminal_addr, std::shared_ptr<OpiShared> opi);

// Marks the abort exchange of payment `id` as ended, so that a further abort may start one and
// its place among kMaxAbortExchanges is free.
void end_abort(OpiShared& opi, const std::string& id);

}  // namespace brisko
