/*
 * Checks the script the shell injects into pages in three ways. The first runs it under node: the
 * script goes in on standard input, the domain and version are passed as arguments, and the
 * print-request address that node prints is read back through decide_navigation and query_param,
 * so the page's encoding and the shell's decoding are tested together. That test is skipped when
 * node cannot be found. The second checks that a hostile version string stays inside its string
 * literal. The third checks that the build's own script is the same text with a dotted-number
 * version.
 */
#include "injected_script.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>

#include "navigation_policy.h"
#include "query_param.h"

namespace brisko {
namespace {

// The page's side is checked by running the real script in node (injected_script_test.js, next to
// this file); it prints the navigation of a print request for a printer name full of characters
// that need encoding.
struct NodeRun {
    // Stays -1 when node crashed or never started, so the assertion that the exit code is 0 fails
    // in those cases too.
    int exit_code = -1;
    QString standard_output;
    QString error_output;
};

NodeRun run_in_node(const QString& node, const QString& script, const QString& domain,
                    const QString& version) {
    // The harness is found through __FILE__, so the source tree has to be present where the test
    // runs.
    const auto harness =
        std::filesystem::path(__FILE__).replace_filename("injected_script_test.js");
    QProcess process;
    process.start(node, {QString::fromStdString(harness.string()), domain, version});
    process.write(script.toUtf8());
    // Closing the channel gives node the end of its input; without it, a harness that reads all of
    // standard input would wait forever.
    process.closeWriteChannel();
    // -1 waits with no timeout, so a hanging harness hangs the test.
    process.waitForFinished(-1);
    NodeRun run;
    if (process.exitStatus() == QProcess::NormalExit) run.exit_code = process.exitCode();
    run.standard_output = QString::fromUtf8(process.readAllStandardOutput());
    run.error_output = QString::fromUtf8(process.readAllStandardError());
    // When node could not start, Qt's description of why replaces the empty error output, so the
    // assertion message explains the failure.
    if (process.error() == QProcess::FailedToStart) run.error_output = process.errorString();
    return run;
}

TEST(InjectedScript, BehavesInAPageAndItsRequestsReachTheShell) {
    const QString node = QStandardPaths::findExecutable("node");
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    const QString version = QStringLiteral("9.8.7");

    const NodeRun run =
        run_in_node(node, injected_script(reserved_domain(), version), reserved_domain(), version);

    ASSERT_EQ(run.exit_code, 0) << run.error_output.toStdString();
    // trimmed() drops the newline that node prints after the address.
    const QUrl print_request(run.standard_output.trimmed());
    EXPECT_EQ(decide_navigation(print_request), NavigationAction::print);
    EXPECT_EQ(query_param(print_request, "id"), "1");
    EXPECT_EQ(query_param(print_request, "printer"), QString::fromUtf8("A&B #1 \u00e9\u20ac +"));
    // Reads the same address through the string overload, in fully encoded form, so that path is
    // tested as well.
    EXPECT_EQ(query_param(print_request.toString(QUrl::FullyEncoded), "soort"), "bon & co");
}

TEST(InjectedScript, KeepsSettingsInsideTheirStrings) {
    // The version holds a quote, a plus, a backslash and a newline, so anything that is not
    // escaped would end the literal and splice script code in.
    const QString script = injected_script("d.invalid", "1.0\"+alert(1)+\"\\\n");

    EXPECT_TRUE(script.contains(R"(version: "1.0\"+alert(1)+\"\\\u000a")")) << script.toStdString();
    EXPECT_TRUE(script.contains("\"https://print.d.invalid/?id=\""));
    EXPECT_FALSE(script.contains('@'));
}

TEST(InjectedScript, BuildTextHasThisBuildsDomainAndAVersion) {
    // Everything but the version is the text the node run checks.
    const QStringList around = injected_script(reserved_domain(), "@V@").split("@V@");
    // Exactly two parts means the version appears exactly once in the script.
    ASSERT_EQ(around.size(), 2);
    // The pattern is anchored at both ends and allows only digits separated by dots: "1.2.3"
    // matches, while "1.2-beta" or an empty version does not.
    const QRegularExpression build("^" + QRegularExpression::escape(around[0]) + R"(\d+(\.\d+)*)" +
                                   QRegularExpression::escape(around[1]) + "$");

    EXPECT_TRUE(build.match(injected_script()).hasMatch());
}

}  // namespace
}  // namespace brisko
