#include "update/update_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/config.h"
#include "native/scoped_env.h"
#include "support/maker_sim.h"
#include "support/temp_data_dir.h"
#include "update/digest.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::MakerSim;
using testing::ScopedEnv;
using testing::TempDataDir;

const std::string kRecorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the operator saw, in order: "question TITLE|TEXT", "info TITLE|TEXT",
// "warning TITLE|TEXT", "exit"; and what the check asked of the program.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> events;
    int owner_lookups = 0;
    int payment_questions = 0;
    std::vector<bool> running_during;  // UPDATE_RUNNING whenever a box opened

    void add(std::string event) {
        const std::lock_guard lock(mutex);
        running_during.push_back(UPDATE_RUNNING);
        events.push_back(std::move(event));
    }
};

// The update check against the maker's-service simulator, with its boxes answered here and its
// installer written to a temporary folder of the test's own.
class UpdateCheckTest : public ::testing::Test {
  protected:
    void start(std::vector<std::string> sim_args) {
        std::string pattern = (fs::temp_directory_path() / "brisko-update-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        installer_source_ = folder_ / "installer-source";
        std::ofstream(installer_source_, std::ios::binary) << installer_;
        sim_args.insert(sim_args.end(), {"--update-installer", installer_source_.string()});
        sim_ = std::make_unique<MakerSim>(sim_args);
        ASSERT_FALSE(sim_->base_url().empty());
        tmp_ = folder_ / "tmp";
        fs::create_directory(tmp_);
        env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
            {"BRISKO_POS_UPDATE_URL", sim_->base_url() + "/downloads/brisko-pos"},
            {"TMPDIR", tmp_.string()}});
    }
    void TearDown() override {
        env_.reset();
        sim_.reset();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    UpdateHost host() {
        UpdateHost host;
        host.dialogs = [this] {
            seen_.owner_lookups++;
            return UpdateDialogs{
                [this](const std::string& title, const std::string& question) {
                    seen_.add("question " + title + "|" + question);
                    return answer_yes_;
                },
                [this](const std::string& title, const std::string& message, bool warning) {
                    seen_.add((warning ? "warning " : "info ") + title + "|" + message);
                }};
        };
        host.is_french = [this] { return french_; };
        host.payment_in_progress = [this] {
            seen_.payment_questions++;
            return payment_;
        };
        host.exit_program = [this] { seen_.add("exit"); };
        return host;
    }

    void check(bool interactive) { run_update_check(host(), interactive, settings_); }

    std::vector<std::string> request_kinds() const {
        std::vector<std::string> kinds;
        for (const auto& request : sim_->requests()) {
            kinds.push_back(request["kind"].get<std::string>() + " " +
                            request["path"].get<std::string>());
            EXPECT_EQ(request["problems"], nlohmann::json::array()) << request.dump();
        }
        return kinds;
    }

    fs::path installed(const std::string& name) const { return tmp_ / name; }

    std::string installer_ = kRecorder;
    bool answer_yes_ = false;
    bool french_ = false;
    bool payment_ = false;
    UpdateSettings settings_;
    Seen seen_;
    TempDataDir data_;  // holds log.txt, were anything logged
    fs::path folder_;
    fs::path tmp_;
    fs::path installer_source_;
    std::unique_ptr<MakerSim> sim_;
    std::unique_ptr<ScopedEnv> env_;
};

constexpr const char* kManifest = "update-manifest /downloads/brisko-pos/latest.json";
constexpr const char* kFailedTitle = "Updates|Controleren op updates is niet gelukt.\n\n";

std::string question(const std::string& version, const std::string& notes_suffix) {
    return "question Nieuwe versie|Er is een nieuwe versie van Brisko POS: " + version +
           " (u heeft 2.0.16)." + notes_suffix +
           "\n\nNu bijwerken? De kassa sluit ongeveer 10 seconden en start daarna vanzelf "
           "opnieuw.";
}

TEST_F(UpdateCheckTest, UpToDateIsReportedOnlyWhenAsked) {
    start({"--update-version", "v2.0.16.1"});
    check(true);
    EXPECT_EQ(seen_.events,
              std::vector<std::string>{"info Updates|U gebruikt de nieuwste versie (2.0.16)."});
    EXPECT_EQ(seen_.running_during, std::vector<bool>{true});  // freed only after the box
    french_ = true;
    check(true);
    EXPECT_EQ(seen_.events.back(), "info Mises à jour|Vous utilisez la dernière version (2.0.16).");
    seen_.events.clear();
    check(false);
    EXPECT_TRUE(seen_.events.empty());
    EXPECT_EQ(request_kinds(), std::vector<std::string>(3, kManifest));
    const auto query = sim_->requests().front()["query"].get<std::string>();
    EXPECT_TRUE(query.starts_with("t=")) << query;
    EXPECT_FALSE(UPDATE_RUNNING);
}

TEST_F(UpdateCheckTest, NewerAsksInBothModesWithItsNotes) {
    struct Case {
        std::vector<std::string> notes_args;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {{"--update-notes", "Sneller bonnen printen"}, "\n\nNieuw:\nSneller bonnen printen"},
        {{"--update-notes-null"}, ""},
        {{}, ""},
        {{"--update-notes", ""}, "\n\nNieuw:\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--update-version", "2.1.0 (beta)"};
        args.insert(args.end(), c.notes_args.begin(), c.notes_args.end());
        start(args);
        for (const bool interactive : {true, false}) {
            seen_.events.clear();
            check(interactive);
            // No: nothing is downloaded and nothing more is said.
            EXPECT_EQ(seen_.events, std::vector<std::string>{question("2.1.0 (beta)", c.suffix)});
        }
        EXPECT_EQ(request_kinds(), std::vector<std::string>(2, kManifest));
        EXPECT_TRUE(fs::is_empty(tmp_));
        TearDown();
    }
}

TEST_F(UpdateCheckTest, EmptyNotesKeepTheirHeadingInFrench) {
    start({"--update-version", "2.1.0", "--update-notes", ""});
    french_ = true;
    check(false);
    ASSERT_EQ(seen_.events.size(), 1u);
    EXPECT_EQ(seen_.events[0],
              "question Nouvelle version|Une nouvelle version de Brisko POS est disponible : 2.1.0 "
              "(vous avez 2.0.16).\n\nNieuw:\n\n\nMettre à jour maintenant ? La caisse se ferme "
              "une dizaine de secondes puis redémarre automatiquement.");
}

TEST_F(UpdateCheckTest, YesDownloadsVerifiesStartsTheInstallerAndEndsTheProgram) {
    start({"--update-version", "2.1.0 (beta)", "--update-notes", "x"});
    answer_yes_ = true;
    check(false);
    EXPECT_EQ(seen_.events,
              (std::vector<std::string>{question("2.1.0 (beta)", "\n\nNieuw:\nx"), "exit"}));
    EXPECT_EQ(seen_.running_during, (std::vector<bool>{true, true}));
    EXPECT_FALSE(UPDATE_RUNNING);
    EXPECT_EQ(seen_.owner_lookups, 1);
    EXPECT_EQ(seen_.payment_questions, 1);

    const fs::path program = installed("Brisko-POS-Setup-2.1.0beta.exe");
    EXPECT_EQ(read_file(program), kRecorder);
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const fs::path args = program.string() + ".args";
    for (int i = 0; i < 500 && read_file(args).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(read_file(args), "/S\n/RUN\n");
    EXPECT_EQ(
        request_kinds(),
        (std::vector<std::string>{
            kManifest, "update-download /downloads/brisko-pos/Brisko-POS-Setup-2.1.0beta.exe"}));
}

// Each failure: the warning box with its detail when asked for, silence otherwise, also after a
// Yes; never a log line, never an installer started.
TEST_F(UpdateCheckTest, FailuresWarnOnlyWhenAsked) {
    struct Case {
        std::vector<std::string> args;
        std::string detail_start;
        std::string detail_end;
        bool asks;  // the question comes before the failure
        std::string installer = kRecorder;
    };
    const std::vector<Case> cases = {
        {{"--update-case", "digest-mismatch"},
         "Het gedownloade bestand klopt niet (controlegetal wijkt af). Probeer het later opnieuw.",
         "",
         true},
        {{"--update-case", "oversize", "--update-oversize", "4097"},
         "Het gedownloade bestand klopt niet (controlegetal wijkt af). Probeer het later opnieuw.",
         "",
         true},
        {{"--update-case", "foreign-host"},
         "Downloadlink hoort niet bij de updateserver",
         "",
         false},
        {{"--update-case", "unreadable"},
         "Onleesbaar antwoord van de updateserver (Failed to read JSON: duplicate field `version` "
         "at line 1 column ",
         ")",
         false},
        {{"--update-case", "404"},
         "Geen verbinding met de updateserver (http://127.0.0.1:",
         ": status code 404)",
         false},
        {{},
         "Installatieprogramma starten mislukt (Exec format error)",
         "",
         true,
         std::string("MZ\x90\0\3", 5)},
    };
    settings_.http.max_body = 4096;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--update-version", "2.1.0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        installer_ = c.installer;
        start(args);
        answer_yes_ = true;
        for (const bool interactive : {true, false}) {
            seen_.events.clear();
            seen_.running_during.clear();
            check(interactive);
            const std::size_t boxes = (c.asks ? 1u : 0u) + (interactive ? 1u : 0u);
            ASSERT_EQ(seen_.events.size(), boxes) << c.detail_start;
            if (c.asks) {
                EXPECT_EQ(seen_.events[0], question("2.1.0", ""));
            }
            if (interactive) {
                const std::string& box = seen_.events.back();
                const std::string start_text =
                    std::string("warning ") + kFailedTitle + c.detail_start;
                EXPECT_TRUE(box.starts_with(start_text)) << box;
                EXPECT_TRUE(box.ends_with(c.detail_end)) << box;
                EXPECT_FALSE(seen_.running_during.back()) << "a new check may start meanwhile";
            }
            EXPECT_FALSE(UPDATE_RUNNING);
        }
        EXPECT_FALSE(fs::exists(data_.path() / "log.txt"));
        for (const auto& request : sim_->requests()) {
            EXPECT_NE(request["path"], "/downloads/brisko-pos/latest.json/x") << request.dump();
            EXPECT_EQ(request["client"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
        }
        if (!c.asks) {
            EXPECT_EQ(request_kinds(), std::vector<std::string>(2, kManifest)) << c.detail_start;
        }
        TearDown();
    }
}

TEST_F(UpdateCheckTest, TheManifestQueryCarriesTheTimeAfterABaseQuery) {
    start({});
    env_.reset();  // puts the environment back before the new values go in
    env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
        {"BRISKO_POS_UPDATE_URL", sim_->base_url() + "/downloads/brisko-pos/latest.json?"},
        {"TMPDIR", tmp_.string()}});
    check(true);
    // The base's own query swallows "/latest.json": the simulator sees another path.
    const auto requests = sim_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]["query"].get<std::string>().starts_with("/latest.json&t="))
        << requests[0].dump();
}

TEST_F(UpdateCheckTest, AnEmptyBaseIsRequestedAsItIsAndFails) {
    start({});
    env_.reset();  // puts the environment back before the new values go in
    env_ = std::make_unique<ScopedEnv>(
        ScopedEnv::Changes{{"BRISKO_POS_UPDATE_URL", ""}, {"TMPDIR", tmp_.string()}});
    check(true);
    ASSERT_EQ(seen_.events.size(), 1u);
    EXPECT_TRUE(seen_.events[0].starts_with(std::string("warning ") + kFailedTitle +
                                            "Geen verbinding met de updateserver (/latest.json: "))
        << seen_.events[0];
    EXPECT_TRUE(sim_->requests().empty());
}

TEST_F(UpdateCheckTest, ASaveRefusalIsReported) {
    start({"--update-version", "2.1.0"});
    answer_yes_ = true;
    fs::remove(tmp_);  // the temporary folder is gone
    check(true);
    ASSERT_EQ(seen_.events.size(), 2u);
    EXPECT_EQ(seen_.events[1], std::string("warning ") + kFailedTitle +
                                   "Opslaan mislukt (No such file or directory)");
}

TEST_F(UpdateCheckTest, APaymentStopsTheCheckBeforeTheQuestion) {
    start({"--update-version", "2.1.0"});
    payment_ = true;
    check(true);
    EXPECT_EQ(seen_.events,
              std::vector<std::string>{
                  "info Updates|Er loopt nu een pinbetaling. Probeer het straks opnieuw."});
    french_ = true;
    check(true);
    EXPECT_EQ(seen_.events.back(),
              "info Mises à jour|Un paiement par carte est en cours. Réessayez plus tard.");
    seen_.events.clear();
    check(false);
    EXPECT_TRUE(seen_.events.empty());
    EXPECT_EQ(request_kinds(), std::vector<std::string>(3, kManifest));
}

TEST_F(UpdateCheckTest, ACheckWhileOneRunsIsIgnored) {
    start({"--update-version", "2.1.0"});
    // The first check holds its question open while a second one is started.
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    UpdateHost first = host();
    first.dialogs = [&] {
        return UpdateDialogs{[&](const std::string&, const std::string&) {
                                 asked = true;
                                 while (!release) std::this_thread::yield();
                                 return false;
                             },
                             {}};
    };
    std::thread running([&] { run_update_check(first, true, settings_); });
    while (!asked) std::this_thread::yield();
    check(true);
    release = true;
    running.join();
    EXPECT_TRUE(seen_.events.empty());
    EXPECT_EQ(seen_.owner_lookups, 0);
    EXPECT_EQ(sim_->requests().size(), 1u);
    EXPECT_FALSE(UPDATE_RUNNING);
}

TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOnlyOnAPairedTill) {
    start({"--update-version", "2.1.0"});
    settings_.delay = std::chrono::milliseconds(1);
    delayed_update_check(host(), settings_);  // unpaired: returns without a request
    EXPECT_TRUE(sim_->requests().empty());

    ASSERT_FALSE(save_config({"1001", "token", "", ""}));
    delayed_update_check(host(), settings_);
    for (int i = 0; i < 1000; ++i) {
        {
            const std::lock_guard lock(seen_.mutex);
            if (!seen_.events.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::lock_guard lock(seen_.mutex);
    EXPECT_EQ(seen_.events, std::vector<std::string>{question("2.1.0", "")});
}

TEST(UpdateClient, SettingsOfTheUpdateCheck) {
    const HttpOptions options = update_http_options();
    EXPECT_EQ(options.user_agent, "BriskoPOS/2.0.16");
    EXPECT_EQ(options.connect_timeout, std::chrono::seconds(15));
    EXPECT_EQ(options.total_timeout, std::chrono::seconds(300));
    EXPECT_EQ(options.max_redirects, 5);
    EXPECT_EQ(options.max_body, 209'715'200u);
    EXPECT_EQ(UpdateSettings{}.delay, std::chrono::seconds(20));
}

}  // namespace
}  // namespace brisko
