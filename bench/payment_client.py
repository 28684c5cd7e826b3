#!/usr/bin/env python3
"""Payment round trip through the device service, one payment after another, on loopback.

These are timed by this one client, interleaved (one of each per iteration, so that they see
the same machine conditions):

  floor     GET /opi/info on the client's keep-alive connection: one HTTP round trip of this
            client against the service, the client-side cost that any request carries. The
            service does real work for /opi/info (it lists the machine's IPv4 addresses), so
            this floor also holds some service time; GET /nope (a 404 that costs the service
            next to nothing) is timed as well, as a stricter floor.
  terminal  the same CardPayment frame that the service sends (len4 framing), sent straight to
            the terminal simulator over a new TCP connection (the service also connects anew
            for every payment): connect, send, read the whole reply frame, close.
  payment   from sending POST /opi/betaal until GET /opi/status, polled back to back on the
            same keep-alive connection, shows a final status.

Afterwards a status poll of the finished payment is timed alone, for the breakdown.

The HTTP client is a minimal HTTP/1.1 one on a plain socket (TCP_NODELAY, Content-Length
replies only), far cheaper per request than http.client; its cost is in "floor" either way.

Prints a report on stdout and, with --figures FILE, writes "name value" lines (milliseconds)
and the last payment's id (last_id) for run.sh. Exits non-zero when the service or the simulator answers wrongly.

Usage: payment_client.py --service-port N --origin URL --sim-port N --device-port N
                         [--count 300] [--warmup 30] [--figures FILE]
"""

import argparse
import datetime
import json
import socket
import struct
import sys
import time

from bench_stats import median, percentile, recv_exact

FINAL = {"geslaagd", "mislukt", "afgebroken", "onbekend"}
BUSY_MARK = b'"status":"bezig"'


class HttpConnection:
    """One keep-alive HTTP/1.1 connection; every reply must carry a Content-Length."""

    def __init__(self, port, origin):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.host = "127.0.0.1:%d" % port
        self.origin = origin
        self.buf = b""

    def build(self, method, target, body=b""):
        head = "%s %s HTTP/1.1\r\nHost: %s\r\nOrigin: %s\r\n" % (
            method, target, self.host, self.origin)
        if body:
            head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
        return head.encode("ascii") + b"\r\n" + body

    def send(self, request):
        self.sock.sendall(request)

    def receive(self):
        """Reads one reply; returns (status code, body bytes)."""
        while True:
            end = self.buf.find(b"\r\n\r\n")
            if end >= 0:
                break
            self._fill()
        head = self.buf[:end].decode("latin-1")
        self.buf = self.buf[end + 4:]
        lines = head.split("\r\n")
        status = int(lines[0].split(" ", 2)[1])
        length = None
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
            elif name.strip().lower() == "transfer-encoding":
                raise RuntimeError("chunked reply; this client reads Content-Length only")
        if length is None:
            raise RuntimeError("reply without Content-Length")
        while len(self.buf) < length:
            self._fill()
        body, self.buf = self.buf[:length], self.buf[length:]
        return status, body

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the service closed the keep-alive connection")
        self.buf += data

    def close(self):
        self.sock.close()


def card_payment_frame(request_id, amount):
    """The CardPayment request exactly as the service writes it, with its len4 header."""
    stamp = datetime.datetime.now().strftime("%Y-%m-%dT%H:%M:%S")
    xml = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<CardServiceRequest RequestType="CardPayment" ApplicationSender="BriskoPOS" '
        'WorkstationID="BriskoPOS" RequestID="%s">\n'
        '  <POSdata LanguageCode="nl">\n'
        "    <POSTimeStamp>%s</POSTimeStamp>\n"
        "  </POSdata>\n"
        '  <TotalAmount Currency="EUR">%s</TotalAmount>\n'
        "</CardServiceRequest>" % (request_id, stamp, amount)
    ).encode("utf-8")
    return struct.pack(">I", len(xml)) + xml


def terminal_exchange(port, frame):
    """Connect, send the frame, read the whole reply frame, close. Returns (ns, reply)."""
    start = time.perf_counter_ns()
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(frame)
    (length,) = struct.unpack(">I", recv_exact(sock, 4))
    reply = recv_exact(sock, length)
    sock.close()
    return time.perf_counter_ns() - start, reply


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--service-port", type=int, required=True)
    parser.add_argument("--origin", required=True)
    parser.add_argument("--sim-port", type=int, required=True)
    parser.add_argument("--device-port", type=int, required=True)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--warmup", type=int, default=30)
    parser.add_argument("--figures", metavar="FILE")
    args = parser.parse_args()

    http = HttpConnection(args.service_port, args.origin)
    info_request = http.build("GET", "/opi/info")
    nope_request = http.build("GET", "/nope")
    betaal_request = http.build("POST", "/opi/betaal", json.dumps({
        "terminalIp": "127.0.0.1", "poort": args.sim_port,
        "toestelPoort": args.device_port, "bedrag": "12,50"}).encode("ascii"))

    floor_ns, nope_ns, terminal_ns, payment_ns, post_ns, polls, paired = [], [], [], [], [], [], []
    outcomes = {}
    terminal_busy = 0
    last_id = None
    raw_id = 900000000

    for i in range(args.warmup + args.count):
        measured = i >= args.warmup

        # The client's floor: one keep-alive round trip to the service.
        start = time.perf_counter_ns()
        http.send(info_request)
        status, body = http.receive()
        elapsed = time.perf_counter_ns() - start
        if status != 200:
            sys.exit("GET /opi/info answered %d: %r" % (status, body[:200]))
        floor_this = elapsed
        if measured:
            floor_ns.append(elapsed)
        start = time.perf_counter_ns()
        http.send(nope_request)
        status, body = http.receive()
        elapsed = time.perf_counter_ns() - start
        if status != 404:
            sys.exit("GET /nope answered %d: %r" % (status, body[:200]))
        if measured:
            nope_ns.append(elapsed)

        # The simulator alone. It answers Busy while it still winds down the previous
        # exchange; such a try is retried and counted, not timed.
        for _ in range(100):
            raw_id += 1
            elapsed, reply = terminal_exchange(args.sim_port, card_payment_frame(raw_id, "12.50"))
            if b'OverallResult="Busy"' in reply:
                terminal_busy += 1
                continue
            if b'OverallResult="Success"' not in reply:
                sys.exit("the simulator answered the direct CardPayment with: %r" % reply[:300])
            break
        else:
            sys.exit("the simulator kept answering Busy")
        terminal_this = elapsed
        if measured:
            terminal_ns.append(elapsed)

        # One payment through the service.
        start = time.perf_counter_ns()
        http.send(betaal_request)
        status, body = http.receive()
        post_done = time.perf_counter_ns()
        if status != 200:
            sys.exit("POST /opi/betaal answered %d: %s" % (status, body[:300].decode("utf-8", "replace")))
        payment_id = json.loads(body)["id"]
        poll_request = http.build("GET", "/opi/status?id=%s" % payment_id)
        count = 0
        while True:
            http.send(poll_request)
            status, body = http.receive()
            count += 1
            if status != 200:
                sys.exit("GET /opi/status answered %d: %r" % (status, body[:200]))
            if BUSY_MARK not in body:
                break
        end = time.perf_counter_ns()
        final = json.loads(body)["status"]
        if final not in FINAL:
            sys.exit("unexpected payment status %r" % final)
        last_id = payment_id
        if measured:
            outcomes[final] = outcomes.get(final, 0) + 1
            if final == "geslaagd":
                payment_ns.append(end - start)
                post_ns.append(post_done - start)
                polls.append(count)
                # This payment minus the terminal exchange and the floor timed just before it.
                paired.append(end - start - terminal_this - floor_this)
            elif outcomes[final] <= 3:
                print("  note: payment %s ended %s: %s" % (
                    payment_id, final, json.loads(body).get("fout", "")), file=sys.stderr)

    # The cost of one status poll once the payment is final (same bytes as the last poll).
    poll_ns = []
    final_poll = http.build("GET", "/opi/status?id=%s" % last_id)
    for i in range(args.warmup + args.count):
        start = time.perf_counter_ns()
        http.send(final_poll)
        http.receive()
        if i >= args.warmup:
            poll_ns.append(time.perf_counter_ns() - start)
    http.close()

    if len(payment_ns) < args.count // 2:
        sys.exit("too few payments succeeded: %s" % outcomes)

    ms = lambda ns: ns / 1e6  # noqa: E731
    figures = {
        "payment_median": ms(median(payment_ns)),
        "payment_p99": ms(percentile(payment_ns, 0.99)),
        "terminal_median": ms(median(terminal_ns)),
        "terminal_p99": ms(percentile(terminal_ns, 0.99)),
        "floor_median": ms(median(floor_ns)),
        "floor_p99": ms(percentile(floor_ns, 0.99)),
        "nope_median": ms(median(nope_ns)),
        "nope_p99": ms(percentile(nope_ns, 0.99)),
        "post_median": ms(median(post_ns)),
        "poll_median": ms(median(poll_ns)),
        "polls_median": median(polls),
    }
    figures["service_adds"] = (
        figures["payment_median"] - figures["terminal_median"] - figures["floor_median"])
    figures["service_adds_strict"] = (
        figures["payment_median"] - figures["terminal_median"] - figures["nope_median"])
    figures["service_adds_paired_median"] = ms(median(paired))
    figures["service_adds_paired_p99"] = ms(percentile(paired, 0.99))

    n = len(payment_ns)
    print("Payment round trip (%d payments one after another after %d warm-up; client:"
          " Python %s, one keep-alive connection):"
          % (n, args.warmup, sys.version.split()[0]))
    row = "  %-44s median %7.3f ms   p99 %7.3f ms"
    print(row % ("payment: POST /opi/betaal .. final status", figures["payment_median"],
                 figures["payment_p99"]))
    print(row % ("terminal simulator alone (raw TCP exchange)", figures["terminal_median"],
                 figures["terminal_p99"]))
    print(row % ("client floor: GET /opi/info round trip", figures["floor_median"],
                 figures["floor_p99"]))
    print(row % ("stricter floor: GET /nope round trip", figures["nope_median"],
                 figures["nope_p99"]))
    print("  %-44s %7.3f ms  (payment - terminal - /opi/info floor, medians)"
          % ("service adds", figures["service_adds"]))
    print("  %-44s median %7.3f ms   p99 %7.3f ms"
          % ("  same, paired per payment", figures["service_adds_paired_median"],
             figures["service_adds_paired_p99"]))
    print("  %-44s %7.3f ms  (payment - terminal - /nope floor, medians)"
          % ("service adds, stricter", figures["service_adds_strict"]))
    print("  breakdown: POST /opi/betaal answered after %.3f ms (median); %g status polls per"
          " payment (median), one poll %.3f ms"
          % (figures["post_median"], figures["polls_median"], figures["poll_median"]))
    others = {k: v for k, v in outcomes.items() if k != "geslaagd"}
    if others or terminal_busy:
        print("  not timed: payments ending %s; direct exchanges answered Busy and retried: %d"
              % (others or "none", terminal_busy))

    if args.figures:
        with open(args.figures, "w") as out:
            for name, value in figures.items():
                out.write("%s %.4f\n" % (name, value))
            out.write("last_id %s\n" % last_id)


if __name__ == "__main__":
    main()
