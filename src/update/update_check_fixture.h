/*
 * Test fixture for the update check. start() writes the installer the simulator will serve into a
 * fresh temporary folder, launches the simulator, and points BRISKO_POS_UPDATE_URL and TMPDIR at
 * it. host() builds an UpdateHost whose boxes record into Seen and answer from the fixture's
 * flags, and check() runs one check on the calling thread with settings_. Tests set installer_
 * before start(), and answer_yes_, french_ and payment_ before check().
 */
#pragma once

// Test support: the update check against the maker's simulator, its boxes answered by the test
// and its installer written to a temporary folder of the test's own.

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
#include "update/update_check.h"

namespace brisko::testing {

namespace fs = std::filesystem;

// A shell script that writes each argument it gets, one per line, to its own path plus ".args", so
// a test can read back how the installer was started.
inline const std::string kRecorder = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

// Reads the whole file as bytes; a missing file gives an empty string, which the polling loops
// rely on.
inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the operator saw, in order: "question TITLE|TEXT", "info TITLE|TEXT",
// "warning TITLE|TEXT", "exit"; and what the check asked of the program.
struct Seen {
    // Guards events and running_during, which the check's own thread may fill while the test reads
    // them; the two counters are not guarded.
    std::mutex mutex;
    std::vector<std::string> events;
    int owner_lookups = 0;
    int payment_questions = 0;
    std::vector<bool> running_during;  // UPDATE_RUNNING whenever a box opened

    void add(std::string event) {
        const std::lock_guard lock(mutex);
        // Records UPDATE_RUNNING at the moment a box opens, telling boxes shown inside the check's
        // hold from those shown after it.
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
        // mkdtemp fills in the XXXXXX in place, giving a folder unique to this run.
        folder_ = ::mkdtemp(pattern.data());
        installer_source_ = folder_ / "installer-source";
        // Written before the simulator starts, because the simulator is handed this path to serve
        // as the installer.
        std::ofstream(installer_source_, std::ios::binary) << installer_;
        sim_args.insert(sim_args.end(), {"--update-installer", installer_source_.string()});
        sim_ = std::make_unique<MakerSim>(sim_args);
        ASSERT_FALSE(sim_->base_url().empty());
        tmp_ = folder_ / "tmp";
        fs::create_directory(tmp_);
        // The check takes its base address and its save folder from these two variables.
        env_ = std::make_unique<ScopedEnv>(ScopedEnv::Changes{
            {"BRISKO_POS_UPDATE_URL", sim_->base_url() + "/downloads/brisko-pos"},
            {"TMPDIR", tmp_.string()}});
    }
    // Environment first, then simulator, then folder. It may run more than once per test, since
    // looping tests call it between cases.
    void TearDown() override {
        env_.reset();
        sim_.reset();
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    UpdateHost host() {
        UpdateHost host;
        // Counts each owner-window lookup, so a test can show that a turned-away check looked
        // nothing up.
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
        // Exit is only recorded, so the test process carries on after a successful update.
        host.exit_program = [this] { seen_.add("exit"); };
        return host;
    }

    void check(bool interactive) { run_update_check(host(), interactive, settings_); }

    // Each request as "kind path"; the simulator's log must also list no problems for any of them.
    std::vector<std::string> request_kinds() const {
        std::vector<std::string> kinds;
        for (const auto& request : sim_->requests()) {
            kinds.push_back(request["kind"].get<std::string>() + " " +
                            request["path"].get<std::string>());
            EXPECT_EQ(request["problems"], nlohmann::json::array()) << request.dump();
        }
        return kinds;
    }

    // Where the check saves the installer: the TMPDIR folder set in start().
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

inline constexpr const char* kManifest = "update-manifest /downloads/brisko-pos/latest.json";
// Title and opening of every failure box, ending in the blank line that failure_text puts before
// the detail.
inline constexpr const char* kFailedTitle = "Updates|Controleren op updates is niet gelukt.\n\n";

// The expected Dutch question. notes_suffix is empty when the manifest has no notes, or else the
// heading plus the notes.
inline std::string question(const std::string& version, const std::string& notes_suffix) {
    return "question Nieuwe versie|Er is een nieuwe versie van Brisko POS: " + version +
           " (u heeft 2.0.16)." + notes_suffix +
           "\n\nNu bijwerken? De kassa sluit ongeveer 10 seconden en start daarna vanzelf "
           "opnieuw.";
}

}  // namespace brisko::testing
