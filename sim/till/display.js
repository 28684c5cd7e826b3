// The customer-display page: the store id from the address and the current card payment,
// read from the device service once a second.
"use strict";
(function () {
  var SIM = window.SIM || {};
  var DIENST = String(SIM.deviceService || "http://127.0.0.1:58741").replace(/\/+$/, "");
  var STATUS = {
    bezig: "Volg de instructies op de pinterminal",
    geslaagd: "Betaling geslaagd – bedankt!",
    mislukt: "Betaling mislukt",
    afgebroken: "Betaling afgebroken",
    onbekend: "Uitkomst onbekend – vraag de kassamedewerker"
  };

  function $(id) { return document.getElementById(id); }

  function meld(event, detail) {
    try {
      fetch("/page-event", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ page: "klantdisplay", event: event, detail: detail === undefined ? null : detail }),
        keepalive: true
      }).catch(function () {});
    } catch (e) { /* reporting must never break the page */ }
  }

  var winkel = new URLSearchParams(location.search).get("store");
  $("winkel").textContent = winkel === null || winkel === "" ? "(onbekend)" : winkel;

  var laatste = "";
  function peil() {
    fetch(DIENST + "/opi/status", { cache: "no-store" }).then(function (res) {
      if (!res.ok) return null;
      return res.json();
    }).then(function (b) {
      var tekst = b ? "€ " + String(b.bedrag).replace(".", ",") : "Welkom";
      var status = b ? (b.status === "bezig" && b.bericht ? b.bericht : (STATUS[b.status] || b.status)) : "";
      $("bedrag").textContent = tekst;
      $("status").textContent = status;
      var sleutel = b ? b.id + "|" + b.status : "";
      if (sleutel !== laatste) {
        laatste = sleutel;
        if (b) meld("payment", { id: b.id, bedrag: b.bedrag, status: b.status });
      }
    }).catch(function () {
      $("status").textContent = "Apparaatdienst niet bereikbaar";
    }).then(function () { setTimeout(peil, 1000); });
  }

  var d = window.__BRISKO_DESKTOP__;
  meld("load", {
    store: winkel,
    top: window === window.top,
    desktop: typeof d,
    app: d ? d.app : null,
    version: d ? d.version : null,
    briskoPrint: typeof __briskoPrint,
    remoteId: window.__BRISKO_REMOTE_ID__ === undefined ? null : window.__BRISKO_REMOTE_ID__,
    href: location.href
  });
  peil();
})();
