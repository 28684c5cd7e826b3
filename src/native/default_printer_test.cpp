// The default printer against a private cupsd with its own raw queues, and a private HOME and
// CUPS configuration folder, so neither the machine's printers nor its lpoptions take part.

#include "src/native/default_printer.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.h"
#include "src/native/scoped_env.h"
#include "support/cups_daemon.h"

namespace brisko {
namespace {

using testing::CupsDaemon;
using testing::ScopedEnv;

// What the command prints on its standard output, run without a shell in between.
std::string run_output(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& arg : argv) command += "'" + arg + "' ";
    std::string out;
    if (FILE* pipe = ::popen((command + "2>/dev/null").c_str(), "r")) {
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// libcups settles the server, HOME and its configuration folder per thread at the thread's first
// call, so every call here runs on a thread of its own, started inside this test's environment.
template <class Call>
auto on_fresh_thread(Call call) {
    decltype(call()) result{};
    std::thread([&] { result = call(); }).join();
    return result;
}

class DefaultPrinter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(daemon_.failure(), "");
        // The queues are never printed to: the port only has to be well-formed.
        for (const char* queue : {"Bon", "Keuken", "Kantoor", "\xC3\x89tiket"}) {
            ASSERT_EQ(daemon_.add_raw_queue(queue, 9), "") << queue;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        std::filesystem::create_directory(home_ / "etc");
        env_.emplace(ScopedEnv::Changes{{"CUPS_SERVER", daemon_.server()},
                                        {"HOME", home_.string()},
                                        {"CUPS_SERVERROOT", (home_ / "etc").string()},
                                        {"LPDEST", std::nullopt},
                                        {"PRINTER", std::nullopt}});
    }
    void TearDown() override {
        env_.reset();
        std::error_code ignored;
        if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
    }

    std::filesystem::path lpoptions_path() const { return home_ / ".cups" / "lpoptions"; }
    std::string lpoptions() const { return read_file(lpoptions_path()).value_or("(none)"); }

    static std::string read_default() {
        return on_fresh_thread([] { return default_printer_name(); });
    }
    static bool set_default(std::string_view name) {
        return on_fresh_thread([name] { return set_default_printer(name); });
    }
    void write_lpoptions(const std::filesystem::path& path, std::string_view text) {
        std::filesystem::create_directories(path.parent_path());
        if (text == "(none)") {
            std::filesystem::remove(path);
        } else {
            ASSERT_FALSE(replace_file(path, text, std::filesystem::perms(0644)));
        }
    }
    // The default as lpstat -d gives it: the printer, "/instance" dropped; "" for none.
    static std::string lpstat_default() {
        const std::string out = run_output({"lpstat", "-d"});
        constexpr std::string_view kPrefix = "system default destination: ";
        const auto at = out.find(kPrefix);
        if (at == std::string::npos) return "";
        std::string name = out.substr(at + kPrefix.size());
        name = name.substr(0, name.find_first_of("/\n"));
        return name;
    }

    CupsDaemon daemon_;
    std::filesystem::path home_;
    std::optional<ScopedEnv> env_;
};

TEST_F(DefaultPrinter, ReadsTheDefaultAsTheSystemsToolsDo) {
    const struct {
        const char* server_default;  // set before the case and kept after it
        const char* system_lpoptions;
        const char* user_lpoptions;
        ScopedEnv::Changes env;
        const char* expected;
    } cases[] = {
        {nullptr, "(none)", "(none)", {}, ""},
        {nullptr, "(none)", "Default Bon\n", {}, "Bon"},
        {"Kantoor", "(none)", "(none)", {}, "Kantoor"},
        {"Kantoor", "(none)", "Default Bon\n", {}, "Bon"},
        // An instance of the server's default in the user's options changes nothing.
        {"Kantoor", "(none)", "Dest Kantoor/twee copies=2\n", {}, "Kantoor"},
        {"Kantoor", "(none)", "Dest Kantoor/twee copies=2\nDefault Kantoor/twee\n", {}, "Kantoor"},
        {"Kantoor", "Default Keuken\n", "(none)", {}, "Keuken"},
        {"Kantoor", "Default Keuken\n", "Default Bon\n", {}, "Bon"},
        {"Kantoor", "(none)", "Default Bon\n", {{"LPDEST", "Keuken"}}, "Keuken"},
        {"Kantoor", "(none)", "Default Bon\n", {{"PRINTER", "Keuken"}}, "Keuken"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.user_lpoptions) + " / " + c.system_lpoptions;
        if (c.server_default) {
            ASSERT_EQ(daemon_.set_server_default(c.server_default), "");
        }
        write_lpoptions(home_ / "etc" / "lpoptions", c.system_lpoptions);
        write_lpoptions(lpoptions_path(), c.user_lpoptions);
        const ScopedEnv env(c.env);
        EXPECT_EQ(read_default(), c.expected) << what;
        EXPECT_EQ(lpstat_default(), c.expected) << what;
    }
}

// A switch and its putting back leave the user's lpoptions as they were: no default of their own
// when they had none, so that they follow the server's default when it changes; their instance
// when they had one.
TEST_F(DefaultPrinter, PuttingBackRestoresTheUsersOwnSetting) {
    ASSERT_EQ(daemon_.set_server_default("Kantoor"), "");
    const struct {
        const char* lpoptions;
        const char* own;
        const char* read;
        const char* after;  // the same settings as libcups writes them
    } cases[] = {
        {"(none)", "", "Kantoor", ""},
        {"Dest Bon copies=2\n", "", "Kantoor", "Dest Bon copies=2\n"},
        {"Dest Kantoor/twee copies=2\n", "", "Kantoor", "Dest Kantoor/twee copies=2\n"},
        {"Default Bon\n", "Bon", "Bon", "Default Bon\n"},
        {"Dest Kantoor/twee copies=2\nDefault Kantoor/twee\n", "Kantoor/twee", "Kantoor",
         "Default Kantoor/twee copies=2\n"},
    };
    for (const auto& c : cases) {
        write_lpoptions(lpoptions_path(), c.lpoptions);
        const std::string own = on_fresh_thread([] { return own_default_printer(); });
        EXPECT_EQ(own, c.own) << c.lpoptions;
        EXPECT_EQ(on_fresh_thread([] { return make_default_printer("Keuken"); }),
                  DefaultChange::done);
        EXPECT_EQ(read_default(), "Keuken") << c.lpoptions;
        EXPECT_EQ(on_fresh_thread([&] { return put_back_own_default(own); }), DefaultChange::done);
        EXPECT_EQ(read_default(), c.read) << c.lpoptions;
        EXPECT_EQ(lpstat_default(), c.read) << c.lpoptions;
        EXPECT_EQ(lpoptions(), c.after);
        if (c.own[0] == '\0') {
            // Still following the server: its new default is theirs.
            ASSERT_EQ(daemon_.set_server_default("Bon"), "");
            EXPECT_EQ(read_default(), "Bon") << c.lpoptions;
            ASSERT_EQ(daemon_.set_server_default("Kantoor"), "");
        }
    }
}

TEST_F(DefaultPrinter, PuttingBackAPrinterThatHasGoneLeavesTheSystemsDefault) {
    ASSERT_EQ(daemon_.set_server_default("Kantoor"), "");
    ASSERT_TRUE(set_default("Keuken"));
    EXPECT_EQ(on_fresh_thread([] { return put_back_own_default("Weg"); }), DefaultChange::refused);
    EXPECT_EQ(read_default(), "Kantoor");
    EXPECT_EQ(lpoptions(), "");
}

TEST_F(DefaultPrinter, NoneSetGivesEmpty) {
    EXPECT_EQ(read_default(), "");
    EXPECT_EQ(lpoptions(), "(none)");
}

TEST_F(DefaultPrinter, SetIsReadBackAndKeptInTheUsersLpoptions) {
    const struct {
        std::string set;
        std::string read;
    } cases[] = {
        {"Keuken", "Keuken"},
        {"Bon", "Bon"},
        {"\xC3\x89tiket", "\xC3\x89tiket"},
        {"keuken", "Keuken"},  // CUPS ignores case in names and answers with its own spelling
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_default(c.set)) << c.set << "\n" << daemon_.error_log();
        EXPECT_EQ(read_default(), c.read);
        EXPECT_EQ(lpoptions(), "Default " + c.read + "\n");
    }
}

TEST_F(DefaultPrinter, KeepsTheUsersOtherPrinterSettings) {
    std::filesystem::create_directories(lpoptions_path().parent_path());
    ASSERT_FALSE(
        replace_file(lpoptions_path(), "Dest Bon copies=2\n", std::filesystem::perms(0644)));
    ASSERT_TRUE(set_default("Keuken"));
    EXPECT_EQ(read_default(), "Keuken");
    EXPECT_EQ(lpoptions(), "Dest Bon copies=2\nDefault Keuken\n");
}

TEST_F(DefaultPrinter, UnknownPrinterFailsAndChangesNothing) {
    ASSERT_TRUE(set_default("Bon"));
    const std::string before = lpoptions();
    const std::string names[] = {"Nergens", "", " Bon", "Bon/koud", std::string("Bon\0x", 5)};
    for (const std::string& name : names) {
        EXPECT_FALSE(set_default(name)) << name;
        EXPECT_EQ(read_default(), "Bon") << name;
        EXPECT_EQ(lpoptions(), before) << name;
    }
}

}  // namespace
}  // namespace brisko
