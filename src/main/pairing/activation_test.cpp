/*
 * Tests the pairing of a till in three layers: setup_code_digits, the request body and the URL as
 * plain functions; pairing_from_answer through a table of status and body pairs; and activate end
 * to end against the maker simulator, a fixed-reply server and a port nobody listens on. Each
 * end-to-end test has a temporary data folder from the fixture. A snapshot of config.json and
 * log.txt checks that a failed pairing leaves both as they were, while a success writes both. The
 * tables hold either a record or the operator's text, so a single EXPECT_EQ checks both branches.
 */
#include "main/pairing/activation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <variant>

#include "common/file_io.h"
#include "support/device_service.h"
#include "support/fixed_reply_server.h"
#include "support/maker_sim.h"
#include "tests/support/temp_data_dir.h"

namespace brisko {

// Readable records in the tables' failure messages.
void PrintTo(const Config& config, std::ostream* out) {
    *out << "Config{\"" << config.store_id << "\", \"" << config.token << "\", \""
         << config.kassa_url << "\", \"" << config.api_url << "\"}";
}

namespace {

namespace fs = std::filesystem;
using testing::MakerSim;
using testing::TempDataDir;

// The target of the table tests. Its empty HttpOptions are never used, because pairing_from_answer
// gets a ready-made answer and sends nothing.
const PairingTarget kTarget{"https://api.test", "https://kassa.test", {}};

// A pairing outcome for the tables: the record written, or the operator's text.
using Outcome = std::variant<Config, std::string>;

// Folds an Expected into the tables' variant: the record on success, the operator's text on
// failure.
Outcome outcome_of(const Expected<Config>& result) {
    if (result) return *result;
    return result.error();
}

// The record an accepted answer gives, in Config's field order: store_id, token, kassa_url,
// api_url. Both base URLs are always kTarget's, which is how the table shows that URLs in the
// answer are ignored.
Config paired(std::string store_id, std::string token = "tok") {
    return {std::move(store_id), std::move(token), kTarget.till_base_url, kTarget.api_base_url};
}

// Only ASCII 0 to 9 count, and they are kept in their order, so "a0b1c2d3e4f5" gives "012345".
// Non-ASCII digits are dropped like any other character, so five ASCII digits plus one full-width
// digit leave only five, and that yields nothing.
TEST(SetupCode, KeepsOnlyAsciiDigitsAndNeedsSix) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"123456", "123456"},
        {" 12-34-56 ", "123456"},
        {"12 34 56", "123456"},
        {"a0b1c2d3e4f5", "012345"},
        {"1234567", std::nullopt},
        {"12345", std::nullopt},
        {"", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96",
         std::nullopt},                                                      // full-width digits
        {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", std::nullopt},  // Arabic-Indic
        {"12345\xEF\xBC\x96", std::nullopt},  // five ASCII digits and a full-width one
    };
    // The raw code is streamed with a failure, so the message shows which row broke.
    for (const auto& [code, digits] : cases) {
        EXPECT_EQ(setup_code_digits(code), digits) << code;
    }
}

// The body is compact JSON with no spaces. The path is appended straight after the base URL, which
// here has no trailing slash.
TEST(SetupCode, RequestBodyAndUrl) {
    EXPECT_EQ(activation_request_body("012345"), R"({"code":"012345"})");
    EXPECT_EQ(activation_url("https://api.test"), "https://api.test/ip-sync/activate");
}

// Read from the rows: a status below 400 with a non-empty string token pairs, even 201 and 399.
// store_id is kept if it is a string or an integer that fits in 64 bits, so 9223372036854775807
// stays but one more becomes "". Fractions, exponents, booleans, arrays, null or a missing key
// also give "". A whitespace-only token is kept as it is. From 400 on, a non-empty message string
// is shown, or the string items of a message array joined with ", ". Anything else gives the
// generic text with the status code, even if the body is a valid pairing.
TEST(PairingAnswer, Table) {
    struct Case {
        long status;
        const char* body;
        Outcome expected;
    };
    // Held as a std::string so that rows can put it in the variant's text alternative.
    const std::string unexpected(kUnexpectedAnswerText);
    const Case cases[] = {
        {200, R"({"store_id":"abc","token":"tok"})", paired("abc")},
        {200, R"({"store_id":17,"token":"tok"})", paired("17")},
        {200, R"({"store_id":-5,"token":"tok"})", paired("-5")},
        {200, R"({"store_id":9223372036854775807,"token":"tok"})", paired("9223372036854775807")},
        {200, R"({"store_id":-9223372036854775808,"token":"tok"})", paired("-9223372036854775808")},
        {200, R"({"store_id":9223372036854775808,"token":"tok"})", paired("")},
        {200, R"({"store_id":1.5,"token":"tok"})", paired("")},
        {200, R"({"store_id":1e2,"token":"tok"})", paired("")},
        {200, R"({"store_id":true,"token":"tok"})", paired("")},
        {200, R"({"store_id":[1],"token":"tok"})", paired("")},
        {200, R"({"store_id":null,"token":"tok"})", paired("")},
        {200, R"({"token":"tok"})", paired("")},
        {200, R"({"token":"   "})", paired("", "   ")},
        {201, R"({"store_id":"s","token":"tok","kassa_url":"https://evil","api_url":"x"})",
         paired("s")},
        {399, R"({"store_id":"s","token":"tok"})", paired("s")},
        {200, "<html><body>ok</body></html>", unexpected},
        {200, "", unexpected},
        {204, "", unexpected},
        {200, R"({"store_id":"s"})", unexpected},
        {200, R"({"store_id":"s","token":""})", unexpected},
        {200, R"({"store_id":"s","token":5})", unexpected},
        {200, R"({"store_id":"s","token":null})", unexpected},
        {200, R"(["tok"])", unexpected},
        {422, R"({"message":["a",1,"b"]})", "a, b"},
        {422, R"({"message":"Ongeldige code"})", "Ongeldige code"},
        {409, R"({"message":"Code \u00ab1\u00bb is al gebruikt"})",
         "Code \xC2\xAB"
         "1\xC2\xBB is al gebruikt"},
        {422, R"({"message":""})", "de server gaf een fout terug (code 422)"},
        {422, R"({"message":[1,null,true]})", "de server gaf een fout terug (code 422)"},
        {422, R"({"message":42})", "de server gaf een fout terug (code 422)"},
        {422, "not json", "de server gaf een fout terug (code 422)"},
        {400, R"({"store_id":"s","token":"tok"})", "de server gaf een fout terug (code 400)"},
        {500, "<html>Internal error</html>", "de server gaf een fout terug (code 500)"},
        {404, "", "de server gaf een fout terug (code 404)"},
    };
    // Each row becomes an HttpAnswer of status and body; target supplies the base URLs.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_of(pairing_from_answer({c.status, c.body}, kTarget)), c.expected)
            << c.status << " " << c.body;
    }
}

// The files of a data folder that a failed pairing must leave alone.
struct Snapshot {
    // nullopt when config.json cannot be read, for example when it does not exist.
    std::optional<std::string> config;
    bool has_log;
    // Defaulted equality lets EXPECT_EQ compare a whole folder state in one step.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& dir) {
    return {read_file(dir / "config.json"), fs::exists(dir / "log.txt")};
}

class ActivateAtTheService : public ::testing::Test {
  protected:
    // The API points at the simulator, and the till URL is fixed so the test can tell where each
    // URL in the record came from.
    PairingTarget target_for(const MakerSim& sim) const {
        return {sim.base_url(), "http://kassa.test:8080", {}};
    }
    TempDataDir data_;
};

// The quotes in the token check the JSON escaping in config.json. The code with spaces and a dash
// must arrive as the six bare digits.
TEST_F(ActivateAtTheService, PairsAndWritesTheRecord) {
    MakerSim sim({"--store-id", "1001", "--token", "tok-\"abc\""});
    ASSERT_FALSE(sim.base_url().empty());

    auto result = activate(" 12-34 56 ", false, target_for(sim));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (Config{"1001", "tok-\"abc\"", "http://kassa.test:8080", sim.base_url()}));

    const fs::path config = data_.path() / "config.json";
    EXPECT_EQ(read_file(config),
              "{\n  \"store_id\": \"1001\",\n  \"token\": \"tok-\\\"abc\\\"\",\n"
              "  \"kassa_url\": \"http://kassa.test:8080\",\n  \"api_url\": \"" +
                  sim.base_url() + "\"\n}");
    // stat gives the file mode. Only the owner may read or write config.json, as 0600 requires.
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // load_config reads the written file back to the same record, so the writer and the reader
    // agree on the format.
    EXPECT_EQ(load_config(), *result);

    const auto log = read_file(data_.path() / "log.txt");
    ASSERT_TRUE(log);
    // The log holds exactly one line: a date and time, " - ", then the store it was paired with.
    EXPECT_TRUE(std::regex_match(
        *log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - Geactiveerd voor zaak 1001\n)")))
        << *log;

    // Exactly one request must reach the service, and the simulator must report no problems with
    // it.
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["target"], "/ip-sync/activate");
    EXPECT_EQ(requests[0]["user_agent"], "BriskoPOS/" BRISKO_VERSION);
    EXPECT_EQ(requests[0]["content_type"], "application/json");
    EXPECT_EQ(requests[0]["body"], R"({"code":"123456"})");
    EXPECT_EQ(requests[0]["problems"], nlohmann::json::array());
}

// Every outcome of the service's special codes, end to end; failures leave the folder alone.
TEST_F(ActivateAtTheService, AnswersOfTheService) {
    // The simulator's answer depends on the code sent. The slow setting is on, so a code that
    // waits too long would show up in this test's run time.
    MakerSim sim({"--store-id", "1001", "--slow-seconds", "30"});
    ASSERT_FALSE(sim.base_url().empty());
    const std::string no_connection(kNoConnectionPrefix);
    const std::string activate_url = sim.base_url() + "/ip-sync/activate";
    const std::string unexpected(kUnexpectedAnswerText);
    const std::string till = "http://kassa.test:8080";

    struct Case {
        const char* code;
        std::variant<std::string, Config> expected;  // a failure text or prefix, or the record
        bool prefix_only = false;
    };
    // Two rows compare only a prefix, because the rest of the error text comes from the HTTP
    // client.
    const Case cases[] = {
        {"654321", "Ongeldige code"},
        {"400001", "Code verlopen, vraag een nieuwe code aan"},
        {"400002", "de server gaf een fout terug (code 500)"},
        {"400003", "de server gaf een fout terug (code 422)"},
        {"400006", "de server gaf een fout terug (code 404)"},
        {"400007", "Deze winkel is geblokkeerd"},
        {"400008",
         "Code \xC2\xAB"
         "123456\xC2\xBB is al gebruikt \xE2\x80\x94 vraag een nieuwe aan"},
        {"200001", unexpected},
        {"200003", unexpected},
        {"200007", unexpected},
        {"500003", no_connection + activate_url + ": Bad Status: ", true},
        {"500004", no_connection + activate_url + ": Too Many Redirects: ", true},
        {"300002", Config{"17", "", till, sim.base_url()}},
        {"300008", Config{"", "", till, sim.base_url()}},
        {"300013", Config{"1001", "", till, sim.base_url()}},
        {"500005", Config{"1001", "", till, sim.base_url()}},
    };
    for (const auto& c : cases) {
        TempDataDir data;
        // A config.json already exists, so a failure must leave "earlier" in place and a success
        // must replace it.
        std::ofstream(data.path() / "config.json") << "earlier";
        const Snapshot before = snapshot(data.path());

        auto result = activate(c.code, false, target_for(sim));
        if (const auto* text = std::get_if<std::string>(&c.expected)) {
            ASSERT_FALSE(result) << c.code;
            if (c.prefix_only) {
                EXPECT_EQ(result.error().substr(0, text->size()), *text) << result.error();
            } else {
                EXPECT_EQ(result.error(), *text) << c.code;
            }
            EXPECT_EQ(snapshot(data.path()), before) << c.code;
        } else {
            ASSERT_TRUE(result) << c.code << ": " << result.error();
            auto expected = std::get<Config>(c.expected);
            // The simulator issues its own token, so the expected record takes the token from the
            // result. The next line still requires that token to be non-empty.
            expected.token = result->token;  // the simulator's own token
            EXPECT_EQ(*result, expected) << c.code;
            EXPECT_FALSE(result->token.empty());
            // config_json_text gives the exact file text that activate writes for a record.
            EXPECT_EQ(read_file(data.path() / "config.json"), config_json_text(expected));
        }
    }
}

// No request is sent and no file is created when the code does not have six digits. The french
// flag changes only this one text.
TEST_F(ActivateAtTheService, RefusesOtherThanSixDigitsWithoutAsking) {
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());
    const std::pair<const char*, bool> cases[] = {
        {"1234567", false}, {"12345", false}, {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", false},
        {"1234567", true},  {"", true},
    };
    for (const auto& [code, french] : cases) {
        auto result = activate(code, french, target_for(sim));
        ASSERT_FALSE(result) << code;
        EXPECT_EQ(result.error(), french ? kSixDigitsTextFr : kSixDigitsText) << code;
    }
    // Pins the exact bytes of both texts, since the page and other tests compare against the
    // constants.
    EXPECT_EQ(kSixDigitsText, "Voer de 6-cijferige setup-code in die je hebt ontvangen.");
    EXPECT_EQ(kSixDigitsTextFr,
              "Saisissez le code d'installation \xC3\xA0 6 chiffres que vous avez re\xC3\xA7u.");
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(snapshot(data_.path()), (Snapshot{std::nullopt, false}));
}

// A total time-out of 300 ms against a slow simulator must end in a "Network Error" text and leave
// the folder untouched.
TEST_F(ActivateAtTheService, NoAnswerInTime) {
    MakerSim sim({"--slow-seconds", "30"});
    ASSERT_FALSE(sim.base_url().empty());
    PairingTarget target = target_for(sim);
    target.http.total_timeout = std::chrono::milliseconds(300);

    auto result = activate("500001", false, target);
    ASSERT_FALSE(result);
    const std::string prefix =
        std::string(kNoConnectionPrefix) + sim.base_url() + "/ip-sync/activate: Network Error: ";
    EXPECT_EQ(result.error().substr(0, prefix.size()), prefix) << result.error();
    EXPECT_EQ(snapshot(data_.path()), (Snapshot{std::nullopt, false}));
}

// An answer that never ends is read up to the client's bound and no further, and is no answer.
TEST_F(ActivateAtTheService, AnEndlessAnswerIsNoAnswer) {
    using testing::ReplyServer;
    // The server stops on its own after 512 MiB, so the test ends even if the client kept reading.
    constexpr std::size_t kServerGivesUp = 512u << 20;
    for (const char* status : {"200 OK", "422 Unprocessable Content"}) {
        // Atomic because the server's handler writes it on its own thread.
        std::atomic<std::size_t> sent{0};
        // Starts as a failure and is replaced by activate's outcome inside the block.
        Expected<Config> result = Failure{""};
        {
            const ReplyServer server([&](ReplyServer::Socket& client, int) {
                sent = ReplyServer::send_endless(
                    client, std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\n\r\n",
                    kServerGivesUp);
            });
            PairingTarget target = kTarget;
            target.api_base_url = server.base_url();
            result = activate("123456", false, target);
        }  // the server's handler has ended: the client hung up
        ASSERT_FALSE(result) << status;
        // A body cut off at the client's bound counts as no body. A 200 therefore becomes the
        // unexpected-answer text, and a 422 gets the generic text with its code.
        EXPECT_EQ(result.error(), std::string(status).starts_with("200")
                                      ? std::string(kUnexpectedAnswerText)
                                      : "de server gaf een fout terug (code 422)");
        // What the server sent must stay below the client's cap plus 32 MiB. The margin allows for
        // bytes the server wrote beyond the point where the client stopped.
        EXPECT_LT(sent.load(), kApiReplyCap + (32u << 20)) << status;
        EXPECT_EQ(snapshot(data_.path()), (Snapshot{std::nullopt, false}));
    }
}

// free_port gives a local port with no listener, so the connection is refused and the text names
// "Connection Failed".
TEST_F(ActivateAtTheService, ConnectionRefused) {
    PairingTarget target = kTarget;
    target.api_base_url = "http://127.0.0.1:" + std::to_string(testing::free_port());
    auto result = activate("123456", false, target);
    ASSERT_FALSE(result);
    const std::string prefix = "kon geen verbinding maken met de server: " + target.api_base_url +
                               "/ip-sync/activate: Connection Failed: ";
    EXPECT_EQ(result.error().substr(0, prefix.size()), prefix) << result.error();
    EXPECT_EQ(snapshot(data_.path()), (Snapshot{std::nullopt, false}));
}

// Both failures happen after the service has answered, while storing the result, and each must
// return the system's own error text.
TEST_F(ActivateAtTheService, FilesThatCannotBeWritten) {
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());

    // The data folder would have to go under a plain file.
    std::ofstream(data_.path() / "plain") << "x";
    // A folder cannot be created under a plain file, which gives ENOTDIR.
    const fs::path under_file = data_.path() / "plain" / "brisko";
    ::setenv("BRISKO_DATA_DIR", under_file.c_str(), 1);
    auto result = activate("123456", false, target_for(sim));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "kon map " + under_file.string() +
                                  " niet aanmaken: " + std::generic_category().message(ENOTDIR));

    // config.json is taken by a folder.
    ::setenv("BRISKO_DATA_DIR", data_.path().c_str(), 1);
    // A folder named config.json makes the write fail with EISDIR. The folder must survive, and no
    // log may appear, so the log is written only after the record is stored.
    fs::create_directory(data_.path() / "config.json");
    result = activate("123456", false, target_for(sim));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "kon config.json niet opslaan: " + std::generic_category().message(EISDIR));
    EXPECT_TRUE(fs::is_directory(data_.path() / "config.json"));
    EXPECT_FALSE(fs::exists(data_.path() / "log.txt"));
}

}  // namespace
}  // namespace brisko
