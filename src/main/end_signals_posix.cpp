// The usual way to bring a signal into a Qt program: the handler writes the signal's number into a
// pipe (all it may safely do), and the event loop reads it from there.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "main/end_signals.h"

namespace brisko {

namespace {

// The pipe's writing end, for the handler: a signal handler reaches nothing but globals.
std::atomic<int> signal_pipe{-1};

extern "C" void on_end_signal(int number) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that ends the loop.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe.load(), &byte, 1);
    errno = saved_errno;
}

}  // namespace

void end_on_signals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signal_pipe = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fd = fds[0]] {
        unsigned char number = 0;
        if (::read(fd, &number, 1) == 1) QCoreApplication::exit(128 + number);
    });
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    // Once only: a second signal finds the default action again.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

}  // namespace brisko
