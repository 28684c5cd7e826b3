#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/file_io.h"
#include "native/scoped_env.h"
#include "support/remote_help.h"
#include "support/temp_data_dir.h"
#include "support/working_folder.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

// A stand-in tool that notes its own path in `record` when it runs.
void tool(const fs::path& file, const fs::path& record) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\necho \"$0\" >> '" << record.string() << "'\n";
    ::chmod(file.c_str(), 0755);
}

// RustDesk and AnyDesk come from absolute PATH folders only: tools planted in the working folder
// or under it are never started, with ".", a relative and an empty entry in PATH.
TEST(RemoteHelpHere, ToolsPlantedInTheWorkingFolderNeverStart) {
    const testing::TempDataDir data;
    const fs::path work = data.path() / "work";
    const fs::path planted = data.path() / "planted-ran";
    for (const char* name : {"rustdesk", "anydesk"}) {
        tool(work / name, planted);
        tool(work / "bin" / name, planted);
    }
    const testing::ScopedWorkingFolder folder(work);
    std::vector<std::string> boxes;
    ShellSeam shell;
    shell.show_warning = [&boxes](std::string_view, std::string_view text) {
        boxes.emplace_back(text);
    };
    {
        const testing::ScopedEnv path({{"PATH", std::string(".:bin::")}});
        remote_help(shell);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(kNoRemoteTool.nl), std::string::npos) << boxes[0];

    // The same tool in an absolute folder after those entries is the one started.
    const fs::path installed = data.path() / "installed";
    const fs::path started = data.path() / "started";
    tool(installed / "anydesk", started);
    {
        const testing::ScopedEnv path({{"PATH", ".:bin::" + installed.string() + ":"}});
        remote_help(shell);
    }
    EXPECT_EQ(boxes.size(), 1u);
    for (int i = 0; i < 800 && !read_file(started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(read_file(started), (installed / "anydesk").string() + "\n");
    EXPECT_FALSE(fs::exists(planted));
}

}  // namespace
}  // namespace brisko
