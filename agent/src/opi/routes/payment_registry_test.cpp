/*
 * Checks the payment registry. It covers the keys and byte-ordered layout of status records, and
 * registering one payment at a time with ids counted up from the seed. It also checks the
 * twenty-entry history and lookup by id, address and timestamp formatting, clock seeding, and
 * payment_in_progress following the current payment's status. Each test builds its own OpiState or
 * OpiShared. The only setting that stays changed for later tests is the TZ variable set by the
 * timestamp test.
 */
#include "opi/routes/payment_registry.h"

#include <gtest/gtest.h>

#include <thread>

#include "opi/routes/services.h"

namespace brisko {
namespace {

// Collects the keys in iteration order, so a comparison also checks their order.
std::vector<std::string> keys_of(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(PaymentRegistry, NewPaymentRecordHasExactlyItsKeys) {
    OpiState state;
    state.next_id = 750123;
    // The seed is 750123, and begin_payment increments before it assigns, so the first id is
    // "750124".
    const auto payment = begin_payment(state, "12.50", " ref ", "192.168.1.20:4101");
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->id, "750124");
    const auto record = status_json(*payment);
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"afbrekenGevraagd", "bedrag", "beeindigd",
                                                         "bericht", "berichtNr", "bonnen",
                                                         "gestart", "id", "referentie", "status"}));
    // A payment that has not ended still carries the default end time of its record.
    EXPECT_EQ(record["beeindigd"], "0001-01-01T00:00:00Z");
    EXPECT_EQ(record["referentie"], " ref ");
    EXPECT_EQ(record["status"], "bezig");
    EXPECT_EQ(record["bonnen"], nlohmann::json::array());
    // A second payment is refused while the first is "bezig", and the counter stays at 750124.
    EXPECT_EQ(begin_payment(state, "1.00", "", "x"), std::nullopt);  // one at a time
    EXPECT_EQ(state.next_id, 750124);
}

// A record filled in by hand. gestart stays empty because begin_payment never ran, and kaartmerk
// is left out because it is empty.
TEST(PaymentRegistry, FilledRecordListsEveryKeyInByteOrder) {
    Betaling payment;
    payment.id = "7", payment.bedrag = "1.00", payment.status = "geslaagd";
    payment.resultaat = "Success", payment.fout = "f", payment.terminalId = "T1";
    payment.kaartmerk = "", payment.kaartnummer = "1234", payment.autorisatie = "A";
    payment.bonnen = {std::make_shared<const Bon>(Bon{"Printer", {"a", " b "}})};
    payment.invoer = Invoer{std::nullopt, "Vraag?", "GetConfirmation"};
    const std::string body = status_json(payment).dump();
    EXPECT_EQ(body,
              R"({"afbrekenGevraagd":false,"autorisatie":"A","bedrag":"1.00",)"
              R"("beeindigd":"0001-01-01T00:00:00Z","bericht":"","berichtNr":0,)"
              R"("bonnen":[{"doel":"Printer","regels":["a"," b "]}],"fout":"f","gestart":"",)"
              R"("id":"7","invoer":{"commando":"GetConfirmation","vraag":"Vraag?"},)"
              R"("kaartnummer":"1234","referentie":"","resultaat":"Success","status":"geslaagd",)"
              R"("terminalId":"T1"})");
}

// Twenty-two payments are each marked finished. Each new one pushes the previous one into the
// history, so 21 enter it and the earliest started, id 1, is evicted. That leaves ids 2 to 21 in
// the history and 22 current.
TEST(PaymentRegistry, HistoryKeepsTheLastTwentyAndFindsByID) {
    OpiState state;
    state.next_id = 0;
    for (int i = 1; i <= 22; ++i) {
        ASSERT_TRUE(begin_payment(state, "1.00", "", "a"));
        state.current->status = "geslaagd";
    }
    EXPECT_EQ(state.history.size(), HISTORY_LIMIT);
    EXPECT_EQ(find_payment(state, "1"), nullptr);
    for (int i = 2; i <= 21; ++i) {
        const Betaling* found = find_payment(state, std::to_string(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->id, std::to_string(i));
    }
    EXPECT_EQ(find_payment(state, "22"), &*state.current);
    // A finished payment stays current until the next one begins, so an empty id still finds it.
    EXPECT_EQ(find_payment(state, ""), &*state.current);  // finished, still current
    EXPECT_EQ(find_payment(state, "23"), nullptr);
}

// Lookup with no current payment and an empty id gives null. When the history and `current` share
// an id, `current` is found.
TEST(PaymentRegistry, FindWithoutCurrentAndStaleHistory) {
    OpiState state;
    EXPECT_EQ(find_payment(state, ""), nullptr);
    Betaling stale;
    stale.id = "5";
    stale.status = "stale";
    state.history["5"] = stale;
    Betaling current;
    current.id = "5";
    state.current = current;
    EXPECT_EQ(find_payment(state, "5"), &*state.current);
}

TEST(PaymentRegistry, TerminalAddressText) {
    EXPECT_EQ(terminal_addr_text("192.168.1.20", 4101), "192.168.1.20:4101");
    EXPECT_EQ(terminal_addr_text("fe80::1", 4101), "[fe80::1]:4101");
    EXPECT_EQ(terminal_addr_text("::ffff:10.0.0.1", 1), "[::ffff:10.0.0.1]:1");
}

TEST(PaymentRegistry, Rfc3339Forms) {
    std::tm local{};
    local.tm_year = 2026 - 1900, local.tm_mon = 11, local.tm_mday = 14;
    local.tm_hour = 23, local.tm_min = 55, local.tm_sec = 1;
    // These show the three fraction widths, a positive and a negative offset, and the zero offset
    // written as "Z".
    EXPECT_EQ(format_rfc3339(local, 123456700, 3600), "2026-12-14T23:55:01.123456700+01:00");
    EXPECT_EQ(format_rfc3339(local, 250000000, 7200), "2026-12-14T23:55:01.250+02:00");
    EXPECT_EQ(format_rfc3339(local, 123456000, -16200), "2026-12-14T23:55:01.123456-04:30");
    EXPECT_EQ(format_rfc3339(local, 0, 0), "2026-12-14T23:55:01Z");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_TRUE(now_rfc3339().ends_with("Z")) << now_rfc3339();
}

TEST(PaymentRegistry, IdsAreSeededFromTheClock) {
    const auto opi = create_opi_shared(LogCallback());
    // The seed is the clock's seconds modulo one million, read again here a moment later.
    const std::int64_t expected = std::time(nullptr) % 1'000'000;
    // The clock may tick between the two reads.
    EXPECT_LE(expected - opi->state.next_id, 1);
    // A fresh shared state has the default framing "len4" and no device listener.
    EXPECT_EQ(opi->state.framing, "len4");
    EXPECT_FALSE(opi->state.listener);
}

// payment_in_progress is false before the services have an agent. It stays true after an abort
// request and turns false once the status leaves "bezig".
TEST(PaymentInProgress, FollowsTheCurrentPaymentsStatus) {
    Services services;
    EXPECT_FALSE(payment_in_progress(services));  // services not started
    const auto opi = create_opi_shared(LogCallback());
    services.agent = AgentHandle{"https://k.test", LogCallback(), opi};
    EXPECT_FALSE(payment_in_progress(services));
    begin_payment(opi->state, "1.00", "", "a");
    EXPECT_TRUE(payment_in_progress(services));
    opi->state.current->afbrekenGevraagd = true;
    EXPECT_TRUE(payment_in_progress(services));
    opi->state.current->status = "mislukt";
    EXPECT_FALSE(payment_in_progress(services));
}

}  // namespace
}  // namespace brisko
