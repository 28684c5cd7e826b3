// The demo till page: reaches the devices through the loopback device service and the shell
// through its page bridge. Every outcome is also reported to the simulator (/page-event), so
// that tests can follow the page from the request log.
"use strict";
(function () {
  var SIM = window.SIM || {};
  var DIENST = String(SIM.deviceService || "http://127.0.0.1:58741").replace(/\/+$/, "");
  var IS_TOP = window === window.top;
  var PAGE = IS_TOP ? "kassa" : "kassa-in-frame";

  function $(id) { return document.getElementById(id); }

  function logboek(text) {
    var el = $("logboek");
    var tijd = new Date().toTimeString().slice(0, 8);
    el.textContent = tijd + "  " + text + "\n" + el.textContent; // newest first
  }

  function meld(event, detail) {
    try {
      fetch("/page-event", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ page: PAGE, event: event, detail: detail === undefined ? null : detail }),
        keepalive: true
      }).catch(function () {});
    } catch (e) { /* reporting must never break the page */ }
  }

  function toon(id, text, soort) {
    var el = $(id);
    el.textContent = text;
    el.className = soort || "";
  }

  function foutMelding(e) { return (e && e.message) ? e.message : String(e); }

  // --- device service -------------------------------------------------------------------

  function dienst(method, path, body) {
    var init = { method: method, cache: "no-store" };
    if (body !== undefined) {
      init.headers = { "Content-Type": "application/json" };
      init.body = JSON.stringify(body);
    }
    return fetch(DIENST + path, init).then(function (res) {
      return res.text().then(function (text) {
        var json = null;
        try { json = JSON.parse(text); } catch (e) { /* text replies stay text */ }
        return { status: res.status, ok: res.ok, text: text.replace(/\n$/, ""), json: json };
      });
    }, function (err) {
      throw new Error("apparaatdienst niet bereikbaar op " + DIENST + " (" + foutMelding(err) + ")");
    });
  }

  function antwoordFout(r) {
    return (r.json && typeof r.json.error === "string") ? r.json.error
      : (r.text || ("code " + r.status));
  }

  // --- the shell's page bridge ----------------------------------------------------------

  function desktopInfo() {
    var d = window.__BRISKO_DESKTOP__;
    var remote = window.__BRISKO_REMOTE_ID__;
    return {
      top: IS_TOP,
      desktop: typeof d,
      app: d ? d.app : null,
      version: d ? d.version : null,
      frozen: d ? Object.isFrozen(d) : null,
      pdf: d ? typeof d.pdf : null,
      briskoPrint: typeof __briskoPrint,
      printState: typeof window.__BRISKO_PRINT__,
      printRun: typeof window.__BRISKO_PRINT_RUN__,
      printFail: typeof window.__BRISKO_PRINT_FAIL__,
      closeReplaced: !/\[native code\]/.test(Function.prototype.toString.call(window.close)),
      remoteId: remote === undefined ? null : remote,
      href: location.href
    };
  }

  function toonDesktop() {
    var info = desktopInfo();
    toon("desktop", info.desktop === "object"
      ? "ja: app " + info.app + ", versie " + info.version
      : "nee (gewone browser)");
    toon("brug", info.briskoPrint === "function" ? "beschikbaar" : "niet beschikbaar");
    toon("dienst", DIENST);
    toon("omgeving", IS_TOP ? "" : "(in een frame)");
  }

  var laatsteRemoteId = null;
  function volgRemoteId() {
    var id = window.__BRISKO_REMOTE_ID__;
    if (id === undefined || id === null) {
      if (laatsteRemoteId === null) toon("remoteId", "niet gezet");
      return;
    }
    id = String(id);
    if (id !== laatsteRemoteId) {
      laatsteRemoteId = id;
      toon("remoteId", id);
      logboek("Hulp-op-afstand-ID: " + id);
      meld("remote-id", id);
    }
  }

  function viaApp(arg) {
    if (typeof __briskoPrint !== "function") {
      toon("printUitvoer", "Printen via de app niet beschikbaar (geen desktop-app).", "fout");
      meld("print-unavailable", { arg: arg });
      return Promise.resolve();
    }
    toon("printUitvoer", "Printen via de app…");
    var p;
    try {
      p = __briskoPrint(arg);
    } catch (e) {
      toon("printUitvoer", "Printen via de app gooide een fout: " + foutMelding(e), "fout");
      meld("print-threw", { arg: arg, message: foutMelding(e) });
      return Promise.resolve();
    }
    meld("print-called", { arg: arg, pending: window.__BRISKO_PRINT__ ? window.__BRISKO_PRINT__.n : null });
    return Promise.resolve(p).then(function (v) {
      toon("printUitvoer", "Afgedrukt via de app.", "goed");
      logboek("Printen via de app gelukt");
      meld("print-resolved", { arg: arg, value: v === undefined ? null : String(v) });
    }, function (e) {
      var msg = foutMelding(e);
      toon("printUitvoer", "Printen via de app mislukt: " + msg + " (de kassa print zelf)", "fout");
      logboek("Printen via de app mislukt: " + msg);
      meld("print-rejected", { arg: arg, message: msg });
      // As a till page does: it prints by itself, with the browser's own printing.
      window.print();
      meld("print-self", { arg: arg });
    });
  }

  function pdf() {
    var d = window.__BRISKO_DESKTOP__;
    if (!d || typeof d.pdf !== "function") {
      toon("pdfUitvoer", "Opslaan als PDF kan alleen in de desktop-app.", "fout");
      meld("pdf-unavailable");
      return;
    }
    d.pdf();
    toon("pdfUitvoer", "PDF gevraagd.");
    logboek("PDF gevraagd");
    meld("pdf-requested");
  }

  function toetsCtrlS(metAlt) {
    var ev = new KeyboardEvent("keydown", {
      key: "s", code: "KeyS", ctrlKey: true, altKey: !!metAlt, bubbles: true, cancelable: true
    });
    var nietTegengehouden = document.body.dispatchEvent(ev);
    meld(metAlt ? "ctrl-alt-s" : "ctrl-s", { prevented: !nietTegengehouden });
  }

  function sluiten() {
    meld("close-called", { closeReplaced: desktopInfo().closeReplaced });
    logboek("Sluiten gevraagd");
    window.close();
  }

  // --- printers -------------------------------------------------------------------------

  var bonNr = 0;
  function bonData() {
    bonNr += 1;
    return "\u001b@" +
      "Brisko demo-kassa\n" +
      "Bon " + bonNr + "\n" +
      "--------------------------------\n" +
      "1x Café au lait            3,20\n" +
      "1x Crème brûlée            4,50\n" +
      "--------------------------------\n" +
      "Totaal                     7,70\n" +
      "Bedankt en tot ziens!\n\n\n\n";
  }

  function printersLaden() {
    toon("printUitvoer", "Printers ophalen…");
    return dienst("GET", "/printers").then(function (r) {
      if (!r.ok || !r.json || !Array.isArray(r.json.printers)) {
        toon("printUitvoer", "Printerlijst mislukt: " + antwoordFout(r), "fout");
        meld("printers-failed", { status: r.status, text: r.text });
        return;
      }
      var lijst = $("printerLijst");
      lijst.textContent = "";
      r.json.printers.forEach(function (naam) {
        var o = document.createElement("option");
        o.value = naam;
        lijst.appendChild(o);
      });
      if (!$("printer").value && r.json.printers.length) $("printer").value = r.json.printers[0];
      toon("printUitvoer", r.json.printers.length
        ? "Printers: " + r.json.printers.join(", ") : "Geen printers gevonden.");
      meld("printers", r.json.printers);
    }).catch(function (e) {
      toon("printUitvoer", foutMelding(e), "fout");
      meld("printers-failed", { message: foutMelding(e) });
    });
  }

  function rawPrint(printer) {
    toon("printUitvoer", "Bon versturen…");
    return dienst("POST", "/print", { printer: printer, data: bonData() }).then(function (r) {
      if (r.ok && r.json && r.json.success === true) {
        toon("printUitvoer", "Bon verstuurd naar " + printer + ".", "goed");
        logboek("Bon " + bonNr + " naar " + printer);
        meld("rawprint-ok", { printer: printer });
      } else {
        toon("printUitvoer", "Printen mislukt: " + antwoordFout(r), "fout");
        meld("rawprint-failed", { printer: printer, status: r.status, text: r.text });
      }
    }).catch(function (e) {
      toon("printUitvoer", foutMelding(e), "fout");
      meld("rawprint-failed", { printer: printer, message: foutMelding(e) });
    });
  }

  // --- scale ----------------------------------------------------------------------------

  function poortenLaden() {
    toon("weegUitvoer", "Poorten ophalen…");
    dienst("GET", "/scale/ports").then(function (r) {
      if (r.ok && r.json && Array.isArray(r.json.ports)) {
        toon("weegUitvoer", r.json.ports.length ? "Poorten: " + r.json.ports.join(", ")
          : "Geen seriële poorten gevonden.");
        if (r.json.ports.length && r.json.ports.indexOf($("poort").value) < 0) {
          $("poort").value = r.json.ports[0];
        }
      } else {
        toon("weegUitvoer", "Poorten ophalen mislukt: " + antwoordFout(r), "fout");
      }
      meld("scale-ports", { status: r.status, json: r.json, text: r.json ? null : r.text });
    }).catch(function (e) { toon("weegUitvoer", foutMelding(e), "fout"); });
  }

  function wegen() {
    var poort = $("poort").value.trim();
    toon("weegUitvoer", "Wegen op " + poort + "…");
    dienst("GET", "/scale/weight?port=" + encodeURIComponent(poort)).then(function (r) {
      var j = r.json;
      if (r.ok && j && j.status === "stable") {
        toon("weegUitvoer", j.grams + " g (" + String(j.kg).replace(".", ",") + " kg)", "goed");
      } else if (r.ok && j) {
        toon("weegUitvoer", "Geen gewicht: " + j.status + (j.reason ? " (" + j.reason + ")" : "") +
          (j.statusByte ? " status " + j.statusByte : "") + " – ruw: " + j.raw);
      } else {
        toon("weegUitvoer", "Wegen mislukt: " + antwoordFout(r), "fout");
      }
      meld("scale-weight", { port: poort, status: r.status, json: j, text: j ? null : r.text });
    }).catch(function (e) { toon("weegUitvoer", foutMelding(e), "fout"); });
  }

  // --- card payment ---------------------------------------------------------------------

  function instelling() {
    return {
      terminalIp: $("terminalIp").value,
      poort: parseInt($("terminalPoort").value, 10) || 0,
      toestelPoort: parseInt($("toestelPoort").value, 10) || 0,
      framing: $("framing").value
    };
  }

  function instellen() {
    toon("instelUitvoer", "Instellen en verbinding testen…");
    dienst("POST", "/opi/instellen", instelling()).then(function (r) {
      var j = r.json;
      if (r.ok && j) {
        toon("instelUitvoer", j.melding + "\nFirewall: " + j.firewall + " · lokale IP's: " +
          (j.lokaleIPs || []).join(", ") + " · versie " + j.versie, j.ok ? "goed" : "fout");
      } else {
        toon("instelUitvoer", "Instellen mislukt: " + antwoordFout(r), "fout");
      }
      meld("opi-instellen", { status: r.status, json: j });
    }).catch(function (e) { toon("instelUitvoer", foutMelding(e), "fout"); });
  }

  var volgId = null;   // id of the payment being polled
  var volgTimer = null;
  var laatsteVraag = null;

  function toonBetaling(b) {
    toon("betalingId", b.id + " · EUR " + b.bedrag + (b.referentie ? " · ref " + b.referentie : ""));
    toon("betaalStatus", b.status + (b.resultaat ? " (" + b.resultaat + ")" : "") +
      (b.afbrekenGevraagd ? " · afbreken gevraagd" : ""),
      b.status === "geslaagd" ? "goed" : (b.status === "bezig" ? "" : "fout"));
    toon("bericht", b.bericht || "–");
    toon("fout", b.fout || "–", b.fout ? "fout" : "");
    toon("kaart", [b.kaartmerk, b.kaartnummer, b.autorisatie ? "autorisatie " + b.autorisatie : "",
      b.terminalId ? "terminal " + b.terminalId : ""].filter(Boolean).join(" · ") || "–");
    $("bonnen").textContent = (b.bonnen || []).map(function (bon) {
      return "[" + bon.doel + "]\n" + (bon.regels || []).join("\n");
    }).join("\n\n");
    if (b.invoer) {
      var vraag = b.invoer.vraag || b.invoer.commando || "Akkoord?";
      $("vraagTekst").textContent = vraag;
      $("vraag").hidden = false;
      var sleutel = b.id + "|" + vraag + "|" + b.invoer.commando;
      if (sleutel !== laatsteVraag) {
        laatsteVraag = sleutel;
        logboek("Vraag van de terminal: " + vraag);
        meld("opi-question", { id: b.id, invoer: b.invoer });
      }
    } else {
      $("vraag").hidden = true;
    }
  }

  function volg(id) {
    volgId = id;
    clearTimeout(volgTimer);
    volgTimer = setTimeout(peil, 500);
  }

  function peil() {
    var id = volgId;
    dienst("GET", "/opi/status?id=" + encodeURIComponent(id)).then(function (r) {
      if (id !== volgId) return;
      if (!r.ok || !r.json) {
        toon("pinUitvoer", "Status ophalen mislukt: " + antwoordFout(r), "fout");
        volgTimer = setTimeout(peil, 500);
        return;
      }
      toonBetaling(r.json);
      if (r.json.status === "bezig") {
        volgTimer = setTimeout(peil, 500);
      } else {
        toon("pinUitvoer", "Betaling " + r.json.status + ".", r.json.status === "geslaagd" ? "goed" : "fout");
        logboek("Betaling " + r.json.id + ": " + r.json.status + (r.json.fout ? " – " + r.json.fout : ""));
        meld("opi-final", r.json);
      }
    }).catch(function (e) {
      if (id !== volgId) return;
      toon("pinUitvoer", foutMelding(e), "fout");
      volgTimer = setTimeout(peil, 500);
    });
  }

  function betaal() {
    var body = instelling();
    body.bedrag = $("bedrag").value;
    body.referentie = $("referentie").value;
    toon("pinUitvoer", "Betaling starten…");
    dienst("POST", "/opi/betaal", body).then(function (r) {
      if (r.ok && r.json && r.json.id) {
        toon("pinUitvoer", "Betaling " + r.json.id + " loopt.");
        logboek("Betaling " + r.json.id + " gestart: EUR " + r.json.bedrag);
        meld("opi-started", r.json);
        toonBetaling(r.json);
        volg(r.json.id);
      } else {
        toon("pinUitvoer", "Betalen mislukt: " + antwoordFout(r), "fout");
        meld("opi-betaal-failed", { status: r.status, json: r.json, text: r.text });
      }
    }).catch(function (e) { toon("pinUitvoer", foutMelding(e), "fout"); });
  }

  function beantwoord(akkoord) {
    dienst("POST", "/opi/invoer", { akkoord: akkoord }).then(function (r) {
      if (r.ok) {
        $("vraag").hidden = true;
        toon("pinUitvoer", "Antwoord verstuurd: " + (akkoord ? "ja" : "nee") + ".");
      } else {
        toon("pinUitvoer", "Antwoord niet verstuurd: " + antwoordFout(r), "fout");
      }
      meld("opi-invoer", { akkoord: akkoord, status: r.status, json: r.json });
    }).catch(function (e) { toon("pinUitvoer", foutMelding(e), "fout"); });
  }

  function afbreken() {
    dienst("POST", "/opi/afbreken").then(function (r) {
      toon("pinUitvoer", r.ok ? "Afbreken gevraagd." : "Afbreken niet mogelijk: " + antwoordFout(r),
        r.ok ? "" : "fout");
      meld("opi-afbreken", { status: r.status, json: r.json });
    }).catch(function (e) { toon("pinUitvoer", foutMelding(e), "fout"); });
  }

  function statusLaden() {
    dienst("GET", "/opi/status").then(function (r) {
      if (r.ok && r.json) {
        toonBetaling(r.json);
        if (r.json.status === "bezig") volg(r.json.id);
      } else {
        toon("pinUitvoer", r.status === 404 ? "Nog geen betaling." : "Status ophalen mislukt: " +
          antwoordFout(r), r.status === 404 ? "" : "fout");
      }
    }).catch(function (e) { toon("pinUitvoer", foutMelding(e), "fout"); });
  }

  // --- actions given by the simulator (tests) -------------------------------------------

  function autoLijst() {
    var q = new URLSearchParams(location.search).get("auto");
    if (q !== null) {
      if (q.charAt(0) === "[") {
        try { return JSON.parse(q); } catch (e) { meld("auto-invalid", q); return []; }
      }
      return q.split(",").filter(Boolean);
    }
    return IS_TOP && Array.isArray(SIM.auto) ? SIM.auto : [];
  }

  function zetVeld(arg) {
    var i = arg.indexOf("=");
    var el = $(i < 0 ? arg : arg.slice(0, i));
    if (el) el.value = i < 0 ? "" : arg.slice(i + 1);
  }

  // Waits, at most 60 s, until the element is shown with text (waitfor:vraag) or until its text
  // contains the given piece (waitfor:betaalStatus=geslaagd).
  function wachtOp(arg) {
    var i = arg.indexOf("=");
    var id = i < 0 ? arg : arg.slice(0, i);
    var stuk = i < 0 ? null : arg.slice(i + 1);
    var tot = Date.now() + 60000;
    return new Promise(function (ok) {
      (function kijk() {
        var el = $(id);
        var tekst = el ? el.textContent.trim() : "";
        var klaar = !!el && !el.hidden && el.offsetParent !== null &&
          (stuk === null ? tekst !== "" && tekst !== "–" : tekst.indexOf(stuk) >= 0);
        if (klaar || Date.now() > tot) {
          meld(klaar ? "waitfor-done" : "waitfor-timeout", { arg: arg, text: el ? el.textContent : null });
          ok();
        } else {
          setTimeout(kijk, 100);
        }
      })();
    });
  }

  function voerUit(actie) {
    var i = actie.indexOf(":");
    var naam = i < 0 ? actie : actie.slice(0, i);
    var arg = i < 0 ? "" : actie.slice(i + 1);
    var delen = arg.split("|");
    var opdracht = { printer: delen[0], soort: delen.length > 1 ? delen[1] : "bon" };
    meld("auto", actie);
    switch (naam) {
      case "print": viaApp(opdracht); break;
      case "print-empty": viaApp({}); break;
      case "print-null": viaApp(null); break;
      case "print-twice": viaApp(opdracht); viaApp(opdracht); break;
      case "rawprint": return rawPrint(arg);
      case "pdf": pdf(); break;
      case "ctrl-s": toetsCtrlS(false); break;
      case "ctrl-alt-s": toetsCtrlS(true); break;
      case "close": sluiten(); break;
      case "goto": location.href = arg; break;
      case "set": zetVeld(arg); break;
      case "click": $(arg).click(); break;
      case "waitfor": return wachtOp(arg);
      case "wait": return new Promise(function (ok) { setTimeout(ok, parseInt(arg, 10) || 0); });
      default: meld("auto-unknown", actie);
    }
    return new Promise(function (ok) { setTimeout(ok, 200); });
  }

  function autoStart() {
    var lijst = autoLijst();
    lijst.reduce(function (p, actie) {
      return p.then(function () {
        try {
          return voerUit(String(actie));
        } catch (e) {
          meld("auto-error", { action: String(actie), message: foutMelding(e) });
        }
      });
    }, Promise.resolve()).then(function () {
      if (lijst.length) meld("auto-done", lijst);
    });
  }

  // --- start ----------------------------------------------------------------------------

  function klik(id, fn) { $(id).addEventListener("click", fn); }

  klik("sluiten", sluiten);
  klik("pdf", pdf);
  klik("printersLaden", printersLaden);
  klik("bonPrinten", function () {
    var p = $("printer").value;
    if (!p) { toon("printUitvoer", "Kies eerst een printer.", "fout"); return; }
    rawPrint(p);
  });
  klik("appPrinten", function () { viaApp({ printer: $("printer").value, soort: "bon" }); });
  klik("poortenLaden", poortenLaden);
  klik("wegen", wegen);
  klik("instellen", instellen);
  klik("betaal", betaal);
  klik("afbreken", afbreken);
  klik("statusLaden", statusLaden);
  klik("ja", function () { beantwoord(true); });
  klik("nee", function () { beantwoord(false); });

  // Whether the operator's clicks reach the page (a box of the shell may block them).
  document.addEventListener("mousedown", function (e) {
    meld("mousedown", { x: e.clientX, y: e.clientY });
  });

  toonDesktop();
  volgRemoteId();
  setInterval(volgRemoteId, 500);
  meld("load", desktopInfo());
  autoStart();
})();
