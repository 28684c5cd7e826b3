#!/usr/bin/env python3
"""Draws the application icon (a receipt on a rounded teal square) as 32x32.png and 128x128.png.

Standard library only: the shapes are tested per pixel on a 4x4 grid and averaged, which smooths
the edges without an imaging library. Run it again after changing the drawing; the PNGs are kept
in the repository.
"""

import pathlib
import struct
import zlib

TEAL = (0, 128, 128)
PAPER = (255, 255, 255)
INK = (60, 72, 80)
SAMPLES = 4


def in_rounded_square(x, y):
    """The background: the unit square with corners rounded by 0.18."""
    r = 0.18
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return 0 <= x <= 1 and 0 <= y <= 1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_receipt(x, y):
    """The paper: a strip with a zigzag torn edge at the bottom."""
    left, right, top, bottom = 0.27, 0.73, 0.14, 0.80
    if not (left <= x <= right and top <= y):
        return False
    teeth = 5
    width = (right - left) / teeth
    phase = ((x - left) % width) / width
    tooth = 0.07 * (1 - abs(2 * phase - 1))
    return y <= bottom + tooth


def on_line(x, y):
    """The printed lines of the receipt; the last one short, like a total."""
    for top, right in ((0.26, 0.64), (0.38, 0.64), (0.50, 0.64), (0.64, 0.52)):
        if 0.36 <= x <= right and top <= y <= top + 0.055:
            return True
    return False


def colour_at(x, y):
    if not in_rounded_square(x, y):
        return None
    if in_receipt(x, y):
        return INK if on_line(x, y) else PAPER
    return TEAL


def pixel(size, px, py):
    """The pixel's RGBA, averaged over its samples."""
    total = [0, 0, 0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            colour = colour_at(x, y)
            if colour is None:
                continue
            covered += 1
            for i in range(3):
                total[i] += colour[i]
    if covered == 0:
        return (0, 0, 0, 0)
    rgb = tuple(round(c / covered) for c in total)
    return rgb + (round(255 * covered / SAMPLES**2),)


def png(size):
    rows = b""
    for py in range(size):
        rows += b"\x00" + b"".join(bytes(pixel(size, px, py)) for px in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for size in (32, 128):
        (folder / f"{size}x{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
