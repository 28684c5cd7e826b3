// Silent printing, timed: the demo till page in the till window as the shell makes it, asking
// for a receipt through __briskoPrint, against a private cupsd whose raw queue hands each job to
// a capture socket. One print warms the engine's printing up; then each print is timed from the
// page's __briskoPrint call to the promise's resolution (the print system has the job; the page's
// own clock) and to the last byte of the job at the socket. Between prints the operator's default
// printer comes back (1.5 s after the job was taken), so every print switches.
//
// Usage: silent_print_bench [PRINTS]   (default 20). Prints the figures; exits 1 when a print
// fails, never over a missed target.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/app.h"
#include "main/pos_window.h"
#include "src/native/default_printer.h"
#include "support/cups_daemon.h"
#include "support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kOperators[] = "Bon";
constexpr char kRequested[] = "Keuken";
constexpr double kTargetMedianMs = 1000;
constexpr std::size_t kTargetJobBytes = 200 * 1000;

int fail(const std::string& why) {
    std::fprintf(stderr, "silent-print bench: %s\n", why.c_str());
    return 1;
}

// Runs the event loop until `done` holds or `limit` has passed.
template <class Done>
bool wait_for(Done done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

// A folder of its own, removed at the end.
struct TempFolder {
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

struct Print {
    double resolved_ms = 0;  // the call to the promise's resolution, by the page's clock
    double job_ms = 0;       // the call to the whole job at the socket
    std::size_t bytes = 0;
};

// The page's call; its resolution's time is kept in the page, -1 when it rejected.
constexpr char kAsk[] = R"js((function () {
  var start = performance.now();
  window.benchResolved = null;
  __briskoPrint({ printer: "Keuken", soort: "bon" }).then(
    function () { window.benchResolved = performance.now() - start; },
    function () { window.benchResolved = -1; });
})();)js";

// The time the page kept for its promise's resolution; nothing until it has settled.
std::optional<double> resolution(QWebEngineView& till) {
    std::optional<QVariant> seen;
    till.page()->runJavaScript(QStringLiteral("window.benchResolved"),
                               [&](const QVariant& value) { seen = value; });
    wait_for([&] { return seen.has_value(); }, 5s);
    if (!seen || seen->isNull()) return std::nullopt;
    return seen->toDouble();
}

// One print: the page's call, then the promise's resolution and the whole job at the socket.
std::optional<Print> print_once(QWebEngineView& till, brisko::testing::CaptureSocket& socket) {
    std::optional<std::string> job;
    bool received = false;
    const auto start = Clock::now();
    Clock::time_point end;
    std::thread capture([&] {
        job = socket.next_job(30s);
        end = Clock::now();
        received = true;
    });
    till.page()->runJavaScript(QString::fromUtf8(kAsk));
    wait_for([&] { return received; }, 40s);
    capture.join();
    if (!job || !job->starts_with("%PDF-")) return std::nullopt;
    std::optional<double> resolved;
    wait_for([&] { return (resolved = resolution(till)).has_value(); }, 30s);
    if (!resolved || *resolved < 0) return std::nullopt;
    return Print{*resolved, std::chrono::duration<double, std::milli>(end - start).count(),
                 job->size()};
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double rank = p / 100 * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(rank));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

}  // namespace

int main(int argc, char** argv) {
    const int prints = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    TempFolder home;
    TempFolder data;
    if (home.path.empty() || data.path.empty()) return fail("cannot make a folder");
    std::filesystem::create_directories(home.path / "etc");
    brisko::testing::CupsDaemon daemon;
    if (!daemon.failure().empty()) return fail("cupsd: " + daemon.failure());
    // Set before the first CUPS call of any thread: libcups settles them per thread then.
    ::setenv("CUPS_SERVER", daemon.server().c_str(), 1);
    ::setenv("HOME", home.path.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (home.path / "etc").c_str(), 1);
    ::setenv("BRISKO_DATA_DIR", data.path.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    brisko::testing::CaptureSocket operators_socket;
    brisko::testing::CaptureSocket requested_socket;
    for (const auto& [queue, port] : {std::pair{kOperators, operators_socket.port()},
                                      std::pair{kRequested, requested_socket.port()}}) {
        if (const std::string failure = daemon.add_raw_queue(queue, port); !failure.empty()) {
            return fail(failure);
        }
    }
    if (!brisko::set_default_printer(kOperators)) return fail("cannot set the default printer");

    // The demo till page, whose device-service calls go nowhere.
    brisko::testing::SimProcess sim(
        "maker_service.py", {"--port", "0", "--quiet", "--device-service", "http://127.0.0.1:9"});
    const std::string port = sim.ready_value();
    if (port.empty()) return fail("the maker's-service simulator did not start");

    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    brisko::App app;
    QWebEngineView* till = brisko::make_pos_window(
        app, "kassa", QUrl(QString::fromStdString("http://127.0.0.1:" + port + "/")),
        QStringLiteral("Brisko POS"), {.silent_print = true});
    app.add_window("kassa", till);
    bool loaded = false;
    QObject::connect(till, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    till->resize(1280, 800);
    till->show();
    if (!wait_for([&] { return loaded; }, 30s)) return fail("the demo till page did not load");

    std::vector<double> resolved_ms;
    std::vector<double> ms;
    std::vector<double> bytes;
    std::optional<Print> first;
    for (int i = 0; i <= prints; ++i) {
        // Every print switches the default printer, as when the operator's own is another.
        if (!wait_for([] { return brisko::default_printer_name() == kOperators; }, 30s)) {
            return fail("the operator's default printer did not come back");
        }
        const std::optional<Print> print = print_once(*till, requested_socket);
        if (!print) return fail("print " + std::to_string(i) + " did not reach the queue");
        if (i == 0) {
            first = print;
            continue;
        }
        resolved_ms.push_back(print->resolved_ms);
        ms.push_back(print->job_ms);
        bytes.push_back(static_cast<double>(print->bytes));
    }
    delete till;

    const double median = percentile(ms, 50);
    const double p95 = percentile(ms, 95);
    const double resolved_median = percentile(resolved_ms, 50);
    const double job_bytes = percentile(bytes, 50);
    const double largest = *std::max_element(bytes.begin(), bytes.end());
    std::printf(
        "Silent print of the demo till page: from __briskoPrint to the promise's resolution and "
        "to the whole job at a raw capture queue (%d prints after one warm-up)\n",
        prints);
    std::printf("  first print (engine cold): resolved %.0f ms, job %.0f ms\n", first->resolved_ms,
                first->job_ms);
    std::printf("  resolved: median %.0f ms, p95 %.0f ms, min %.0f ms, max %.0f ms\n",
                resolved_median, percentile(resolved_ms, 95),
                *std::min_element(resolved_ms.begin(), resolved_ms.end()),
                *std::max_element(resolved_ms.begin(), resolved_ms.end()));
    std::printf("  whole job: median %.0f ms, p95 %.0f ms, min %.0f ms, max %.0f ms\n", median, p95,
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf("  job: %.0f bytes (median), %.0f bytes (largest), PDF\n", job_bytes, largest);
    std::printf("Targets (informational):\n");
    std::printf("  resolved, median under %.0f ms: %s\n", kTargetMedianMs,
                resolved_median < kTargetMedianMs ? "PASS" : "MISS");
    std::printf("  whole job, median under %.0f ms: %s\n", kTargetMedianMs,
                median < kTargetMedianMs ? "PASS" : "MISS");
    std::printf("  job under %zu bytes: %s\n", kTargetJobBytes,
                largest < static_cast<double>(kTargetJobBytes) ? "PASS" : "MISS");
    return 0;
}
