"use strict";
// Runs the page bridge's injected script in a small stand-in for a browser window and checks what
// the page and the shell see. Usage: node injected_script_test.js DOMAIN VERSION < script
// Exits 0 and prints the navigation of a print request for an awkward printer name, so the caller
// can read it back with its own query decoding; prints every failure and exits 1 otherwise.
const assert = require("assert");
const fs = require("fs");
const vm = require("vm");

const script = fs.readFileSync(0, "utf8");
const [domain, version] = process.argv.slice(2);
const TILL_PAGE = "https://kassa.brisko.example/";

// A fresh document: the script runs in a new global with a window, location, document, print and
// close of our own, and a clock that only moves when a test says so.
function openPage({ topLevel = true, close = { configurable: true, writable: true } } = {}) {
  const navigations = [];
  const listeners = [];
  const timers = [];
  const page = { now: 0, printed: 0, printError: null, originalClose: function close() {} };
  // What the page asked of the shell's script world, in order: [what, navigations before it].
  page.copies = [];
  const context = vm.createContext({});
  const win = vm.runInContext("globalThis", context);
  win.window = win;
  win.EventTarget = function EventTarget() {};
  win.EventTarget.prototype.dispatchEvent = function (event) {
    assert.strictEqual(this, win.document);
    page.copies.push([event.type, event.detail, navigations.length]);
    return true;
  };
  win.CustomEvent = function CustomEvent(type, init) {
    this.type = type;
    this.detail = init ? init.detail : null;
  };
  win.top = topLevel ? win : {};
  win.location = {
    get href() {
      return navigations.length ? navigations[navigations.length - 1] : TILL_PAGE;
    },
    set href(url) {
      navigations.push(String(url));
    },
  };
  win.URL = URL;
  win.document = {
    baseURI: TILL_PAGE,
    addEventListener(type, listener, capture) {
      listeners.push({ type, listener, capture });
    },
  };
  win.print = function () {
    page.printed += 1;
    if (page.printError) throw page.printError;
  };
  page.opened = [];
  win.open = function () {
    page.opened.push({ self: this, args: Array.prototype.slice.call(arguments) });
    return page.opened.length;
  };
  win.setTimeout = function (callback, delay) {
    timers.push({ due: page.now + delay, callback });
    return timers.length;
  };
  win.clearTimeout = function (handle) {
    if (timers[handle - 1]) timers[handle - 1].cleared = true;
  };
  if (close) {
    Object.defineProperty(win, "close", { value: page.originalClose, enumerable: true, ...close });
  }
  vm.runInContext(script, context, { filename: "injected_script.js" });

  page.win = win;
  page.timers = timers;
  page.context = context;
  page.navigations = navigations;
  page.listeners = listeners;
  page.advance = function (ms) {
    page.now += ms;
    for (const timer of timers) {
      if (!timer.fired && !timer.cleared && timer.due <= page.now) {
        timer.fired = true;
        timer.callback();
      }
    }
  };
  // Sends a keydown through the document's listeners; gives whether the default was prevented
  // and propagation stopped.
  page.keydown = function (init) {
    const seen = { prevented: false, stopped: false };
    const event = {
      type: "keydown",
      key: init.key,
      ctrlKey: !!init.ctrl,
      metaKey: !!init.meta,
      altKey: !!init.alt,
      shiftKey: !!init.shift,
      preventDefault() {
        seen.prevented = true;
      },
      stopPropagation() {
        seen.stopped = true;
      },
    };
    for (const { type, listener } of listeners) if (type === "keydown") listener(event);
    return seen;
  };
  return page;
}

// Follows a promise of the page: its state is read after settle().
function watch(promise) {
  const state = { status: "pending" };
  promise.then(
    (value) => Object.assign(state, { status: "resolved", value }),
    (error) => Object.assign(state, { status: "rejected", error }),
  );
  return state;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

function assertRejected(state, message) {
  assert.strictEqual(state.status, "rejected");
  assert.strictEqual(Object.prototype.toString.call(state.error), "[object Error]");
  assert.strictEqual(state.error.message, message);
}

const host = (label) => "https://" + label + "." + domain + "/";
const FAILED = "printen via de app niet gelukt";
const ODD_PRINTER = "A&B #1 \u00e9\u20ac +";
let oddPrintUrl = "";

const tests = {
  "defines the page globals": async () => {
    const { win, listeners, context } = openPage();
    assert.deepStrictEqual(JSON.parse(JSON.stringify(win.__BRISKO_PRINT__)), { n: 0, w: {} });
    assert.strictEqual(typeof win.__BRISKO_PRINT_RUN__, "function");
    assert.strictEqual(typeof win.__BRISKO_PRINT_FAIL__, "function");
    // a global of the page: its own scripts call it by its bare name
    assert.strictEqual(vm.runInContext("typeof __briskoPrint", context), "function");
    assert.strictEqual(win.__briskoPrint, vm.runInContext("__briskoPrint", context));
    const desktop = win.__BRISKO_DESKTOP__;
    assert.ok(Object.isFrozen(desktop));
    assert.deepStrictEqual(Object.keys(desktop), ["app", "version", "pdf"]);
    assert.strictEqual(desktop.app, "pos");
    assert.strictEqual(desktop.version, version);
    assert.deepStrictEqual(
      listeners.map(({ type, capture }) => [type, capture]),
      [["keydown", true]],
    );
  },

  "numbers the requests of a fresh document 1 and 2": async () => {
    const { win, navigations } = openPage();
    const first = watch(win.__briskoPrint({ printer: "Bon", soort: "kassabon" }));
    const second = watch(win.__briskoPrint({ printer: "Keuken" }));
    await settle();
    assert.deepStrictEqual(navigations, [
      host("print") + "?id=1&printer=Bon&soort=kassabon",
      host("print") + "?id=2&printer=Keuken&soort=",
    ]);
    assert.strictEqual(win.__BRISKO_PRINT__.n, 2);
    assert.deepStrictEqual(Object.keys(win.__BRISKO_PRINT__.w), ["1", "2"]);
    assert.strictEqual(first.status, "pending");
    assert.strictEqual(second.status, "pending");
  },

  "refuses a request without a printer at once": async () => {
    for (const argument of [[{}], [null], [{ printer: "" }], [], [{ printer: 0, soort: "bon" }]]) {
      const { win, navigations } = openPage();
      const request = watch(win.__briskoPrint(...argument));
      await settle();
      assertRejected(request, "geen printer");
      assert.deepStrictEqual(navigations, [], JSON.stringify(argument));
      assert.strictEqual(win.__BRISKO_PRINT__.n, 0);
    }
  },

  "encodes the printer and kind as URI components": async () => {
    const { win, navigations } = openPage();
    win.__briskoPrint({ printer: ODD_PRINTER, soort: "bon & co" });
    win.__briskoPrint({ printer: { toString: () => "Objectprinter" }, soort: 7 });
    assert.deepStrictEqual(navigations, [
      host("print") + "?id=1&printer=A%26B%20%231%20%C3%A9%E2%82%AC%20%2B&soort=bon%20%26%20co",
      host("print") + "?id=2&printer=Objectprinter&soort=7",
    ]);
    oddPrintUrl = navigations[0];
  },

  "asks for a copy of the page before each request's navigation": async () => {
    const page = openPage();
    page.win.__briskoPrint({ printer: "Bon" });
    page.win.__briskoPrint({ printer: "Keuken" });
    watch(page.win.__briskoPrint({}));
    assert.deepStrictEqual(page.copies, [
      ["brisko-page-copy", "r1", 0],
      ["brisko-page-copy", "r2", 1],
    ]);
  },

  "resolves on RUN without printing or navigating, and stops the timer": async () => {
    const page = openPage();
    const request = watch(page.win.__briskoPrint({ printer: "Bon" }));
    page.win.__BRISKO_PRINT_RUN__(1);
    await settle();
    assert.strictEqual(page.printed, 0);
    assert.strictEqual(page.navigations.length, 1);
    assert.strictEqual(request.status, "resolved");
    assert.strictEqual(request.value, undefined);
    assert.deepStrictEqual(Object.keys(page.win.__BRISKO_PRINT__.w), []);
    assert.ok(page.timers[0].cleared);

    // a late failure, a second RUN and the timer change nothing any more
    page.win.__BRISKO_PRINT_FAIL__(1);
    page.win.__BRISKO_PRINT_RUN__(1);
    page.advance(15000);
    await settle();
    assert.strictEqual(request.status, "resolved");
    assert.strictEqual(page.printed, 0);
    assert.strictEqual(page.navigations.length, 1);
  },

  "ignores RUN and FAIL for unknown requests": async () => {
    const page = openPage();
    page.win.__BRISKO_PRINT_RUN__(1);
    page.win.__BRISKO_PRINT_FAIL__(1);
    page.win.__BRISKO_PRINT_RUN__("toString");
    page.win.__BRISKO_PRINT_FAIL__("hasOwnProperty");
    assert.strictEqual(page.printed, 0);
    assert.deepStrictEqual(page.navigations, []);
  },

  "window.print asks for a copy of the page, then prints": async () => {
    const page = openPage();
    const print = Object.getOwnPropertyDescriptor(page.win, "print");
    assert.strictEqual(print.configurable, true);
    assert.strictEqual(print.writable, true);
    page.win.print();
    assert.deepStrictEqual(page.copies, [["brisko-page-copy", "p", 0]]);
    assert.strictEqual(page.printed, 1);
    // an error of the engine's print still reaches the page
    page.printError = new Error("printer weg");
    assert.throws(() => page.win.print(), { message: "printer weg" });
    assert.strictEqual(page.copies.length, 2);
  },

  "a page that replaced the event pieces still gets its copies": async () => {
    const page = openPage();
    page.win.CustomEvent = function () {
      throw new Error("vervangen");
    };
    page.win.EventTarget = null;
    page.win.print();
    page.win.__briskoPrint({ printer: "Bon" });
    assert.deepStrictEqual(page.copies.map(([, detail]) => detail), ["p", "r1"]);
  },

  "rejects on FAIL and then ignores RUN": async () => {
    const page = openPage();
    const request = watch(page.win.__briskoPrint({ printer: "Bon" }));
    page.win.__BRISKO_PRINT_FAIL__(1);
    page.win.__BRISKO_PRINT_RUN__(1);
    await settle();
    assertRejected(request, FAILED);
    assert.strictEqual(page.printed, 0);
    assert.strictEqual(page.navigations.length, 1);
    assert.ok(page.timers[0].cleared);
  },

  "rejects a request the shell leaves unanswered after 15000 ms": async () => {
    const page = openPage();
    const request = watch(page.win.__briskoPrint({ printer: "Bon" }));
    page.advance(14999);
    await settle();
    assert.strictEqual(request.status, "pending");
    page.advance(1);
    await settle();
    assertRejected(request, FAILED);
    assert.deepStrictEqual(Object.keys(page.win.__BRISKO_PRINT__.w), []);
  },

  "asks for a PDF on Ctrl+S or Meta+S without Alt": async () => {
    const cases = [
      [{ ctrl: true, key: "s" }, true],
      [{ ctrl: true, shift: true, key: "S" }, true],
      [{ meta: true, key: "s" }, true],
      [{ ctrl: true, meta: true, key: "S" }, true],
      [{ ctrl: true, alt: true, key: "s" }, false],
      [{ meta: true, alt: true, key: "S" }, false],
      [{ key: "s" }, false],
      [{ shift: true, key: "S" }, false],
      [{ ctrl: true, key: "p" }, false],
    ];
    for (const [keys, asks] of cases) {
      const page = openPage();
      const seen = page.keydown(keys);
      const label = JSON.stringify(keys);
      assert.deepStrictEqual(page.navigations, asks ? [host("pdf")] : [], label);
      assert.deepStrictEqual(seen, { prevented: asks, stopped: asks }, label);
    }
  },

  "closes the top-level window through the shell": async () => {
    // with a close of the window's own, and with none
    for (const page of [openPage(), openPage({ close: null })]) {
      const close = Object.getOwnPropertyDescriptor(page.win, "close");
      assert.notStrictEqual(close.value, page.originalClose);
      assert.strictEqual(close.configurable, true);
      assert.strictEqual(close.writable, true);
      page.win.close();
      assert.deepStrictEqual(page.navigations, [host("sluiten")]);
    }
  },

  "assigns close when it cannot be redefined": async () => {
    const page = openPage({ close: { configurable: false, writable: true } });
    assert.notStrictEqual(page.win.close, page.originalClose);
    page.win.close();
    assert.deepStrictEqual(page.navigations, [host("sluiten")]);
  },

  "refuses javascript: in window.open, opens about:blank without an address": async () => {
    const cases = [
      [["javascript:alert(1)"], null],
      [[" JavaScript:alert(1)", "_blank"], null],
      [["java\tscript:alert(1)"], null],
      [[{ toString: () => "javascript:1" }], null],
      [["/javascript:1"], ["/javascript:1"]],
      [["https://kassa.brisko.example/?javascript:1"],
        ["https://kassa.brisko.example/?javascript:1"]],
      [["http://[::1"], ["http://[::1"]],
      [[], ["about:blank"]],
      [[undefined], ["about:blank"]],
      [[""], ["about:blank"]],
      [[{ toString: () => "" }, "bon"], ["about:blank", "bon"]],
      [[undefined, "_blank", "popup"], ["about:blank", "_blank", "popup"]],
      [[" "], [" "]],
      [[null], ["null"]],
      [["/bon/1", "_blank", "width=300"], ["/bon/1", "_blank", "width=300"]],
      [[{ toString: () => "/bon/2" }], ["/bon/2"]],
    ];
    for (const [given, passed] of cases) {
      const page = openPage();
      const label = JSON.stringify(given);
      if (passed === null) {
        assert.strictEqual(page.win.open(...given), null, label);
        assert.strictEqual(page.opened.length, 0, label);
        continue;
      }
      assert.strictEqual(page.win.open(...given), 1, label);
      assert.strictEqual(page.opened.length, 1);
      assert.strictEqual(page.opened[0].self, page.win);
      assert.deepStrictEqual(page.opened[0].args, passed, label);
      const open = Object.getOwnPropertyDescriptor(page.win, "open");
      assert.strictEqual(open.configurable, true);
      assert.strictEqual(open.writable, true);
    }
  },

  "leaves close alone in a frame": async () => {
    const page = openPage({ topLevel: false });
    assert.strictEqual(page.win.close, page.originalClose);
    page.win.close();
    assert.deepStrictEqual(page.navigations, []);
  },
};

(async () => {
  const failures = [];
  for (const [name, test] of Object.entries(tests)) {
    try {
      await test();
    } catch (error) {
      failures.push(name + ": " + (error && error.stack ? error.stack : error));
    }
  }
  if (failures.length) {
    process.stderr.write(failures.join("\n\n") + "\n");
    process.exit(1);
  }
  process.stdout.write(oddPrintUrl + "\n");
})();
