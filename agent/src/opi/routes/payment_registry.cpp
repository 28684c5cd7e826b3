/*
 * Keeps the payment bookkeeping for the terminal link: id seeding, the current payment with a
 * bounded history, and the JSON status record. create_opi_shared builds the shared state with
 * next_id seeded from the clock. begin_payment, find_payment and record_history work on OpiState
 * and expect the caller to hold the state's mutex. begin_payment refuses while the current payment
 * is "bezig"; otherwise it moves the previous payment into the history and installs a new one
 * under the next id. status_json turns a Betaling into the record that the payment and status
 * routes send. The time and address helpers produce the texts stored in each payment.
 */
#include "opi/routes/payment_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/file_io.h"
#include "net/socket_calls.h"
#include "opi/xml/xml.h"

namespace brisko {

namespace {

// The seconds since the epoch, reduced modulo one million, so the seed always lies between 0 and
// 999999. A clock that reads before the epoch gives 0.
std::int64_t seed_from_clock() {
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<std::int64_t>(now % 1'000'000);
}

}  // namespace

// The XML reader is prepared before any shared state exists. Ids start one above the clock seed,
// because begin_payment increments before it uses the counter.
std::shared_ptr<OpiShared> create_opi_shared(LogCallback log, OpiTimings timings) {
    // The terminal's messages are parsed on worker threads; the library is set up here first.
    prepare_xml_reader();
    auto opi = std::make_shared<OpiShared>();
    opi->log_callback = std::move(log);
    opi->timings = timings;
    opi->state.next_id = seed_from_clock();
    return opi;
}

std::string payment_id_text(std::int64_t id) {
    return std::to_string(id);
}

// The fraction is written with the fewest digits from 3, 6 or 9 that lose nothing, and it is left
// out when it is zero. For example, 250000000 gives ".250", 123456000 gives ".123456" and
// 123456700 gives ".123456700".
std::string format_rfc3339(const std::tm& local, long nanoseconds, long utc_offset_seconds) {
    char text[80];
    const long year = local.tm_year + 1900L;
    // For a negative year the five-character field holds the sign and four digits.
    int n = std::snprintf(text, sizeof text, year < 0 ? "%05ld" : "%04ld", year);
    n += std::snprintf(text + n, sizeof text - n, "-%02d-%02dT%02d:%02d:%02d", local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (nanoseconds % 1'000'000 == 0 && nanoseconds != 0) {
        n += std::snprintf(text + n, sizeof text - n, ".%03ld", nanoseconds / 1'000'000);
    } else if (nanoseconds % 1000 == 0 && nanoseconds != 0) {
        n += std::snprintf(text + n, sizeof text - n, ".%06ld", nanoseconds / 1000);
    } else if (nanoseconds != 0) {
        n += std::snprintf(text + n, sizeof text - n, ".%09ld", nanoseconds);
    }
    if (utc_offset_seconds == 0) {
        std::snprintf(text + n, sizeof text - n, "Z");
    } else {
        // The offset is shown in whole minutes, and any leftover seconds are dropped. For example,
        // -16200 seconds is 270 minutes, which gives "-04:30".
        const long minutes = std::labs(utc_offset_seconds) / 60;
        std::snprintf(text + n, sizeof text - n, "%c%02ld:%02ld",
                      utc_offset_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
    return text;
}

std::string now_rfc3339() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto whole = floor<seconds>(now);
    const std::time_t since_epoch = system_clock::to_time_t(whole);
    const std::tm local = local_time(since_epoch);
    // The local time read as if it were UTC, less the real instant: the offset of that moment.
    const sys_days day = year{local.tm_year + 1900} /
                         month{static_cast<unsigned>(local.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
    const auto as_utc = day.time_since_epoch() + hours{local.tm_hour} + minutes{local.tm_min} +
                        seconds{local.tm_sec};
    // For example, at 08:00 UTC in a zone showing 10:00 local time, the local fields read as UTC
    // lie 7200 seconds ahead, which gives "+02:00".
    const long offset = static_cast<long>((as_utc - whole.time_since_epoch()).count());
    // The nanoseconds are the part of the instant below the whole second, so they always fall
    // between 0 and 999999999.
    return format_rfc3339(local, static_cast<long>(duration_cast<nanoseconds>(now - whole).count()),
                          offset);
}

std::string terminal_addr_text(std::string_view ip, std::uint16_t port) {
    const std::string text(ip);
    in6_addr ignored{};
    const bool ipv6 = inet_pton(AF_INET6, text.c_str(), &ignored) == 1;
    return (ipv6 ? "[" + text + "]" : text) + ":" + std::to_string(port);
}

// The abort flag plays no part, so a payment whose abort was asked for stays busy until its status
// changes.
bool payment_busy(const OpiState& state) {
    return state.current && state.current->status == "bezig";
}

// When it refuses, it returns before touching next_id, so a refused request uses up no id.
std::optional<Betaling> begin_payment(OpiState& state, std::string bedrag, std::string referentie,
                                      std::string terminal_addr) {
    if (payment_busy(state)) return std::nullopt;
    state.next_id += 1;
    Betaling payment;
    payment.id = payment_id_text(state.next_id);
    payment.bedrag = std::move(bedrag);
    payment.referentie = std::move(referentie);
    payment.gestart = now_rfc3339();
    payment.terminal_addr = std::move(terminal_addr);
    payment.started = std::chrono::steady_clock::now();
    // The previous payment, which can only be finished here, leaves `current` for the history
    // before the new one takes its place.
    if (state.current) record_history(state, std::move(*state.current));
    state.current = payment;
    return payment;
}

// A current payment wins over a history entry with the same id. An empty id means only the current
// one. The pointer refers into the state, so it holds only while the lock is held and the state is
// unchanged.
const Betaling* find_payment(const OpiState& state, std::string_view id) {
    if (state.current && (id.empty() || id == state.current->id)) return &*state.current;
    if (id.empty()) return nullptr;
    const auto it = state.history.find(std::string(id));
    return it == state.history.end() ? nullptr : &it->second;
}

void record_history(OpiState& state, Betaling payment) {
    const std::string id = payment.id;
    // insert_or_assign replaces an entry with the same id instead of adding a second one.
    state.history.insert_or_assign(id, std::move(payment));
    if (state.history.size() <= HISTORY_LIMIT) return;
    // This is a linear scan by start time; the history holds at most HISTORY_LIMIT plus one
    // entries when it runs.
    const auto earliest = std::min_element(
        state.history.begin(), state.history.end(),
        [](const auto& a, const auto& b) { return a.second.started < b.second.started; });
    state.history.erase(earliest);
}

// The ten keys listed first are always present. Each text in optional_texts is added only when it
// is not empty. nlohmann::json keeps object keys sorted, so the dumped record lists them in byte
// order.
nlohmann::json status_json(const Betaling& payment) {
    nlohmann::json record = {
        {"id", payment.id},
        {"bedrag", payment.bedrag},
        {"referentie", payment.referentie},
        {"status", payment.status},
        {"bericht", payment.bericht},
        {"berichtNr", payment.berichtNr},
        {"bonnen", nlohmann::json::array()},
        {"afbrekenGevraagd", payment.afbrekenGevraagd},
        {"gestart", payment.gestart},
        {"beeindigd", payment.beeindigd},
    };
    // Pointers to the fields, so the loop below can test them without copying the strings.
    const std::pair<const char*, const std::string*> optional_texts[] = {
        {"resultaat", &payment.resultaat},     {"fout", &payment.fout},
        {"terminalId", &payment.terminalId},   {"kaartmerk", &payment.kaartmerk},
        {"kaartnummer", &payment.kaartnummer}, {"autorisatie", &payment.autorisatie},
    };
    for (const auto& [key, text] : optional_texts) {
        if (!text->empty()) record[key] = *text;
    }
    for (const auto& bon : payment.bonnen) {
        record["bonnen"].push_back({{"doel", bon->doel}, {"regels", bon->regels}});
    }
    // Only the question and the command go out; the answer channel is never part of the record.
    if (payment.invoer) {
        record["invoer"] = {{"vraag", payment.invoer->vraag},
                            {"commando", payment.invoer->commando}};
    }
    return record;
}

}  // namespace brisko
