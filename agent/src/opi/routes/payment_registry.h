#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "opi/opi_shared.h"

namespace brisko {

inline constexpr std::size_t HISTORY_LIMIT = 20;

// The decimal text of a payment id.
std::string payment_id_text(std::int64_t id);

// The local time now as "2026-07-01T08:00:00.250+02:00" ("Z" for a zero offset).
std::string now_rfc3339();

// The same form for a given local time, its nanoseconds and its offset from UTC in seconds.
std::string format_rfc3339(const std::tm& local, long nanoseconds, long utc_offset_seconds);

// "ip:port", with an IPv6 address in square brackets.
std::string terminal_addr_text(std::string_view ip, std::uint16_t port);

// A payment is in progress exactly when the current one has the status "bezig".
bool payment_busy(const OpiState& state);

// With the lock held: registers a new payment and returns a copy of it, or nothing when a payment
// is in progress.
std::optional<Betaling> begin_payment(OpiState& state, std::string bedrag, std::string referentie,
                                      std::string terminal_addr);

// With the lock held: the current payment for an empty or matching id, else the history's entry.
const Betaling* find_payment(const OpiState& state, std::string_view id);

// With the lock held: keeps a payment that leaves `current`, evicting the earliest started one
// beyond HISTORY_LIMIT.
void record_history(OpiState& state, Betaling payment);

// The status record the routes send.
nlohmann::json status_json(const Betaling& payment);

}  // namespace brisko
