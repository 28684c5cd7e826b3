#pragma once

// Test support for the till window's printing: the window as the shell makes it, showing a page
// of the test's own from a file; the text of a PDF; and a stand-in for the operator at the print
// dialog. Header only: only the shell's tests include it.

#include <stdio.h>

#include <QApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/file_io.h"
#include "main/app.h"
#include "main/pos_window.h"
#include "support/print_system_fixture.h"

namespace brisko::testing {

// The text of a PDF, as pdftotext reads it; "" when it cannot.
inline std::string pdf_text(const std::filesystem::path& folder, const std::string& pdf) {
    const std::filesystem::path file = folder / "job.pdf";
    if (replace_file(file, pdf,
                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)) {
        return "";
    }
    const std::string command = "pdftotext -q '" + file.string() + "' -";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

// The till window as the shell makes it, showing `html` from a file in `folder`.
class TillWindow {
  public:
    TillWindow(App& app, const std::filesystem::path& folder, const WindowPrinting& printing,
               const char* html)
        : TillWindow(app, page_file(folder, html), printing) {}

    // The till window as the shell makes it, showing the page at `address`.
    TillWindow(App& app, const QUrl& address, const WindowPrinting& printing) {
        view_ = make_pos_window(app, "kassa", address, QStringLiteral("Brisko POS"), printing);
        app.add_window("kassa", view_);
        QObject::connect(view_, &QWebEngineView::loadFinished, [this](bool ok) { loaded_ = ok; });
        view_->resize(600, 400);
        view_->show();
    }
    ~TillWindow() { delete view_.data(); }
    TillWindow(const TillWindow&) = delete;
    TillWindow& operator=(const TillWindow&) = delete;

    QWebEngineView& view() { return *view_; }
    bool loaded() {
        return wait_for([this] { return loaded_; });
    }
    void run(const QString& script) { view_->page()->runJavaScript(script); }

    // The value of a script in the page.
    QVariant value(const QString& script) {
        std::optional<QVariant> seen;
        view_->page()->runJavaScript(script, [&](const QVariant& value) { seen = value; });
        wait_for([&] { return seen.has_value(); }, std::chrono::seconds(5));
        return seen.value_or(QVariant());
    }

    // The value of `script` once it is a text that `done` accepts; the last one seen otherwise.
    std::string text_once(const QString& script,
                          const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::string seen;
        wait_for(
            [&] {
                seen = value(script).toString().toStdString();
                return done(seen);
            },
            limit);
        return seen;
    }

    // The page's result once it has one; "" when none came.
    std::string result() {
        return text_once(QStringLiteral("window.result"),
                         [](const std::string& seen) { return !seen.empty(); });
    }

  private:
    static QUrl page_file(const std::filesystem::path& folder, const char* html) {
        const std::filesystem::path page = folder / "kassa.html";
        replace_file(page, html,
                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return QUrl::fromLocalFile(QString::fromStdString(page.string()));
    }

    QPointer<QWebEngineView> view_;
    bool loaded_ = false;
};

// Notes every print dialog that opens and answers it: by `answer`, else it closes it unanswered,
// as an operator who cancels.
class DialogWatch {
  public:
    explicit DialogWatch(std::function<void(QPrintDialog&)> answer = {})
        : answer_(std::move(answer)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QPrintDialog*>(widget);
                if (dialog && dialog->isVisible() && !dialog->property("answered").toBool()) {
                    ++seen_;
                    dialog->setProperty("answered", true);
                    if (answer_) {
                        answer_(*dialog);
                    } else {
                        dialog->reject();
                    }
                }
            }
        });
        poll_.start(10);
    }
    int seen() const { return seen_; }

  private:
    std::function<void(QPrintDialog&)> answer_;
    QTimer poll_;
    int seen_ = 0;
};

}  // namespace brisko::testing
