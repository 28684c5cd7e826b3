#pragma once

class QWidget;

namespace brisko {

class App;

// The till's hold on the program. A close (the page's window.close() or the window manager's)
// is refused while a card payment runs, with the tray's warning. Once the till has gone, the
// customer display closes and the program ends, whatever other windows the till opened; an open
// pairing window keeps it running.
void watch_till(App& app, QWidget* till);

}  // namespace brisko
