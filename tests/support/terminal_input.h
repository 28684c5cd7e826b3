#pragma once

// Test support: for one scope this process reads from a terminal of its own (a new
// pseudo-terminal), as a shell started from a terminal window does; its earlier input comes back
// afterwards.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace brisko::testing {

class TerminalInput {
  public:
    TerminalInput() {
        controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0) return;
        const char* name = ::ptsname(controller_);
        const int terminal = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (terminal < 0) return;
        saved_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);  // -1 when there was no input
        replaced_ = ::dup2(terminal, 0) == 0;
        ready_ = replaced_ && ::isatty(0) == 1;
        ::close(terminal);
    }
    ~TerminalInput() {
        if (replaced_ && saved_ >= 0) ::dup2(saved_, 0);
        if (replaced_ && saved_ < 0) ::close(0);
        if (saved_ >= 0) ::close(saved_);
        if (controller_ >= 0) ::close(controller_);
    }
    TerminalInput(const TerminalInput&) = delete;
    TerminalInput& operator=(const TerminalInput&) = delete;

    // True when standard input is the terminal now.
    bool ready() const { return ready_; }

  private:
    int controller_ = -1;
    int saved_ = -1;
    bool replaced_ = false;
    bool ready_ = false;
};

}  // namespace brisko::testing
