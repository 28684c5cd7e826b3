#include "main/silent_print/kiosk_printing.h"

#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>
#include <deque>
#include <memory>

#include "src/native/default_printer.h"

namespace brisko {

namespace {

// The prints of one view, one after the other: the engine refuses a second print while one runs,
// and the printer must stay alive until the engine has finished with it.
class ViewPrinter : public QObject {
  public:
    ViewPrinter(QWebEngineView* view, bool silent) : QObject(view), view_(view), silent_(silent) {
        connect(view, &QWebEngineView::printRequested, this, [this] { on_print_requested(); });
        connect(view, &QWebEngineView::printFinished, this, [this](bool) { on_print_finished(); });
    }

  private:
    void on_print_requested() {
        if (silent_) {
            // The name is fixed here, while a print request's switch is in force: the restore of
            // the operator's default may come (1.5 s after print-done) before the engine has
            // rendered the page and handed the job to the print system, and the job must still
            // go to the printer that was the default when the page printed.
            auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            printer->setPrinterName(QString::fromStdString(default_printer_name()));
            waiting_.push_back(std::move(printer));
            print_next();
            return;
        }
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        auto* dialog = new QPrintDialog(printer.get(), view_);  // deletes itself when closed
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::accepted, this, [this, printer] {
            waiting_.push_back(printer);
            print_next();
        });
        dialog->open();
    }

    void on_print_finished() {
        printing_.reset();
        print_next();
    }

    void print_next() {
        if (printing_ || waiting_.empty()) return;
        printing_ = std::move(waiting_.front());
        waiting_.pop_front();
        view_->print(printing_.get());
    }

    QWebEngineView* view_;
    bool silent_;
    std::shared_ptr<QPrinter> printing_;
    std::deque<std::shared_ptr<QPrinter>> waiting_;
};

}  // namespace

void connect_kiosk_printing(QWebEngineView* view, bool silent_print) {
    new ViewPrinter(view, silent_print);  // owned by the view
}

}  // namespace brisko
