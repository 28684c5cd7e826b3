#pragma once

#include <QPageLayout>
#include <string>

namespace brisko {

// The paper of `printer` as the print system describes it (a receipt printer's roll, an office
// printer's sheet), with the print system's margins. Asks the print system and waits for it:
// never on the event loop.
QPageLayout printer_paper_layout(const std::string& printer);

}  // namespace brisko
