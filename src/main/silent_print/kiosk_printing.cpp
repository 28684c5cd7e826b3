#include "main/silent_print/kiosk_printing.h"

#include <QDialog>
#include <QFile>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "main/pdf/page_pdf_line.h"
#include "main/silent_print/job_line.h"
#include "main/silent_print/page_print_job.h"
#include "src/native/default_printer.h"
#include "src/native/pdf_job.h"

namespace brisko {

namespace {

// One print of the page: where it goes, on what paper, which pages, and how.
struct PagePrint {
    std::string printer;  // the print system's queue, when `file` is empty
    QString file;         // a PDF file the operator chose instead of a printer
    QPageLayout layout;
    QPageRanges pages;  // empty: all
    std::vector<JobOption> options;
};

// The paper of a printer as the print system describes it (a receipt printer's roll, an office
// printer's sheet), with the print system's margins.
QPageLayout paper_of(const std::string& printer) {
    QPrinter described(QPrinter::ScreenResolution);
    described.setPrinterName(QString::fromStdString(printer));
    return described.pageLayout();
}

Sides sides_of(const QPrinter& printer) {
    switch (printer.duplex()) {
        case QPrinter::DuplexLongSide:
            return Sides::long_edge;
        case QPrinter::DuplexShortSide:
            return Sides::short_edge;
        case QPrinter::DuplexAuto:
            return printer.pageLayout().orientation() == QPageLayout::Landscape ? Sides::short_edge
                                                                                : Sides::long_edge;
        case QPrinter::DuplexNone:
            break;
    }
    return Sides::one_sided;
}

// What the operator chose in the print dialog.
PagePrint chosen_print(const QPrinter& printer) {
    PagePrint print;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        print.file = printer.outputFileName();
    } else {
        print.printer = printer.printerName().toStdString();
    }
    print.layout = printer.pageLayout();
    if (printer.printRange() == QPrinter::PageRange) print.pages = printer.pageRanges();
    print.options = dialog_job_options({.copies = printer.copyCount(),
                                        .collate = printer.collateCopies(),
                                        .sides = sides_of(printer)});
    return print;
}

// The prints of one view, one after the other: the engine makes one PDF of a page at a time.
class ViewPrinter : public QObject {
    Q_OBJECT
  public:
    ViewPrinter(QWebEngineView* view, bool silent) : QObject(view), view_(view), silent_(silent) {
        connect(view, &QWebEngineView::printRequested, this, [this] { on_print_requested(); });
    }

    void print_next_to(std::string printer) { requested_ = std::move(printer); }

  private:
    void on_print_requested() {
        if (silent_) {
            // A print request's printer, else the default of this moment. Fixed here: the
            // operator's default may come back (1.5 s after print-done) before the job is made.
            PagePrint print;
            print.printer = requested_ ? std::move(*requested_) : default_printer_name();
            requested_.reset();
            print.layout = paper_of(print.printer);
            make_pdf(std::move(print));
            return;
        }
        // One dialog at a time: the page's prints while it is open ask for nothing more.
        if (dialog_) return;
        auto printer = std::make_shared<QPrinter>(QPrinter::ScreenResolution);
        dialog_ = new QPrintDialog(printer.get(), view_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog_, &QDialog::accepted, this,
                [this, printer] { make_pdf(chosen_print(*printer)); });
        dialog_->open();
    }

    // Has the engine make the page's PDF for `print`, after the PDFs it is making.
    void make_pdf(PagePrint print) {
        const QPageLayout layout = print.layout;
        const QPageRanges pages = print.pages;
        const QPointer<ViewPrinter> self(this);
        PagePdfLine::of(*view_->page())
            .make(layout, pages, [self, print = std::move(print)](const QByteArray& pdf) {
                if (self) self->made(print, pdf);
            });
    }

    // The engine has made the page's PDF (empty when it could not).
    void made(const PagePrint& print, const QByteArray& pdf) {
        const std::string destination =
            print.file.isEmpty() ? print.printer : print.file.toStdString();
        if (pdf.isEmpty()) {
            write_log(print_failure_log_line(destination, kPdfNotMade));
        } else if (!print.file.isEmpty()) {
            QFile file(print.file);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(pdf) != pdf.size()) {
                write_log(print_failure_log_line(destination, kFileNotWritten));
            }
        } else {
            jobs_.add(
                [printer = print.printer, options = print.options, bytes = pdf.toStdString()] {
                    if (const auto failure = print_pdf(printer, kPageJobName, options, bytes)) {
                        write_log(print_failure_log_line(printer, *failure));
                    }
                });
        }
    }

    QWebEngineView* view_;
    bool silent_;
    std::optional<std::string> requested_;
    QPointer<QPrintDialog> dialog_;  // the one the operator has open
    JobLine jobs_;
};

}  // namespace

void connect_kiosk_printing(QWebEngineView* view, bool silent_print) {
    new ViewPrinter(view, silent_print);  // owned by the view
}

void print_next_page_to(QWebEngineView* view, std::string printer) {
    if (auto* printing = view->findChild<ViewPrinter*>(QString(), Qt::FindDirectChildrenOnly)) {
        printing->print_next_to(std::move(printer));
    }
}

}  // namespace brisko

#include "kiosk_printing.moc"
