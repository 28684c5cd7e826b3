#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <chrono>
#include <cstdint>
#include <functional>

class QWebEngineProfile;

namespace brisko {

// How long a copy's pictures, fonts and style sheets may take to load before its PDF is made
// with what has come.
inline constexpr std::chrono::milliseconds kCopyLoadLimit{10000};
// How long the engine may take to open the copy's document and write the copy into it: its own
// work, which a large page on a busy machine makes slow, and which only a stuck engine outlasts.
inline constexpr std::chrono::milliseconds kCopyWriteLimit{60000};

// A page that is never shown, where copies of a page (page_copy.h) are laid out and made into
// PDFs: in the page's own profile, so that pictures, fonts and style sheets load as they did for
// the page, and without scripts or sound. It goes nowhere but to the copies it is given.
class CopyPdfPage : public QWebEnginePage {
  public:
    CopyPdfPage(QWebEngineProfile* profile, QObject* parent);

    // Lays `html` out as the document at `address` and makes its PDF on `layout` (the pages in
    // `pages`, all when empty); `made` gets it, empty when none could be made. One copy at a
    // time: the next is given once `made` has been called.
    void make(const QString& html, const QUrl& address, const QPageLayout& layout,
              const QPageRanges& pages, std::function<void(const QByteArray&)> made);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;

  private:
    void opened(bool ok);
    void look_whether_settled();
    // Makes the PDF of what has been laid out, or gives none.
    void laid_out();
    void not_laid_out();
    // Ends this copy's layout: the `made` to call, null when there is none.
    std::function<void(const QByteArray&)> done();

    enum class Stage { idle, opening, writing, settling };
    Stage stage_ = Stage::idle;
    std::uint64_t number_ = 0;  // of the copy being laid out
    bool navigation_expected_ = false;
    QTimer load_limit_;
    QTimer settle_look_;
    QString html_;
    QPageLayout layout_;
    QPageRanges pages_;
    std::function<void(const QByteArray&)> made_;
};

}  // namespace brisko
