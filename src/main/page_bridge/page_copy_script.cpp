/*
 * Builds the scripts the shell uses to take a copy of a page when it prints and to collect that
 * copy later. page_copy_script must be installed at document creation, before any copy event. It
 * listens for the copy event in the capture phase, writes the document out as HTML with its own
 * stack, and keeps the results behind the frozen window.__BRISKO_COPIES__. The take scripts remove
 * a kept copy from that object, giving null when the object or the copy is missing. in_document
 * and request_taken_script build scripts for the page's own world: the first guards a script by
 * the document's time origin, and the second stops the page's fallback timer.
 */
#include "page_copy_script.h"

namespace brisko {

namespace {

// @EVENT@, @LIMIT@ and @KEPT@ are filled in. The copy is written out while it is read, and
// stops once it is longer than the limit (a UTF-16 count: the shell checks the bytes again).
// It is what the page shows, made into a document that shows the same without scripts: form
// fields with their current values, canvases as pictures, style sheets as the page's rules have
// become, open shadow roots as declarative ones, a base address for relative links; scripts,
// <noscript>, inline handlers, <meta> and other links left out. Walked with a list of its own
// instead of recursion, so that a deep page cannot exhaust the stack.
constexpr char16_t kCopyScript[] =
    uR"js((function () {
  "use strict";
  var LIMIT = @LIMIT@;
  var KEPT = @KEPT@;
  var HTML = "http://www.w3.org/1999/xhtml";
  var VOID = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "keygen",
    "link", "meta", "param", "source", "track", "wbr"]);
  var RAW_TEXT = new Set(["xmp", "iframe", "noembed", "noframes", "plaintext"]);
  var LEFT_OUT = new Set(["script", "noscript", "template", "base", "meta"]);
  var TOO_LARGE = {};
  var requests = new Map();
  var prints = [];

  function escapeText(text) {
    return text.replace(/[&<>\u00a0]/g, function (c) {
      return c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&nbsp;";
    });
  }
  function escapeValue(text) {
    return text.replace(/[&"\u00a0]/g, function (c) {
      return c === "&" ? "&amp;" : c === "\"" ? "&quot;" : "&nbsp;";
    });
  }
  // The rules of a sheet as they are now (a page may have changed them), or null when the
  // sheet is another site's.
  function rulesOf(sheet) {
    try {
      var rules = sheet.cssRules;
      var text = [];
      for (var i = 0; i < rules.length; ++i) text.push(rules[i].cssText);
      return text.join("\n");
    } catch (err) {
      return null;
    }
  }
  function styleText(css) {
    return css.replace(/<\/(style)/gi, "<\\/$1");
  }
  function adoptedStyles(holder) {
    var sheets = holder.adoptedStyleSheets;
    var out = "";
    if (!sheets) return out;
    for (var i = 0; i < sheets.length; ++i) {
      var css = rulesOf(sheets[i]);
      if (css !== null) out += "<style>" + styleText(css) + "</style>";
    }
    return out;
  }
  function attributesOf(el, html, name) {
    var out = "";
    var type = name === "input" ? String(el.type).toLowerCase() : "";
    var ticks = type === "checkbox" || type === "radio";
    for (var i = 0; i < el.attributes.length; ++i) {
      var a = el.attributes[i];
      var n = a.name;
      if (/^on/i.test(n) || !/^[^\s"'>\/=]+$/.test(n)) continue;
      if (html && name === "input" && (ticks ? n === "checked" : n === "value")) continue;
      if (html && name === "option" && n === "selected") continue;
      if (html && name === "img" && n === "loading") continue;
      out += " " + n + "=\"" + escapeValue(a.value) + "\"";
    }
    if (html && name === "input") {
      if (ticks) {
        if (el.checked) out += " checked";
      } else if (type !== "file") {
        out += " value=\"" + escapeValue(el.value) + "\"";
      }
    }
    if (html && name === "option" && el.selected) out += " selected";
    return out;
  }
  function canvasPicture(canvas) {
    try {
      return canvas.toDataURL("image/png");
    } catch (err) {
      return null; // drawn from another site: it stays an empty canvas
    }
  }

  function copy() {
    var parts = [];
    var size = 0;
    function put(text) {
      size += text.length;
      if (size > LIMIT) throw TOO_LARGE;
      parts.push(text);
    }
    var base = "<base href=\"" + escapeValue(document.baseURI) + "\">";
    var root = document.documentElement;
    var head = document.head;
    if (document.compatMode !== "BackCompat") put("<!DOCTYPE html>");
    if (!root) return parts.join("") + base;
    var stack = [root];
    while (stack.length) {
      var node = stack.pop();
      if (typeof node === "string") {
        put(node);
        continue;
      }
      if (node.nodeType === 3) {
        var parent = node.parentNode;
        var raw = parent && parent.namespaceURI === HTML && RAW_TEXT.has(parent.localName);
        put(raw ? node.data : escapeText(node.data));
        continue;
      }
      if (node.nodeType !== 1) continue;
      var name = node.localName;
      var html = node.namespaceURI === HTML;
      if (name === "script" || (html && LEFT_OUT.has(name))) continue;
      if (html && name === "link" && !/(^|\s)stylesheet(\s|$)/i.test(node.rel)) continue;
      var attributes = attributesOf(node, html, name);
      if (html && name === "canvas") {
        var picture = canvasPicture(node);
        if (picture !== null) {
          put("<img" + attributes + " src=\"" + escapeValue(picture) + "\">");
          continue;
        }
      }
      put("<" + name + attributes + ">");
      if (node === head || (node === root && !head)) put(base);
      if (html && VOID.has(name)) continue;
      stack.push("</" + name + ">");
      if (node === root) stack.push(adoptedStyles(document));
      if (html && name === "style") {
        var css = node.sheet ? rulesOf(node.sheet) : null;
        put(styleText(css === null ? node.textContent : css));
        continue;
      }
      if (html && name === "textarea") {
        put(escapeText(node.value));
        continue;
      }
      var children = node.childNodes;
      for (var i = children.length - 1; i >= 0; --i) stack.push(children[i]);
      var shadow = node.shadowRoot;
      if (shadow) {
        stack.push("</template>");
        var inside = shadow.childNodes;
        for (var j = inside.length - 1; j >= 0; --j) stack.push(inside[j]);
        stack.push("<template shadowroot=\"open\" shadowrootmode=\"open\">" +
          adoptedStyles(shadow));
      }
    }
    return parts.join("");
  }

  function make() {
    var made = { document: performance.timeOrigin };
    try {
      made.html = copy();
    } catch (err) {
      made.failure = err === TOO_LARGE ? "large" : "failed";
    }
    return made;
  }

  document.addEventListener("@EVENT@", function (event) {
    var key = event.detail;
    if (key === "p") {
      prints.push(make());
      if (prints.length > KEPT) prints.shift();
    } else if (typeof key === "string" && /^r[1-9][0-9]{0,19}$/.test(key)) {
      requests.delete(key);
      requests.set(key, make());
      if (requests.size > KEPT) requests.delete(requests.keys().next().value);
    }
  }, true);

  window.__BRISKO_COPIES__ = Object.freeze({
    take: function (key) {
      if (key === "p") return prints.shift() || null;
      var made = requests.get(key) || null;
      requests.delete(key);
      return made;
    }
  });
})();
)js";

}  // namespace

QString page_copy_script() {
    // The raw literal is copied whole, and each placeholder is then replaced wherever it occurs.
    QString script = QString::fromUtf16(kCopyScript);
    // The listener accepts only "p", or "r" followed by 1 to 20 digits with no leading zero, so
    // other details are ignored.
    script.replace(QStringLiteral("@EVENT@"), QString::fromLatin1(kPageCopyEvent));
    // LIMIT counts UTF-16 units, not bytes: a copy of ASCII text is the same size in UTF-8, but
    // one with "€" is three bytes per unit, so it can pass here and still be too long for the
    // shell.
    script.replace(QStringLiteral("@LIMIT@"), QString::number(kPageCopyLimit));
    // KEPT bounds both stores: the 101st print copy drops the oldest by shift(), and a 101st
    // request drops the key inserted first. A repeated key is deleted and set again, so it counts
    // as the newest.
    script.replace(QStringLiteral("@KEPT@"), QString::number(kPageCopiesKept));
    return script;
}

// The id is written in decimal to match the listener's pattern. The largest 64-bit value has 20
// digits, which the pattern allows. Id 0 gives "r0", which is never stored, so take returns null.
QString take_request_copy_script(std::uint64_t id) {
    return QStringLiteral(
               "window.__BRISKO_COPIES__ ? window.__BRISKO_COPIES__.take(\"r%1\") : null;")
        .arg(id);
}

// Print copies come out oldest first, because take shifts the front of the list.
QString take_print_copy_script() {
    return QStringLiteral(
        "window.__BRISKO_COPIES__ ? window.__BRISKO_COPIES__.take(\"p\") : null;");
}

// The comparison is strict: after a navigation the new document has another time origin, so the
// script does not run there.
QString in_document(double time_origin, const QString& script) {
    // 17 digits give the same double back.
    return QStringLiteral("if (window.performance && performance.timeOrigin === %1) { %2 }")
        .arg(QString::number(time_origin, 'g', 17), script);
}

QString request_taken_script(std::uint64_t id) {
    // Clears the timer t of entry id in w of the page's window.__BRISKO_PRINT__, and does nothing
    // when the object, w or the entry is missing. hasOwnProperty is called through
    // Object.prototype, so a hasOwnProperty defined on w is not used.
    return QStringLiteral(
               "(function () { var s = window.__BRISKO_PRINT__; var w = s && s.w; "
               "if (w && Object.prototype.hasOwnProperty.call(w, %1)) clearTimeout(w[%1].t); "
               "})();")
        .arg(id);
}

}  // namespace brisko
