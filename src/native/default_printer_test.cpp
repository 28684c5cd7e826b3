// The default printer against a private cupsd with its own raw queues, and a private HOME and
// CUPS configuration folder, so neither the machine's printers nor its lpoptions take part.

#include "src/native/default_printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/file_io.h"
#include "src/native/scoped_env.h"
#include "support/cups_daemon.h"

namespace brisko {
namespace {

using testing::CupsDaemon;
using testing::ScopedEnv;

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
        for (const char* queue : {"Bon", "Keuken", "\xC3\x89tiket"}) {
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

    CupsDaemon daemon_;
    std::filesystem::path home_;
    std::optional<ScopedEnv> env_;
};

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
