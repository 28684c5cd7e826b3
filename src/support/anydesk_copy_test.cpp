/*
 * Tests kept_anydesk in a temporary data folder against local servers. A FakeSigner answers each
 * signature check as told and records every file it was asked about. MakerSim answers the download
 * with 404 and logs its requests. Fixed and redirecting reply servers serve given answers. The
 * cases cover reuse of a good kept copy, a new download for a small or unsigned copy, and refusal
 * of bodies that fail the program or signature check. They also cover the texts for no server and
 * no data folder, and remote_help showing the download failure.
 */
#include "support/anydesk_copy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/device_service.h"
#include "support/fixed_reply_server.h"
#include "support/maker_sim.h"
#include "support/temp_data_dir.h"

namespace brisko {
namespace {

namespace fs = std::filesystem;
using testing::MakerSim;

// A Windows-like system that offers the download; its signature check answers as told and
// notes what it was asked.
struct FakeSigner {
    // What the signature check returns for every file.
    bool signature_ok = true;
    std::vector<fs::path> checked;

    RemoteHelpSystem system() {
        RemoteHelpSystem fake;
        fake.offers_download = true;
        // Captures this, so the FakeSigner must outlive every call made through the returned
        // system.
        fake.verify_signature = [this](const fs::path& file) {
            checked.push_back(file);
            return signature_ok;
        };
        return fake;
    }
};

void write_copy(const fs::path& file, std::size_t size) {
    // Writes "MZ" and then zeros, making the file exactly size bytes; size must be at least 2.
    std::ofstream(file, std::ios::binary) << "MZ" << std::string(size - 2, '\0');
}

TEST(AnyDeskCopy, DownloadClientHasNoUserAgentOfOursAndFiveMinutes) {
    const HttpOptions options = anydesk_download_options();
    EXPECT_EQ(options.user_agent, "");
    EXPECT_EQ(options.total_timeout, std::chrono::minutes(5));
    EXPECT_EQ(options.max_body, 104'857'600u);  // read no further than the kept size
}

// A refusal after a redirect names the URL that refused and the one asked for.
TEST(AnyDeskCopy, ARefusalAfterARedirectNamesBothUrls) {
    const testing::TempDataDir data;
    const testing::ReplyServer server(
        testing::ReplyServer::redirecting("/mirror/AnyDesk.exe", "HTTP/1.1 404 Not Found\r\n"));
    FakeSigner signer;
    const auto copy = kept_anydesk(signer.system(), server.base_url());
    ASSERT_FALSE(copy);
    // kept_anydesk wraps the http_status_failure text for any status of 400 or above.
    EXPECT_EQ(copy.error(), "Downloaden mislukt (" + server.base_url() +
                                "/mirror/AnyDesk.exe: status code 404 (redirected from " +
                                server.base_url() + "/downloads/AnyDesk.exe))");
}

TEST(AnyDeskCopy, SignedCopyOfAMillionBytesStartsWithoutADownload) {
    const testing::TempDataDir data;
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());
    // These tests expect 1'000'000 bytes to pass the size check, and 999'999 bytes in the next
    // test to fail it.
    write_copy(data.path() / "AnyDesk.exe", 1'000'000);
    FakeSigner signer;
    const auto copy = kept_anydesk(signer.system(), sim.base_url());
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(*copy, data.path() / "AnyDesk.exe");
    // No request at all shows that the kept copy was reused.
    EXPECT_TRUE(sim.requests().empty());
}

TEST(AnyDeskCopy, SmallOrUnsignedCopyIsDownloadedAnew) {
    struct Case {
        std::size_t size;
        bool signature_ok;
    };
    // Each case fails one check on the kept copy: 999'999 bytes is too small, and 2'000'000 bytes
    // is reported unsigned.
    for (const Case c : {Case{999'999, true}, Case{2'000'000, false}}) {
        const testing::TempDataDir data;
        MakerSim sim;  // has no AnyDesk: 404
        ASSERT_FALSE(sim.base_url().empty());
        write_copy(data.path() / "AnyDesk.exe", c.size);
        FakeSigner signer;
        signer.signature_ok = c.signature_ok;
        const auto copy = kept_anydesk(signer.system(), sim.base_url());
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error(), "Downloaden mislukt (" + sim.base_url() +
                                    "/downloads/AnyDesk.exe: status code 404)");
        const auto requests = sim.requests();
        ASSERT_EQ(requests.size(), 1u) << c.size;
        EXPECT_EQ(requests[0]["path"], "/downloads/AnyDesk.exe");
        // The download client clears the user agent, so the program's own name and version must
        // not arrive.
        EXPECT_NE(requests[0]["user_agent"], "BriskoPOS/" BRISKO_VERSION);
    }
}

TEST(AnyDeskCopy, DownloadIsKeptOnlyWhenItLooksLikeASignedProgram) {
    struct Case {
        std::string body;
        bool signature_ok;
        std::optional<std::string> error;
    };
    // Only the 2'000'000-byte "MZ" body with a good signature is kept. The HTML body, the
    // 999'999-byte body and the unsigned body all give the same text.
    const Case cases[] = {
        {"MZ" + std::string(1'999'998, '\0'), true, std::nullopt},
        {"<html>" + std::string(1'999'994, ' '), true, "Het gedownloade bestand is geen programma"},
        {"MZ" + std::string(999'997, '\0'), true, "Het gedownloade bestand is geen programma"},
        {"MZ" + std::string(1'999'998, '\0'), false, "Het gedownloade bestand is geen programma"},
    };
    for (const Case& c : cases) {
        const testing::TempDataDir data;
        const testing::FixedReplyServer server(c.body);
        FakeSigner signer;
        signer.signature_ok = c.signature_ok;
        const auto copy = kept_anydesk(signer.system(), server.base_url());
        const fs::path kept = data.path() / "AnyDesk.exe";
        if (!c.error) {
            ASSERT_TRUE(copy) << copy.error();
            EXPECT_EQ(*copy, kept);
            // The whole body reached the disk.
            EXPECT_EQ(fs::file_size(kept), c.body.size());
            // The next choice starts the kept copy without a download.
            EXPECT_TRUE(kept_anydesk(signer.system(), server.base_url()));
            // There is one request for two calls, because the second call reused the file the
            // first one wrote.
            EXPECT_EQ(server.requests(), 1);
        } else {
            ASSERT_FALSE(copy);
            EXPECT_EQ(copy.error(), *c.error);
            EXPECT_FALSE(fs::exists(kept));  // nothing unsigned is left to start
        }
    }
}

TEST(AnyDeskCopy, NoServerAndNoDataFolderGiveTheirTexts) {
    const testing::TempDataDir data;
    // Nothing listens on a free port, so the connection itself fails.
    const std::string base = "http://127.0.0.1:" + std::to_string(testing::free_port());
    FakeSigner signer;
    const auto copy = kept_anydesk(signer.system(), base);
    ASSERT_FALSE(copy);
    EXPECT_TRUE(
        copy.error().starts_with("Downloaden mislukt (" + base + "/downloads/AnyDesk.exe: "))
        << copy.error();
    EXPECT_TRUE(copy.error().ends_with(")"));

    // A regular file as a parent makes creating the data folder fail.
    std::ofstream(data.path() / "a-file") << "x";
    ::setenv("BRISKO_DATA_DIR", (data.path() / "a-file" / "data").c_str(), 1);
    const auto no_folder = kept_anydesk(signer.system(), base);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "Not a directory");  // the system's text alone
}

TEST(AnyDeskCopy, RemoteHelpShowsTheDownloadFailure) {
    const testing::TempDataDir data;
    MakerSim sim;
    ASSERT_FALSE(sim.base_url().empty());
    FakeSigner signer;
    RemoteHelpSystem system = signer.system();
    // Neither program is reported as installed, leaving only the download for remote_help to try.
    system.find_rustdesk = [] { return std::nullopt; };
    system.find_anydesk = [] { return std::nullopt; };
    std::vector<std::string> boxes;
    ShellSeam shell;
    shell.show_warning = [&](std::string_view, std::string_view text) { boxes.emplace_back(text); };
    remote_help(shell, system, sim.base_url());
    ASSERT_EQ(boxes.size(), 1u);
    // The download failure text is expected between blank lines inside the one warning box.
    EXPECT_NE(boxes[0].find("\n\nDownloaden mislukt (" + sim.base_url() +
                            "/downloads/AnyDesk.exe: status code 404)\n\n"),
              std::string::npos)
        << boxes[0];
}

}  // namespace
}  // namespace brisko
