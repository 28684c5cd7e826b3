#include "main/toolkit_start.h"

#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace brisko {

namespace {

// A message handler is a plain function: what it needs lives here, for the application
// object's making only.
QtMessageHandler toolkit_handler = nullptr;
QString first_problem;

void on_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // The platform's own words ("could not connect to display :5") say what went wrong.
        const bool platform = context.category != nullptr &&
                              QLatin1String(context.category).startsWith(QLatin1String("qt.qpa"));
        if (platform && type != QtDebugMsg && type != QtInfoMsg && first_problem.isEmpty()) {
            first_problem = text;
        }
        toolkit_handler(type, context, text);
        return;
    }
    const QString error = (first_problem.isEmpty() ? text : first_problem).trimmed();
    std::fprintf(stderr, "%s: %s\n", kStartFailure, error.toLocal8Bit().constData());
    std::fflush(stderr);
    ::_exit(EXIT_FAILURE);  // fatal: nothing of ours to clean up, and no core dump
}

}  // namespace

ToolkitStartWatch::ToolkitStartWatch() {
    first_problem.clear();
    toolkit_handler = qInstallMessageHandler(on_start_message);
}

void ToolkitStartWatch::end() {
    if (!watching_) return;
    watching_ = false;
    qInstallMessageHandler(toolkit_handler);
    toolkit_handler = nullptr;
    first_problem.clear();
}

}  // namespace brisko
