#!/usr/bin/env python3
"""A counter scale on a pseudo-terminal, for tests and the demo.

The scale protocol: the till sends the byte "W"; the scale answers STX (0x02), then the weight in
grams as ASCII digits, or "?" followed by one status byte (bit 0 set: still moving), then CR (0x0D).

    scale.py LINK [--weight GRAMS | --status BYTE | --silent | --garbage HEX] [--split]

LINK becomes a symbolic link to the terminal that the till opens (e.g. <data folder>/com/COM3).
Once it exists the simulator prints one line "ready <terminal>" and answers until SIGTERM.
"""

import argparse
import errno
import os
import select
import signal
import sys
import time
import tty

STX = b"\x02"
CR = b"\r"


def answer_bytes(args):
    """What the scale sends for one "W", or None when it stays silent."""
    if args.silent:
        return None
    if args.garbage is not None:
        return bytes.fromhex(args.garbage)
    if args.status is not None:
        return STX + b"?" + bytes([int(args.status, 0)]) + CR
    return STX + b"%06d" % args.weight + CR


def send(master, data, split):
    """Writes the answer, in two pieces 50 ms apart when asked to."""
    pieces = [data[: len(data) // 2], data[len(data) // 2 :]] if split else [data]
    for i, piece in enumerate(pieces):
        if i:
            time.sleep(0.05)
        try:
            os.write(master, piece)
        except OSError:
            return  # the till closed the port before the answer was complete


def serve(master, args):
    answer = answer_bytes(args)
    while True:
        readable, _, _ = select.select([master], [], [], 1.0)
        if not readable:
            continue
        try:
            data = os.read(master, 64)
        except OSError as e:
            # Nobody has the terminal open: wait until the till opens it.
            if e.errno != errno.EIO:
                raise
            time.sleep(0.02)
            continue
        for _ in range(data.count(b"W")):
            if answer is not None:
                send(master, answer, args.split)


def main():
    parser = argparse.ArgumentParser(description="counter scale on a pseudo-terminal")
    parser.add_argument("link", help="path of the symbolic link to create")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--weight", type=int, default=1234, help="grams (default 1234)")
    mode.add_argument("--status", help="status byte of a '?' answer, e.g. 0x41")
    mode.add_argument("--silent", action="store_true", help="never answer")
    mode.add_argument("--garbage", metavar="HEX", help="answer exactly these bytes")
    parser.add_argument("--split", action="store_true", help="answer in two writes, 50 ms apart")
    args = parser.parse_args()

    master, slave = os.openpty()
    name = os.ttyname(slave)
    tty.setraw(slave)  # no echo and no CR translation until the till sets the line itself
    os.close(slave)

    def stop(*_):
        # A second signal during clean-up must not interrupt it.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        if os.path.lexists(args.link):
            os.unlink(args.link)
        os.symlink(name, args.link)
        print("ready", name, flush=True)
        serve(master, args)
    finally:
        try:
            if os.readlink(args.link) == name:
                os.unlink(args.link)
        except OSError:
            pass
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
