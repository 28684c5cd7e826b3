// A program that logs, for the tests of one log written by several processes at once:
//
//     log_writer_probe LABEL LINES LINE_BYTES
//
// writes LINES lines of LINE_BYTES letters (after LABEL and the line's number) to the log of the
// data folder (BRISKO_DATA_DIR), and prints the smallest size that log.oud.txt had after any of
// its lines, or -1 when there was none.

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/data_dir.h"
#include "common/log.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string label = argv[1];
    const long lines = std::stol(argv[2]);
    const std::string filler(std::stoul(argv[3]), 'x');
    const std::filesystem::path old = brisko::data_dir() / "log.oud.txt";
    long long smallest = -1;
    for (long i = 0; i < lines; ++i) {
        brisko::write_log(label + " " + std::to_string(i) + " " + filler);
        std::error_code missing;
        const auto size = static_cast<long long>(std::filesystem::file_size(old, missing));
        if (!missing && (smallest < 0 || size < smallest)) smallest = size;
    }
    std::printf("%lld\n", smallest);
    return 0;
}
