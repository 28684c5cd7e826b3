#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/device_service.h"
#include "support/sim_process.h"

namespace brisko::testing {
namespace {

namespace fs = std::filesystem;

// A device service whose data folder has a "com" folder for the test's ports.
class Scale : public ::testing::Test {
  protected:
    Scale() { fs::create_directories(com_dir()); }

    fs::path com_dir() const { return service_.data_dir() / "com"; }
    fs::path link(const std::string& name) const { return com_dir() / name; }

    // A port name that leads nowhere, so that no serial port of this machine stands in for it.
    void dangling(const std::string& name) const {
        fs::create_symlink(service_.data_dir() / "no-such-terminal", link(name));
    }

    using Sims = std::vector<std::unique_ptr<ScaleSim>>;
    using SimPlan = std::vector<std::pair<std::string, std::vector<std::string>>>;

    // Simulators on the named ports, started side by side; each has its link on return.
    Sims start_sims(const SimPlan& plan) const {
        Sims sims;
        for (const auto& [name, mode] : plan) {
            sims.push_back(std::make_unique<ScaleSim>(link(name), mode));
        }
        for (std::size_t i = 0; i < sims.size(); ++i) {
            EXPECT_NE(sims[i]->terminal(), "") << "no simulator on " << plan[i].first;
        }
        return sims;
    }

    std::unique_ptr<ScaleSim> start_sim(const std::string& name,
                                        const std::vector<std::string>& mode) const {
        return std::move(start_sims({{name, mode}}).front());
    }

    HttpResponse get(const std::string& target) const {
        return service_.get(target, {{"Origin", service_.origin()}});
    }

    // As a till user runs it: a terminal made exclusive by another program stays closed to it.
    static DeviceServiceProcess::Options till_user() {
        DeviceServiceProcess::Options options;
        options.without_admin_rights = true;
        return options;
    }

    DeviceServiceProcess service_{till_user()};
};

// Another program that has the port open, and keeps others out with a lock or with the
// terminal's exclusive flag.
class PortHolder {
  public:
    enum class Hold { lock, exclusive_flag };

    explicit PortHolder(const fs::path& path, Hold hold = Hold::lock)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)), hold_(hold) {
        EXPECT_GE(fd_, 0);
        const int held =
            hold_ == Hold::lock ? ::flock(fd_, LOCK_EX | LOCK_NB) : ::ioctl(fd_, TIOCEXCL);
        EXPECT_EQ(held, 0);
    }
    ~PortHolder() {
        if (hold_ == Hold::exclusive_flag) ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

  private:
    int fd_;
    Hold hold_;
};

// A pseudo-terminal on which the test itself plays the scale: it hears the "W" and answers when
// it chooses. It keeps the port's side open too, so that its own side never sees a hang-up.
class PlayedScale {
  public:
    PlayedScale() : scale_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(scale_, 0);
        EXPECT_EQ(::grantpt(scale_), 0);
        EXPECT_EQ(::unlockpt(scale_), 0);
        terminal_ = ::ptsname(scale_);
        port_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(port_, 0);
    }
    ~PlayedScale() {
        ::close(port_);
        ::close(scale_);
    }
    PlayedScale(const PlayedScale&) = delete;
    PlayedScale& operator=(const PlayedScale&) = delete;

    const std::string& terminal() const { return terminal_; }

    // Waits until a "W" arrives; false when the reading's reply came first or nothing came
    // within a generous time.
    bool hears_weigh(const std::future<HttpResponse>& reply) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline &&
               reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            pollfd entry{scale_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char bytes[64];
            const ssize_t got = ::read(scale_, bytes, sizeof bytes);
            if (got > 0 && std::string_view(bytes, static_cast<std::size_t>(got)).find('W') !=
                               std::string_view::npos) {
                return true;
            }
        }
        return false;
    }

    void answer(std::string_view bytes) const {
        EXPECT_EQ(::write(scale_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

  private:
    int scale_;
    int port_ = -1;
    std::string terminal_;
};

TEST_F(Scale, Readings) {
    struct Case {
        std::string port;  // the query's port; the simulator sits on its upper-case name
        std::vector<std::string> mode;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"COM1",
         {"--weight", "1234"},
         R"({"grams":1234,"kg":1.234,"raw":"02 30 30 31 32 33 34 0D","status":"stable"})"},
        {"COM2",
         {"--weight", "0"},
         R"({"grams":0,"raw":"02 30 30 30 30 30 30 0D","status":"no_weight"})"},
        {"COM3",
         {"--status", "0x41"},
         R"({"raw":"02 3F 41 0D","status":"unstable","statusByte":"41"})"},
        // a CR but never an STX: the reading listens the whole window, then reports it all
        {"COM4",
         {"--garbage", "30300D"},
         R"({"raw":"30 30 0D","reason":"geen STX","status":"no_weight"})"},
        {"COM5",
         {"--garbage", "022031320D"},
         R"({"raw":"02 20 31 32 0D","reason":"onbekend antwoord","status":"no_weight"})"},
        // the answer in two pieces, 50 ms apart, is still one answer
        {"COM6",
         {"--weight", "500", "--split"},
         R"({"grams":500,"kg":0.5,"raw":"02 30 30 30 35 30 30 0D","status":"stable"})"},
        // a CR alone does not end the answer: it needs an STX too
        {"COM8",
         {"--garbage", "300D02350D", "--split"},
         R"({"grams":5,"kg":0.005,"raw":"30 0D 02 35 0D","status":"stable"})"},
        // kilograms in plain decimals at any size
        {"COM9",
         {"--weight", "1111111111111111111"},
         R"({"grams":1111111111111111111,"kg":1111111111111111.1,"raw":"02 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 31 0D","status":"stable"})"},
        // the port is opened under exactly the upper-cased name
        {"com07",
         {"--weight", "70"},
         R"({"grams":70,"kg":0.07,"raw":"02 30 30 30 30 37 30 0D","status":"stable"})"},
    };
    SimPlan plan;
    for (const auto& c : cases) {
        std::string name = c.port;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        plan.emplace_back(name, c.mode);
    }
    const auto sims = start_sims(plan);

    for (const auto& c : cases) {
        const auto response = get("/scale/weight?port=" + c.port);
        EXPECT_EQ(response.status, 200) << c.port;
        EXPECT_EQ(response.header("Content-Type"), "application/json") << c.port;
        EXPECT_EQ(response.body, c.body + "\n") << c.port;
    }
    EXPECT_EQ(service_.log().find("Weegschaal"), std::string::npos) << service_.log();
}

TEST_F(Scale, NoAnswerAfterTheWindow) {
    const auto sim = start_sim("COM3", {"--silent"});
    const auto start = std::chrono::steady_clock::now();
    const auto response = get("/scale/weight?port=COM3");
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, R"({"error":"weegschaal geeft geen antwoord","status":"no_answer"})"
                             "\n");
    EXPECT_GE(took, std::chrono::milliseconds(1150));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    EXPECT_EQ(service_.log().find("Weegschaal"), std::string::npos) << service_.log();
}

TEST_F(Scale, PortsThatCannotBeUsed) {
    const auto held_sims = start_sims({{"COM3", {"--weight", "1"}}, {"COM4", {"--weight", "1"}}});
    const PortHolder locked(link("COM3"), PortHolder::Hold::lock);
    const PortHolder exclusive(link("COM4"), PortHolder::Hold::exclusive_flag);
    dangling("COM9");
    const auto not_a_terminal = service_.data_dir() / "plain-file";
    std::ofstream(not_a_terminal) << "x";
    fs::create_symlink(not_a_terminal, link("COM12"));

    const std::pair<std::string, std::string> cases[] = {
        {"COM3", "COM3 is in gebruik door een ander programma"},
        {"COM4", "COM4 is in gebruik door een ander programma"},
        {"COM9", "COM9 bestaat niet"},
        {"COM12", "COM12 kan niet worden geopend (fout " + std::to_string(ENOTTY) + ")"},
    };
    for (const auto& [port, error] : cases) {
        const auto response = get("/scale/weight?port=" + port);
        EXPECT_EQ(response.status, 503) << port;
        EXPECT_EQ(response.body, R"({"error":")" + error +
                                     R"(","status":"no_connection"})"
                                     "\n");
        EXPECT_NE(service_.log().find("Weegschaal " + port + ": " + error + "\n"),
                  std::string::npos)
            << service_.log();
    }
}

TEST_F(Scale, PortFreeAgainAfterTheReadingProgramWasKilled) {
    // The scale stays silent: the first service is killed while it waits, holding the port.
    const PlayedScale scale;
    DeviceServiceProcess killed(till_user());
    fs::create_directories(killed.data_dir() / "com");
    fs::create_symlink(scale.terminal(), killed.data_dir() / "com" / "COM5");
    auto cut_off = std::async(std::launch::async, [&] {
        return killed.get("/scale/weight?port=COM5", {{"Origin", killed.origin()}});
    });
    ASSERT_TRUE(scale.hears_weigh(cut_off));
    killed.kill_now();
    EXPECT_EQ(cut_off.get().status, 0);

    fs::create_symlink(scale.terminal(), link("COM5"));
    auto weighing =
        std::async(std::launch::async, [this] { return get("/scale/weight?port=COM5"); });
    const bool heard = scale.hears_weigh(weighing);
    if (heard) scale.answer(std::string("\x02") + "001234\r");
    const auto response = weighing.get();
    EXPECT_TRUE(heard);
    EXPECT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.body,
              R"({"grams":1234,"kg":1.234,"raw":"02 30 30 31 32 33 34 0D","status":"stable"})"
              "\n");
    EXPECT_EQ(service_.log().find("Weegschaal"), std::string::npos) << service_.log();
}

TEST_F(Scale, ReadingsTakeTurns) {
    // Without the one-reading-at-a-time lock the second reading would find the port taken.
    const auto sim = start_sim("COM2", {"--weight", "250"});
    std::vector<std::future<HttpResponse>> readings;
    for (int i = 0; i < 4; ++i) {
        readings.push_back(
            std::async(std::launch::async, [this] { return get("/scale/weight?port=COM2"); }));
    }
    for (auto& reading : readings) {
        const auto response = reading.get();
        EXPECT_EQ(response.status, 200) << response.body;
        EXPECT_NE(response.body.find(R"("grams":250)"), std::string::npos) << response.body;
    }
}

TEST_F(Scale, LineSettingsFromTheQuery) {
    // A pseudo-terminal keeps the last settings after it is closed, so they can be read back. It
    // forces 8 data bits and no parity check, though; only the parity's odd/even choice shows.
    const auto sim = start_sim("COM4", {"--weight", "1"});
    struct Case {
        std::string query;
        speed_t speed;
        bool odd_parity;
        bool two_stop_bits;
    };
    const Case cases[] = {
        {"baud=2400&bits=7&parity=Oneven&stop=2", B2400, true, true},
        {"baud=19200&parity=EVEN", B19200, false, false},
        {"baud=1200&parity=odd", B1200, true, false},
        {"", B9600, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(get("/scale/weight?port=COM4&" + c.query).status, 200) << c.query;
        const int fd = ::open(link("COM4").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.query;
        EXPECT_EQ(::cfgetispeed(&tio), c.speed) << c.query;
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd_parity) << c.query;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits) << c.query;
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << c.query;
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << c.query;
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << c.query;
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << c.query;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << c.query;
    }
}

TEST_F(Scale, PortList) {
    // COM33 is above the listed range.
    const auto sims =
        start_sims({{"COM1", {"--silent"}}, {"COM3", {"--silent"}}, {"COM33", {"--silent"}}});
    const PortHolder holder(link("COM3"));
    for (int n = 1; n <= 32; ++n) {
        if (n != 1 && n != 3) dangling("COM" + std::to_string(n));
    }

    const auto response = get("/scale/ports");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"ports":["COM1","COM3"]})"
                             "\n");
}

TEST_F(Scale, RouteAndQueryRefusals) {
    const std::tuple<std::string, int, std::string> cases[] = {
        {"/scale/nope", 404, "404 page not found\n"},
        {"/scale/weight", 400, "ongeldige poort (bv. COM2)\n"},
        {"/scale/weight?port=COM65", 400, "ongeldige poort\n"},
        {"/scale/weight?port=COM1&parity=mark", 400, "ongeldige pariteit\n"},
    };
    for (const auto& [target, status, body] : cases) {
        const auto response = get(target);
        EXPECT_EQ(response.status, status) << target;
        EXPECT_EQ(response.body, body) << target;
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8") << target;
    }
}

}  // namespace
}  // namespace brisko::testing
