// The Windows program under Wine, where its system calls differ from the Linux program's: the
// spooler's printer list and failures, and a COM port reached through CreateFileW. Run by the
// Windows leg of ./x test (BRISKO_TEST_WINE and BRISKO_TEST_WINDOWS_SERVICE set); skipped else.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/cups_daemon.h"
#include "support/device_service.h"
#include "support/sim_process.h"

namespace brisko::testing {
namespace {

namespace fs = std::filesystem;

bool under_wine() {
    return std::getenv("BRISKO_TEST_WINE") != nullptr &&
           std::getenv("BRISKO_TEST_WINDOWS_SERVICE") != nullptr;
}

// Wine's device names live in its prefix: dosdevices/com3 is COM3 to a Windows program.
fs::path dos_device(const std::string& name) {
    const char* prefix = std::getenv("WINEPREFIX");
    return fs::path(prefix != nullptr ? prefix : "") / "dosdevices" / name;
}

// A link the test puts in the prefix, gone again afterwards.
class DosDevice {
  public:
    explicit DosDevice(std::string name) : path_(dos_device(name)) { remove(); }
    ~DosDevice() { remove(); }
    DosDevice(const DosDevice&) = delete;
    DosDevice& operator=(const DosDevice&) = delete;

    const fs::path& path() const { return path_; }

  private:
    void remove() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    fs::path path_;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WineDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!under_wine()) GTEST_SKIP() << "only in the Windows leg, under Wine";
    }
};

// Wine's spooler takes the CUPS queues that exist when the program starts; the list comes back
// sorted by lower-case name and without blank names, as from Windows itself.
TEST_F(WineDevices, SpoolerListsTheCupsQueuesSorted) {
    CupsDaemon daemon;
    CaptureSocket printer;
    ASSERT_EQ(daemon.failure(), "");
    for (const char* name : {"Zebra", "keuken", "_Bar", "\xC3\x89tiket", "\xC3\xA9tage", "Bon"}) {
        ASSERT_EQ(daemon.add_raw_queue(name, printer.port()), "") << name;
    }
    DeviceServiceProcess service({.env = {{"CUPS_SERVER", daemon.server()}}});
    const auto response = service.get("/printers");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body,
              "{\"printers\":[\"_Bar\",\"Bon\",\"keuken\",\"Zebra\",\"\xC3\xA9tage\","
              "\"\xC3\x89tiket\"]}\n");
}

TEST_F(WineDevices, SpoolerFailuresAnswer500AndLogOneLine) {
    CupsDaemon daemon;
    CaptureSocket printer;
    ASSERT_EQ(daemon.failure(), "");
    ASSERT_EQ(daemon.add_raw_queue("Bon", printer.port()), "");
    DeviceServiceProcess service({.env = {{"CUPS_SERVER", daemon.server()}}});

    const auto unknown = service.post("/print", R"({"printer":"Nergens","data":"x"})");
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body,
              "kon printer 'Nergens' niet openen — controleer of de naam exact klopt en de "
              "printer aan staat\n");
    const auto empty = service.post("/print", R"({"printer":"Bon","data":""})");
    EXPECT_EQ(empty.status, 500);
    EXPECT_EQ(empty.body, "geen data om te printen\n");
    const std::string log = service.log();
    EXPECT_NE(log.find(" - Printen mislukt naar 'Nergens': kon printer 'Nergens' niet openen"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" - Printen mislukt naar 'Bon': geen data om te printen\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(printer.next_job(std::chrono::milliseconds(300)));
}

// The default printer through GetDefaultPrinterW / SetDefaultPrinterW, with Wine's spooler
// listing this test's CUPS queues: the Windows unit tests' own case, run with them.
TEST_F(WineDevices, DefaultPrinterOverTheSpoolersPrinters) {
    CupsDaemon daemon;
    CaptureSocket printer;
    ASSERT_EQ(daemon.failure(), "");
    ASSERT_EQ(daemon.add_raw_queue("Bon", printer.port()), "");
    ASSERT_EQ(daemon.add_raw_queue("Keuken-\xC3\xA9\xC3\xA9n", printer.port()), "");
    const fs::path unit_tests =
        fs::path(std::getenv("BRISKO_TEST_WINDOWS_SERVICE")).parent_path() / "unit_tests.exe";
    const fs::path output =
        fs::temp_directory_path() / ("brisko-wine-" + std::to_string(::getpid()));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("CUPS_SERVER", daemon.server().c_str(), 1);
        std::freopen(output.c_str(), "w", stdout);
        const char* wine = std::getenv("BRISKO_TEST_WINE");
        ::execl(wine, wine, unit_tests.c_str(), "--gtest_filter=DefaultPrinterWindows.*",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string text = read_text(output);
    fs::remove(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 2 tests."), std::string::npos) << text;
    EXPECT_EQ(text.find("SKIPPED"), std::string::npos) << text;
}

// CreateFileW on \\.\COM3 reaches the simulator's pty through the prefix's com3 link, with the
// line set through the DCB and the reads of the fixed time-outs.
TEST_F(WineDevices, ComPortThroughCreateFile) {
    DosDevice com3("com3");
    DosDevice com9("com9");
    ScaleSim sim(com3.path(), {"--weight", "1234"});
    ASSERT_NE(sim.terminal(), "");
    DeviceServiceProcess service;
    const HeaderList origin{{"Origin", service.origin()}};

    const auto reading = service.get("/scale/weight?port=com3&baud=9600", origin);
    EXPECT_EQ(reading.status, 200);
    EXPECT_EQ(reading.body,
              "{\"grams\":1234,\"kg\":1.234,\"raw\":\"02 30 30 31 32 33 34 0D\","
              "\"status\":\"stable\"}\n");

    const auto ports = service.get("/scale/ports", origin);
    EXPECT_EQ(ports.status, 200);
    EXPECT_NE(ports.body.find("\"COM3\""), std::string::npos) << ports.body;
    EXPECT_EQ(ports.body.find("\"COM9\""), std::string::npos) << ports.body;

    const auto missing = service.get("/scale/weight?port=COM9", origin);
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, "{\"error\":\"COM9 bestaat niet\",\"status\":\"no_connection\"}\n");
}

// The DCB's fields reach the line: Wine puts them on the pty, which keeps the last settings after
// it is closed (it forces 8 data bits and no parity check; the parity's odd/even choice shows).
// No flow control of any kind, by hardware or XON/XOFF.
TEST_F(WineDevices, LineSettingsThroughTheDcb) {
    DosDevice com4("com4");
    ScaleSim sim(com4.path(), {"--weight", "1"});
    ASSERT_NE(sim.terminal(), "");
    DeviceServiceProcess service;
    struct Case {
        std::string query;
        speed_t speed;
        bool odd_parity;
        bool two_stop_bits;
    };
    const Case cases[] = {
        {"baud=2400&bits=7&parity=odd&stop=2", B2400, true, true},
        {"baud=19200&parity=even", B19200, false, false},
        {"", B9600, false, false},
    };
    for (const auto& c : cases) {
        const auto reading =
            service.get("/scale/weight?port=COM4&" + c.query, {{"Origin", service.origin()}});
        ASSERT_EQ(reading.status, 200) << c.query << reading.body;
        const int fd = ::open(sim.terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.query;
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd_parity) << c.query;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits) << c.query;
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << c.query;
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << c.query;
    }
}

}  // namespace
}  // namespace brisko::testing
