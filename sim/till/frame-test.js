// Test page for the shell: the injected globals must exist in the top frame only, and the
// new-window policy decides per scheme and host. Outcomes go to the simulator (/page-event).
"use strict";
(function () {
  var SIM = window.SIM || {};
  var NAMEN = ["__BRISKO_DESKTOP__", "__briskoPrint", "__BRISKO_PRINT__", "__BRISKO_PRINT_RUN__",
    "__BRISKO_PRINT_FAIL__", "__BRISKO_REMOTE_ID__"];

  function $(id) { return document.getElementById(id); }

  function meld(event, detail) {
    try {
      fetch("/page-event", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ page: "frame-test", event: event, detail: detail === undefined ? null : detail }),
        keepalive: true
      }).catch(function () {});
    } catch (e) { /* reporting must never break the page */ }
  }

  // typeof of each name as the given window sees it; __briskoPrint may be a plain script
  // variable, which is visible through the window object only when declared with var.
  function globals(w) {
    var out = {};
    NAMEN.forEach(function (n) {
      var t;
      try { t = typeof w[n]; } catch (e) { t = "onleesbaar"; }
      if (t === "undefined" && n === "__briskoPrint") {
        try { t = w.eval("typeof __briskoPrint"); } catch (e) { /* keep */ }
      }
      out[n] = t;
    });
    try {
      out.closeReplaced = !/\[native code\]/.test(Function.prototype.toString.call(w.close));
    } catch (e) { out.closeReplaced = "onleesbaar"; }
    return out;
  }

  function tabel(top, frame) {
    var body = $("globals");
    body.textContent = "";
    Object.keys(top).forEach(function (n) {
      var tr = document.createElement("tr");
      [n, String(top[n]), frame ? String(frame[n]) : "…"].forEach(function (t) {
        var td = document.createElement("td");
        td.textContent = t;
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
  }

  var frame = $("frame");
  var topInfo = globals(window);
  tabel(topInfo, null);

  function frameGeladen() {
    var info;
    try { info = globals(frame.contentWindow); } catch (e) { info = { fout: String(e) }; }
    tabel(topInfo, info);
    var boven = topInfo.__BRISKO_DESKTOP__ === "object";
    var onder = info.__BRISKO_DESKTOP__ === "object";
    document.title = "frame-test top=" + (boven ? "ja" : "nee") + " frame=" + (onder ? "ja" : "nee");
    meld("globals", { top: topInfo, frame: info, isTop: window === window.top });
  }
  frame.addEventListener("load", frameGeladen);
  if (frame.contentDocument && frame.contentDocument.readyState === "complete" &&
      frame.contentWindow.location.href !== "about:blank") {
    frameGeladen();
  }

  $("frameSluiten").addEventListener("click", function () {
    var w = frame.contentWindow;
    var vervangen = globals(w).closeReplaced;
    try { w.close(); } catch (e) { /* the engine decides */ }
    setTimeout(function () {
      var nog = document.body.contains(frame) && !!frame.contentWindow;
      $("frameUitvoer").textContent = "Frame na close(): " + (nog ? "bestaat nog" : "weg") +
        "; hoofdvenster nog open.";
      meld("frame-close", { closeReplacedInFrame: vervangen, frameStillThere: nog });
    }, 500);
  });

  // The other host: the same server reached under another name (localhost or 127.0.0.1).
  var andereNaam = location.hostname === "localhost" ? "127.0.0.1" : "localhost";
  var andere = location.protocol + "//" + andereNaam + (location.port ? ":" + location.port : "") +
    "/new-window?via=andere-host";
  $("andereHost").href = andere;
  $("andereHost").textContent = "Link naar een andere host (target _blank): " + andere;
  $("zelfdeHost").textContent = "Link naar dezelfde host (target _blank): " +
    location.origin + "/new-window?via=zelfde-host";
  var pdfUrl = "http://pdf." + (SIM.reservedDomain || "brisko-pos.invalid") + ":8080/x?y=1";
  $("pdfHost").href = pdfUrl;
  $("pdfHost").textContent = "Navigatie naar " + pdfUrl;
  ["zelfdeHost", "andereHost", "pdfHost"].forEach(function (id) {
    $(id).addEventListener("click", function () { meld("link-click", { id: id, href: $(id).href }); });
  });

  var blobUrl = URL.createObjectURL(new Blob(["<!DOCTYPE html><title>blob</title><p>blob-venster</p>"],
    { type: "text/html" }));
  var adressen = [
    ["mailto", "mailto:info@brisko.example?subject=Test"],
    ["tel", "tel:+31201234567"],
    ["ftp", "ftp://127.0.0.1/bestand.txt"],
    ["file", "file:///etc/hostname"],
    ["data", "data:text/html,<title>data</title><p>data-venster</p>"],
    ["about", "about:blank"],
    ["blob", blobUrl],
    ["zelfde host", location.origin + "/new-window?via=window-open"],
    ["andere host", andere.replace("andere-host", "window-open-andere-host")]
  ];
  adressen.forEach(function (a) {
    var b = document.createElement("button");
    b.type = "button";
    b.id = "open-" + a[0].replace(/ /g, "-");
    b.textContent = "window.open " + a[0];
    b.addEventListener("click", function () {
      var w = null;
      try { w = window.open(a[1], "_blank"); } catch (e) { /* counted as not opened */ }
      $("openUitvoer").textContent = "window.open(" + a[1] + "): " + (w ? "venster-object" : "null");
      meld("window-open", { scheme: a[0], url: a[1], returned: w ? "window" : "null" });
    });
    $("openKnoppen").appendChild(b);
  });

  // Steps from "?auto=" (comma-separated, or a JSON array), so that a test can drive the page:
  // click:ID (a link or button: zelfdeHost, andereHost, pdfHost, frameSluiten, open-mailto,
  // open-tel, open-ftp, open-file, open-data, open-about, open-blob, open-zelfde-host,
  // open-andere-host), goto:URL, wait:MS.
  function autoStart() {
    var q = new URLSearchParams(location.search).get("auto");
    if (!q) return;
    var lijst;
    try { lijst = q.charAt(0) === "[" ? JSON.parse(q) : q.split(",").filter(Boolean); } catch (e) {
      meld("auto-invalid", q);
      return;
    }
    lijst.reduce(function (p, actie) {
      return p.then(function () {
        actie = String(actie);
        var i = actie.indexOf(":");
        var naam = i < 0 ? actie : actie.slice(0, i);
        var arg = i < 0 ? "" : actie.slice(i + 1);
        meld("auto", actie);
        try {
          if (naam === "click" && $(arg)) $(arg).click();
          else if (naam === "goto") location.href = arg;
          else if (naam === "wait") return new Promise(function (ok) { setTimeout(ok, parseInt(arg, 10) || 0); });
          else meld("auto-unknown", actie);
        } catch (e) {
          meld("auto-error", { action: actie, message: String(e) });
        }
        return new Promise(function (ok) { setTimeout(ok, 200); });
      });
    }, new Promise(function (ok) { setTimeout(ok, 300); })).then(function () { meld("auto-done", lijst); });
  }

  meld("load", { top: topInfo, isTop: window === window.top, href: location.href });
  autoStart();
})();
