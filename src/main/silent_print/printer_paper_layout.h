#pragma once

#include <QPageLayout>

#include "src/native/printer_paper.h"

namespace brisko {

// A page laid out on a printer's paper, within the margins the printer cannot print on.
QPageLayout page_layout_for(const PrinterPaper& paper);

}  // namespace brisko
