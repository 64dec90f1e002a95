#!/usr/bin/env python3
"""Writes the program emblem's built-in placeholder pictures: emblem-<side>.png for the eleven sides,
8-bit RGBA, each with a tEXt chunk "Comment" = "PLACEHOLDER". The artwork is drawn analytically (a
gold ring on a dark disc around a pale bolt), anti-aliased by edge distance, so every side is a sharp
drawing of its own rather than a resampled copy.

usage: make_placeholder_emblem.py <output folder>
"""
import math
import os
import struct
import sys
import zlib

SIDES = (16, 20, 24, 32, 40, 48, 64, 96, 128, 256, 512)
GOLD = (216, 180, 86)
DISC = (38, 36, 32)
BOLT = (237, 244, 249)
# The bolt: a closed polygon in units of the picture's side (centre at 0.5, 0.5).
BOLT_SHAPE = ((0.56, 0.18), (0.33, 0.53), (0.48, 0.53), (0.42, 0.82), (0.67, 0.45), (0.52, 0.45), (0.60, 0.18))


def coverage(distance, pixel):
    """Coverage of a pixel whose centre lies `distance` (positive: outside) from an edge."""
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def polygon_distance(x, y, poly):
    inside = False
    best = float("inf")
    n = len(poly)
    for i in range(n):
        ax, ay = poly[i]
        bx, by = poly[(i + 1) % n]
        if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
            inside = not inside
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
    return -best if inside else best


def over(below, colour, alpha):
    return tuple(b + (c - b) * alpha for b, c in zip(below, colour))


def picture(side):
    pixel = 1.0 / side
    rows = []
    for py in range(side):
        row = bytearray([0])
        for px in range(side):
            x = (px + 0.5) / side
            y = (py + 0.5) / side
            r = math.hypot(x - 0.5, y - 0.5)
            outer = coverage(r - 0.47, pixel)
            inner = coverage(r - 0.39, pixel)
            colour = over(GOLD, DISC, inner)
            colour = over(colour, BOLT, coverage(polygon_distance(x, y, BOLT_SHAPE), pixel) * inner)
            row += bytes(int(round(c)) for c in colour) + bytes([int(round(outer * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(side):
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"tEXt", b"Comment\0PLACEHOLDER") +
            chunk(b"IDAT", zlib.compress(picture(side), 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for side in SIDES:
        path = os.path.join(out, f"emblem-{side}.png")
        with open(path + ".part", "wb") as f:
            f.write(png(side))
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
