// A launch that only takes the single-instance name, as brisko-pos does at its start, and says
// what came of it on standard output: "first", "handed" or "alone". A first instance writes each
// command line handed to it (without the program path) as one line to its OUT_FILE, and ends
// when one of them ends in "stop", or after a minute should a test forget it.
//
//     [PROBE_GATE=FILE] single_instance_probe OUT_FILE [WORD...]
//
// With PROBE_GATE the probe prints "waiting" and claims only once that file exists, so that a
// test can let several launches claim at the same moment.

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main/instance_lock.h"
#include "main/single_instance.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: single_instance_probe OUT_FILE [WORD...]\n", stderr);
        return 2;
    }
    const auto folder = brisko::guard_folder();
    brisko::SingleInstance guard(folder ? *folder : std::filesystem::path());
    if (const char* gate = std::getenv("PROBE_GATE"); gate != nullptr) {
        std::puts("waiting");
        std::fflush(stdout);
        while (!std::filesystem::exists(gate)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    switch (guard.claim(std::vector<std::string>(argv, argv + argc))) {
        case brisko::SingleInstance::Claim::handed_over:
            std::puts("handed");
            return 0;
        case brisko::SingleInstance::Claim::alone:
            std::printf("alone %s\n", (folder ? guard.problem() : folder.error()).c_str());
            return 3;
        case brisko::SingleInstance::Claim::first:
            std::puts("first");
            std::fflush(stdout);
            break;
    }
    // Only now, as in brisko-pos: the claim needs no application object.
    QCoreApplication application(argc, argv);
    std::ofstream out(argv[1], std::ios::app);
    guard.on_command_line([&out](const std::vector<std::string>& arguments) {
        std::string line;
        for (std::size_t i = 1; i < arguments.size(); ++i)
            line += (i > 1 ? " " : "") + arguments[i];
        out << line << '\n' << std::flush;
        if (arguments.size() > 1 && arguments.back() == "stop") QCoreApplication::quit();
    });
    QTimer::singleShot(std::chrono::minutes(1), &application, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
