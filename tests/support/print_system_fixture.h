#pragma once

// Test support for the shell's printing: one private cupsd with four raw queues for a whole test
// suite, a private HOME (the user's lpoptions, so the default printer) and CUPS_SERVER, with
// "Bon" the operator's default before every test. "Bon" and "Keuken" hand their jobs to capture
// sockets of the suite. Header only: only the shell's tests include it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cups/cups.h>
#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "common/data_dir.h"
#include "common/file_io.h"
#include "main/app.h"
#include "main/silent_print/default_printer_restore.h"
#include "src/native/default_printer.h"
#include "src/native/scoped_env.h"
#include "src/native/test_application.h"
#include "support/cups_daemon.h"
#include "support/temp_data_dir.h"

namespace brisko::testing {

inline constexpr char kOperators[] = "Bon";     // the operator's own default printer
inline constexpr char kRequested[] = "Keuken";  // the printer the page asks for
inline constexpr char kThird[] = "Etiket";      // another printer the page may ask for
inline constexpr char kAccented[] = "\xC3\x89tiket";
inline constexpr auto kNever = std::chrono::hours(1);  // a restore that must not come in a test

// Runs the event loop until `done` holds or `limit` has passed; gives `done()` at the end.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The test process's HOME while the suite runs, removed when the process ends: libcups settles
// the user's lpoptions folder per thread at the thread's first call, so it cannot change later.
inline const std::filesystem::path& print_system_home() {
    struct Home {
        Home() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "brisko-home-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Home() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };
    static const Home made;
    return made.path;
}

// One cupsd, one HOME and one CUPS_SERVER for the whole suite: libcups settles the server and
// the user's lpoptions per thread at its first call, and the event-loop thread calls it here
// as the shell's does.
class PrintSystemTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        test_application();
        daemon_ = new CupsDaemon();
        operators_socket_ = new CaptureSocket();
        requested_socket_ = new CaptureSocket();
        const std::filesystem::path& home = print_system_home();
        if (home.empty()) {
            failure_ = "cannot make a HOME folder";
            return;
        }
        std::filesystem::create_directories(home / "etc");
        env_ = new ScopedEnv(ScopedEnv::Changes{{"CUPS_SERVER", daemon_->server()},
                                                {"HOME", home.string()},
                                                {"CUPS_SERVERROOT", (home / "etc").string()},
                                                {"LPDEST", std::nullopt},
                                                {"PRINTER", std::nullopt}});
        // Forget a server this thread may have settled on before.
        cupsSetServer(nullptr);
        failure_ = daemon_->failure();
        // Bon and Keuken print to the suite's sockets; the others are never printed to, so their
        // port only has to be well-formed.
        for (const auto& [queue, port] :
             {std::pair{kOperators, operators_socket_->port()},
              std::pair{kRequested, requested_socket_->port()}, std::pair{kThird, std::uint16_t{9}},
              std::pair{kAccented, std::uint16_t{9}}}) {
            if (failure_.empty()) failure_ = daemon_->add_raw_queue(queue, port);
        }
    }
    static void TearDownTestSuite() {
        delete env_;
        delete requested_socket_;
        delete operators_socket_;
        delete daemon_;
        env_ = nullptr;
        requested_socket_ = operators_socket_ = nullptr;
        daemon_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(failure_, "");
        ASSERT_TRUE(set_default_printer(kOperators)) << daemon_->error_log();
        ASSERT_EQ(default_printer_name(), kOperators);
        saved_default_printer().take();
    }
    // A test that stopped the scheduler and failed before letting it go on leaves it answering.
    void TearDown() override {
        if (daemon_ != nullptr) daemon_->resume();
    }

    static std::string log() { return read_file(data_dir() / "log.txt").value_or(""); }
    static bool logged(const std::string& message) {
        return log().find(" - " + message + "\n") != std::string::npos;
    }
    static const std::filesystem::path& home() { return print_system_home(); }

    static inline CupsDaemon* daemon_ = nullptr;
    static inline CaptureSocket* operators_socket_ = nullptr;
    static inline CaptureSocket* requested_socket_ = nullptr;
    static inline ScopedEnv* env_ = nullptr;
    static inline std::string failure_;

    TempDataDir data_dir_;
    App app_;
};

}  // namespace brisko::testing
