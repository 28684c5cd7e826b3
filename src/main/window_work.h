#pragma once

#include <QObject>

namespace brisko {

// Work of a window's page that the window waits for before it goes: a PDF being made, a print
// on its way to the print system. A close of the window is held until the work is idle, and the
// program's end waits for it (close_after_pdfs and wait_for_page_pdfs in page_pdf_line.h, which
// look for the page's direct children of this kind).
class WindowWork : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Something is being done or waits.
    virtual bool busy() const = 0;

    // While closing, the work finishes what it has and takes nothing new.
    virtual void set_closing(bool closing) = 0;

  signals:
    // The last piece of work is done and none waits.
    void idle();
};

}  // namespace brisko
