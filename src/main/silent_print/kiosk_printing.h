#pragma once

#include <string>

class QWebEngineView;

namespace brisko {

// The engine's own printing for the page of `view` (window.print()). The page is made into a PDF
// by the engine (vector text, as the page draws it) and handed to the print system as one job:
// when `silent_print` holds, at once and without a dialog to the printer that is the default at
// that moment; otherwise through the print dialog, with the printer (or PDF file), copies, pages
// and paper the operator chooses there. A print that fails is logged. The engine has no kiosk
// printing of its own: window.print() only asks the view to print, and returns.
// Event-loop thread; the printing lives as long as the view.
void connect_kiosk_printing(QWebEngineView* view, bool silent_print);

// The page's next silent print goes to `printer`: the printer a print request named, whatever the
// default is by the time the page prints (a restore of an earlier request may have come first).
// Nothing when the view prints without kiosk printing. Event-loop thread.
void print_next_page_to(QWebEngineView* view, std::string printer);

}  // namespace brisko
