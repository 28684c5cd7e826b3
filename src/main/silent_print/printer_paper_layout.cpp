/*
 * Builds a portrait page layout in points from a printer's paper size and unprintable margins,
 * taking the size exactly as given instead of snapping it to a standard paper size.
 */
#include "main/silent_print/printer_paper_layout.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

namespace brisko {

QPageLayout page_layout_for(const PrinterPaper& paper) {
    const QPageSize size(QSizeF(paper.width, paper.height), QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait,
                       QMarginsF(paper.left, paper.top, paper.right, paper.bottom),
                       QPageLayout::Point);
}

}  // namespace brisko
