/*
 * Tests the RustDesk file readers on hand-made byte strings and a temporary data folder. It checks
 * which texts count as an id, when the server file names the relay, that every path follows the
 * data folder, and the order of the Windows program candidates.
 */
#include "support/rustdesk_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_data_dir.h"

namespace brisko {
namespace {

TEST(RustDeskFiles, IdIsOneRunOfDigits) {
    struct Case {
        std::optional<std::string> bytes;
        std::string id;
    };
    // Each case pairs raw file bytes (std::nullopt standing for a missing file) with the expected
    // id; a rejected input expects "" because rustdesk_id_in returns a plain string.
    const Case cases[] = {
        {"123456789", "123456789"},
        {"123456789\r\n", "123456789"},
        {"\xEF\xBB\xBF"
         "123456789\n",
         "123456789"},                           // byte-order mark first
        {"\xEF\xBB\xBF\xEF\xBB\xBF 42 ", "42"},  // several, then blanks
        {"\xC2\xA0"
         "42\xE2\x80\x83",
         "42"},           // Unicode blanks trimmed
        {"123 456", ""},  // two groups
        {"12a4", ""},
        {"", ""},
        {"\n", ""},
        {"\xD9\xA1\xD9\xA2", ""},  // Arabic-Indic digits
        {"42\xEF\xBB\xBF", ""},    // a mark after the digits
        {"\xFF"
         "42",
         ""},                // not UTF-8
        {std::nullopt, ""},  // no file
        {std::string(32, '9'), std::string(32, '9')},
        {std::string(33, '9'), ""},  // an id is a few digits: longer is not one
    };
    for (const Case& c : cases) {
        // The input bytes go into the failure message so a failing case can be told apart; a
        // missing file prints as "(no file)".
        EXPECT_EQ(rustdesk_id_in(c.bytes), c.id) << (c.bytes ? *c.bytes : "(no file)");
    }
}

TEST(RustDeskFiles, ServerFileMustNameTheRelayExactly) {
    const std::string relay = "relay.example.nl";
    EXPECT_TRUE(server_file_names("relay.example.nl", relay));
    // A leading byte-order mark and a trailing CRLF are ignored, as in the id file, but letter
    // case and any stray byte are not.
    EXPECT_TRUE(server_file_names("\xEF\xBB\xBFrelay.example.nl\r\n", relay));
    EXPECT_FALSE(server_file_names("RELAY.example.nl", relay));
    EXPECT_FALSE(server_file_names("other.example.nl\n", relay));
    EXPECT_FALSE(server_file_names("relay.example.nl\xFF", relay));
    EXPECT_FALSE(server_file_names("", relay));
    EXPECT_FALSE(server_file_names(std::nullopt, relay));
}

TEST(RustDeskFiles, PathsFollowTheDataFolder) {
    // While data lives, every path resolves under its folder, so the reads below see only files
    // this test writes.
    const testing::TempDataDir data;
    EXPECT_EQ(rustdesk_id_path(), data.path() / "rustdesk_id.txt");
    EXPECT_EQ(rustdesk_server_path(), data.path() / "rustdesk_server.txt");
    EXPECT_EQ(rustdesk_attempt_path(), data.path() / "rustdesk_poging_v3.txt");
    EXPECT_EQ(rustdesk_installer_path(), data.path() / "RustDesk_Setup.exe");
    EXPECT_EQ(rustdesk_script_path(), data.path() / "rustdesk-instellen.ps1");
    EXPECT_EQ(rustdesk_transcript_path(), data.path() / "rustdesk-log.txt");

    // Before any file is written, both readers report nothing: an empty id and an unconfirmed
    // relay.
    EXPECT_EQ(read_rustdesk_id(), "");
    EXPECT_FALSE(rustdesk_server_ok("relay.example.nl"));
    std::ofstream(data.path() / "rustdesk_id.txt") << "\xEF\xBB\xBF"
                                                      "987654321\r\n";
    std::ofstream(data.path() / "rustdesk_server.txt") << "relay.example.nl\r\n";
    EXPECT_EQ(read_rustdesk_id(), "987654321");
    EXPECT_TRUE(rustdesk_server_ok("relay.example.nl"));
    // A different relay name is refused even though the server file exists and reads cleanly.
    EXPECT_FALSE(rustdesk_server_ok("relay.example.com"));
}

TEST(RustDeskFiles, WindowsProgramCandidatesInOrder) {
    using Paths = std::vector<std::filesystem::path>;
    // With both folders set, the ProgramW6432 one comes first. With it unset, only the
    // ProgramFiles candidate remains, and with neither set the list is empty.
    EXPECT_EQ(rustdesk_exe_candidates("/pf64", "/pf"),
              (Paths{"/pf64/RustDesk/rustdesk.exe", "/pf/RustDesk/rustdesk.exe"}));
    EXPECT_EQ(rustdesk_exe_candidates(std::nullopt, "/pf"), (Paths{"/pf/RustDesk/rustdesk.exe"}));
    EXPECT_TRUE(rustdesk_exe_candidates(std::nullopt, std::nullopt).empty());
}

}  // namespace
}  // namespace brisko
