// A stand-in program for the language test: prints the system's text of each error code on its
// command line, one line each, as the UTF-8 bytes the program hands on.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/system_error_text.h"

int main(int argc, char** argv) {
    std::string lines;
    for (int i = 1; i < argc; ++i) lines += brisko::system_error_text(std::atoi(argv[i])) + "\n";
    DWORD written = 0;
    return ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), lines.data(),
                       static_cast<DWORD>(lines.size()), &written, nullptr)
               ? 0
               : 1;
}
