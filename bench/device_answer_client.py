#!/ usr / bin / env python3
"""The terminal's device-port answer time while pages poll a large payment status.

Sets up one payment that stays "bezig" (this script plays the terminal on the card-service port
and holds the CardPayment unanswered), fills its receipts up to the bound the service keeps
(64 receipts, about 720 KB of status reply), then times DeviceRequest round trips on the device
port, as the terminal sends them for its display texts:

  alone     back to back, nobody polling;
  polled    the same while wrk polls GET /opi/status of the payment with POLLERS connections.

A round trip is: the DeviceRequest frame out, the whole DeviceResponse frame in (the service
logs both frames to its log file on the way, as in the shop).

Prints a report on stdout and, with --figures FILE, "name value" lines (milliseconds, and the
polls per second). Exits non-zero when the service answers wrongly.

Usage: device_answer_client.py --service-port N --origin URL --device-port N
                               --wrk-cpus LIST [--pollers 32] [--seconds 5] [--figures FILE]
"""

import argparse
import json
import socket
import struct
import subprocess
import sys
import threading
import time

from bench_stats import median, percentile, recv_exact

RECEIPTS = 64
LINES_PER_RECEIPT = 280
LINE_CHARS = 36  # one receipt line, filled up with dots (trailing blanks would be cut)


def read_frame(sock):
    (length,) = struct.unpack(">I", recv_exact(sock, 4))
    return recv_exact(sock, length)


def send_frame(sock, text):
    data = text.encode("utf-8")
    sock.sendall(struct.pack(">I", len(data)) + data)


def http(port, origin, method, target, body=b""):
    """One request on a new connection; returns (status, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\nConnection: close\r\n" % (
            method, target, port, origin)
        if body:
            head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
        sock.sendall(head.encode("ascii") + b"\r\n" + body)
        reply = b""
        while True:
            data = sock.recv(65536)
            if not data:
                break
            reply += data
    head, _, content = reply.partition(b"\r\n\r\n")
    return int(head.split(b" ", 2)[1]), content


class HoldingTerminal:
    """Takes card-service connections and never answers them while the run lasts."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(conn)


def device_request(number, outputs):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<DeviceRequest RequestType="Output" '
            'ApplicationSender="BENCH" WorkstationID="BriskoPOS" RequestID="%d">%s'
            "</DeviceRequest>" % (number, outputs))


def display_output(text):
    return ('<Output OutDeviceTarget="CashierDisplay"><TextLine>%s</TextLine></Output>' % text)


def receipt_output(number):
    lines = "".join("<TextLine>%s</TextLine>" % ("Bon %d regel %d " % (number, i)).ljust(
        LINE_CHARS, ".") for i in range(LINES_PER_RECEIPT))
    return '<Output OutDeviceTarget="Printer">%s</Output>' % lines


def round_trips(device, first_number, until=None, count=None):
    """Display requests back to back; returns their round-trip times in ns."""
    times = []
    number = first_number
    while (count is not None and len(times) < count) or (until is not None and
                                                         time.perf_counter() < until):
        number += 1
        request = device_request(number, display_output("Bedrag %d" % number))
        start = time.perf_counter_ns()
        send_frame(device, request)
        answer = read_frame(device)
        times.append(time.perf_counter_ns() - start)
        if ('RequestID="%d"' % number).encode() not in answer:
            sys.exit("the device port answered request %d with: %r" % (number, answer[:300]))
    return times, number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--service-port", type=int, required=True)
    parser.add_argument("--origin", required=True)
    parser.add_argument("--device-port", type=int, required=True)
    parser.add_argument("--wrk-cpus", required=True)
    parser.add_argument("--pollers", type=int, default=32)
    parser.add_argument("--wrk-threads", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--figures", metavar="FILE")
    args = parser.parse_args()

    terminal = HoldingTerminal()
    status, body = http(args.service_port, args.origin, "POST", "/opi/betaal", json.dumps({
        "terminalIp": "127.0.0.1", "poort": terminal.port, "toestelPoort": args.device_port,
        "bedrag": "12,50", "referentie": "bench"}).encode("ascii"))
    if status != 200:
        sys.exit("POST /opi/betaal answered %d: %r" % (status, body[:300]))
    payment_id = json.loads(body)["id"]

    device = socket.create_connection(("127.0.0.1", args.device_port), timeout=30)
    device.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    number = 0
    for first in range(0, RECEIPTS, 8):
        number += 1
        send_frame(device, device_request(number, "".join(
            receipt_output(n) for n in range(first, first + 8))))
        read_frame(device)
    status, body = http(args.service_port, args.origin, "GET", "/opi/status?id=%s" % payment_id)
    record = json.loads(body)
    if status != 200 or len(record["bonnen"]) != RECEIPTS:
        sys.exit("the payment did not keep the receipts: %d, %d receipts"
                 % (status, len(record.get("bonnen", []))))
    status_bytes = len(body)

    _, number = round_trips(device, number, count=300)  # warm-up
    alone, number = round_trips(device, number, count=1000)

    url = "http://127.0.0.1:%d/opi/status?id=%s" % (args.service_port, payment_id)
    wrk = subprocess.Popen(
        ["taskset", "-c", args.wrk_cpus, "wrk", "-t", str(args.wrk_threads),
         "-c", str(args.pollers), "-d", "%gs" % (args.seconds + 1), "-H",
         "Origin: " + args.origin, url],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    time.sleep(0.5)  # let every poller connect and the load settle
    polled, number = round_trips(device, number, until=time.perf_counter() + args.seconds)
    out, _ = wrk.communicate()
    if wrk.returncode != 0:
        sys.exit("wrk failed: %s" % out)
    polls = 0.0
    for line in out.splitlines():
        if line.startswith("Requests/sec:"):
            polls = float(line.split()[1])
    device.close()

    ms = lambda ns: ns / 1e6  # noqa: E731
    figures = {
        "alone_median": ms(median(alone)),
        "alone_p99": ms(percentile(alone, 0.99)),
        "polled_median": ms(median(polled)),
        "polled_p99": ms(percentile(polled, 0.99)),
        "polled_max": ms(max(polled)),
        "polls_per_second": polls,
        "status_kb": status_bytes / 1000,
    }
    print("Device answer round trip with a payment at the receipt bound (%d receipts, status"
          " reply %.0f KB):" % (RECEIPTS, figures["status_kb"]))
    row = "  %-44s median %7.3f ms   p99 %7.3f ms"
    print(row % ("alone (%d requests)" % len(alone), figures["alone_median"], figures["alone_p99"]))
    print((row + "   max %7.3f ms") % (
        "%d pollers of /opi/status (%d requests)" % (args.pollers, len(polled)),
        figures["polled_median"], figures["polled_p99"], figures["polled_max"]))
    print("  the pollers got %.0f status replies/s (wrk, %d threads on CPUs %s)"
          % (polls, args.wrk_threads, args.wrk_cpus))
    if args.figures:
        with open(args.figures, "w") as out_file:
            for name, value in figures.items():
                out_file.write("%s %.4f\n" % (name, value))


if __name__ == "__main__":
    main()
