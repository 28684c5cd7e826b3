// The operator's default printer survives every end of the program that comes while a print has
// another printer in its place: each end is played by a real process (default_printer_probe)
// against the suite's private scheduler, with real signals.

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "main/silent_print/default_printer_record.h"
#include "src/native/default_printer.h"
#include "support/print_system_fixture.h"

namespace brisko {
namespace {

using testing::kOperators;
using testing::kRequested;

const QString kProbe = QStringLiteral(BRISKO_BIN_DIR "/default_printer_probe");

// One run of the probe with this process's print system, HOME and data folder.
class Probe {
  public:
    Probe(const QStringList& arguments, const std::filesystem::path& folder) {
        const std::filesystem::path runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        env.insert(QStringLiteral("PROBE_REPORT"),
                   QString::fromStdString((folder / "report").string()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(kProbe, arguments);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Its next line on standard output; empty when none came within 30 s.
    std::string line() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30'000)) return "";
        }
        return process_.readLine().trimmed().toStdString();
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    bool ended() { return process_.waitForFinished(30'000); }

  private:
    QProcess process_;
};

class DefaultPrinterEnds : public testing::PrintSystemTest {
  protected:
    std::filesystem::path record() const { return data_dir_.path() / kDefaultPrinterFile; }
    // The probes' own folder, beside the data folder's files.
    std::filesystem::path folder() const { return data_dir_.path() / "probe"; }
    std::filesystem::path report() const { return folder() / "report"; }
    static std::string lpoptions() {
        return read_file(home() / ".cups" / "lpoptions").value_or("(none)");
    }
};

TEST_F(DefaultPrinterEnds, EveryEndLeavesTheOperatorsDefault) {
    const struct {
        const char* name;
        const char* end;
        int signal;          // sent once the probe has switched; 0: none
        bool silent_at_end;  // the scheduler does not answer while the probe ends
        const char* ended;   // the probe's last line; null when it cannot say one
        bool next_start;     // the default comes back only at the next start
    } cases[] = {
        {"tray quit", "quit", 0, false, "ended 0", false},
        {"till window closed", "close", 0, false, "ended 0", false},
        {"print-mode restart", "restart", 0, false, "ended 0", false},
        {"SIGTERM", "wait", SIGTERM, false, "ended 143", false},
        {"SIGINT", "wait", SIGINT, false, "ended 130", false},
        {"SIGHUP", "wait", SIGHUP, false, "ended 129", false},
        {"SIGKILL", "wait", SIGKILL, false, nullptr, true},
        {"SIGTERM, print system silent", "wait", SIGTERM, true, "ended 143", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(set_default_printer(kOperators));
        std::filesystem::remove(report());
        {
            Probe probe({kRequested, c.end}, folder());
            ASSERT_EQ(probe.line(), "switched");
            EXPECT_EQ(default_printer_name(), kRequested);
            EXPECT_TRUE(std::filesystem::exists(record()));
            if (c.silent_at_end) daemon_->pause();
            if (c.signal != 0) probe.signal(c.signal);
            if (c.ended) {
                EXPECT_EQ(probe.line(), c.ended);
            }
            EXPECT_TRUE(probe.ended());
            daemon_->resume();
        }
        if (c.next_start) {
            EXPECT_EQ(default_printer_name(), kRequested);
            EXPECT_TRUE(std::filesystem::exists(record()));
            Probe start({"-", "start"}, folder());
            EXPECT_EQ(start.line(), "decided");
            EXPECT_EQ(start.line(), std::string("default ") + kOperators);
            EXPECT_TRUE(start.ended());
        }
        EXPECT_EQ(default_printer_name(), kOperators);
        EXPECT_EQ(lpoptions(), "Default Bon\n");
        EXPECT_FALSE(std::filesystem::exists(record()));
        EXPECT_TRUE(logged("Standaardprinter teruggezet: 'Bon'")) << log();
        if (c.next_start) {
            // The decision read the operator's default, not the switched printer.
            EXPECT_TRUE(logged("Printen: stil (instelling auto, standaardprinter 'Bon')")) << log();
        }
        if (std::string_view(c.end) == "restart") {
            // The new program found the operator's default as it started.
            EXPECT_TRUE(testing::wait_for([this] { return std::filesystem::exists(report()); }));
            EXPECT_EQ(read_file(report()), kOperators);
        }
    }
}

}  // namespace
}  // namespace brisko

namespace brisko {
namespace {

// A start with a scheduler that does not answer waits a few seconds for the default printer, and
// then decides without it.
TEST_F(DefaultPrinterEnds, TheStartDoesNotWaitLongForASilentPrintSystem) {
    daemon_->pause();
    const auto start = std::chrono::steady_clock::now();
    Probe probe({"-", "start"}, folder());
    const std::string decided = probe.line();
    const auto waited = std::chrono::steady_clock::now() - start;
    daemon_->resume();
    EXPECT_EQ(decided, "decided");
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_TRUE(probe.ended());
    EXPECT_TRUE(logged("Standaardprinter niet gelezen: printsysteem antwoordt niet")) << log();
    EXPECT_TRUE(logged("Printen: met printvenster (instelling auto, standaardprinter '')"))
        << log();
}

}  // namespace
}  // namespace brisko
