#include "main/pdf/save_window_pdf.h"

#include <QPointer>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <ctime>
#include <map>

#include "common/data_dir.h"
#include "main/app.h"
#include "main/pdf/pdf_file.h"
#include "main/pdf/pdf_result.h"

namespace brisko {

namespace {

// Reports each finished save of one page once. The engine tells only the file's path, and two
// saves within one second share a path, so requests are counted per path instead of each one
// listening for its own.
class PdfCompletions : public QObject {
    Q_OBJECT
  public:
    // The page's counter, made on first use; it goes with the page.
    static PdfCompletions& of(const App& app, QWebEnginePage& page) {
        if (auto* existing = page.findChild<PdfCompletions*>(QString(), Qt::FindDirectChildrenOnly))
            return *existing;
        return *new PdfCompletions(app, page);
    }

    void expect(const QString& path) { ++pending_[path]; }

  private:
    PdfCompletions(const App& app, QWebEnginePage& page) : QObject(&page), app_(app) {
        connect(&page, &QWebEnginePage::pdfPrintingFinished, this, &PdfCompletions::finished);
    }

    void finished(const QString& path, bool success) {
        const auto it = pending_.find(path);
        if (it == pending_.end()) return;
        if (--it->second == 0) pending_.erase(it);
        // Last: the warning box runs its own event loop, in which the page may go and take this
        // object along.
        pdf_result(app_, success ? PdfResult{PdfSaved{path.toStdString()}}
                                 : PdfResult{PdfFailed{engine_failure(kEngineNoErrorStatus)}});
    }

    const App& app_;
    std::map<QString, int> pending_;
};

// Has the engine render the view's current page into `path`.
void print_to_pdf(const App& app, QWebEngineView& view, const QString& path) {
    QWebEnginePage& page = *view.page();
    PdfCompletions::of(app, page).expect(path);
    page.printToPdf(path);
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

#include "save_window_pdf.moc"
