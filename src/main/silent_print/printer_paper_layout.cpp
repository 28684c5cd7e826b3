#include "main/silent_print/printer_paper_layout.h"

#include <QPrinter>
#include <QString>

namespace brisko {

QPageLayout printer_paper_layout(const std::string& printer) {
    QPrinter described(QPrinter::ScreenResolution);
    described.setPrinterName(QString::fromStdString(printer));
    return described.pageLayout();
}

}  // namespace brisko
