"""What the benchmark clients share: reading whole frames and the figures of a run."""

import math


def recv_exact(sock, count):
    """Exactly `count` bytes from the socket; a connection that closes before is an error."""
    out = b""
    while len(out) < count:
        data = sock.recv(count - len(out))
        if not data:
            raise RuntimeError("the connection closed mid-frame")
        out += data
    return out


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(fraction * len(ordered))))
    return ordered[rank - 1]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2
