#include "main/silent_print/copy_pdf_page.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <utility>

#include "main/pdf/page_pdf_line.h"

namespace brisko {

CopyPdfPage::CopyPdfPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setAudioMuted(true);
    load_limit_.setSingleShot(true);
    load_limit_.setInterval(kCopyLoadLimit);
    connect(&load_limit_, &QTimer::timeout, this, [this] {
        // What has not come by now is left out.
        triggerAction(QWebEnginePage::Stop);
        laid_out();
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { laid_out(); });
}

void CopyPdfPage::make(const QByteArray& html, const QUrl& address, const QPageLayout& layout,
                       const QPageRanges& pages, std::function<void(const QByteArray&)> made) {
    layout_ = layout;
    pages_ = pages;
    made_ = std::move(made);
    loading_ = true;
    navigation_expected_ = true;
    load_limit_.start();
    setContent(html, QStringLiteral("text/html;charset=UTF-8"), address);
}

bool CopyPdfPage::acceptNavigationRequest(const QUrl&, NavigationType, bool main_frame) {
    if (!main_frame) return true;
    // Only the copy itself: a link, a form or a refresh in it goes nowhere.
    const bool expected = navigation_expected_;
    navigation_expected_ = false;
    return expected;
}

void CopyPdfPage::laid_out() {
    if (!loading_) return;
    loading_ = false;
    load_limit_.stop();
    auto made = std::exchange(made_, nullptr);
    if (!PagePdfLine::of(*this).make(layout_, pages_, made)) made(QByteArray());
}

}  // namespace brisko
