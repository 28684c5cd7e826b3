#include "injected_script.h"

#include "js_string.h"
#include "navigation_policy.h"
#include "page_copy_script.h"

namespace brisko {

namespace {

// @PRINT_HOST@ and @COPY_EVENT@ are filled in. The shell answers a print request through
// __BRISKO_PRINT_RUN__ (the print system has its job) or __BRISKO_PRINT_FAIL__; the timer covers a
// shell that never got the request, so the page can still print by itself, and the shell stops it
// once it has taken the request. At a print request and at the page's own window.print() the page
// asks the shell's script world for a copy of itself (page_copy_script.h): what is printed is the
// page as it was then. The event's pieces are taken before the page's scripts run, so that they
// cannot be swapped. __briskoPrint is a plain script variable on purpose: that is how the page
// has always found it.
constexpr char16_t kPrintScript[] =
    uR"js(window.__BRISKO_PRINT__ = { n: 0, w: {} };
window.__BRISKO_PRINT_RUN__ = function (id) {
  var pending = window.__BRISKO_PRINT__.w;
  if (!Object.prototype.hasOwnProperty.call(pending, id)) return;
  var request = pending[id];
  delete pending[id];
  clearTimeout(request.t);
  request.res();
};
window.__BRISKO_PRINT_FAIL__ = function (id) {
  var pending = window.__BRISKO_PRINT__.w;
  if (!Object.prototype.hasOwnProperty.call(pending, id)) return;
  var request = pending[id];
  delete pending[id];
  clearTimeout(request.t);
  request.rej(new Error("printen via de app niet gelukt"));
};
var __briskoPrint = (function () {
  var dispatch = window.EventTarget && window.EventTarget.prototype.dispatchEvent;
  var CopyEvent = window.CustomEvent;
  var keepCopy = function (key) {
    try {
      dispatch.call(document, new CopyEvent("@COPY_EVENT@", { detail: key }));
    } catch (err) {
      // no copy: the shell prints the page as it finds it, or answers a request by its timer
    }
  };
  var print = window.print;
  if (typeof print === "function") {
    var printCopy = function () {
      keepCopy("p");
      return print.apply(window, arguments);
    };
    try {
      Object.defineProperty(window, "print", { value: printCopy, configurable: true, writable: true });
    } catch (err) {
      window.print = printCopy;
    }
  }
  return function (o) {
    return new Promise(function (res, rej) {
      var printer = o && o.printer ? String(o.printer) : "";
      if (!printer) {
        rej(new Error("geen printer"));
        return;
      }
      var state = window.__BRISKO_PRINT__;
      var id = state.n + 1;
      state.n = id;
      var request = { res: res, rej: rej };
      state.w[id] = request;
      request.t = setTimeout(function () {
        window.__BRISKO_PRINT_FAIL__(id);
      }, 15000);
      keepCopy("r" + id);
      window.location.href = "https://@PRINT_HOST@/?id=" + id +
        "&printer=" + encodeURIComponent(printer) +
        "&soort=" + (o.soort ? encodeURIComponent(o.soort) : "");
    });
  };
})();
)js";

// @VERSION@, @PDF_HOST@ and @CLOSE_HOST@ are filled in. Ctrl+S would otherwise open the engine's
// save dialog; the capture phase gets it before the page's own handlers. window.close is replaced
// only in the top-level window: a frame's close keeps the engine's own meaning. window.open
// refuses a "javascript:" address itself, as the shell's window policy does, so that its script
// never runs in a window that the shell then drops unseen. Without an address it opens
// about:blank, as any browser does, and asks for it by name: the engine tells the shell of no
// address in the same words as of a "javascript:" one.
constexpr char16_t kDesktopScript[] =
    uR"js((function () {
  window.__BRISKO_DESKTOP__ = Object.freeze({
    app: "pos",
    version: "@VERSION@",
    pdf: function () {
      window.location.href = "https://@PDF_HOST@/";
    }
  });
  document.addEventListener("keydown", function (e) {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === "s" || e.key === "S")) {
      e.preventDefault();
      e.stopPropagation();
      window.__BRISKO_DESKTOP__.pdf();
    }
  }, true);
  var open = window.open;
  if (typeof open === "function") {
    var openAddress = function (url) {
      var args = Array.prototype.slice.call(arguments);
      args[0] = url === undefined ? "" : String(url);
      if (args[0] === "") args[0] = "about:blank";
      var scheme = "";
      try {
        scheme = new URL(args[0], document.baseURI).protocol;
      } catch (err) {
        // not an address: the engine's own answer follows
      }
      if (scheme === "javascript:") return null;
      return open.apply(this, args);
    };
    try {
      Object.defineProperty(window, "open",
        { value: openAddress, configurable: true, writable: true });
    } catch (err) {
      window.open = openAddress;
    }
  }
  if (window.top === window) {
    var close = function () {
      window.location.href = "https://@CLOSE_HOST@/";
    };
    try {
      Object.defineProperty(window, "close", { value: close, configurable: true, writable: true });
    } catch (err) {
      window.close = close;
    }
  }
})();
)js";

QString host(std::string_view label, const QString& domain) {
    return js_string_contents(QString::fromLatin1(label.data(), qsizetype(label.size())) + domain);
}

}  // namespace

QString injected_script(const QString& reserved_domain, const QString& version) {
    QString script = QString::fromUtf16(kPrintScript) + QString::fromUtf16(kDesktopScript);
    script.replace(QStringLiteral("@PRINT_HOST@"), host(kPrintHostLabel, reserved_domain));
    script.replace(QStringLiteral("@COPY_EVENT@"), QString::fromLatin1(kPageCopyEvent));
    script.replace(QStringLiteral("@PDF_HOST@"), host(kPdfHostLabel, reserved_domain));
    script.replace(QStringLiteral("@CLOSE_HOST@"), host(kCloseHostLabel, reserved_domain));
    script.replace(QStringLiteral("@VERSION@"), js_string_contents(version));
    return script;
}

QString injected_script() {
    return injected_script(reserved_domain(), QStringLiteral(BRISKO_VERSION));
}

}  // namespace brisko
