#include "main/pdf/save_window_pdf.h"

#include <QPointer>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <ctime>

#include "common/data_dir.h"
#include "main/app.h"
#include "main/pdf/page_pdf_line.h"
#include "main/pdf/pdf_file.h"
#include "main/pdf/pdf_result.h"

namespace brisko {

namespace {

// Has the engine render the view's current page into `path`, after any PDF of the page that is
// being made; a window that is closing makes none.
void print_to_pdf(const App& app, QWebEngineView& view, const QString& path) {
    PagePdfLine::of(*view.page()).save(path, [&app, path](bool saved) {
        pdf_result(app, saved ? PdfResult{PdfSaved{path.toStdString()}}
                              : PdfResult{PdfFailed{engine_failure(kEngineNoReason)}});
    });
}

}  // namespace

std::filesystem::path documents_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

void save_window_pdf(const App& app, const std::string& label) {
    auto* view = qobject_cast<QWebEngineView*>(app.window(label));
    if (view == nullptr) return;
    const std::filesystem::path folder = pdf_folder(documents_folder(), data_dir());
    // A folder that cannot be made shows up as the engine's failure to write the file.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const QString path =
        QString::fromStdString((folder / pdf_file_name_at(std::time(nullptr))).string());
    // Not from inside the engine's own callback (a key or navigation handler) that asked.
    app.post([&app, view = QPointer<QWebEngineView>(view), path] {
        if (view) print_to_pdf(app, *view, path);
    });
}

}  // namespace brisko
