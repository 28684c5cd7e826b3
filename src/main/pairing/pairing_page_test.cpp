/*
 * Checks the loader's static pages in the source tree. The start page must redirect to the pairing
 * page without a script. The pairing page must have its texts, field attributes and styles and
 * load nothing from the network. loader.qrc must list both pages. Finally, the page's own script
 * must pass its node test.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "common/file_io.h"

namespace brisko {
namespace {

const std::string kSource = BRISKO_SOURCE_DIR;

// A missing file reads as empty, so the checks fail rather than stop the test run.
std::string page(const char* name) {
    return read_file(kSource + "/loader/" + name).value_or("");
}

TEST(PairingPage, StartPageRedirects) {
    const std::string index = page("index.html");
    EXPECT_NE(index.find(R"(<meta http-equiv="refresh" content="0; url=activeren.html">)"),
              std::string::npos);
    EXPECT_NE(index.find("<title>Brisko POS</title>"), std::string::npos);
    EXPECT_EQ(index.find("<script"), std::string::npos);
}

TEST(PairingPage, TextsFieldAndOnlyLocalResources) {
    const std::string html = page("activeren.html");
    for (const char* part : {
             R"(<html lang="nl">)",
             "<title>Brisko POS \xE2\x80\x93 Installatie</title>",
             ">Kassa activeren<",
             ">Voer de setup-code in die je van Brisko POS hebt gekregen.<",
             ">Installeren<",
             R"(inputmode="numeric")",
             R"(maxlength="7")",
             R"(autocomplete="off")",
             R"(placeholder="000000")",
             "autofocus",
             "max-width: 460px",
             "background: #00806a",
             "color: #b3261e",
             R"(<script src="qrc:///qtwebchannel/qwebchannel.js"></script>)",
         }) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // Nothing from the network: the pairing window works offline.
    EXPECT_FALSE(std::regex_search(html, std::regex(R"((src|href)\s*=\s*"(https?:)?//)")));
    EXPECT_EQ(html.find("@import"), std::string::npos);
    EXPECT_EQ(html.find("url("), std::string::npos);
}

TEST(PairingPage, ResourceFileListsBothPages) {
    const std::string qrc = read_file(kSource + "/loader/loader.qrc").value_or("");
    EXPECT_NE(qrc.find(R"(<qresource prefix="/loader">)"), std::string::npos);
    EXPECT_NE(qrc.find("<file>index.html</file>"), std::string::npos);
    EXPECT_NE(qrc.find("<file>activeren.html</file>"), std::string::npos);
}

// The page's script under node: see pairing_page_test.js.
TEST(PairingPage, ScriptBehaviour) {
    // 2>&1 puts node's errors into the captured output that failures print.
    const std::string command = "node " + kSource + "/src/main/pairing/pairing_page_test.js " +
                                kSource + "/loader/activeren.html 2>&1";
    // Closes the pipe if an assertion leaves the test early.
    struct PipeClose {
        void operator()(FILE* pipe) const { ::pclose(pipe); }
    };
    FILE* raw = ::popen(command.c_str(), "r");
    ASSERT_NE(raw, nullptr);
    std::unique_ptr<FILE, PipeClose> pipe(raw);
    std::string output;
    char chunk[4096];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe.get())) {
        output.append(chunk, got);
    }
    // Released before closing so that pclose's status, which holds node's exit code, can be read
    // here.
    const int status = ::pclose(pipe.release());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The script must both exit with 0 and print "all passed".
    EXPECT_NE(output.find("all passed"), std::string::npos) << output;
}

}  // namespace
}  // namespace brisko
