/*
 * Tests ensure_rustdesk and its helpers against FakeWindows, a scripted RemoteSetupSystem that
 * reports itself supported, says whether RustDesk is installed and signed, records each elevated
 * command and writes the id and server files as the script would. The fixture points its settings
 * at kRelay with short HTTP timeouts and a local address, and each test runs in its own temporary
 * data folder, from which the attempt record, script, installer and log are read back. Local HTTP
 * servers play the maker's service on the download paths: refusals, redirects, and bodies that are
 * too small, not a program or unsigned.
 */
#include "support/remote_setup.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "common/environment.h"
#include "common/file_io.h"
#include "support/attempt_record.h"
#include "support/fixed_reply_server.h"
#include "support/log_messages.h"
#include "support/maker_sim.h"
#include "support/powershell_quotes.h"
#include "support/remote_support_id.h"
#include "support/rustdesk_files.h"
#include "support/temp_data_dir.h"
#include "support/windows_program.h"
#include "update/digest.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::log_messages;
using testing::MakerSim;
using namespace std::chrono_literals;

// A fixed relay whose host the outcome lines and the server-file checks compare against.
const RelaySettings kRelay{"relay.example.nl",
                           "S2V5T2ZUaGVSZWxheVNlcnZlcjAwMDAwMDAwMDAwMDA=", "=0nI0N3boJye"};

// A Windows-like system whose elevated run is scripted: it records the command, and plays the
// script's part by writing the id and server files when told to.
struct FakeWindows {
    bool installed = true;
    bool signature_ok = true;
    ElevatedRun run;
    std::optional<std::string> writes_id;
    std::optional<std::string> writes_server;
    std::vector<std::string> commands;

    // The lambdas capture this, so the FakeWindows must outlive the system; run_elevated writes
    // the files before returning run, so ensure_rustdesk reads them as the script's result.
    RemoteSetupSystem system() {
        RemoteSetupSystem fake;
        fake.supported = true;
        fake.find_program = [this]() -> std::optional<fs::path> {
            if (installed) return fs::path("C:/Program Files/RustDesk/rustdesk.exe");
            return std::nullopt;
        };
        fake.verify_signature = [this](const fs::path&) { return signature_ok; };
        fake.run_elevated = [this](const std::string& command) {
            commands.push_back(command);
            if (writes_id) std::ofstream(rustdesk_id_path()) << *writes_id;
            if (writes_server) std::ofstream(rustdesk_server_path()) << *writes_server;
            return run;
        };
        return fake;
    }
};

class RemoteSetup : public ::testing::Test {
  protected:
    RemoteSetupSettings settings() const {
        RemoteSetupSettings s;
        s.relay = kRelay;
        // That address is only requested when no program is installed, and the short timeouts keep
        // a failed connection from holding a test for long.
        s.api_base_url = "http://127.0.0.1:9";  // never asked unless a test says so
        s.http.connect_timeout = 2s;
        s.http.total_timeout = 5s;
        return s;
    }
    // Backdates the record's write time by age so that the pause since the last attempt can be
    // set; a negative age puts the write time in the future.
    void write_record(std::string_view text, std::chrono::seconds age = 3600s) const {
        std::ofstream(rustdesk_attempt_path()) << text;
        fs::last_write_time(rustdesk_attempt_path(), fs::file_time_type::clock::now() - age);
    }
    // "(none)" stands for a missing record, so comparisons fail plainly instead of throwing.
    std::string record() const { return read_file(rustdesk_attempt_path()).value_or("(none)"); }
    std::vector<std::string> log() const { return log_messages(data_.path()); }

    // Today's date in the record's format, taken once when the fixture is built.
    const std::string today_ = local_date(std::time(nullptr));
    testing::TempDataDir data_;
};

// The record's count and age decide: three attempts today block another; yesterday's count starts
// again at 1; one attempt 300 s ago holds the next back while 660 s ago allows the second; a count
// that is not a number counts as none; a write time 120 s in the future holds nothing back.
TEST_F(RemoteSetup, AttemptRecordDecidesWhetherAnAttemptStarts) {
    struct Case {
        std::string record;
        std::chrono::seconds age;
        std::optional<int> attempt;  // the attempt made, or none
    };
    // One day earlier in seconds, so the record's date is not today's.
    const std::string yesterday = local_date(std::time(nullptr) - 86'400);
    const Case cases[] = {
        {today_ + " 3", 3600s, std::nullopt},
        {yesterday + " 3", 3600s, 1},
        {today_ + " 1", 300s, std::nullopt},
        {today_ + " 1", 660s, 2},
        {today_ + " niet-een-getal", 3600s, 1},
        {today_ + " 2", -120s, 3},  // written "in the future": no pause
    };
    for (const Case& c : cases) {
        // A data folder per case, so neither the record nor the log carries over from the previous
        // case.
        const testing::TempDataDir data;
        write_record(c.record, c.age);
        FakeWindows windows;
        // The CRLF after the id does not appear in the ID of the outcome line.
        windows.writes_id = "123456789\r\n";
        windows.writes_server = "relay.example.nl\r\n";
        ensure_rustdesk(settings(), windows.system());
        const auto messages = log_messages(data.path());
        if (!c.attempt) {
            // A held-back attempt leaves the record exactly as written and logs nothing.
            EXPECT_EQ(record(), c.record) << c.record;
            EXPECT_TRUE(messages.empty()) << c.record;
            EXPECT_TRUE(windows.commands.empty()) << c.record;
            continue;
        }
        const std::string n = std::to_string(*c.attempt);
        // An allowed attempt rewrites the record with today's date and the new count, whatever
        // date it held before.
        EXPECT_EQ(record(), today_ + " " + n) << c.record;
        EXPECT_EQ(messages, (std::vector<std::string>{
                                "RustDesk-instelling: poging " + n + " van vandaag",
                                "RustDesk installeren/instellen...",
                                "RustDesk ge\xC3\xAFnstalleerd en ingesteld op relay.example.nl, "
                                "ID 123456789."}))
            << c.record;
        EXPECT_EQ(windows.commands.size(), 1u);
    }
}

TEST_F(RemoteSetup, InstalledStateDoesNothing) {
    // With a byte order mark in front and CRLF behind, the id file still reads as an id.
    std::ofstream(rustdesk_id_path()) << "\xEF\xBB\xBF"
                                         "123456789\r\n";
    std::ofstream(rustdesk_server_path()) << "relay.example.nl\r\n";
    FakeWindows windows;
    ensure_rustdesk(settings(), windows.system());
    EXPECT_TRUE(windows.commands.empty());
    // The installed state returns before the limits are read, so no record is written.
    EXPECT_FALSE(fs::exists(rustdesk_attempt_path()));
    EXPECT_TRUE(log().empty());

    // Another relay in the server file: set up again.
    std::ofstream(rustdesk_server_path()) << "old-relay.example.nl\r\n";
    // The installed program and the id alone are not enough: the relay mismatch triggers attempt
    // 1.
    ensure_rustdesk(settings(), windows.system());
    EXPECT_EQ(windows.commands.size(), 1u);
    EXPECT_EQ(record(), today_ + " 1");
}

TEST_F(RemoteSetup, WritesTheScriptAndRunsItElevated) {
    FakeWindows windows;
    windows.writes_id = "123456789\r\n";
    windows.writes_server = "relay.example.nl\r\n";
    // An installer file that this run did not download.
    std::ofstream(rustdesk_installer_path()) << "left over";
    ensure_rustdesk(settings(), windows.system());

    const auto script = read_file(rustdesk_script_path());
    ASSERT_TRUE(script);
    // The script begins with the UTF-8 byte order mark and uses LF line ends only.
    EXPECT_TRUE(script->starts_with("\xEF\xBB\xBF$ErrorActionPreference"));
    EXPECT_EQ(script->find('\r'), std::string::npos);
    EXPECT_NE(script->find("$relay = 'relay.example.nl'\n"), std::string::npos);
    EXPECT_NE(script->find(rustdesk_id_path().string()), std::string::npos);
    // The elevated step takes the script from the data folder only as it was written, and no
    // installer when none was downloaded (the left-over one least of all).
    ASSERT_EQ(windows.commands.size(), 1u);
    const std::string& command = windows.commands[0];
    // Inside the command, names sit between doubled single quotes, the way PowerShell writes a
    // quote within a single-quoted string.
    EXPECT_NE(command.find("$source = ''" + data_.path().string() + "''"), std::string::npos);
    EXPECT_NE(
        command.find("Copy-Checked ''rustdesk-instellen.ps1'' ''" + sha256_hex(*script) + "''"),
        std::string::npos);
    EXPECT_EQ(command.find("RustDesk_Setup.exe"), std::string::npos);
    EXPECT_FALSE(fs::exists(rustdesk_installer_path()));  // removed after every run
}

// APPDATA as the system holds it reaches the script whole: letters outside the ANSI code page,
// an apostrophe, a path longer than MAX_PATH; without it, rd-cfg in the temporary folder.
TEST_F(RemoteSetup, UserConfigFolderReachesTheScriptWhole) {
    // APPDATA is saved to be restored after the cases, since the test changes it for the whole
    // process.
    const std::optional<std::string> saved = environment_value("APPDATA");
    // The expected folder is joined with this system's separator, as fs::path's operator/ joins
    // it.
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    const std::optional<std::string> cases[] = {
        "C:\\Users\\J\xC3\xA9r\xC3\xB4me\\AppData\\Roaming",
        "C:\\Users\\Pawe\xC5\x82\\AppData\\Roaming",
        "C:\\Users\\Micha\xC5\x82 \xC3\x91\xC3\x92 d'Arc\\AppData\\Roaming",
        "C:\\Users\\Pawe\xC5\x82\\" + std::string(280, 'x') + "\\AppData\\Roaming",
        std::nullopt,
    };
    for (const auto& appdata : cases) {
        // Without removing the record, the attempt just made would hold the next case back for the
        // ten-minute pause.
        fs::remove(rustdesk_attempt_path());
        if (appdata) {
            ::setenv("APPDATA", appdata->c_str(), 1);
        } else {
            ::unsetenv("APPDATA");
        }
        FakeWindows windows;
        ensure_rustdesk(settings(), windows.system());
        const auto script = read_file(rustdesk_script_path());
        ASSERT_TRUE(script);
        // Reads the value quoted after "$userConfig = " in the script, so quoting and escaping
        // must round-trip for every case.
        const auto folder = testing::quoted_after(*script, "$userConfig = ");
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->value, appdata ? *appdata + separator + "RustDesk" + separator + "config"
                                         : (fs::temp_directory_path() / "rd-cfg").string());
    }
    if (saved) {
        ::setenv("APPDATA", saved->c_str(), 1);
    } else {
        ::unsetenv("APPDATA");
    }
}

// Nothing is downloaded or run for a data folder that cannot be made (or, on Windows, kept from
// other accounts).
TEST_F(RemoteSetup, DataFolderThatCannotBeMadeEndsTheAttempt) {
    // A body that would pass the program check, so only the folder failure can stop the download.
    const testing::FixedReplyServer server("MZ" + std::string(999'998, '\0'));
    std::ofstream(data_.path() / "bestand") << "geen map";
    // A folder beneath a plain file can never be created.
    const fs::path unusable = data_.path() / "bestand" / "map";
    ::setenv("BRISKO_DATA_DIR", unusable.c_str(), 1);
    FakeWindows windows;
    windows.installed = false;
    RemoteSetupSettings s = settings();
    s.api_base_url = server.base_url();
    ensure_rustdesk(s, windows.system());
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(windows.commands.empty());
    ::setenv("BRISKO_DATA_DIR", data_.path().c_str(), 1);
}

TEST_F(RemoteSetup, OutcomeLines) {
    struct Case {
        ElevatedRun run;
        std::string id;
        bool server_ok;
        std::string line;
    };
    // The first case has a start error alongside a good id and relay check, showing that the start
    // error wins; the second turns the invalid byte \xFF into U+FFFD (EF BF BD) and keeps the
    // CRLF.
    const Case cases[] = {
        {{std::string("Het systeem kan het opgegeven bestand niet vinden."), 0, ""},
         "1",
         true,
         "RustDesk-installatie mislukt: Het systeem kan het opgegeven bestand niet vinden."},
        {{std::nullopt, 1, "De bewerking is geannuleerd\xFF\r\n"},
         "",
         false,
         "RustDesk-installatie mislukt of geweigerd: De bewerking is geannuleerd\xEF\xBF\xBD\r\n"},
        {{},
         "123456789",
         false,
         "RustDesk: serverinstelling relay.example.nl kon niet worden gecontroleerd; morgen "
         "opnieuw."},
        {{},
         "123456789",
         true,
         "RustDesk ge\xC3\xAFnstalleerd en ingesteld op relay.example.nl, ID 123456789."},
        {{}, "", true, "RustDesk ge\xC3\xAFnstalleerd, maar het ID is nog niet bekend."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_up_outcome_line(c.run, c.id, c.server_ok, "relay.example.nl"), c.line);
    }
}

TEST_F(RemoteSetup, ServerNeverSeenIsCheckedAgainTomorrow) {
    FakeWindows windows;
    windows.writes_id = "123456789\r\n";  // the script ran, but the relay never showed
    ensure_rustdesk(settings(), windows.system());
    // No server file was written, so the relay check fails and the outcome defers to tomorrow.
    EXPECT_FALSE(fs::exists(rustdesk_server_path()));
    EXPECT_EQ(log().back(),
              "RustDesk: serverinstelling relay.example.nl kon niet worden gecontroleerd; morgen "
              "opnieuw.");
}

TEST_F(RemoteSetup, DownloadRefusalsEndTheAttemptCounted) {
    MakerSim sim;  // answers 404 for the installer
    ASSERT_FALSE(sim.base_url().empty());
    FakeWindows windows;
    windows.installed = false;
    RemoteSetupSettings s = settings();
    s.api_base_url = sim.base_url();
    ensure_rustdesk(s, windows.system());

    const std::string url = sim.base_url() + "/downloads/RustDesk.exe";
    EXPECT_EQ(log().back(), "Kon RustDesk niet downloaden: " + url + ": status code 404");
    EXPECT_TRUE(windows.commands.empty());
    EXPECT_FALSE(fs::exists(rustdesk_script_path()));
    // The refusal came after the attempt had been counted.
    EXPECT_EQ(record(), today_ + " 1");
    const auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    // The maker's service sees one GET carrying the client's user agent.
    EXPECT_EQ(requests[0]["user_agent"], "BriskoPOS/" BRISKO_VERSION);

    // No server at all: the client's own text.
    const testing::TempDataDir other;
    ensure_rustdesk(settings(), windows.system());
    ASSERT_FALSE(log_messages(other.path()).empty());
    EXPECT_TRUE(
        log_messages(other.path())
            .back()
            .starts_with(
                "Kon RustDesk niet downloaden: http://127.0.0.1:9/downloads/RustDesk.exe: "));
}

// The installer is read no further than its cap; a refusal after a redirect names the URL that
// refused and the one asked for.
TEST_F(RemoteSetup, DownloadIsBoundedAndARedirectedRefusalNamesBothUrls) {
    // Default settings read the body only up to the cap.
    EXPECT_EQ(RemoteSetupSettings{}.http.max_body, 209'715'200u);
    EXPECT_EQ(RemoteSetupSettings{}.http.user_agent, "BriskoPOS/" BRISKO_VERSION);

    // The server redirects the installer's URL to a mirror path that answers 404.
    const testing::ReplyServer server(
        testing::ReplyServer::redirecting("/mirror/RustDesk.exe", "HTTP/1.1 404 Not Found\r\n"));
    FakeWindows windows;
    windows.installed = false;
    RemoteSetupSettings s = settings();
    s.api_base_url = server.base_url();
    ensure_rustdesk(s, windows.system());
    EXPECT_EQ(log().back(), "Kon RustDesk niet downloaden: " + server.base_url() +
                                "/mirror/RustDesk.exe: status code 404 (redirected from " +
                                server.base_url() + "/downloads/RustDesk.exe)");
    EXPECT_TRUE(windows.commands.empty());
}

TEST_F(RemoteSetup, DownloadedInstallerRunsOnlyWhenItLooksLikeASignedProgram) {
    struct Case {
        std::string body;
        bool signature_ok;
        bool runs;
    };
    // Per these cases, a body of 1,000,000 bytes starting with "MZ" passes the program check and
    // one of 999,999 bytes does not; an HTML page lacks the mark; a body that looks right but
    // fails the signature check is removed.
    const Case cases[] = {
        {"MZ" + std::string(999'998, '\0'), true, true},
        {"MZ" + std::string(999'997, '\0'), true, false},  // 999,999 bytes
        {"<!DOCTYPE html>" + std::string(1'999'985, ' '), true, false},
        {"MZ" + std::string(1'999'998, '\0'), false, false},  // not signed by a trusted publisher
    };
    for (const Case& c : cases) {
        const testing::TempDataDir data;
        const testing::FixedReplyServer server(c.body);
        FakeWindows windows;
        windows.installed = false;
        windows.signature_ok = c.signature_ok;
        std::optional<std::size_t> installer_size;
        RemoteSetupSystem system = windows.system();
        // Replaces the elevated run to see the installer on disk at the moment of the run, with
        // its full size.
        system.run_elevated = [&](const std::string& command) {
            installer_size = fs::file_size(rustdesk_installer_path());
            // Taken over by the elevated step only as it was written.
            EXPECT_NE(
                command.find("Copy-Checked ''RustDesk_Setup.exe'' ''" + sha256_hex(c.body) + "''"),
                std::string::npos);
            windows.commands.push_back(command);
            return ElevatedRun{};
        };
        RemoteSetupSettings s = settings();
        s.api_base_url = server.base_url();
        ensure_rustdesk(s, system);

        EXPECT_EQ(server.requests(), 1) << c.body.size();
        // No installer remains in any case: it is removed after a run, removed on a failed
        // signature, or never written.
        EXPECT_FALSE(fs::exists(rustdesk_installer_path())) << c.body.size();
        if (c.runs) {
            EXPECT_EQ(installer_size, c.body.size());
            EXPECT_EQ(windows.commands.size(), 1u);
        } else {
            EXPECT_TRUE(windows.commands.empty()) << c.body.size();
            EXPECT_EQ(log_messages(data.path()).back(), "Kon RustDesk-installer niet opslaan");
        }
    }
}

TEST_F(RemoteSetup, ScriptThatCannotBeWrittenEndsTheAttempt) {
    FakeWindows windows;
    // A folder at the script's path makes writing the script fail.
    fs::create_directories(rustdesk_script_path());  // a folder where the script should go
    std::ofstream(rustdesk_installer_path()) << "from an earlier run";
    ensure_rustdesk(settings(), windows.system());
    EXPECT_EQ(log().back(), "Kon RustDesk-script niet opslaan");
    EXPECT_TRUE(windows.commands.empty());
    // The early return skips the removal, so the earlier file stays.
    EXPECT_TRUE(fs::exists(rustdesk_installer_path()));  // removed only after a run
    EXPECT_EQ(record(), today_ + " 1");
}

TEST(WindowsProgram, SizeAndMarkChecks) {
    EXPECT_TRUE(looks_like_windows_program("MZ" + std::string(999'998, '\0')));
    EXPECT_FALSE(looks_like_windows_program("MZ" + std::string(999'997, '\0')));  // 999,999 bytes
    EXPECT_FALSE(looks_like_windows_program("ZM" + std::string(1'999'998, '\0')));
    EXPECT_FALSE(looks_like_windows_program("<!DOCTYPE html>" + std::string(1'999'985, ' ')));
}

TEST_F(RemoteSetup, UserConfigFolder) {
    EXPECT_EQ(user_config_dir("C:/Users/Anne d'Arc/AppData/Roaming", "/tmp"),
              fs::path("C:/Users/Anne d'Arc/AppData/Roaming") / "RustDesk" / "config");
    EXPECT_EQ(user_config_dir(std::nullopt, "/tmp"), fs::path("/tmp/rd-cfg"));
}

TEST_F(RemoteSetup, ThreadBodiesHandTheIdToTheTill) {
    std::ofstream(rustdesk_id_path()) << "123456789\n";
    std::vector<std::string> order;
    std::vector<std::string> scripts;
    ShellSeam shell;
    shell.eval_in_till = [&](std::string script) {
        order.push_back("push");
        scripts.push_back(std::move(script));
    };
    FakeWindows windows;
    RemoteSetupJob job;
    job.settings = settings();
    job.system = windows.system();
    // Records when the elevated set-up runs, between the keyboard and the push.
    job.system.run_elevated = [&](const std::string&) {
        order.push_back("set-up");
        return ElevatedRun{};
    };
    job.enable_touch_keyboard = [&] { order.push_back("touch keyboard"); };
    // Keeps delayed_remote_setup's wait short.
    job.delay = 10ms;

    after_activation_setup(shell, job);
    EXPECT_EQ(order, (std::vector<std::string>{"touch keyboard", "set-up", "push"}));
    order.clear();
    // Clears the record so that the ten-minute pause after the first set-up does not hold the
    // second back.
    fs::remove(rustdesk_attempt_path());
    delayed_remote_setup(shell, job);
    EXPECT_EQ(order, (std::vector<std::string>{"set-up", "push"}));
    // The id read from the file reaches the till as a global set by a script.
    EXPECT_EQ(scripts.back(), "window.__BRISKO_REMOTE_ID__ = '123456789';");
}

}  // namespace
}  // namespace brisko
