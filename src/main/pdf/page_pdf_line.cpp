#include "main/pdf/page_pdf_line.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

namespace brisko {

PagePdfLine& PagePdfLine::of(QWebEnginePage& page) {
    if (auto* existing = page.findChild<PagePdfLine*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new PagePdfLine(page);  // owned by the page
}

PagePdfLine::PagePdfLine(QWebEnginePage& page) : WindowWork(&page), page_(page) {
    connect(&page, &QWebEnginePage::pdfPrintingFinished, this, &PagePdfLine::saved_by_engine);
    // A renderer that has gone makes no PDF: what it was making has failed, and so does what
    // waits, until the page loads again.
    connect(&page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        renderer_gone_ = true;
        if (running_) finish(QByteArray(), false);
    });
    connect(&page, &QWebEnginePage::loadStarted, this, [this] { renderer_gone_ = false; });
}

bool PagePdfLine::make(const QPageLayout& layout, const QPageRanges& pages,
                       std::function<void(const QByteArray&)> made) {
    return add(
        {.layout = layout, .pages = pages, .path = {}, .made = std::move(made), .saved = {}});
}

bool PagePdfLine::save(const QString& path, std::function<void(bool saved)> saved) {
    return add({.layout = {}, .pages = {}, .path = path, .made = {}, .saved = std::move(saved)});
}

bool PagePdfLine::add(Work work) {
    if (closing_) return false;
    waiting_.push_back(std::move(work));
    if (!running_ && waiting_.size() == 1) start_next();
    return true;
}

void PagePdfLine::start_next() {
    if (running_ || waiting_.empty()) return;
    running_ = true;
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    const std::uint64_t number = ++number_;
    if (renderer_gone_) {
        finish(QByteArray(), false);
        return;
    }
    if (!current_.path.isEmpty()) {
        page_.printToPdf(current_.path);
        return;
    }
    const QPointer<PagePdfLine> self(this);
    page_.printToPdf(
        [self, number](const QByteArray& pdf) {
            // Only the work that asked: one failed by a gone renderer may still be answered.
            if (self && self->running_ && self->number_ == number)
                self->finish(pdf, !pdf.isEmpty());
        },
        current_.layout, current_.pages);
}

void PagePdfLine::saved_by_engine(const QString& path, bool success) {
    if (running_ && !current_.path.isEmpty() && path == current_.path)
        finish(QByteArray(), success);
}

void PagePdfLine::finish(const QByteArray& pdf, bool success) {
    running_ = false;
    Work done = std::move(current_);
    current_ = Work{};
    // The engine leaves the page drawn at 100 % after making a PDF, while the page still holds
    // its zoom; setting the zoom again draws it at its zoom.
    page_.setZoomFactor(page_.zoomFactor());
    // The next work starts from the event loop, never inside the engine's own answer; and it
    // waits while this work's answer shows a box, in whose loop the page may go.
    const QPointer<PagePdfLine> self(this);
    if (done.made) done.made(pdf);
    if (done.saved) done.saved(success);
    if (!self) return;
    if (waiting_.empty()) {
        if (!running_) emit idle();
        return;
    }
    QTimer::singleShot(0, this, [this] { start_next(); });
}

namespace {

// The work of a window's page that its window waits for. The page's PDF line is made here when
// it is not there yet: a PDF asked for and not yet begun must see the window closing.
QList<WindowWork*> work_of(QWebEngineView& view) {
    if (view.page() == nullptr) return {};
    PagePdfLine::of(*view.page());
    return view.page()->findChildren<WindowWork*>(QString(), Qt::FindDirectChildrenOnly);
}

bool any_busy(const QList<WindowWork*>& works) {
    return std::any_of(works.begin(), works.end(),
                       [](const WindowWork* work) { return work->busy(); });
}

// Holds a window's close while its page's work is under way, and closes it once it is done.
class CloseAfterPdfs : public QObject {
  public:
    explicit CloseAfterPdfs(QWebEngineView* view) : QObject(view), view_(view) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || view_->page() == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        const QList<WindowWork*> works = work_of(*view_);
        if (!any_busy(works)) {
            // The window goes (the filters that may refuse a close come before this one): a
            // request already on its way is not carried out.
            for (WindowWork* work : works) work->set_closing(true);
            return QObject::eventFilter(watched, event);
        }
        event->ignore();
        if (!due_) {
            due_ = true;
            for (WindowWork* work : works) {
                work->set_closing(true);
                connect(work, &WindowWork::idle, this, [this] { close_when_idle(); });
            }
        }
        return true;
    }

  private:
    void close_when_idle() {
        const QList<WindowWork*> works = work_of(*view_);
        if (!due_ || any_busy(works)) return;
        due_ = false;
        for (WindowWork* work : works) {
            work->set_closing(false);
            disconnect(work, &WindowWork::idle, this, nullptr);
        }
        view_->close();
    }

    QWebEngineView* view_;
    bool due_ = false;
};

bool any_page_making_pdfs() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* view = qobject_cast<QWebEngineView*>(widget);
        if (view != nullptr && any_busy(work_of(*view))) return true;
    }
    return false;
}

}  // namespace

void close_after_pdfs(QWebEngineView* view) {
    view->installEventFilter(new CloseAfterPdfs(view));  // owned by the view
}

void wait_for_page_pdfs(std::chrono::milliseconds limit) {
    if (!any_page_making_pdfs()) return;
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(limit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!any_page_making_pdfs() || deadline.hasExpired()) loop.quit();
    });
    poll.start(10);
    loop.exec();
}

}  // namespace brisko
