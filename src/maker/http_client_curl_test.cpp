#include <gtest/gtest.h>

#include <string>

#include "maker/http_client.h"
#include "support/fixed_reply_server.h"

namespace brisko {
namespace {

// libcurl tells a broken header line from a broken status line (WinHTTP does not).
TEST(HttpClientCurl, ABrokenHeaderLineIsABadHeader) {
    const testing::FixedReplyServer server("", "HTTP/1.1 200 OK\r\nzonder dubbele punt\r\n");
    const std::string url = server.base_url() + "/ip-sync";
    const auto answer = http_client().get(url);
    ASSERT_FALSE(answer) << "gave status " << answer->status;
    const std::string prefix = url + ": Bad Header: ";
    EXPECT_EQ(answer.error().substr(0, prefix.size()), prefix) << answer.error();
}

}  // namespace
}  // namespace brisko
