// The single-instance guard under misbehaving local programs: a message announcing 100 MB, a
// message that trickles in, 3,000 connections that say nothing. The guard answers on this
// process's event loop, as in the shell; while each program runs, a 5 ms timer on that loop
// notes its longest pause, and the process's peak memory and descriptors are noted. A launch
// handed over afterwards shows the guard still holds.
//
// Usage: instance_guard_bench. Prints the figures; exits 1 when something fails to run, never
// over a missed target.

#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "main/instance_lock.h"
#include "main/single_instance.h"
#include "src/native/test_application.h"
#include "support/hostile_instance_client.h"
#include "support/loop_watch.h"

namespace {

using namespace std::chrono_literals;

constexpr long kTargetPauseMs = 100;
constexpr long kTargetGrowthKb = 4 * 1024;

int fail(const std::string& why) {
    std::fprintf(stderr, "instance-guard bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisko-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail("no temporary folder");
    const std::filesystem::path folder = pattern;
    QCoreApplication application(argc, argv);
    int status = 0;
    {
        brisko::SingleInstance guard(folder, 10s);
        if (guard.claim({"bench"}) != brisko::SingleInstance::Claim::first) {
            return fail("the name could not be taken: " + guard.problem());
        }
        int heard = 0;
        guard.on_command_line([&](const std::vector<std::string>&) { ++heard; });

        std::printf(
            "\ninstance guard under misbehaving local programs (targets: pause <= %ld ms, "
            "memory <= %ld MB):\n",
            kTargetPauseMs, kTargetGrowthKb / 1024);
        const struct {
            const char* what;
            QStringList words;
        } cases[] = {
            {"a message announcing 100 MB", {"huge"}},
            {"a message that trickles in", {"trickle"}},
            {"3,000 idle connections", {"idle", "3000"}},
        };
        for (const auto& c : cases) {
            const brisko::testing::LoopWatch watch(5ms);
            const std::string said = brisko::testing::on_worker_thread([&] {
                return brisko::testing::hostile_instance_client(guard.socket_path(), c.words);
            });
            const auto pause = watch.longest_pause().count();
            const long growth = watch.growth_kb();
            std::printf(
                "  %-28s %-22s longest pause %4ld ms%s  peak memory %+6.1f MB%s  "
                "descriptors %+ld\n",
                c.what, said.c_str(), static_cast<long>(pause),
                pause <= kTargetPauseMs ? "" : " (over)", growth / 1024.0,
                growth <= kTargetGrowthKb ? "" : " (over)", watch.added_descriptors());
        }
        // A launch after all that still hands over.
        brisko::SingleInstance later(folder, 10s);
        const std::string outcome = brisko::testing::on_worker_thread([&] {
            return later.claim({"later"}) == brisko::SingleInstance::Claim::handed_over ? "handed"
                                                                                        : "not";
        });
        if (outcome != "handed" || heard != 1) status = fail("a later launch was not handed over");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
