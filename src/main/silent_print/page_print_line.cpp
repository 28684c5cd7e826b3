/*
 * Runs the prints of one page through a queue, one at a time. Each print is a shared PagePrint,
 * whether a request or the page's own window.print(). It is queued, gets a copy of the page from a
 * page script, and is prepared on a worker thread (printer and layout). It then gets a PDF from
 * the copy or from the live page, is handed to a file or the print system on a worker thread, and
 * is finished: logged, answered to the page and taken off the queue. The front of waiting_ is the
 * running print; running_ and each print's copy_taken decide when the next one starts.
 */
#include "main/silent_print/page_print_line.h"

#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

#include "common/log.h"
#include "common/thread_start.h"
#include "main/app.h"
#include "main/page_bridge/page_copy_script.h"
#include "main/pdf/page_pdf_line.h"
#include "main/silent_print/copy_pdf_page.h"
#include "main/silent_print/page_print.h"
#include "main/silent_print/page_print_dialog.h"
#include "main/silent_print/page_print_job.h"
#include "main/silent_print/printer_paper_layout.h"
#include "src/native/default_printer.h"

namespace brisko {

namespace {

// The page laid out on the paper of its printer. Waits for the print system.
void lay_out_for_printer(PagePrint& print) {
    // Waits on the print system, so it is only called from work run by off_the_loop. A failure
    // here makes `then` skip the PDF and go straight to hand_over.
    const Expected<PrinterPaper> paper = printer_paper(print.printer);
    if (paper) {
        print.layout = page_layout_for(*paper);
    } else {
        print.failure = paper.error();
    }
}

}  // namespace

PagePrintLine::PagePrintLine(App& app, QWebEnginePage& page, std::string label,
                             const PrintHostOptions& options)
    : WindowWork(&page), app_(app), page_(page), label_(std::move(label)), options_(options) {
    // The line is made with the page as its parent, which is how of() finds it among the page's
    // direct children.
    connect(&page, &QWebEnginePage::printRequested, this, [this] { page_printed(); });
}

PagePrintLine::~PagePrintLine() = default;

PagePrintLine* PagePrintLine::of(QWebEnginePage& page) {
    return page.findChild<PagePrintLine*>(QString(), Qt::FindDirectChildrenOnly);
}

void PagePrintLine::ask(const PrintRequest& request) {
    // The first refusal found wins: early_refusal, then a closing window, then a full queue. The
    // running print counts toward kPrintsWaiting, since it stays in waiting_ until finished.
    std::optional<std::string_view> refusal = early_refusal(request, options_.silent_print);
    if (!refusal && closing_) refusal = kWindowClosing;
    if (!refusal && waiting_.size() >= kPrintsWaiting) refusal = kTooManyPrints;
    if (refusal) {
        refuse(request, *refusal);
        return;
    }
    // Shared because the queue, the copy callback and worker-thread lambdas all hold it, possibly
    // after it has left the queue.
    auto print = std::make_shared<PagePrint>();
    print->asker = PrintAsker::request;
    print->label = label_;
    print->request = request;
    print->address = page_.url();
    // Queued before its copy arrives, so prints start in the order asked even when copies come
    // back out of order.
    waiting_.push_back(print);
    take_copy(print, take_request_copy_script(request.id));
}

void PagePrintLine::refuse(const PrintRequest& request, std::string_view reason) {
    write_log(refusal_log_line(request, reason));
    // The page is told at once, and the copy kept under the request's id is still taken and
    // dropped, so the page does not keep holding it.
    page_.runJavaScript(QString::fromStdString(print_fail_script(request.id)));
    // The copy the page kept for it is not needed.
    take_page_copy(page_, take_request_copy_script(request.id), [](std::optional<PageCopy>) {});
}

void PagePrintLine::page_printed() {
    auto print = std::make_shared<PagePrint>();
    print->label = label_;
    print->address = page_.url();
    print->asker = options_.silent_print ? PrintAsker::own_silent : PrintAsker::own_dialog;
    // Silent mode uses the same bounds as a request. Dialog mode takes a print only while no
    // dialog is open, whatever closing_ says.
    const bool taken =
        options_.silent_print ? !closing_ && waiting_.size() < kPrintsWaiting : !dialog_asked_;
    if (!taken) {
        // One dialog at a time, nothing new while the window closes: the copy is not needed.
        if (options_.silent_print && !closing_) {
            // Only a full queue is logged; a closing window drops the print silently.
            write_log(print_failure_log_line("", kTooManyPrints));
        }
        take_page_copy(page_, take_print_copy_script(), [](std::optional<PageCopy>) {});
        return;
    }
    if (options_.silent_print) {
        waiting_.push_back(print);
    } else {
        open_dialog(print);
    }
    take_copy(print, take_print_copy_script());
}

void PagePrintLine::open_dialog(const std::shared_ptr<PagePrint>& print) {
    // Cleared only by finished. WA_DeleteOnClose deletes the dialog after it closes, and its
    // parent view takes it along if the window goes first; the QPointer then reads null.
    dialog_asked_ = true;
    dialog_ = new PagePrintDialog(QWebEngineView::forPage(&page_));
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog_, &QDialog::accepted, this, [this, print] {
        // An acceptance after the dialog went, or while the window closes, prints nothing.
        if (!dialog_ || closing_) return;
        dialog_->fill_in(*print);
        waiting_.push_back(print);
        advance();
    });
    connect(dialog_, &QDialog::finished, this, [this] { dialog_asked_ = false; });
    dialog_->open();
}

void PagePrintLine::take_copy(const std::shared_ptr<PagePrint>& print, const QString& take_script) {
    // The copy may come after the line is deleted; the callback then does nothing, while the
    // captured print keeps its PagePrint alive.
    const QPointer<PagePrintLine> self(this);
    take_page_copy(page_, take_script, [self, print](std::optional<PageCopy> copy) {
        if (self) self->copy_came(print, std::move(copy));
    });
}

qsizetype PagePrintLine::copies_held() const {
    qsizetype held = 0;
    for (const auto& print : waiting_) {
        // Only prints in the queue count, and failed copies hold no html.
        if (print->copy) held += utf8_size(print->copy->html);
    }
    return held;
}

void PagePrintLine::copy_came(const std::shared_ptr<PagePrint>& print,
                              std::optional<PageCopy> copy) {
    // Each copy is bounded, and so is what a burst of large ones may hold of the shell's memory.
    if (copy && copy->failure.empty() && copies_held() + utf8_size(copy->html) > kCopiesHeld) {
        copy->html.clear();
        copy->failure = kTooManyPrints;
    }
    print->copy = std::move(copy);
    print->copy_taken = true;
    if (print->asker == PrintAsker::request && print->copy) {
        page_.runJavaScript(
            in_document(print->copy->time_origin, request_taken_script(print->request.id)));
    }
    // Does nothing unless this print is at the front and none is running.
    advance();
}

void PagePrintLine::advance() {
    // Later prints whose copies came wait behind a front print still without one.
    if (running_ || waiting_.empty() || !waiting_.front()->copy_taken) return;
    running_ = true;
    prepare(waiting_.front());
}

void PagePrintLine::prepare(const std::shared_ptr<PagePrint>& print) {
    const auto then = [this, print] {
        if (print->failure.empty()) {
            make_pdf(print);
        } else {
            hand_over(print, QByteArray());
        }
    };
    switch (print->asker) {
        case PrintAsker::request:
            // A request without a copy is refused: the page then prints by itself. Without any
            // copy there is no page left to answer it (it went, or kept nothing), whose own
            // timer then does.
            if (!print->copy || !print->copy->failure.empty()) {
                print->failure = print->copy ? print->copy->failure : std::string(kPageNotCopied);
                finish(print);
                return;
            }
            off_the_loop(
                print,
                [print, options = options_] {
                    if (auto refusal = prepare_print(print->request, options)) {
                        print->failure = std::move(*refusal);
                        return;
                    }
                    // Marks that hand_over must restore the default printer if this print then
                    // fails.
                    print->switched = true;
                    print->printer = print->request.printer_name();
                    lay_out_for_printer(*print);
                },
                then);
            return;
        case PrintAsker::own_silent:
            // The default printer of this moment, fixed here: a restore may come before the job.
            off_the_loop(
                print,
                [print] {
                    auto printer = read_default_printer();
                    if (!printer) {
                        print->failure = printer.error();
                        return;
                    }
                    print->printer = std::move(*printer);
                    lay_out_for_printer(*print);
                },
                then);
            return;
        case PrintAsker::own_dialog:
            // The dialog already filled in printer, layout and options through fill_in, so nothing
            // waits on the print system here.
            then();
            return;
    }
}

void PagePrintLine::make_pdf(const std::shared_ptr<PagePrint>& print) {
    const QPointer<PagePrintLine> self(this);
    auto made = [self, print](const QByteArray& pdf) {
        if (self) self->hand_over(print, pdf);
    };
    if (print->copy && print->copy->failure.empty()) {
        copy_page().make(print->copy->html, print->address, print->layout, print->pages, made);
        return;
    }
    // The page's own print always prints something: without a copy of the page as it was, the
    // page as it is now.
    write_log(live_print_log_line(*print));
    // When the live page yields nothing, an empty PDF makes hand_over fail the print with
    // kPdfNotMade.
    if (!PagePdfLine::of(page_).make(print->layout, print->pages, made)) {
        hand_over(print, QByteArray());
    }
}

void PagePrintLine::hand_over(const std::shared_ptr<PagePrint>& print, const QByteArray& pdf) {
    // An earlier failure is kept as it is; only a PDF missing without one gets kPdfNotMade.
    if (pdf.isEmpty() && print->failure.empty()) print->failure = kPdfNotMade;
    off_the_loop(
        print,
        [print, pdf] {
            // A file chosen in the dialog takes the PDF instead of the print system; a failed open
            // or a short write fails the print.
            if (print->failure.empty() && !print->file.isEmpty()) {
                QFile file(print->file);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    file.write(pdf) != pdf.size()) {
                    print->failure = kFileNotWritten;
                }
            } else if (print->failure.empty()) {
                const auto refused = print_pdf(print->printer, kPageJobName, print->options,
                                               std::string_view(pdf.constData(), pdf.size()));
                if (refused) print->failure = *refused;
            }
            // The page prints by itself after a failure: to the operator's own default.
            if (!print->failure.empty() && print->switched) restore_default_printer();
        },
        [this, print] { finish(print); });
}

void PagePrintLine::finish(const std::shared_ptr<PagePrint>& print) {
    // A successful request then goes through handle_print_done with restore_after_print; a failed
    // one restored the default already in hand_over.
    if (const std::string line = outcome_log_line(*print); !line.empty()) write_log(line);
    if (const QString answer = answer_script(*print); !answer.isEmpty()) {
        page_.runJavaScript(answer);
    }
    if (print->asker == PrintAsker::request && print->failure.empty()) {
        handle_print_done(options_.restore_after_print);
    }
    // Only this print is removed, and only from the front.
    if (!waiting_.empty() && waiting_.front() == print) waiting_.pop_front();
    running_ = false;
    if (waiting_.empty()) {
        emit idle();
        return;
    }
    // From the event loop: a line of failures does not nest.
    QTimer::singleShot(0, this, [this] { advance(); });
}

void PagePrintLine::off_the_loop(const std::shared_ptr<PagePrint>& print,
                                 std::function<void()> work, std::function<void()> then) {
    const QPointer<PagePrintLine> self(this);
    App* app = &app_;
    auto back = [self, then = std::move(then)] {
        if (self) then();
    };
    // The work runs on a detached thread and posts `back` to the event loop. `then` runs there
    // only if the line still exists. When no thread starts, the print fails with kNoWorker and
    // finishes at once.
    const bool started = start_detached_thread([app, work = std::move(work), back]() mutable {
        work();
        app->post(std::move(back));
    });
    if (!started) {
        print->failure = kNoWorker;
        finish(print);
    }
}

CopyPdfPage& PagePrintLine::copy_page() {
    // Made on first use with the line as its parent, so it goes with the line.
    if (copy_page_ == nullptr) copy_page_ = new CopyPdfPage(page_.profile(), this);
    return *copy_page_;
}

void connect_page_printing(App& app, QWebEnginePage& page, const std::string& label,
                           const PrintHostOptions& options) {
    // The pointer is not kept: the page, as parent, deletes the line, and of() finds it again.
    new PagePrintLine(app, page, label, options);  // owned by the page
}

}  // namespace brisko
