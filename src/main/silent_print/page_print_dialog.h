#pragma once

#include <QPrintDialog>
#include <QPrinter>

namespace brisko {

struct PagePrint;

namespace detail {
// Made before the dialog and gone after it: the dialog works on this printer all its life.
struct OwnPrinter {
    QPrinter owned_printer{QPrinter::ScreenResolution};
};
}  // namespace detail

// The print dialog of a page's own printing, with the printer it fills in as part of itself: the
// dialog and its printer go together, whoever deletes the dialog (the operator's answer, or its
// window going while it is open).
class PagePrintDialog : private detail::OwnPrinter, public QPrintDialog {
  public:
    explicit PagePrintDialog(QWidget* parent);

    // Where the operator sends the page and how: the printer or PDF file, paper, pages, copies
    // and sides chosen in the dialog.
    void fill_in(PagePrint& print) const;
};

}  // namespace brisko
