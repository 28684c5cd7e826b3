// The pairing page's script under node, against a minimal stand-in of its elements and of the
// shell's commands. Usage: node pairing_page_test.js loader/activeren.html
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');

const html = fs.readFileSync(process.argv[2], 'utf8');
const script = html.match(/<script id="pairing-logic">([\s\S]*?)<\/script>/)[1];

function loadPage() {
  const context = vm.createContext({});
  vm.runInContext(`${script}\n;globalThis.page = { startPairingPage, bridgeInvoker };`, context);
  return context.page;
}

class Element {
  constructor(text = '') {
    this.textContent = text;
    this.value = '';
    this.disabled = false;
    this.focused = false;
    this.listeners = {};
  }
  addEventListener(type, listener) { (this.listeners[type] ??= []).push(listener); }
  fire(type, event = {}) { for (const listener of this.listeners[type] ?? []) listener(event); }
  focus() { this.focused = true; }
}

// The page's elements as the HTML builds them (Dutch), and the commands it called.
function openPage() {
  const elements = {
    heading: new Element('Kassa activeren'),
    hint: new Element('Voer de setup-code in die je van Brisko POS hebt gekregen.'),
    code: new Element(),
    submit: new Element('Installeren'),
    error: new Element(),
    version: new Element(),
    form: new Element(),
  };
  const doc = { documentElement: { lang: 'nl' }, getElementById: (id) => elements[id] };
  const calls = [];
  const invoke = (command, args) =>
    new Promise((resolve, reject) => calls.push({ command, args, resolve, reject }));
  loadPage().startPairingPage(doc, invoke);
  const submit = () => {
    let prevented = false;
    elements.form.fire('submit', { preventDefault: () => { prevented = true; } });
    return prevented;
  };
  return { doc, elements, calls, submit };
}

// Objects made inside the page's context have that context's prototypes: compare their JSON.
const sameJson = (actual, expected) => assert.equal(JSON.stringify(actual), JSON.stringify(expected));

const settle = () => new Promise((resolve) => setImmediate(resolve));

const tests = {
  async 'asks app_info on load and switches to French'() {
    const { doc, elements, calls, submit } = openPage();
    assert.equal(elements.code.focused, true);
    sameJson(calls.map((c) => [c.command, c.args]), [['app_info', {}]]);
    calls[0].resolve({ version: '2.0.16', fr: true });
    await settle();
    assert.equal(doc.documentElement.lang, 'fr');
    assert.equal(elements.heading.textContent, 'Activer la caisse');
    assert.equal(elements.hint.textContent, "Saisissez le code d'installation reçu de Brisko POS.");
    assert.equal(elements.submit.textContent, 'Installer');
    assert.equal(elements.version.textContent, 'Version 2.0.16');
    submit();
    assert.equal(elements.submit.textContent, 'Activation en cours…');
    calls[1].reject('x');
    await settle();
    assert.equal(elements.submit.textContent, 'Installer');
  },

  async 'stays Dutch unless fr is true'() {
    for (const fr of [false, 'true', 1, undefined]) {
      const { doc, elements, calls } = openPage();
      calls[0].resolve({ version: '2.0.16', fr });
      await settle();
      assert.equal(doc.documentElement.lang, 'nl');
      assert.equal(elements.heading.textContent, 'Kassa activeren');
      assert.equal(elements.submit.textContent, 'Installeren');
      assert.equal(elements.version.textContent, 'Versie 2.0.16');
    }
  },

  async 'a failed app_info leaves the page Dutch without a version'() {
    const { doc, elements, calls } = openPage();
    calls[0].reject('onbekend commando: app_info');
    await settle();
    assert.equal(doc.documentElement.lang, 'nl');
    assert.equal(elements.version.textContent, '');
  },

  async 'French arriving while busy keeps the busy text'() {
    const { elements, calls, submit } = openPage();
    submit();
    calls[0].resolve({ version: '2.0.16', fr: true });
    await settle();
    assert.equal(elements.submit.textContent, 'Activation en cours…');
  },

  async 'the field keeps six ASCII digits and clears the error'() {
    const cases = [
      ['12-34 56', '123456'],
      ['1234567', '123456'],
      ['a1b2', '12'],
      ['１２３4', '4'],
      ['', ''],
    ];
    for (const [typed, kept] of cases) {
      const { elements } = openPage();
      elements.error.textContent = 'oud';
      elements.code.value = typed;
      elements.code.fire('input');
      assert.equal(elements.code.value, kept, typed);
      assert.equal(elements.error.textContent, '');
    }
  },

  async 'submit calls activate, a rejection shows its text and frees the button'() {
    const { elements, calls, submit } = openPage();
    calls[0].resolve({ version: '2.0.16', fr: false });
    elements.code.value = '123456';
    elements.error.textContent = 'oud';
    assert.equal(submit(), true);
    assert.equal(elements.submit.disabled, true);
    assert.equal(elements.submit.textContent, 'Bezig met activeren…');
    assert.equal(elements.error.textContent, '');
    sameJson([calls[1].command, calls[1].args], ['activate', { code: '123456' }]);

    submit();  // Enter while busy
    assert.equal(calls.length, 2);

    calls[1].reject('Deze winkel is geblokkeerd');
    await settle();
    assert.equal(elements.error.textContent, 'Deze winkel is geblokkeerd');
    assert.equal(elements.submit.disabled, false);
    assert.equal(elements.submit.textContent, 'Installeren');

    submit();
    calls[2].resolve(null);
    await settle();
    assert.equal(elements.submit.disabled, true);
    assert.equal(elements.submit.textContent, 'Bezig met activeren…');
    assert.equal(elements.error.textContent, '');
  },

  async 'bridgeInvoker turns settled signals into promises by call number'() {
    const sent = [];
    let settled;
    const bridge = {
      settled: { connect: (listener) => { settled = listener; } },
      invoke: (id, command, args) => sent.push([id, command, args]),
    };
    const invoke = loadPage().bridgeInvoker(bridge);
    const first = invoke('app_info');
    const second = invoke('activate', { code: '1' });
    sameJson(sent, [[1, 'app_info', {}], [2, 'activate', { code: '1' }]]);
    settled(99, true, 'unknown call');
    settled(2, false, 'fout');
    settled(1, true, { version: 'v', fr: false });
    sameJson(await first, { version: 'v', fr: false });
    await assert.rejects(second, (reason) => reason === 'fout');
  },
};

(async () => {
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    try {
      await test();
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n${error.stack}`);
    }
  }
  console.log(failed === 0 ? 'all passed' : `${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
})();
