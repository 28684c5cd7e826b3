#include "support/touch_keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "native/scoped_env.h"
#include "support/log_messages.h"
#include "support/temp_data_dir.h"
#include "support/working_folder.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::log_messages;

// GLib's keyfile back-end in a private configuration folder: the value lands in a file of the
// test's own instead of the desktop's settings.
class TouchKeyboard : public ::testing::Test {
  protected:
    std::string config_home() const { return (data_.path() / "config").string(); }

    std::string read_back() const {
        const std::string command = "GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME='" + config_home() +
                                    "' gsettings get org.gnome.desktop.a11y.applications "
                                    "screen-keyboard-enabled 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        std::string out;
        char buffer[64];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
        return out;
    }

    testing::TempDataDir data_;
};

TEST_F(TouchKeyboard, SetsTheValueAndLogsNothing) {
    const testing::ScopedEnv env(
        {{"GSETTINGS_BACKEND", "keyfile"}, {"XDG_CONFIG_HOME", config_home()}});
    ASSERT_EQ(read_back(), "false\n");
    enable_touch_keyboard();
    EXPECT_EQ(read_back(), "true\n");
    enable_touch_keyboard();  // already on: set again, quietly
    EXPECT_EQ(read_back(), "true\n");
    EXPECT_TRUE(log_messages(data_.path()).empty());
}

TEST_F(TouchKeyboard, MissingToolOrRefusalLogsOneLinePerCall) {
    const fs::path empty = data_.path() / "empty";
    fs::create_directories(empty);
    {
        const testing::ScopedEnv no_tool({{"PATH", empty.string()}});
        enable_touch_keyboard();
    }
    EXPECT_EQ(log_messages(data_.path()),
              std::vector<std::string>{"Kon schermtoetsenbord-instelling niet zetten"});
    {
        // The real tool without any schema refuses the key with an error.
        const testing::ScopedEnv no_schema({{"GSETTINGS_BACKEND", "keyfile"},
                                            {"XDG_CONFIG_HOME", config_home()},
                                            {"XDG_DATA_DIRS", empty.string()},
                                            {"GSETTINGS_SCHEMA_DIR", std::nullopt}});
        enable_touch_keyboard();
    }
    EXPECT_EQ(log_messages(data_.path()),
              std::vector<std::string>(2, "Kon schermtoetsenbord-instelling niet zetten"));
}

// The command comes from absolute PATH folders only: a gsettings planted in the working folder
// or under it never runs, with ".", a relative and an empty entry in PATH.
TEST_F(TouchKeyboard, AGsettingsPlantedInTheWorkingFolderNeverRuns) {
    const fs::path work = data_.path() / "work";
    const fs::path planted = data_.path() / "planted-ran";
    for (const fs::path& folder : {work, work / "bin"}) {
        fs::create_directories(folder);
        std::ofstream(folder / "gsettings")
            << "#!/bin/sh\necho \"$0\" >> '" << planted.string() << "'\n";
        fs::permissions(folder / "gsettings", fs::perms::owner_all);
    }
    {
        const testing::ScopedWorkingFolder folder(work);
        const testing::ScopedEnv path({{"PATH", std::string(".:bin::")}});
        enable_touch_keyboard();
    }
    EXPECT_FALSE(fs::exists(planted));  // the command is waited for: it would be there by now
    EXPECT_EQ(log_messages(data_.path()),
              std::vector<std::string>{"Kon schermtoetsenbord-instelling niet zetten"});
}

// A command that never ends (a stuck session bus) is given up after a while: the one line is
// logged, the start goes on, and the command does not stay behind.
TEST_F(TouchKeyboard, AHangingCommandIsGivenUpAndLogged) {
    const fs::path bin = data_.path() / "bin";
    const fs::path pid_file = data_.path() / "pid";
    fs::create_directories(bin);
    std::ofstream(bin / "gsettings") << "#!/bin/sh\necho $$ > '" << pid_file.string()
                                     << "'\nexec sleep 600\n";
    fs::permissions(bin / "gsettings", fs::perms::owner_all);
    {
        const testing::ScopedEnv path({{"PATH", bin.string() + ":/usr/bin:/bin"}});
        enable_touch_keyboard();
    }
    EXPECT_EQ(log_messages(data_.path()),
              std::vector<std::string>{"Kon schermtoetsenbord-instelling niet zetten"});
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);  // ended and collected
}

TEST(TouchKeyboardCommand, IsAnArgumentListForGsettings) {
    const TouchKeyboardCommand command = touch_keyboard_command();
    EXPECT_EQ(command.program, "gsettings");
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"set", "org.gnome.desktop.a11y.applications",
                                        "screen-keyboard-enabled", "true"}));
}

}  // namespace
}  // namespace brisko
