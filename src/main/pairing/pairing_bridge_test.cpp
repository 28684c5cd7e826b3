/*
 * Runs PairingBridge on the test application's event loop. Recorder puts each settled signal and
 * each on_paired run into one list, so the tests check both what the page hears and in which
 * order. Covered here: the built-in settings, calls answered or refused at once, queued
 * activations against the maker simulator, and a bridge destroyed while its activation ran.
 */
#include "main/pairing/pairing_bridge.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "native/test_application.h"
#include "support/device_service.h"
#include "support/maker_sim.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {
namespace {

using testing::MakerSim;

// What the page hears, and when on_paired ran, in one ordered list.
class Recorder {
  public:
    // events is a reference to the test's vector, so on_paired callbacks and signals land in one
    // ordered list.
    Recorder(PairingBridge& bridge, std::vector<std::string>& events) : events(events) {
        QObject::connect(&bridge, &PairingBridge::settled,
                         [this](int id, bool ok, const QVariant& value) {
                             this->events.push_back(std::to_string(id) + (ok ? " ok " : " fail ") +
                                                    text_of(value));
                             ++settled;
                             // Quits the loop once the awaited number of answers has come.
                             if (settled >= awaited) loop_.quit();
                         });
    }

    // Runs the event loop until `count` calls have been answered in all.
    void wait_for(int count) {
        awaited = count;
        // The loop starts only if answers are still missing. Refusals and app_info are emitted
        // during invoke itself, before wait_for is called.
        if (settled < awaited) loop_.exec();
    }

    // A null QVariant becomes "null". Objects become compact JSON, where QJsonObject writes keys
    // sorted, so "fr" comes before "version".
    static std::string text_of(const QVariant& variant) {
        const QJsonValue value = QJsonValue::fromVariant(variant);
        if (value.isString()) return value.toString().toStdString();
        if (value.isObject())
            return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
        return value.isNull() ? "null" : "?";
    }

    std::vector<std::string>& events;  // shared with the test's own notes
    int settled = 0;
    int awaited = 0;

  private:
    QEventLoop loop_;
};

// Fixed version and till URL, a fixed language answer, and the given API.
PairingSettings settings_for(std::string api_base_url, bool french) {
    return {
        "9.8.7", [french] { return french; }, {std::move(api_base_url), "http://kassa.test", {}}};
}

TEST(PairingBridge, BuiltInSettings) {
    // A null language function is allowed here; the expected URLs are build macros.
    const PairingSettings settings = built_in_pairing_settings(nullptr);
    EXPECT_EQ(settings.version, BRISKO_VERSION);
    EXPECT_EQ(settings.target.api_base_url, BRISKO_API_BASE_URL);
    EXPECT_EQ(settings.target.till_base_url, BRISKO_TILL_BASE_URL);
}

TEST(PairingBridge, AppInfoAndRefusedCalls) {
    testing::test_application();
    // No server listens at nowhere, and on_paired fails the test, so none of these calls may get
    // as far as pairing.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::free_port());
    for (const bool french : {false, true}) {
        PairingBridge bridge(settings_for(nowhere, french), [] { FAIL() << "not paired"; });
        std::vector<std::string> events;
        Recorder recorder(bridge, events);
        bridge.invoke(1, "app_info", QJsonObject{});
        // The six calls cover the wrong case of a command name, a missing code, a numeric code, a
        // null code, and arguments that are a string instead of an object.
        bridge.invoke(2, "App_info", QJsonObject{});
        bridge.invoke(3, "activate", QJsonObject{});
        bridge.invoke(4, "activate", QJsonObject{{"code", 123456}});
        bridge.invoke(5, "activate", QJsonObject{{"code", QJsonValue::Null}});
        bridge.invoke(6, "activate", QJsonValue("123456"));
        recorder.wait_for(6);
        const std::string refused =
            " fail ongeldige argumenten voor commando activate: code moet een tekst zijn";
        EXPECT_EQ(events, (std::vector<std::string>{
                              std::string("1 ok {\"fr\":") + (french ? "true" : "false") +
                                  ",\"version\":\"9.8.7\"}",
                              "2 fail onbekend commando: App_info", "3" + refused, "4" + refused,
                              "5" + refused, "6" + refused}));
    }
}

// Calls are answered in order, on_paired runs before the page hears of the pairing, and only
// the six-digit text follows the operator's language.
TEST(PairingBridge, ActivationsInOrder) {
    testing::test_application();
    MakerSim sim({"--store-id", "42"});
    ASSERT_FALSE(sim.base_url().empty());
    testing::TempDataDir data;

    for (const bool french : {false, true}) {
        std::vector<std::string> events;
        PairingBridge bridge(settings_for(sim.base_url(), french),
                             [&] { events.push_back("paired " + load_config()->store_id); });
        Recorder recorder(bridge, events);
        // Five digits give the six-digit text in the page's language, 400007 gives the simulator's
        // refusal, and "123-456" pairs. "paired 42" comes before "3 ok null", so on_paired runs,
        // with the record already stored, before the page hears of it.
        bridge.invoke(1, "activate", QJsonObject{{"code", "12345"}});
        bridge.invoke(2, "activate", QJsonObject{{"code", "400007"}});
        bridge.invoke(3, "activate", QJsonObject{{"code", "123-456"}});
        recorder.wait_for(3);

        const std::string six_digits(french ? kSixDigitsTextFr : kSixDigitsText);
        EXPECT_EQ(events, (std::vector<std::string>{"1 fail " + six_digits,
                                                    "2 fail Deze winkel is geblokkeerd",
                                                    "paired 42", "3 ok null"}));
        // The next round starts without a stored record.
        std::filesystem::remove(data.path() / "config.json");
    }
}

// The pairing window (and with it the bridge) closed while the service answered: nobody hears
// the answer, but a pairing that succeeded still starts what follows it.
TEST(PairingBridge, APairingStandsWhenItsWindowClosedMeanwhile) {
    testing::test_application();
    // The short delay keeps the answer back long enough for the bridge to be destroyed first.
    MakerSim sim({"--short-delay", "0.5"});
    ASSERT_FALSE(sim.base_url().empty());
    testing::TempDataDir data;

    std::vector<std::string> paired;
    auto bridge = std::make_unique<PairingBridge>(settings_for(sim.base_url(), false), [&] {
        paired.push_back(load_config() ? load_config()->store_id : "not paired");
    });
    bridge->invoke(1, "activate", QJsonObject{{"code", "500002"}});  // answered after 0.5 s
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the request has reached the simulator, so the activation's thread is surely
    // running before the bridge goes.
    while (sim.requests().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(sim.requests().empty());
    bridge.reset();

    // The queued continuation runs only while events are processed, and it must still call
    // on_paired with the record it stored.
    while (paired.empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(paired, std::vector<std::string>{"1001"});
}

}  // namespace
}  // namespace brisko
