/*
 * A print dialog that owns its QPrinter and, once accepted, copies the operator's choices into a
 * PagePrint: the file or printer, the layout, the page ranges, and the copies, collation and sides
 * as job options.
 */
#include "main/silent_print/page_print_dialog.h"

#include "main/silent_print/page_print.h"
#include "main/silent_print/page_print_job.h"

namespace brisko {

namespace {

Sides sides_of(const QPrinter& printer) {
    switch (printer.duplex()) {
        case QPrinter::DuplexLongSide:
            return Sides::long_edge;
        case QPrinter::DuplexShortSide:
            return Sides::short_edge;
        // Automatic duplex picks the edge from the orientation: landscape turns on the short edge,
        // portrait on the long one.
        case QPrinter::DuplexAuto:
            return printer.pageLayout().orientation() == QPageLayout::Landscape ? Sides::short_edge
                                                                                : Sides::long_edge;
        case QPrinter::DuplexNone:
            break;
    }
    return Sides::one_sided;
}

}  // namespace

PagePrintDialog::PagePrintDialog(QWidget* parent) : QPrintDialog(&owned_printer, parent) {}

void PagePrintDialog::fill_in(PagePrint& print) const {
    if (owned_printer.outputFormat() == QPrinter::PdfFormat) {
        print.file = owned_printer.outputFileName();
    } else {
        print.printer = owned_printer.printerName().toStdString();
    }
    print.layout = owned_printer.pageLayout();
    // Pages stay empty, meaning all, unless the operator chose a page range.
    if (owned_printer.printRange() == QPrinter::PageRange) print.pages = owned_printer.pageRanges();
    print.options = dialog_job_options({.copies = owned_printer.copyCount(),
                                        .collate = owned_printer.collateCopies(),
                                        .sides = sides_of(owned_printer)});
}

}  // namespace brisko
