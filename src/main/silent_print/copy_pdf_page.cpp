#include "main/silent_print/copy_pdf_page.h"

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <algorithm>
#include <utility>

#include "main/page_bridge/js_string.h"
#include "main/pdf/page_pdf_line.h"

namespace brisko {

namespace {

// The copy is written into the document in pieces of this many UTF-16 units, so that no one
// message to the renderer carries all of a large page.
constexpr qsizetype kWritePiece = 1 << 20;
// How often a written copy is asked whether its pictures, style sheets and fonts have come.
constexpr std::chrono::milliseconds kSettleLook{20};

// The document the copy is written into: it only gives the copy its address.
constexpr char kEmptyDocument[] = "<!DOCTYPE html>";

// In the shell's script world: true once the document and everything it loads have come. The
// document is laid out first: only that asks for the fonts it uses.
constexpr char kSettled[] =
    "(document.documentElement ? document.documentElement.offsetHeight : 0, "
    "document.readyState === \"complete\" && "
    "(!document.fonts || document.fonts.status === \"loaded\"))";

// Where a piece of `html` from `at` ends: never between the two halves of a surrogate pair.
qsizetype piece_end(const QString& html, qsizetype at) {
    qsizetype end = std::min(html.size(), at + kWritePiece);
    if (end < html.size() && html[end - 1].isHighSurrogate()) --end;
    return end;
}

}  // namespace

CopyPdfPage::CopyPdfPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setAudioMuted(true);
    load_limit_.setSingleShot(true);
    connect(&load_limit_, &QTimer::timeout, this, [this] {
        // What has not come by now is left out; a copy not yet written has nothing to print.
        triggerAction(QWebEnginePage::Stop);
        if (stage_ == Stage::settling) {
            laid_out();
        } else {
            not_laid_out();
        }
    });
    settle_look_.setSingleShot(true);
    settle_look_.setInterval(kSettleLook);
    connect(&settle_look_, &QTimer::timeout, this, [this] { look_whether_settled(); });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (stage_ == Stage::opening) opened(ok);
    });
}

void CopyPdfPage::make(const QString& html, const QUrl& address, const QPageLayout& layout,
                       const QPageRanges& pages, std::function<void(const QByteArray&)> made) {
    html_ = html;
    layout_ = layout;
    pages_ = pages;
    made_ = std::move(made);
    ++number_;
    stage_ = Stage::opening;
    navigation_expected_ = true;
    load_limit_.start(kCopyWriteLimit);
    // The engine takes a document given here only as a data address of at most 2 MiB: an empty
    // one gives the copy the page's address and origin (its style sheets, fonts, pictures and
    // cookies load as for the page), and the copy is written into it from the shell's script
    // world, which runs while the page's own scripts are off.
    setContent(QByteArray(kEmptyDocument), QStringLiteral("text/html;charset=UTF-8"), address);
}

bool CopyPdfPage::acceptNavigationRequest(const QUrl&, NavigationType, bool main_frame) {
    if (!main_frame) return true;
    // Only the copy itself: a link, a form or a refresh in it goes nowhere.
    const bool expected = navigation_expected_;
    navigation_expected_ = false;
    return expected;
}

void CopyPdfPage::opened(bool ok) {
    if (!ok) {
        not_laid_out();
        return;
    }
    stage_ = Stage::writing;
    const QString html = std::exchange(html_, QString());
    qsizetype at = 0;
    do {
        const qsizetype end = piece_end(html, at);
        QString script = at == 0 ? QStringLiteral("document.open();") : QString();
        script += QStringLiteral("document.write(\"") +
                  js_string_contents(QStringView(html).sliced(at, end - at)) +
                  QStringLiteral("\");");
        if (end < html.size()) {
            runJavaScript(script, QWebEngineScript::ApplicationWorld);
        } else {
            // The last piece answers once all of the copy has been written.
            script += QStringLiteral("document.close(); true;");
            const QPointer<CopyPdfPage> self(this);
            const std::uint64_t number = number_;
            runJavaScript(
                script, QWebEngineScript::ApplicationWorld,
                [self, number](const QVariant& written) {
                    if (!self || self->stage_ != Stage::writing || self->number_ != number) {
                        return;
                    }
                    if (written.toBool()) {
                        // From here on only what the copy loads from outside is waited for.
                        self->stage_ = Stage::settling;
                        self->load_limit_.start(kCopyLoadLimit);
                        self->look_whether_settled();
                    } else {
                        self->not_laid_out();
                    }
                });
        }
        at = end;
    } while (at < html.size());
}

void CopyPdfPage::look_whether_settled() {
    const QPointer<CopyPdfPage> self(this);
    const std::uint64_t number = number_;
    runJavaScript(QString::fromLatin1(kSettled), QWebEngineScript::ApplicationWorld,
                  [self, number](const QVariant& settled) {
                      if (!self || self->stage_ != Stage::settling || self->number_ != number) {
                          return;
                      }
                      if (settled.toBool()) {
                          self->laid_out();
                      } else {
                          self->settle_look_.start();
                      }
                  });
}

void CopyPdfPage::laid_out() {
    auto made = done();
    if (made && !PagePdfLine::of(*this).make(layout_, pages_, made)) made(QByteArray());
}

void CopyPdfPage::not_laid_out() {
    if (auto made = done()) made(QByteArray());
}

std::function<void(const QByteArray&)> CopyPdfPage::done() {
    if (stage_ == Stage::idle) return nullptr;
    stage_ = Stage::idle;
    html_.clear();
    load_limit_.stop();
    settle_look_.stop();
    return std::exchange(made_, nullptr);
}

}  // namespace brisko
