#pragma once

#include <QString>

namespace brisko {

// The script that gives the till page its bridge to the shell: __briskoPrint and the print
// callbacks, __BRISKO_DESKTOP__, Ctrl/Meta+S for a PDF, and window.close. Every request becomes a
// navigation to a reserved host under `reserved_domain`, which the navigation handler cancels and
// acts on; a print (a request or the page's own window.print()) first asks for a copy of the page
// (page_copy_script.h). It must run in the page's own script world, in every new document of the
// top-level frame, before the page's scripts.
QString injected_script(const QString& reserved_domain, const QString& version);

// The same with this build's reserved domain and version.
QString injected_script();

}  // namespace brisko
