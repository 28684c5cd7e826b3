#!/usr/bin/env python3
"""The maker's hosted service, simulated: its API and its till site in one HTTP server.

Point the shell's API base URL and its till base URL at http://127.0.0.1:PORT (the till base URL
is a bare origin). Prints "ready <port>" on stdout once listening; ends cleanly on SIGTERM/SIGINT.

    maker_service.py [--host 127.0.0.1] [--port N] [--request-log FILE]
                     [--code 123456] [--store-id 1001] [--store-id-number] [--token TEXT]
                     [--version 2.0.16] [--api-prefix /api] [--strict]
                     [--slow-seconds 65] [--short-delay 3] [--redirects 6]
                     [--ip-sync-status 200] [--ip-sync-body '{}']
                     [--device-service http://127.0.0.1:58741] [--auto ACTIONS]
                     [--reserved-domain brisko-pos.invalid] [--quiet]
                     [--update-version V] [--update-notes TEXT | --update-notes-null]
                     [--update-installer FILE] [--update-case CASE] [--update-oversize N]

API (under --api-prefix, empty by default)
------------------------------------------
POST /ip-sync/activate   pairing: JSON {"code": "six digits"}; the answer depends on the code,
                         see PAIRING CODES. The demo code (--code) answers
                         200 {"store_id": STORE, "token": TOKEN}.
POST /ip-sync            status report: JSON {"anydesk_id"?, "token"}; logged, answered with
                         --ip-sync-status and --ip-sync-body (200 {} by default).
/ip-sync/redirect/N      the hops of the redirect codes (307, body kept); N = 0 answers like the
                         demo code.
GET /downloads/brisko-pos/latest.json?t=SECONDS
                         the update manifest {"version", "url", "sha256", "notes"?}: version
                         --update-version (default --version: nothing newer), url the installer
                         below on the host the request named, sha256 its digest, notes
                         --update-notes (absent by default; --update-notes-null sends null).
GET /downloads/brisko-pos/Brisko-POS-Setup-V.exe
                         the installer: the bytes of --update-installer (a small stand-in
                         without it), application/octet-stream.
Anything else under the API answers 404 {"message": "onbekend pad"}.

UPDATE CASES (--update-case; what the shell must do is in brackets)
  ok               the manifest and installer above          [asks, downloads, installs]
  digest-mismatch  sha256 of other bytes                     [controlegetal wijkt af]
  foreign-host     url on another host name (localhost for 127.0.0.1 and the reverse),
                   same port and path                        [hoort niet bij de updateserver]
  oversize         the installer is --update-oversize bytes (default 209715201, one more
                   than a client keeps), sha256 of all of them   [controlegetal wijkt af]
  unreadable       the manifest names "version" twice        [onleesbaar antwoord]
  404              the manifest answers 404                  [geen verbinding]
Update requests must be GETs with the User-Agent; the manifest's query must hold one "t" of
digits. Deviations are listed under "problems".

Every request is checked against what the shell must send: method POST, Content-Type
application/json, User-Agent "BriskoPOS/" + --version; the pairing body exactly {"code": six ASCII
digits}; the status body a compact JSON object of "token" (string) and optionally "anydesk_id"
(string), keys in byte order. Deviations are listed under "problems" in the request log; with
--strict such a request is refused with 400 {"message": "simulator: ..."} instead.

PAIRING CODES (what the shell shows is in brackets)
---------------------------------------------------
Demo code and wrong codes:
  --code (123456)  200 {"store_id": STORE, "token": TOKEN}; STORE is --store-id, a JSON integer
                   with --store-id-number                                  [pairing succeeds]
  any other code   422 {"message": "Ongeldige code"}                      [Ongeldige code]
Status 400 or above:
  400001  422 {"message": ["Code verlopen", 7, "vraag een nieuwe code aan"]}
                                        [Code verlopen, vraag een nieuwe code aan]
  400002  500, text/html body, not JSON [de server gaf een fout terug (code 500)]
  400003  422 {"message": ""}           [de server gaf een fout terug (code 422)]
  400004  422 {"errors": {...}}, no message   [... (code 422)]
  400005  422 {"message": [1, null, true]}, no string in the array   [... (code 422)]
  400006  404 with an empty body        [de server gaf een fout terug (code 404)]
  400007  403 {"message": "Deze winkel is geblokkeerd"}   [Deze winkel is geblokkeerd]
  400008  409 {"message": "Code «123456» is al gebruikt — vraag een nieuwe aan"}
                                        [the message unchanged, non-ASCII included]
  400009  422 {"message": 42}, message not a string   [... (code 422)]
Status below 400 that the shell refuses [onverwacht antwoord van de server]:
  200001  200 with an HTML body (not JSON)
  200002  200 {"store_id": STORE}, no token
  200003  200 {"store_id": STORE, "token": ""}, empty token
  200004  200 {"store_id": STORE, "token": 12345}, token not a string
  200005  200 [] (JSON, but not an object)
  200006  200 with an empty body
  200007  204 No Content
  200008  200 {"store_id": STORE, "token": null}
Status below 400 that pairs (the store id written is in brackets):
  300001  200 {"token": TOKEN}, no store_id       [""]
  300002  store_id 17                             ["17"]
  300003  store_id -5                             ["-5"]
  300004  store_id 1.5                            [""]
  300005  store_id true                           [""]
  300006  store_id [1]                            [""]
  300007  store_id 9223372036854775807            ["9223372036854775807"]
  300008  store_id 9223372036854775808            [""] (beyond signed 64 bits)
  300009  store_id -9223372036854775808           ["-9223372036854775808"]
  300010  store_id "  winkel 7 " (kept as is)     ["  winkel 7 "]
  300011  token "   " (blanks only): written, and the till still counts as unpaired after it
  300012  201 Created with the demo answer        [STORE]
  300013  the demo answer plus "kassa_url" and "api_url" pointing elsewhere: the shell must
          write its own built-in URLs                       [STORE]
  300014  the demo answer with Content-Type text/plain       [STORE]
No answer [kon geen verbinding maken met de server: ...]:
  500001  sleeps --slow-seconds (65) before the demo answer: beyond the client's 60 s limit
  500003  closes the connection without answering
  500004  a chain of --redirects (6) redirects (307), more than the client's 5
  500006  sends the headers and part of the body, then stalls --slow-seconds
Slow or redirected, but paired:
  500002  sleeps --short-delay (3 s), then the demo answer (shows the busy button)
  500005  5 redirects (307), then the demo answer
  500007  1 redirect with 302 (a client may follow it with GET), then the demo answer

TILL SITE
---------
GET /                    the demo till page: device service (printers, raw receipt, scale, card
                         payment through /opi/), the page bridge (__briskoPrint, PDF, Ctrl+S,
                         window.close, __BRISKO_REMOTE_ID__). Labels in Dutch.
GET /?display=1&store=ID the customer-display page: "Klantdisplay", the store id and the current
                         payment of the device service (GET /opi/status).
GET /frame-test          the till page in an iframe (the injected globals must exist in the top
                         frame only), window.close() inside the frame, links with target _blank
                         to the same host (127.0.0.1) and to another host (localhost, same port),
                         window.open with mailto:, tel:, ftp:, file:, data:, about:, blob:, and a
                         link to http://pdf.RESERVED:8080/x (the PDF request by host only).
                         "?auto=" drives it: click:ID (zelfdeHost, andereHost, pdfHost,
                         frameSluiten, open-mailto, open-tel, open-ftp, open-file, open-data,
                         open-about, open-blob, open-zelfde-host, open-andere-host), goto:URL,
                         wait:MS. Its event "globals" gives typeof of each injected name in the
                         top frame and in the frame.
GET /new-window          the target of those links; reports its load (with "via" and whether the
                         page bridge is present there).
POST /page-event         the pages report here what happened; each report is one request-log
                         line with kind "page-event" and the report under "json":
                         {"page", "event", "detail"}. Pages: kassa, kassa-in-frame (the till
                         page inside /frame-test), klantdisplay, frame-test, new-window. Events
                         include load (detail: the globals seen: desktop, app, version, frozen,
                         briskoPrint, printState, printRun, printFail, closeReplaced, remoteId,
                         top), remote-id, print-called, print-resolved, print-rejected (with the
                         message; the page then prints by itself with window.print() and reports
                         print-self), print-unavailable, pdf-requested, ctrl-s / ctrl-alt-s
                         (prevented), mousedown (a mouse button pressed on the till page),
                         close-called, rawprint-ok / rawprint-failed, printers, scale-ports,
                         scale-weight, opi-instellen, opi-started, opi-question, opi-invoer,
                         opi-afbreken, opi-final, auto, auto-done.

--device-service sets the device-service origin the pages use; --auto gives the till page
actions to run after it loads (comma-separated, or a JSON array of strings; "?auto=..." in the
page address overrides it): print:PRINTER[|SOORT] (__briskoPrint), print-empty ({}), print-null
(null), print-twice:PRINTER (two calls in a row), rawprint:PRINTER (POST /print), pdf
(__BRISKO_DESKTOP__.pdf()), ctrl-s and ctrl-alt-s (a synthetic keydown), close (window.close()),
goto:URL (navigate), set:FIELD=VALUE (fill a field of the page, e.g. set:terminalPoort=14101),
click:BUTTON (e.g. click:betaal, click:ja), waitfor:ELEMENT[=TEXT] (until it shows text, or text
containing TEXT, at most 60 s: waitfor:vraag, waitfor:betaalStatus=geslaagd), wait:MS. Each
step is reported as a page event.

REQUEST LOG (--request-log FILE)
--------------------------------
One JSON object per line, appended and flushed per request, written before any delay:
  seq, time (Unix seconds), client, method, target (as received), path, query, http_version,
  headers (lower-case names; repeated headers joined with ", "), content_type, user_agent,
  origin, body (UTF-8 text, invalid bytes replaced), json (the parsed body, null when it is not
  JSON), kind (activate, activate-redirect, ip-sync, update-manifest, update-download, page,
  page-event, static, other),
  case (for pairing: the name of the answer chosen; for updates the update case), status (the status answered; null when no
  answer is sent), problems (list of texts; empty when the request met the contract).
"""

import argparse
import hashlib
import json
import os
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
TILL_DIR = os.path.join(HERE, "till")
MAX_BODY = 1 << 20  # enough for any request the shell or the pages send

# The till site's files: path -> (file in sim/till, content type, has the config placeholder).
STATIC = {
    "/till.js": ("till.js", "text/javascript; charset=utf-8", False),
    "/display.js": ("display.js", "text/javascript; charset=utf-8", False),
    "/frame-test.js": ("frame-test.js", "text/javascript; charset=utf-8", False),
    "/style.css": ("style.css", "text/css; charset=utf-8", False),
    "/frame-test": ("frame-test.html", "text/html; charset=utf-8", True),
    "/new-window": ("new-window.html", "text/html; charset=utf-8", True),
}
CONFIG_PLACEHOLDER = "/*SIM_CONFIG*/null"

HTML_ERROR = (b"<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
              b"<body><h1>Internal Server Error</h1></body></html>\n")
HTML_PAGE = (b"<!DOCTYPE html>\n<html><head><title>Brisko</title></head>"
             b"<body><p>Welkom bij Brisko</p></body></html>\n")


class Answer:
    """One reply to send: status, body and headers, or a special behaviour."""

    def __init__(self, status=200, body=b"", content_type="application/json", headers=None,
                 delay=0.0, close=False, stall=False):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = headers or []
        self.delay = delay  # seconds to wait before answering
        self.close = close  # drop the connection without answering
        self.stall = stall  # send the head and part of the body, then wait `delay`


def jbody(value):
    return json.dumps(value, ensure_ascii=False).encode("utf-8")


def pairing_cases(opts):
    """code -> (case name, function returning an Answer). The demo code is added by the caller."""
    store = int(opts.store_id) if opts.store_id_number else opts.store_id
    token = opts.token
    demo = {"store_id": store, "token": token}

    def j(status, value, **kw):
        return lambda: Answer(status, jbody(value), **kw)

    def raw(status, body, ctype, **kw):
        return lambda: Answer(status, body, ctype, **kw)

    def with_store(value):
        return j(200, {"store_id": value, "token": token})

    def redirect(hops, code=307):
        return lambda: Answer(code, b"", None, headers=[
            ("Location", opts.api_prefix + "/ip-sync/redirect/%d" % (hops - 1))])

    return {
        "400001": ("message-array", j(422, {"message": ["Code verlopen", 7,
                                                         "vraag een nieuwe code aan"]})),
        "400002": ("500-html", raw(500, HTML_ERROR, "text/html; charset=utf-8")),
        "400003": ("message-empty", j(422, {"message": ""})),
        "400004": ("no-message", j(422, {"errors": {"code": ["is ongeldig"]}})),
        "400005": ("message-array-no-strings", j(422, {"message": [1, None, True]})),
        "400006": ("404-empty", raw(404, b"", None)),
        "400007": ("403-message", j(403, {"message": "Deze winkel is geblokkeerd"})),
        "400008": ("409-message-non-ascii",
                   j(409, {"message": "Code «123456» is al gebruikt — vraag een nieuwe aan"})),
        "400009": ("message-number", j(422, {"message": 42})),
        "200001": ("200-html", raw(200, HTML_PAGE, "text/html; charset=utf-8")),
        "200002": ("no-token", j(200, {"store_id": store})),
        "200003": ("token-empty", j(200, {"store_id": store, "token": ""})),
        "200004": ("token-number", j(200, {"store_id": store, "token": 12345})),
        "200005": ("json-array", j(200, [])),
        "200006": ("200-empty", raw(200, b"", "application/json")),
        "200007": ("204", raw(204, b"", None)),
        "200008": ("token-null", j(200, {"store_id": store, "token": None})),
        "300001": ("no-store-id", j(200, {"token": token})),
        "300002": ("store-id-17", with_store(17)),
        "300003": ("store-id-minus-5", with_store(-5)),
        "300004": ("store-id-fraction", with_store(1.5)),
        "300005": ("store-id-bool", with_store(True)),
        "300006": ("store-id-array", with_store([1])),
        "300007": ("store-id-int64-max", with_store(9223372036854775807)),
        "300008": ("store-id-beyond-int64", with_store(9223372036854775808)),
        "300009": ("store-id-int64-min", with_store(-9223372036854775808)),
        "300010": ("store-id-blanks", with_store("  winkel 7 ")),
        "300011": ("token-blanks", j(200, {"store_id": store, "token": "   "})),
        "300012": ("201", j(201, demo)),
        "300013": ("foreign-urls", j(200, dict(demo, kassa_url="https://kassa.elders.example/",
                                               api_url="https://api.elders.example/"))),
        "300014": ("text-plain", raw(200, jbody(demo), "text/plain; charset=utf-8")),
        "500001": ("slow", j(200, demo, delay=opts.slow_seconds)),
        "500002": ("short-delay", j(200, demo, delay=opts.short_delay)),
        "500003": ("close", lambda: Answer(close=True)),
        "500004": ("too-many-redirects", redirect(opts.redirects)),
        "500005": ("five-redirects", redirect(5)),
        "500006": ("stall-body", j(200, demo, delay=opts.slow_seconds, stall=True)),
        "500007": ("redirect-302", redirect(1, 302)),
    }


def media_type(value):
    return (value or "").split(";", 1)[0].strip().lower()


def parse_json(body):
    """(value, duplicate keys found) or (None, False) when the body is not JSON."""
    dups = []

    def pairs(items):
        seen = set()
        for k, _ in items:
            if k in seen:
                dups.append(k)
            seen.add(k)
        return dict(items)

    try:
        return json.loads(body.decode("utf-8"), object_pairs_hook=pairs), bool(dups)
    except (UnicodeDecodeError, ValueError):
        return None, False


class RequestLog:
    def __init__(self, path, quiet):
        self.path = path
        self.quiet = quiet
        self.lock = threading.Lock()
        self.seq = 0

    def write(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
            if self.path:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
                    f.flush()
            if not self.quiet:
                extra = (" case=%s" % entry["case"]) if entry.get("case") else ""
                probs = (" problems=%s" % entry["problems"]) if entry.get("problems") else ""
                print("maker: %s %s -> %s%s%s" % (entry["method"], entry["target"],
                                                 entry["status"], extra, probs),
                      file=sys.stderr, flush=True)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "BriskoMakerSim/1"

    # Set on the class by main().
    opts = None
    cases = None
    reqlog = None
    update = None

    def log_message(self, *_):
        pass  # the request log replaces the default access log

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_GET

    # --- reading -------------------------------------------------------------------------

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            out = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
                if len(out) > MAX_BODY:
                    raise ValueError("body too large")
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            raise ValueError("body too large")
        return self.rfile.read(length) if length > 0 else b""

    # --- answering -----------------------------------------------------------------------

    def send(self, ans):
        if ans.close:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if ans.delay and not ans.stall:
            time.sleep(ans.delay)
        self.send_response(ans.status)
        if ans.content_type:
            self.send_header("Content-Type", ans.content_type)
        for name, value in ans.headers:
            self.send_header(name, value)
        self.send_header("Cache-Control", "no-store")
        if ans.status != 204:
            self.send_header("Content-Length", str(len(ans.body)))
        self.end_headers()
        if self.command == "HEAD" or ans.status == 204:
            return
        if ans.stall:
            half = max(1, len(ans.body) // 2)
            self.wfile.write(ans.body[:half])
            self.wfile.flush()
            time.sleep(ans.delay)
            self.close_connection = True
            return
        self.wfile.write(ans.body)

    # --- dispatch ------------------------------------------------------------------------

    def raw_target(self):
        # The request line as sent: http.server folds a leading "//" of self.path into "/",
        # which would hide a badly joined URL such as "//ip-sync".
        parts = self.requestline.split()
        return parts[1] if len(parts) >= 2 else self.path

    def dispatch(self):
        target = self.raw_target()
        path, _, query = target.partition("?")
        try:
            body = b"" if self.command in ("GET", "HEAD", "OPTIONS") and not (
                self.headers.get("Content-Length") or self.headers.get("Transfer-Encoding")
            ) else self.read_body()
        except (ValueError, OSError):
            self.close_connection = True
            self.finish_request({}, path, query, b"", "other", None,
                                Answer(413, jbody({"message": "te groot"})), ["unreadable body"])
            return
        value, dups = parse_json(body) if body else (None, False)
        prefix = self.opts.api_prefix
        problems = []
        case = None
        if path == prefix + "/ip-sync/activate":
            kind = "activate"
            problems = self.check_common()
            problems += self.check_activate(body, value, dups)
            code = value.get("code") if isinstance(value, dict) else None
            case, ans = self.pairing_answer(code if isinstance(code, str) else "")
        elif path.startswith(prefix + "/ip-sync/redirect/"):
            kind = "activate-redirect"
            hops = path[len(prefix + "/ip-sync/redirect/"):]
            if hops.isdigit() and int(hops) > 0:
                case = "redirect"
                ans = Answer(307, b"", None, headers=[
                    ("Location", prefix + "/ip-sync/redirect/%d" % (int(hops) - 1))])
            else:
                case = "demo"
                ans = self.cases[self.opts.code][1]()
        elif path == prefix + "/ip-sync":
            kind = "ip-sync"
            problems = self.check_common()
            problems += self.check_ip_sync(body, value, dups)
            ctype = "application/json" if parse_json(self.opts.ip_sync_body.encode())[0] \
                is not None else "text/plain; charset=utf-8"
            ans = Answer(self.opts.ip_sync_status, self.opts.ip_sync_body.encode("utf-8"), ctype)
        elif path.startswith(prefix + UPDATE_PATH):
            kind, case, ans, problems = self.update.answer(self, path[len(prefix):], query)
        elif path == "/page-event":
            kind = "page-event"
            ans = Answer(200, b"{}")
        elif path == "/" or path in STATIC:
            kind = "page" if path == "/" or STATIC[path][2] else "static"
            ans = self.page(path, query)
        elif path == "/favicon.ico":
            kind = "static"
            ans = Answer(204, b"", None)
        else:
            kind = "other"
            if prefix and not path.startswith(prefix + "/"):
                ans = Answer(404, b"404 niet gevonden\n", "text/plain; charset=utf-8")
            else:
                ans = Answer(404, jbody({"message": "onbekend pad"}))
        if problems and self.opts.strict and kind in ("activate", "ip-sync"):
            ans = Answer(400, jbody({"message": "simulator: " + "; ".join(problems)}))
            case = "refused"
        self.finish_request(value, path, query, body, kind, case, ans, problems)

    def finish_request(self, value, path, query, body, kind, case, ans, problems):
        headers = {}
        for name, val in self.headers.items():
            key = name.lower()
            headers[key] = headers[key] + ", " + val if key in headers else val
        self.reqlog.write({
            "time": round(time.time(), 3),
            "client": "%s:%d" % self.client_address[:2],
            "method": self.command,
            "target": self.raw_target(),
            "path": path,
            "query": query,
            "http_version": self.request_version,
            "headers": headers,
            "content_type": self.headers.get("Content-Type"),
            "user_agent": self.headers.get("User-Agent"),
            "origin": self.headers.get("Origin"),
            "body": body.decode("utf-8", "replace"),
            "json": value if body else None,
            "kind": kind,
            "case": case,
            "status": None if ans.close else ans.status,
            "problems": problems,
        })
        try:
            self.send(ans)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    # --- the API -------------------------------------------------------------------------

    def check_common(self):
        out = []
        if self.command != "POST":
            out.append("method %s, not POST" % self.command)
        if media_type(self.headers.get("Content-Type")) != "application/json":
            out.append("Content-Type %r, not application/json" % self.headers.get("Content-Type"))
        want = "BriskoPOS/" + self.opts.version
        if self.headers.get("User-Agent") != want:
            out.append("User-Agent %r, not %r" % (self.headers.get("User-Agent"), want))
        return out

    def check_activate(self, body, value, dups):
        if value is None:
            return ["body is not JSON"]
        out = []
        if dups:
            out.append("duplicate keys")
        if not isinstance(value, dict):
            return out + ["body is not a JSON object"]
        if set(value) != {"code"}:
            out.append("keys %s, not exactly [\"code\"]" % sorted(value))
        code = value.get("code")
        if not isinstance(code, str):
            out.append("code is not a string")
        elif not re.fullmatch(r"[0-9]{6}", code):
            out.append("code %r is not six ASCII digits" % code)
        return out

    def check_ip_sync(self, body, value, dups):
        if value is None:
            return ["body is not JSON"]
        out = []
        if dups:
            out.append("duplicate keys")
        if not isinstance(value, dict):
            return out + ["body is not a JSON object"]
        keys = list(value)
        if "token" not in value:
            out.append("no token")
        elif not isinstance(value["token"], str):
            out.append("token is not a string")
        if "anydesk_id" in value and not isinstance(value["anydesk_id"], str):
            out.append("anydesk_id is not a string")
        extra = [k for k in keys if k not in ("anydesk_id", "token")]
        if extra:
            out.append("unexpected keys %s" % extra)
        if keys != sorted(keys, key=lambda k: k.encode("utf-8")):
            out.append("keys not in byte order: %s" % keys)
        compact = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
        text = body.decode("utf-8", "replace")
        if re.sub(r'"(?:[^"\\]|\\.)*"', '""', text) != re.sub(r'"(?:[^"\\]|\\.)*"', '""',
                                                               compact):
            out.append("body is not compact JSON")
        return out

    def pairing_answer(self, code):
        entry = self.cases.get(code)
        if entry is None:
            return "wrong-code", Answer(422, jbody({"message": "Ongeldige code"}))
        return entry[0], entry[1]()

    def host_header(self):
        return self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]

    # --- the till site -------------------------------------------------------------------

    def page(self, path, query):
        if path == "/":
            params = urllib.parse.parse_qs(query)
            name = "display.html" if params.get("display", [""])[0] == "1" else "index.html"
            ctype, templ = "text/html; charset=utf-8", True
        else:
            name, ctype, templ = STATIC[path]
        try:
            with open(os.path.join(TILL_DIR, name), "rb") as f:
                data = f.read()
        except OSError as e:
            return Answer(500, ("kan %s niet lezen: %s\n" % (name, e)).encode(),
                          "text/plain; charset=utf-8")
        if templ:
            data = data.replace(CONFIG_PLACEHOLDER.encode(), self.page_config().encode("utf-8"))
        return Answer(200, data, ctype)

    def page_config(self):
        # "<" escaped so that no value can end the script element it is written into.
        cfg = {
            "deviceService": self.opts.device_service.rstrip("/"),
            "auto": self.opts.auto_list,
            "reservedDomain": self.opts.reserved_domain,
        }
        return json.dumps(cfg, ensure_ascii=False).replace("<", "\\u003c")


UPDATE_PATH = "/downloads/brisko-pos/"
STAND_IN_INSTALLER = b"#!/bin/sh\n# Brisko POS installer stand-in of the simulator\nexit 0\n"


class UpdateServer:
    """The update manifest and its installer, as --update-* describe them."""

    def __init__(self, opts):
        self.opts = opts
        self.version = opts.update_version if opts.update_version is not None else opts.version
        if opts.update_installer:
            with open(opts.update_installer, "rb") as f:
                self.installer = f.read()
        else:
            self.installer = STAND_IN_INSTALLER
        if opts.update_case == "oversize":
            self.installer = bytes(range(256)) * (opts.update_oversize // 256) + \
                b"\0" * (opts.update_oversize % 256)
        self.name = "Brisko-POS-Setup-%s.exe" % re.sub(r"[^.0-9A-Za-z]", "", self.version)
        self.digest = hashlib.sha256(self.installer).hexdigest()

    def manifest(self, host):
        case = self.opts.update_case
        if case == "foreign-host":
            name, _, port = host.rpartition(":")
            other = "localhost" if name == "127.0.0.1" else "127.0.0.1"
            host = "%s:%s" % (other, port) if name else other
        url = "http://%s%s%s%s" % (host, self.opts.api_prefix, UPDATE_PATH, self.name)
        digest = self.digest
        if case == "digest-mismatch":
            digest = hashlib.sha256(self.installer + b"x").hexdigest()
        if case == "unreadable":
            return ('{"version": "%s", "version": "%s", "url": "%s", "sha256": "%s"}'
                    % (self.version, self.version, url, digest)).encode("utf-8")
        value = {"version": self.version, "url": url, "sha256": digest}
        if self.opts.update_notes_null:
            value["notes"] = None
        elif self.opts.update_notes is not None:
            value["notes"] = self.opts.update_notes
        return jbody(value)

    def answer(self, handler, path, query):
        """(kind, case, Answer, problems) for a request under UPDATE_PATH."""
        problems = []
        if handler.command != "GET":
            problems.append("method %s, not GET" % handler.command)
        want = "BriskoPOS/" + self.opts.version
        if handler.headers.get("User-Agent") != want:
            problems.append("User-Agent %r, not %r" % (handler.headers.get("User-Agent"), want))
        case = self.opts.update_case
        if path == UPDATE_PATH + "latest.json":
            times = [v for k, v in urllib.parse.parse_qsl(query, keep_blank_values=True)
                     if k == "t"]
            if len(times) != 1 or not times[0].isdigit():
                problems.append("query %r has no single t of digits" % query)
            if case == "404":
                return "update-manifest", case, Answer(404, jbody({"message": "onbekend pad"})), \
                    problems
            return "update-manifest", case, Answer(200, self.manifest(handler.host_header())), \
                problems
        if path == UPDATE_PATH + self.name:
            return "update-download", case, Answer(200, self.installer,
                                                   "application/octet-stream"), problems
        return "update-download", case, Answer(404, jbody({"message": "onbekend pad"})), problems


def parse_auto(text):
    if not text:
        return []
    if text.lstrip().startswith("["):
        value = json.loads(text)
        if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
            raise ValueError("--auto: a JSON array of strings")
        return value
    return [part for part in text.split(",") if part]


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 1)[0],
        epilog=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0: a free port (default)")
    parser.add_argument("--request-log", metavar="FILE", help="append one JSON line per request")
    parser.add_argument("--code", default="123456", help="the demo setup code (default 123456)")
    parser.add_argument("--store-id", default="1001", help="store id of the demo answer")
    parser.add_argument("--store-id-number", action="store_true",
                        help="send the store id as a JSON integer")
    parser.add_argument("--token", default="demo-token-7f3a9c2e", help="token of the demo answer")
    parser.add_argument("--version", default="2.0.16",
                        help="the shell version expected in the User-Agent")
    parser.add_argument("--api-prefix", default="",
                        help="path in front of the API routes, e.g. /api (default none)")
    parser.add_argument("--strict", action="store_true",
                        help="refuse API requests that break the contract with 400")
    parser.add_argument("--slow-seconds", type=float, default=65.0, metavar="S",
                        help="delay of codes 500001 and 500006 (default 65)")
    parser.add_argument("--short-delay", type=float, default=3.0, metavar="S",
                        help="delay of code 500002 (default 3)")
    parser.add_argument("--redirects", type=int, default=6, metavar="N",
                        help="length of the redirect chain of code 500004 (default 6)")
    parser.add_argument("--ip-sync-status", type=int, default=200, metavar="N",
                        help="status of the answer to POST /ip-sync (default 200)")
    parser.add_argument("--ip-sync-body", default="{}", metavar="TEXT",
                        help="body of the answer to POST /ip-sync (default {})")
    parser.add_argument("--device-service", default="http://127.0.0.1:58741", metavar="URL",
                        help="device-service origin used by the pages")
    parser.add_argument("--reserved-domain", default="brisko-pos.invalid",
                        help="the shell's reserved domain, for a test link of /frame-test")
    parser.add_argument("--auto", default="", metavar="ACTIONS",
                        help="actions the till page runs after loading")
    parser.add_argument("--quiet", action="store_true", help="no request lines on stderr")
    parser.add_argument("--update-version", metavar="V",
                        help="version the update manifest offers (default --version)")
    notes = parser.add_mutually_exclusive_group()
    notes.add_argument("--update-notes", metavar="TEXT", help="the manifest's notes")
    notes.add_argument("--update-notes-null", action="store_true", help="notes: null")
    parser.add_argument("--update-installer", metavar="FILE",
                        help="the installer's bytes (default a small stand-in)")
    parser.add_argument("--update-case", default="ok",
                        choices=["ok", "digest-mismatch", "foreign-host", "oversize",
                                 "unreadable", "404"],
                        help="see UPDATE CASES (default ok)")
    parser.add_argument("--update-oversize", type=int, default=209715201, metavar="N",
                        help="installer size of the oversize case (default 209715201)")
    opts = parser.parse_args()
    if opts.store_id_number:
        try:
            int(opts.store_id)
        except ValueError:
            parser.error("--store-id-number needs an integer --store-id")
    if opts.api_prefix and (not opts.api_prefix.startswith("/") or opts.api_prefix.endswith("/")):
        parser.error("--api-prefix starts with / and does not end with /")
    try:
        opts.auto_list = parse_auto(opts.auto)
    except ValueError as e:
        parser.error(str(e))

    if opts.request_log:
        try:
            open(opts.request_log, "a").close()  # fail now, not in the middle of a request
        except OSError as e:
            parser.error("--request-log: %s" % e)

    cases = pairing_cases(opts)
    cases[opts.code] = ("demo", lambda: Answer(200, jbody(
        {"store_id": int(opts.store_id) if opts.store_id_number else opts.store_id,
         "token": opts.token})))
    Handler.opts = opts
    Handler.cases = cases
    Handler.reqlog = RequestLog(opts.request_log, opts.quiet)
    try:
        Handler.update = UpdateServer(opts)
    except OSError as e:
        parser.error("--update-installer: %s" % e)

    ThreadingHTTPServer.daemon_threads = True  # slow answers must not hold up the exit
    ThreadingHTTPServer.allow_reuse_address = True
    server = ThreadingHTTPServer((opts.host, opts.port), Handler)
    stop = threading.Event()

    def on_signal(*_):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    # serve_forever runs on its own thread so that a signal only sets the event here and the
    # shutdown, which waits for serve_forever, never runs inside it.
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              daemon=True)
    worker.start()
    print("ready", server.server_address[1], flush=True)
    while not stop.wait(0.5):
        pass
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
