#pragma once

#include <QPointer>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "main/page_bridge/page_copy_script.h"
#include "main/silent_print/print_host.h"
#include "main/window_work.h"

class QWebEnginePage;

namespace brisko {

class App;
class CopyPdfPage;
class PagePrintDialog;
struct PagePrint;
struct PageCopy;

// Prints of one page that wait at most, as many as the page keeps copies for; more are refused
// (the copies of those that wait are held meanwhile).
inline constexpr std::size_t kPrintsWaiting = kPageCopiesKept;

// The copies that the prints of one page may hold at once, in UTF-8 bytes: two of the largest.
// A print whose copy would go beyond it goes as one without a copy, as too many at once.
inline constexpr qsizetype kCopiesHeld = 2 * kPageCopyLimit;

// The prints of one page, its print requests and its own window.print(), one after the other in
// the order the page asked. Each is its own PagePrint: the page as it was when it asked (a copy,
// laid out apart from the page), at the printer it named, answered by its own number once the
// print system has taken its job or refused it. A request without a copy is refused, so that
// the page prints by itself; the page's own print without a copy prints the page as it is then.
// The print system is asked on worker threads only, so that the page keeps running whatever the
// print system does.
class PagePrintLine : public WindowWork {
    Q_OBJECT
  public:
    // The line of `page`, which goes with it; `label` names its window in the log. Event-loop
    // thread, as everything here.
    PagePrintLine(App& app, QWebEnginePage& page, std::string label,
                  const PrintHostOptions& options);
    ~PagePrintLine() override;

    // The line of `page`; null when the page prints without one.
    static PagePrintLine* of(QWebEnginePage& page);

    // A print request of the page: refused and answered at once, or printed in its turn and
    // then answered.
    void ask(const PrintRequest& request);

    bool busy() const override { return !waiting_.empty(); }
    void set_closing(bool closing) override { closing_ = closing; }

  private:
    void refuse(const PrintRequest& request, std::string_view reason);
    void page_printed();
    void open_dialog(const std::shared_ptr<PagePrint>& print);
    void take_copy(const std::shared_ptr<PagePrint>& print, const QString& take_script);
    void copy_came(const std::shared_ptr<PagePrint>& print, std::optional<PageCopy> copy);
    qsizetype copies_held() const;
    void advance();
    void prepare(const std::shared_ptr<PagePrint>& print);
    void make_pdf(const std::shared_ptr<PagePrint>& print);
    void hand_over(const std::shared_ptr<PagePrint>& print, const QByteArray& pdf);
    void finish(const std::shared_ptr<PagePrint>& print);
    // Runs `work` on a worker thread, then `then` here; the print fails when no thread starts.
    void off_the_loop(const std::shared_ptr<PagePrint>& print, std::function<void()> work,
                      std::function<void()> then);
    CopyPdfPage& copy_page();

    App& app_;
    QWebEnginePage& page_;
    std::string label_;
    PrintHostOptions options_;
    std::deque<std::shared_ptr<PagePrint>> waiting_;  // the first is being printed
    bool running_ = false;
    bool closing_ = false;
    bool dialog_asked_ = false;
    QPointer<PagePrintDialog> dialog_;  // the one the operator has open
    CopyPdfPage* copy_page_ = nullptr;  // made on first use, a child of the line
};

// Gives `page` its print line. Event-loop thread.
void connect_page_printing(App& app, QWebEnginePage& page, const std::string& label,
                           const PrintHostOptions& options);

}  // namespace brisko
