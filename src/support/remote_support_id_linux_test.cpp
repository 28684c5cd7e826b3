#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "support/remote_support_id.h"
#include "support/rustdesk_files.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;

TEST(AnyDeskConfigFiles, TheOneOfThisSystem) {
    EXPECT_EQ(anydesk_config_files(),
              std::vector<std::filesystem::path>{"/etc/anydesk/system.conf"});
}

// `key` followed by `count` digits.
void write_digits(const fs::path& path, std::string_view key, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    out << key;
    const std::string chunk(1 << 20, '7');
    while (count > 0) {
        const std::size_t now = std::min(count, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(now));
        count -= now;
    }
}

// What a careless machine may hold where an id file belongs, made at a path; `key` goes in front
// of the digits (AnyDesk's file names its id).
struct OddFile {
    const char* what;
    std::function<void(const fs::path& path, std::string_view key)> make;
};

std::function<void(const fs::path&, std::string_view)> digits(std::size_t count) {
    return [count](const fs::path& path, std::string_view key) { write_digits(path, key, count); };
}

const OddFile kOddFiles[] = {
    {"a folder", [](const fs::path& path, std::string_view) { fs::create_directory(path); }},
    {"a FIFO nobody writes to",
     [](const fs::path& path, std::string_view) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"an id of 33 digits", digits(33)},
    {"100 KiB of digits", digits(100 * 1024)},
    {"50 MB of digits", digits(50'000'000)},
};

// Each counts as no file: the id comes from the next source, and the reader neither waits nor
// fails.
TEST(RemoteSupportIdOddFiles, CountAsAbsent) {
    for (const OddFile& odd : kOddFiles) {
        SCOPED_TRACE(odd.what);
        const testing::TempDataDir data;
        const fs::path anydesk = data.path() / "system.conf";
        const fs::path second = data.path() / "second.conf";
        std::ofstream(second) << "ad.anynet.id=333\n";
        odd.make(rustdesk_id_path(), "");
        odd.make(rustdesk_server_path(), "");
        odd.make(anydesk, "ad.anynet.id=");

        const std::string rustdesk_id = read_rustdesk_id();
        EXPECT_TRUE(rustdesk_id.empty()) << rustdesk_id.size() << " characters";
        EXPECT_FALSE(rustdesk_server_ok("relay.example.nl"));
        EXPECT_EQ(remote_support_id({anydesk, second}), "333");
        const std::string anydesk_id = remote_support_id({anydesk});
        EXPECT_TRUE(anydesk_id.empty()) << anydesk_id.size() << " characters";
    }
}

}  // namespace
}  // namespace brisko
