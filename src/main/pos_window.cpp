#include "main/pos_window.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "common/settings.h"
#include "main/app.h"
#include "main/pdf/page_pdf_line.h"
#include "main/pdf/save_window_pdf.h"
#include "page_bridge/browser_args.h"
#include "page_bridge/engine_log.h"
#include "page_bridge/injected_script.h"
#include "page_bridge/navigation_policy.h"
#include "page_bridge/new_window_policy.h"
#include "page_bridge/page_copy_script.h"
#include "silent_print/page_print_line.h"
#include "silent_print/print_host.h"
#include "silent_print/silent_print_decision.h"
#include "src/native/shell_open.h"
#include "support/remote_support_id.h"

namespace brisko {

namespace {

bool silent_print(const WindowPrinting& printing) {
    return printing.silent_print ? *printing.silent_print : decide_silent_print();
}

// The page of a till or customer-display window: reserved hosts are requests to the shell.
class PosPage : public QWebEnginePage {
  public:
    PosPage(App& app, std::string label, const WindowPrinting& printing, QWebEngineProfile* profile,
            QObject* parent)
        : QWebEnginePage(profile, parent),
          app_(app),
          label_(std::move(label)),
          printing_(printing) {
        // A navigation the shell cancels (a request to a reserved host) leaves the page drawn at
        // 100 % while the page still holds its zoom; setting the zoom again draws it at its zoom.
        connect(this, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& loading) {
                    if (loading.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
                        setZoomFactor(zoomFactor());
                    }
                });
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
        if (!main_frame) return true;
        switch (decide_navigation(url)) {
            case NavigationAction::allow:
                return true;
            case NavigationAction::close:
                close_window();
                return false;
            case NavigationAction::print:
                handle_print_request(*this, url);
                return false;
            case NavigationAction::pdf:
                save_window_pdf(app_, label_);
                return false;
            case NavigationAction::print_done:
                handle_print_done(printing_.restore_after_print);
                return false;
        }
        return false;
    }

  private:
    void close_window() {
        // Closing destroys the view; not from inside the engine's own callback.
        QTimer::singleShot(0, qApp, [app = &app_, label = label_] {
            if (QWidget* window = app->window(label)) window->close();
        });
    }

    App& app_;
    std::string label_;
    WindowPrinting printing_;
};

// Windows that a page may open: an engine window without the bridge, or the system's program.
void handle_new_window(QWebEngineNewWindowRequest& request, const QString& kept_host) {
    switch (decide_new_window(request.requestedUrl(), kept_host)) {
        case NewWindowAction::allow: {
            auto* view = new QWebEngineView();  // owned by itself: deleted when closed
            view->setAttribute(Qt::WA_DeleteOnClose);
            auto* page = new QWebEnginePage(shell_profile(), view);
            // A window opened by a script closes on that script's or its own window.close(),
            // as in a browser; it takes its page along.
            QObject::connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
            view->setPage(page);
            view->resize(1024, 768);
            request.openIn(view->page());
            view->show();
            break;
        }
        case NewWindowAction::deny_and_open_externally:
            shell_open(request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
            break;
        case NewWindowAction::deny:
            break;
    }
}

// A script run in every new document of the top-level frame, before the page's own scripts.
QWebEngineScript document_script(const QString& name, const QString& source,
                                 QWebEngineScript::ScriptWorldId world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

// The engine reads its switches when its first object is made, so they are set just before. A
// background start makes no engine object until the first window: the default printer and the
// print mode are read then, not while the session may still be setting up its printers.
void pass_browser_args() {
    quiet_engine_settings_report();
    QByteArray flags = with_quiet_engine_log(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    flags.append(' ');
    flags.append(browser_args(decide_silent_print()).toUtf8());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

QWebEngineProfile* shell_profile() {
    static QWebEngineProfile* profile = [] {
        pass_browser_args();
        auto* created = new QWebEngineProfile(QStringLiteral(BRISKO_APP_IDENTIFIER), qApp);
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (!folder.isEmpty()) {
            created->setPersistentStoragePath(folder + QStringLiteral("/engine"));
            created->setCachePath(folder + QStringLiteral("/engine-cache"));
        }
        return created;
    }();
    return profile;
}

QWebEngineView* make_pos_window(App& app, const char* label, const QUrl& url, const QString& title,
                                const WindowPrinting& printing) {
    QWebEngineProfile* profile = shell_profile();  // the engine first, with its switches
    auto* view = new QWebEngineView();
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(title);
    auto* page = new PosPage(app, label, printing, profile, view);
    page->scripts().insert(document_script(QStringLiteral("brisko-bridge"), injected_script(),
                                           QWebEngineScript::MainWorld));
    // The copies of the page that its prints are made from, kept in a script world of the
    // shell's own: the page's scripts cannot reach or change them.
    page->scripts().insert(document_script(QStringLiteral("brisko-page-copy"), page_copy_script(),
                                           QWebEngineScript::ApplicationWorld));
    const QString kept_host = url.host();
    QObject::connect(page, &QWebEnginePage::newWindowRequested, view,
                     [kept_host](QWebEngineNewWindowRequest& request) {
                         handle_new_window(request, kept_host);
                     });
    view->setPage(page);
    close_after_pdfs(view);
    connect_page_printing(app, *page, label,
                          {.silent_print = silent_print(printing),
                           .restore_after_switch = printing.restore_after_switch,
                           .restore_after_print = printing.restore_after_print});
    view->setUrl(url);
    return view;
}

void eval_in_window(App& app, const char* label, const QString& script) {
    if (auto* view = qobject_cast<QWebEngineView*>(app.window(label))) {
        view->page()->runJavaScript(script);
    }
}

void connect_page_load(QWebEngineView* till) {
    QObject::connect(till, &QWebEngineView::loadStarted, till,
                     [till] { till->setZoomFactor(zoom_factor()); });
    QObject::connect(till, &QWebEngineView::loadFinished, till, [till] {
        if (const auto script = remote_id_script(remote_support_id())) {
            till->page()->runJavaScript(QString::fromStdString(*script));
        }
    });
}

}  // namespace brisko
