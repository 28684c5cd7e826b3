#!/usr/bin/env python3
"""A card-payment terminal speaking OPI-NL (XML over TCP), for tests and the demo.

The till connects to our port and sends a CardServiceRequest: "CardPayment" or, on a second
connection, "AbortRequest". During a payment we connect to the till's device port and send
DeviceRequests, each answered by a DeviceResponse before the next:

    1. CashierDisplay  "Kaart insteken"
    2. CustomerDisplay "Bedrag EUR 12,50" / "Kaart insteken a.u.b."
    3. CashierDisplay  "Pincode invoeren"           (then --delay seconds: the customer at work)
    4. with --question: CashierDisplay <question> plus an Input with a Command (yes/no)
    5. CashierDisplay  the outcome, e.g. "Betaling geaccepteerd"
    6. Printer         the receipt, several TextLines

and then answer the payment with a CardServiceResponse on the till's connection.

    terminal.py [--host H] [--port N] [--framing len4|len4le|len2|geen]
                [--device-host H] [--device-port N] [--device-source ADDR]
                [--device-per-message] [--no-device] [--step-delay S]
                [--question TEXT] [--command TEXT]
                [--result Success|Aborted|Busy|DeviceUnavailable|TimedOut|Failure|TEXT|none
                          |from-question]
                [--approved-amount TEXT|none] [--terminal-id ID] [--card-circuit NAME]
                [--pan PAN] [--approval-code CODE] [--batch NR] [--always-details]
                [--ns-prefix NS] [--behaviour normal|never|close|garbage] [--delay S]
                [--ignore-abort] [--once] [--verbose]

Prints "ready <port>" once listening, logs each message briefly to stderr (whole with
--verbose) and serves payments one after another until SIGTERM/SIGINT. A DeviceResponse that
does not answer what was asked is logged as "MISMATCH ...", so a test can look for that word.

Framings: "len4" a 4-byte big-endian length before the XML, "len4le" little-endian, "len2" a
2-byte big-endian length, "geen" the bare XML. A message that starts with "<" is read as bare
XML under every framing; under "geen" any other message is read with a 4-byte big-endian length.
"""

import argparse
import datetime
import itertools
import select
import signal
import socket
import struct
import sys
import threading
import time
import xml.etree.ElementTree as ET

MAX_MESSAGE = 1 << 20
OUTPUT_WAIT = 15  # seconds the till may take to acknowledge a text or a receipt
QUESTION_WAIT = 130  # the cashier answers a question; the till itself gives up after 120 s
APP = "BriskoSimTerminal"
POPID = "001"
NAMESPACE = "http://www.nrf-arts.org/IXRetail/namespace"
GARBAGE = b"GARBAGE \x00\xff\xfe dit is geen XML\r\n"
WRITE_HEADER = {"len4": ">I", "len4le": "<I", "len2": ">H", "geen": None}

LOG_LOCK = threading.Lock()


def log(*parts):
    with LOG_LOCK:
        print("terminal:", *parts, file=sys.stderr, flush=True)


def esc(text):
    """Makes text safe for an attribute value or character data."""
    return (
        text.replace("&", "&amp;")
        .replace("<", "&lt;")
        .replace(">", "&gt;")
        .replace('"', "&quot;")
        .replace("'", "&apos;")
    )


class Cancelled(Exception):
    """The running payment was aborted while we waited for the till."""


class Link:
    """One TCP connection carrying XML messages, framed the same way in both directions."""

    def __init__(self, sock, framing):
        self.sock = sock
        self.framing = framing
        self.buf = b""

    def send(self, text):
        body = text.encode("utf-8")
        fmt = WRITE_HEADER[self.framing]
        if not fmt:
            self.sock.sendall(body)
            return
        # A header starting with "<" (len4le: lengths 60, 316, ...; len2: 15360-15615) would
        # be read as bare XML by the till; white space after the root keeps the XML the same.
        while struct.pack(fmt, len(body)).startswith(b"<"):
            body += b"\n"
        self.sock.sendall(struct.pack(fmt, len(body)) + body)

    def send_garbage(self):
        # Under "geen" a message not starting with "<" is read with a 4-byte big-endian header,
        # so that is the only way to hand the till a whole message that is not XML.
        fmt = WRITE_HEADER[self.framing] or ">I"
        self.sock.sendall(struct.pack(fmt, len(GARBAGE)) + GARBAGE)

    def _fill(self, deadline, cancel):
        # Short select slices, so that an abort can end a long wait.
        while True:
            if cancel is not None and cancel.is_set():
                raise Cancelled()
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no message in time")
            readable, _, _ = select.select([self.sock], [], [], min(left, 0.2))
            if readable:
                data = self.sock.recv(8192)
                if not data:
                    raise EOFError("peer closed the connection")
                self.buf += data
                return

    def _take(self, count, deadline, cancel):
        while len(self.buf) < count:
            self._fill(deadline, cancel)
        out, self.buf = self.buf[:count], self.buf[count:]
        return out

    def read(self, timeout=None, cancel=None):
        """One message (the XML bytes, header removed)."""
        deadline = time.monotonic() + timeout if timeout is not None else float("inf")
        if not self.buf:
            self._fill(deadline, cancel)
        if self.buf.startswith(b"<"):
            return self._read_bare(deadline, cancel)
        fmt = {"len2": ">H", "len4le": "<I"}.get(self.framing, ">I")
        (length,) = struct.unpack(fmt, self._take(struct.calcsize(fmt), deadline, cancel))
        if not 0 < length <= MAX_MESSAGE:
            raise ValueError("bad message length %d" % length)
        return self._take(length, deadline, cancel)

    def _read_bare(self, deadline, cancel):
        # Bare XML has no length: the message ends at the first ">" after which the text
        # so far parses as a whole document. Slow for big messages, fine for these.
        searched = 0
        while True:
            end = self.buf.find(b">", searched)
            if end < 0:
                searched = len(self.buf)
                if searched > MAX_MESSAGE:
                    raise ValueError("bare XML message too long")
                self._fill(deadline, cancel)
                continue
            candidate = self.buf[: end + 1]
            try:
                ET.fromstring(candidate)
            except ET.ParseError:
                searched = end + 1
                continue
            self.buf = self.buf[end + 1 :]
            return candidate

    def wait_closed(self):
        """Reads and drops everything until the peer closes the connection."""
        try:
            while True:
                self._fill(float("inf"), None)
                self.buf = b""
        except (EOFError, OSError):
            pass


def parse(data):
    """The root element, with every namespace dropped from element and attribute names."""
    root = ET.fromstring(data)
    for element in root.iter():
        element.tag = element.tag.rsplit("}", 1)[-1]
        element.attrib = {k.rsplit("}", 1)[-1]: v for k, v in element.attrib.items()}
    return root


def first(element, name):
    """The first descendant with this name, depth first; never the element itself."""
    return next((e for e in element.iter(name) if e is not element), None)


def text_of(element):
    return (element.text or "").strip() if element is not None else ""


class Payment:
    def __init__(self, request_id, amount, workstation):
        self.request_id = request_id
        self.amount = amount
        self.workstation = workstation
        self.abort = threading.Event()
        self.decided = False  # once the outcome is fixed an abort comes too late
        self.answer = None  # the cashier's yes/no, None without one


class DeviceChannel:
    """Our side of the till's device port during one payment."""

    def __init__(self, args, payment, ids):
        self.args = args
        self.payment = payment
        self.ids = ids
        self.link = None
        self.unreachable = False

    def close(self):
        if self.link is not None:
            self.link.sock.close()
            self.link = None

    def _connect(self):
        args = self.args
        source = (args.device_source, 0) if args.device_source else None
        sock = socket.create_connection((args.device_host, args.device_port), 5, source)
        sock.settimeout(10)  # bounds the sends; reads go through select
        self.link = Link(sock, args.framing)

    def request(self, outputs, question=None):
        """Sends one DeviceRequest and waits for its DeviceResponse. Returns the cashier's
        answer (True/False) for a question, else None."""
        if self.unreachable:
            return None
        args = self.args
        rid = str(next(self.ids))
        rtype = "Input" if question is not None else "Output"
        attrs = {
            "RequestType": rtype,
            "ApplicationSender": APP,
            "WorkstationID": self.payment.workstation,
            "POPID": POPID,
            "RequestID": rid,
        }
        lines = [
            '<?xml version="1.0" encoding="UTF-8"?>',
            "<DeviceRequest %s>" % " ".join('%s="%s"' % (k, esc(v)) for k, v in attrs.items()),
        ]
        for target, texts in outputs:
            lines.append('  <Output OutDeviceTarget="%s">' % esc(target))
            lines += ["    <TextLine>%s</TextLine>" % esc(t) for t in texts]
            lines.append("  </Output>")
        if question is not None:
            lines += [
                '  <Input InDeviceTarget="CashierKeyboard">',
                "    <Command>%s</Command>" % esc(args.command),
                "  </Input>",
            ]
        lines.append("</DeviceRequest>")
        message = "\n".join(lines)

        summary = "; ".join("%s: %s" % (t, " / ".join(x)) for t, x in outputs)
        if question is not None:
            summary += "; Input %s" % args.command
        if self.link is None:
            try:
                self._connect()
            except OSError as e:
                log("device port %s:%d unreachable: %s" % (args.device_host, args.device_port, e))
                self.unreachable = True
                return None
        log(">>> DeviceRequest %s %s %s" % (rid, rtype, summary))
        if args.verbose:
            log(message)
        try:
            self.link.send(message)
            if question is not None:
                cancel = None if args.ignore_abort else self.payment.abort
                reply = self.link.read(QUESTION_WAIT, cancel)
            else:
                reply = self.link.read(OUTPUT_WAIT)
        except Cancelled:
            # The cashier's answer no longer matters: drop the question's connection.
            log("question dropped: payment aborted")
            self.close()
            return None
        except (OSError, EOFError, ValueError) as e:
            log("MISMATCH no DeviceResponse to request %s: %s" % (rid, e or type(e).__name__))
            self.close()
            return None
        if args.per_message:
            self.close()
        if args.verbose:
            log(reply.decode("utf-8", "replace"))
        return self._check(reply, attrs, outputs, question)

    def _check(self, reply, attrs, outputs, question):
        try:
            root = parse(reply)
        except ET.ParseError as e:
            log("MISMATCH DeviceResponse to %s is not XML: %s" % (attrs["RequestID"], e))
            return None
        problems = []
        if root.tag != "DeviceResponse":
            problems.append("root %s" % root.tag)
        for name, value in attrs.items():
            if root.get(name) != value:
                problems.append("%s=%r, sent %r" % (name, root.get(name), value))
        outs = [e for e in root.iter("Output") if e is not root]
        if [o.get("OutDeviceTarget") for o in outs] != [t for t, _ in outputs]:
            problems.append("Output targets %s" % [o.get("OutDeviceTarget") for o in outs])
        if any(o.get("OutResult") != "Success" for o in outs):
            problems.append("OutResult not Success")
        answer, in_result = None, "Success"
        if question is not None:
            inp = first(root, "Input")
            if inp is None:
                problems.append("no Input")
                in_result = None
            else:
                in_result = inp.get("InResult")
                if inp.get("InDeviceTarget") != "CashierKeyboard":
                    problems.append("InDeviceTarget=%r" % inp.get("InDeviceTarget"))
                if in_result == "Success":
                    value = text_of(first(inp, "InBoolean"))
                    if value in ("true", "false"):
                        answer = value == "true"
                    else:
                        problems.append("InBoolean=%r" % value)
                elif in_result != "Timeout":
                    problems.append("InResult=%r" % in_result)
        if root.get("OverallResult") != in_result:
            problems.append("OverallResult=%r" % root.get("OverallResult"))
        shown = "OverallResult=%s" % root.get("OverallResult")
        if question is not None:
            shown += ", answer %s" % {True: "yes", False: "no", None: "none"}[answer]
        log("<<< DeviceResponse %s %s" % (attrs["RequestID"], shown))
        if problems:
            log("MISMATCH DeviceResponse to %s: %s" % (attrs["RequestID"], "; ".join(problems)))
        return answer


class Terminal:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.current = None  # the running Payment
        self.device_ids = itertools.count(1)
        self.stan = itertools.count(1)
        self.finished = threading.Event()  # set after the first payment, for --once

    # -- connections from the till --

    def handle(self, sock):
        link = Link(sock, self.args.framing)
        try:
            while True:
                try:
                    data = link.read()
                except EOFError:
                    return
                if self.args.verbose:
                    log(data.decode("utf-8", "replace"))
                try:
                    root = parse(data)
                except ET.ParseError as e:
                    log("<<< not XML (%s); closing" % e)
                    return
                rtype = root.get("RequestType", "")
                if root.tag != "CardServiceRequest":
                    log("<<< unexpected %s; closing" % root.tag)
                    return
                log(
                    "<<< CardServiceRequest %s RequestID=%s TotalAmount=%s"
                    % (rtype, root.get("RequestID"), text_of(first(root, "TotalAmount")) or "-")
                )
                if rtype == "CardPayment":
                    if not self.payment(link, root):
                        return
                elif rtype == "AbortRequest":
                    self.abort(link, root)
                else:
                    self.respond(link, root, "Failure", None)
        except (OSError, ValueError) as e:
            log("connection ended: %s" % e)
        finally:
            sock.close()

    def abort(self, link, root):
        with self.lock:
            pay = self.current
            if pay is None:
                result, why = "Failure", "no payment running"
            elif pay.request_id != root.get("RequestID"):
                result, why = "Failure", "RequestID %r is not the running payment's %r" % (
                    root.get("RequestID"), pay.request_id)
            elif pay.decided:
                result, why = "Failure", "payment already decided"
            elif self.args.ignore_abort:
                result, why = "Failure", "ignored (--ignore-abort)"
            else:
                result, why = "Success", "payment will answer Aborted"
                pay.abort.set()
        log("abort: %s" % why)
        self.respond(link, root, result, None)

    def payment(self, link, root):
        """Runs one payment; returns False when the connection is finished with."""
        args = self.args
        amount = text_of(first(root, "TotalAmount"))
        with self.lock:
            if self.current is not None:
                busy = True
            else:
                busy = False
                pay = self.current = Payment(
                    root.get("RequestID", ""), amount, root.get("WorkstationID", ""))
        if busy:
            self.respond(link, root, "Busy", None)
            return True
        try:
            result = self.dialogue(pay)
            behaviour = args.behaviour
            if behaviour == "normal":
                self.respond(link, root, result, pay)
            elif behaviour == "garbage":
                log(">>> garbage instead of CardServiceResponse")
                link.send_garbage()
            elif behaviour == "close":
                log("closing without an answer")
                link.sock.close()
            elif behaviour == "never":
                log("never answering; holding the connection")
                link.wait_closed()
                log("till closed the payment connection")
            return behaviour in ("normal", "garbage")
        finally:
            with self.lock:
                self.current = None
            self.finished.set()

    def dialogue(self, pay):
        """Runs the payment at the terminal and returns its OverallResult."""
        args = self.args
        device = None if args.no_device else DeviceChannel(args, pay, self.device_ids)
        shown = pay.amount.replace(".", ",")

        def show(*outputs):
            if device is not None and not self.aborted(pay):
                time.sleep(args.step_delay)
                device.request(list(outputs))

        try:
            show(("CashierDisplay", ["Kaart insteken"]))
            show(("CustomerDisplay", ["Bedrag EUR %s" % shown, "Kaart insteken a.u.b."]))
            show(("CashierDisplay", ["Pincode invoeren"]))
            if not self.aborted(pay):
                pay.abort.wait(args.delay)
            if args.question is not None and device is not None and not self.aborted(pay):
                time.sleep(args.step_delay)
                pay.answer = device.request(
                    [("CashierDisplay", [args.question])], question=args.question)
            with self.lock:
                pay.decided = True
                result = self.outcome(pay)
            if device is not None:
                text = {"Success": "Betaling geaccepteerd", "Aborted": "Betaling afgebroken"}.get(
                    result, "Betaling mislukt")
                time.sleep(args.step_delay)
                device.request([("CashierDisplay", [text])])
                time.sleep(args.step_delay)
                device.request([("Printer", self.receipt(pay, result))])
        finally:
            if device is not None:
                device.close()
        return result

    def aborted(self, pay):
        return pay.abort.is_set() and not self.args.ignore_abort

    def outcome(self, pay):
        if self.aborted(pay):
            return "Aborted"
        if self.args.result == "from-question":
            # No answer (time-out, no device port) ends the payment as a "no" would.
            return "Success" if pay.answer is True else "Aborted"
        return self.args.result

    def receipt(self, pay, result):
        args = self.args
        return [
            "Bakkerij De Vries & Zn",
            "Terminal %-10s Kassa 1" % args.terminal_id,
            "Datum  %s" % datetime.datetime.now().strftime("%d-%m-%Y %H:%M"),
            "",
            "BETALING",
            "%-12s %s" % (args.card_circuit, args.pan),
            "Autorisatie  %s" % (args.approval_code or "-"),
            "Totaal       \u20ac %s" % pay.amount.replace(".", ","),
            "",
            {"Success": "AKKOORD", "Aborted": "AFGEBROKEN"}.get(result, "GEWEIGERD"),
        ]

    # -- answers to the till --

    def respond(self, link, root, result, pay):
        args = self.args
        p = args.ns_prefix + ":" if args.ns_prefix else ""
        attrs = [
            ("RequestType", root.get("RequestType", "")),
            ("ApplicationSender", root.get("ApplicationSender", "")),
            ("WorkstationID", root.get("WorkstationID", "")),
            ("RequestID", root.get("RequestID", "")),
        ]
        if result != "none":
            attrs.append(("OverallResult", result))
        head = "<%sCardServiceResponse" % p
        if args.ns_prefix:
            head += ' xmlns:%s="%s"' % (args.ns_prefix, NAMESPACE)
        head += "".join(' %s="%s"' % (k, esc(v)) for k, v in attrs) + ">"
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', head]
        if args.terminal_id:
            lines.append('  <%sTerminal TerminalID="%s" STAN="%06d"/>'
                         % (p, esc(args.terminal_id), next(self.stan)))
        if pay is not None and (result == "Success" or args.always_details):
            lines += self.details(p, pay)
        lines.append("</%sCardServiceResponse>" % p)
        message = "\n".join(lines)
        log(">>> CardServiceResponse %s RequestID=%s OverallResult=%s"
            % (root.get("RequestType"), root.get("RequestID"), result))
        if args.verbose:
            log(message)
        link.send(message)

    def details(self, p, pay):
        args = self.args
        amount = pay.amount if args.approved_amount is None else args.approved_amount
        tender = []
        if amount != "none":
            tender.append('    <%sTotalAmount Currency="EUR">%s</%sTotalAmount>' % (p, esc(amount), p))
        auth = [("AcquirerID", "SIM"), ("TimeStamp", datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S"))]
        if args.card_circuit:
            auth.append(("CardCircuit", args.card_circuit))
        if args.approval_code:
            auth.append(("ApprovalCode", args.approval_code))
        if args.batch:
            auth.append(("AcquirerBatch", args.batch))
        tender.append("    <%sAuthorisation %s/>" % (p, " ".join('%s="%s"' % (k, esc(v)) for k, v in auth)))
        lines = ["  <%sTender>" % p] + tender + ["  </%sTender>" % p]
        if args.card_circuit or args.pan:
            value = "  <%sCardValue" % p
            if args.card_circuit:
                value += ' CardCircuit="%s"' % esc(args.card_circuit)
            lines.append(value + ">")
            if args.pan:
                lines.append("    <%sCardPAN>%s</%sCardPAN>" % (p, esc(args.pan), p))
            lines.append("  </%sCardValue>" % p)
        return lines


def main():
    parser = argparse.ArgumentParser(description="card-payment terminal (OPI-NL) simulator")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--port", type=int, default=4101, help="port to listen on (0: any free)")
    parser.add_argument("--framing", choices=sorted(WRITE_HEADER), default="len4")
    parser.add_argument("--device-host", default="127.0.0.1", help="the till's address")
    parser.add_argument("--device-port", type=int, default=4103, help="the till's device port")
    parser.add_argument("--device-source", metavar="ADDR",
                        help="local address to connect to the device port from")
    parser.add_argument("--device-per-message", dest="per_message", action="store_true",
                        help="a new device-port connection for every DeviceRequest")
    parser.add_argument("--no-device", action="store_true", help="skip the device-port dialogue")
    parser.add_argument("--step-delay", type=float, default=0.0, metavar="S",
                        help="pause before each DeviceRequest")
    parser.add_argument("--question", metavar="TEXT", help="ask the cashier this yes/no question")
    parser.add_argument("--command", default="GetConfirmation", help="Command of the question")
    parser.add_argument("--result", default="Success",
                        help="OverallResult of the payment, 'none' to leave it out, "
                             "or 'from-question' (yes: Success, no or no answer: Aborted)")
    parser.add_argument("--approved-amount", metavar="TEXT",
                        help="TotalAmount to report ('none': leave it out; default: as asked)")
    parser.add_argument("--terminal-id", default="SIM00001", help="'' leaves Terminal out")
    parser.add_argument("--card-circuit", default="MAESTRO", help="'' leaves it out")
    parser.add_argument("--pan", default="6734********1234", help="'' leaves CardPAN out")
    parser.add_argument("--approval-code", default="123456", help="'' leaves it out")
    parser.add_argument("--batch", default="042", help="AcquirerBatch, '' leaves it out")
    parser.add_argument("--always-details", action="store_true",
                        help="Tender and CardValue whatever the result (normally on Success only)")
    parser.add_argument("--ns-prefix", metavar="NS",
                        help="write the answer's elements as NS:Name, declaring xmlns:NS")
    parser.add_argument("--behaviour", choices=["normal", "never", "close", "garbage"],
                        default="normal")
    parser.add_argument("--delay", type=float, default=0.0, metavar="S",
                        help="seconds the customer takes (an abort ends the wait)")
    parser.add_argument("--ignore-abort", action="store_true",
                        help="answer AbortRequests with Failure and carry on")
    parser.add_argument("--once", action="store_true", help="exit after one payment")
    parser.add_argument("--verbose", action="store_true", help="log whole messages")
    args = parser.parse_args()
    if args.result == "from-question" and args.question is None:
        parser.error("--result from-question needs --question")

    terminal = Terminal(args)
    listener = socket.socket(socket.AF_INET6 if ":" in args.host else socket.AF_INET)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)

    def stop(*_):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        listener.bind((args.host, args.port))
        listener.listen(16)
        listener.settimeout(0.2)  # to notice --once between connections
        print("ready", listener.getsockname()[1], flush=True)
        while not (args.once and terminal.finished.is_set()):
            try:
                conn, peer = listener.accept()
            except socket.timeout:
                continue
            conn.settimeout(10)  # bounds the sends; reads go through select
            log("connection from %s:%d" % peer[:2])
            threading.Thread(target=terminal.handle, args=(conn,), daemon=True).start()
    finally:
        listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
