#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

#include "main/window_work.h"

class QWebEnginePage;
class QWebEngineView;

namespace brisko {

// The PDFs the engine makes of one page (a saved screen, the page's own printing), one after the
// other. The engine makes one PDF of a page at a time and fails any other asked for meanwhile,
// and a page taken away while its PDF is being made takes the engine down with it.
class PagePdfLine : public WindowWork {
    Q_OBJECT
  public:
    // The page's line, made on first use; it goes with the page.
    static PagePdfLine& of(QWebEnginePage& page);

    // A PDF of the page on that paper (all pages when `pages` is empty), after those before it;
    // `made` gets it, empty when the engine could not make it. False when the line takes no more
    // work (its window is closing): `made` is then never called.
    bool make(const QPageLayout& layout, const QPageRanges& pages,
              std::function<void(const QByteArray&)> made);

    // A PDF of the page written by the engine into `path`, after those before it; `saved` says
    // whether the engine wrote it. False when the line takes no more work.
    bool save(const QString& path, std::function<void(bool saved)> saved);

    // A PDF is being made or waits.
    bool busy() const override { return running_ || !waiting_.empty(); }

    // While closing, the line finishes what it has and takes nothing new.
    void set_closing(bool closing) override { closing_ = closing; }

  private:
    struct Work {
        QPageLayout layout;
        QPageRanges pages;
        QString path;  // empty: made in memory
        std::function<void(const QByteArray&)> made;
        std::function<void(bool)> saved;
    };

    explicit PagePdfLine(QWebEnginePage& page);
    bool add(Work work);
    void start_next();
    void saved_by_engine(const QString& path, bool success);
    // Ends the running work with the engine's answer, then goes on with the next.
    void finish(const QByteArray& pdf, bool success);

    QWebEnginePage& page_;
    std::deque<Work> waiting_;
    Work current_;
    std::uint64_t number_ = 0;  // of the running work
    bool running_ = false;
    bool closing_ = false;
    bool renderer_gone_ = false;
};

// A close of the window while its page's work (window_work.h: PDFs, prints) is under way waits
// until it is done: then the window closes (or refuses, as it would have). Until then the page can
// ask for no more, nor once the window closes. Installed before any filter that may refuse the
// window's close.
void close_after_pdfs(QWebEngineView* view);

// Runs the event loop until no page of the program's windows has work under way (PDFs, prints),
// for at most `limit`: the windows can then go without the engine still working on their pages.
void wait_for_page_pdfs(std::chrono::milliseconds limit);

}  // namespace brisko
