// A stand-in program for the language test: prints "french" or "dutch", the operator's language
// as the shell chooses it from the Windows user-interface language it was started with.

#include <cstdio>

#include "src/native/language.h"

int main() {
    std::puts(brisko::is_french_ui() ? "french" : "dutch");
    return 0;
}
