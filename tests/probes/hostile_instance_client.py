#!/usr/bin/env python3
"""A local program that misuses the single-instance socket, and says on standard output what
the running instance did about it.

    hostile_instance_client.py SOCKET huge       a length of 100 MB, then 100 MB as fast as it goes
    hostile_instance_client.py SOCKET trickle    a length of 1,000 bytes, then a byte every 50 ms
    hostile_instance_client.py SOCKET idle N     N connections that never say anything

huge and trickle print "dropped after BYTES" once the instance ends the connection, or "sent all"
when it took everything. idle prints "open N" once all are open (the instance may have ended some
by then) and "closed K" once K of them have been ended by the instance, all or after two minutes.
"""

import resource
import select
import socket
import sys
import time

LIMIT = 120.0


def connect(path):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(path)
    return client


def ended(client):
    """True when the instance has ended the connection (or fails it)."""
    try:
        return client.recv(1 << 16) == b""
    except (ConnectionError, BlockingIOError):
        return True


def send_slowly(path, length, chunk, pause):
    client = connect(path)
    client.settimeout(LIMIT)
    sent = 0
    try:
        client.sendall(length.to_bytes(4, "big"))
        while sent < length:
            client.sendall(chunk)
            sent += len(chunk)
            if pause:
                readable, _, _ = select.select([client], [], [], pause)
                if readable and ended(client):
                    break
    except (ConnectionError, socket.timeout):
        pass
    else:
        if sent >= length:
            print("sent all", flush=True)
            return
    print(f"dropped after {sent}", flush=True)


def idle(path, count):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, count + 64)), hard))
    clients = []
    for _ in range(count):
        clients.append(connect(path))
    print(f"open {count}", flush=True)
    closed = 0
    poller = select.poll()
    for client in clients:
        poller.register(client, select.POLLIN)
    by_fd = {client.fileno(): client for client in clients}
    deadline = time.monotonic() + LIMIT
    while by_fd and time.monotonic() < deadline:
        for fd, _ in poller.poll(1000):
            if ended(by_fd[fd]):
                poller.unregister(fd)
                by_fd.pop(fd).close()
                closed += 1
    print(f"closed {closed}", flush=True)


def main():
    path, mode = sys.argv[1], sys.argv[2]
    if mode == "huge":
        send_slowly(path, 100 * 1000 * 1000, b"x" * (1 << 20), 0)
    elif mode == "trickle":
        send_slowly(path, 1000, b"x", 0.05)
    elif mode == "idle":
        idle(path, int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
