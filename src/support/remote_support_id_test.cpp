#include "support/remote_support_id.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/rustdesk_files.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

TEST(RemoteSupportId, AnyDeskLines) {
    struct Case {
        std::string text;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"ad.anynet.id=123456789\n", "123456789"},
        {"ad.anynet.id=123456789", "123456789"},  // no line end
        {"ad.anynet.id=  123 456 789 \r\n", "123 456 789"},
        {"ad.anynet.id=\r\n", ""},  // the line decides even when empty
        {"ad.anynet.id=", ""},
        {"x=1\r\nad.anynet.alias=kassa\nad.anynet.id=42\nad.anynet.id=43\n", "42"},
        {" ad.anynet.id=42\n", std::nullopt},  // must begin the line
        {"AD.ANYNET.ID=42\n", std::nullopt},
        {"ad.anynet.id\n", std::nullopt},
        {"ad.anynet.id=4\r2\n", "4\r2"},  // only a carriage return before the line feed goes
        {"", std::nullopt},
        {"ad.anynet.id=" + std::string(32, '1') + "\n", std::string(32, '1')},
        {"ad.anynet.id= " + std::string(33, '1') + "\nad.anynet.id=42\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(anydesk_id_in(c.text), c.id) << c.text;
}

class RemoteSupportIdFiles : public ::testing::Test {
  protected:
    fs::path conf(const std::string& name, const std::string& text) const {
        const fs::path path = data_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    testing::TempDataDir data_;
};

TEST_F(RemoteSupportIdFiles, RustDeskIdComesFirst) {
    const fs::path anydesk = conf("system.conf", "ad.anynet.id=111\n");
    EXPECT_EQ(remote_support_id({anydesk}), "111");
    std::ofstream(rustdesk_id_path()) << "987654321\n";
    EXPECT_EQ(remote_support_id({anydesk}), "987654321");
}

TEST_F(RemoteSupportIdFiles, AnyDeskFilesInOrder) {
    const fs::path missing = data_.path() / "missing.conf";
    const fs::path not_utf8 = conf("latin1.conf", "ad.anynet.id=222\nnaam=caf\xE9\n");
    const fs::path without = conf("without.conf", "ad.anynet.alias=kassa\n");
    const fs::path empty_id = conf("empty.conf", "ad.anynet.id=\n");
    const fs::path second = conf("second.conf", "ad.anynet.id=333\n");
    EXPECT_EQ(remote_support_id({missing, not_utf8, without, second}), "333");
    EXPECT_EQ(remote_support_id({empty_id, second}), "");  // the first file's line decides
    EXPECT_EQ(remote_support_id({}), "");
}

TEST(RemoteSupportId, OnlyDigitsReachThePage) {
    EXPECT_EQ(remote_id_script("123 456 789"), "window.__BRISKO_REMOTE_ID__ = '123456789';");
    EXPECT_EQ(remote_id_script("1'; alert(1); '2"), "window.__BRISKO_REMOTE_ID__ = '112';");
    EXPECT_EQ(remote_id_script("\xD9\xA1\xD9\xA2 abc"), std::nullopt);  // other scripts' digits
    EXPECT_EQ(remote_id_script(""), std::nullopt);
}

TEST(RemoteSupportId, PushGoesToTheTillOnlyWithAnId) {
    const testing::TempDataDir data;
    std::vector<std::string> scripts;
    ShellSeam shell;
    shell.eval_in_till = [&](std::string script) { scripts.push_back(std::move(script)); };
    // No RustDesk id and no AnyDesk on this machine's test folder: nothing is pushed. (The real
    // AnyDesk file is not read: the id comes from the data folder first.)
    std::ofstream(rustdesk_id_path()) << "55 66\n";  // two groups: no RustDesk id
    push_remote_id(shell);
    const std::size_t pushed_without_id = scripts.size();
    std::ofstream(rustdesk_id_path()) << "5566\n";
    push_remote_id(shell);
    ASSERT_EQ(scripts.size(), pushed_without_id + 1);
    EXPECT_EQ(scripts.back(), "window.__BRISKO_REMOTE_ID__ = '5566';");
    push_remote_id(ShellSeam{});  // no till to hand it to
}

}  // namespace
}  // namespace brisko
