#pragma once

#include <string>
#include <string_view>

#include "common/expected.h"

// The user's default printer, as the system keeps it. One file per system:
// default_printer_linux.cpp (CUPS) and default_printer_win.cpp. Silent printing switches it for a
// moment and puts the operator's own setting back afterwards. Every call may come from any thread;
// on Linux each waits for the print system a few seconds at most.

namespace brisko {

// What became of a change of the default printer.
enum class DefaultChange {
    done,       // the system took it
    refused,    // the system will not take it: no such printer, or it cannot be stored
    no_answer,  // the print system did not answer in time: it may well take it later
};

// The default printer's name as the system's own tools read it ("" when there is none), or why
// it could not be read (the print system does not answer).
Expected<std::string> read_default_printer();

// The default printer's name; "" when there is none or it cannot be read.
std::string default_printer_name();

// Makes `name` the user's default printer. An unknown printer is refused and changes nothing.
DefaultChange make_default_printer(std::string_view name);

// make_default_printer(name) == DefaultChange::done.
bool set_default_printer(std::string_view name);

// The user's own setting of the default printer, as a switch is to put it back: on Linux the
// Default line of the user's lpoptions ("Kantoor", or a saved set of its options as
// "Kantoor/twee"), "" when the user has none and follows the system's default; on Windows the
// default printer's name, "" when there is none. Never waits for the print system.
std::string own_default_printer();

// Puts back what own_default_printer gave. "" takes the user's own line away on Linux, so that
// the system's default holds again; on Windows, where a default cannot be taken away, it
// changes nothing.
DefaultChange put_back_own_default(std::string_view own);

}  // namespace brisko
