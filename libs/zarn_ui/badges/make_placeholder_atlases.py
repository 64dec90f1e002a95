#!/usr/bin/env python3
"""Writes the built-in placeholder atlases of achievement badges and rank insignia, 8-bit RGBA PNGs of
128 x 128-pixel cells, 16 per row, each with a tEXt chunk "Comment" = "PLACEHOLDER":

- badges.png, 2048 x 1152: cells 0 ... 133 are numbered coloured medals (one hue per cell), cell 134
  is the secret badge (a "?"), the rest of the grid is transparent;
- insignia.png, 2048 x 256: cells 0 ... 20 are numbered diamond plates whose metal darkens from gold
  through silver to bronze in steps of seven ranks, with one bar per rank within its step.

Every drawn cell carries the word PLACEHOLDER under its picture. Shapes are anti-aliased by edge
distance.

usage: make_placeholder_atlases.py <output folder>
"""
import colorsys
import os
import struct
import sys
import zlib

import numpy as np

CELL = 128
COLUMNS = 16
BADGE_ROWS = 9
INSIGNIA_ROWS = 2
ACHIEVEMENTS = 134
SECRET_CELL = 134
RANKS = 21

# A 3 x 5 pixel font: each glyph is five rows of three bits, the top row first.
FONT = {
    "0": ("111", "101", "101", "101", "111"), "1": ("010", "110", "010", "010", "111"),
    "2": ("111", "001", "111", "100", "111"), "3": ("111", "001", "111", "001", "111"),
    "4": ("101", "101", "111", "001", "001"), "5": ("111", "100", "111", "001", "111"),
    "6": ("111", "100", "111", "101", "111"), "7": ("111", "001", "010", "010", "010"),
    "8": ("111", "101", "111", "101", "111"), "9": ("111", "101", "111", "001", "111"),
    "?": ("111", "001", "011", "000", "010"), "P": ("110", "101", "110", "100", "100"),
    "L": ("100", "100", "100", "100", "111"), "A": ("010", "101", "111", "101", "101"),
    "C": ("011", "100", "100", "100", "011"), "E": ("111", "100", "110", "100", "111"),
    "H": ("101", "101", "111", "101", "101"), "O": ("010", "101", "101", "101", "010"),
    "D": ("110", "101", "101", "101", "110"), "R": ("110", "101", "110", "101", "101"),
}

YS, XS = np.mgrid[0:CELL, 0:CELL].astype(np.float64) + 0.5


def coverage(distance):
    """Coverage of pixels whose centres lie `distance` pixels outside an edge (negative: inside)."""
    return np.clip(0.5 - distance, 0.0, 1.0)


def over(rgb, alpha, colour, cover):
    """Paints `colour` with coverage `cover` over the straight-alpha picture (rgb, alpha)."""
    out_alpha = cover + alpha * (1.0 - cover)
    safe = np.where(out_alpha > 0, out_alpha, 1.0)
    for k in range(3):
        rgb[..., k] = (colour[k] * cover + rgb[..., k] * alpha * (1.0 - cover)) / safe
    alpha[...] = out_alpha


def text_mask(text, scale, centre_x, top):
    """Coverage of `text` in the 3 x 5 font at `scale` pixels per font pixel, centred on centre_x."""
    mask = np.zeros((CELL, CELL))
    width = (len(text) * 4 - 1) * scale
    left = int(round(centre_x - width / 2))
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    x = left + (i * 4 + col) * scale
                    y = top + row * scale
                    mask[y:y + scale, x:x + scale] = 1.0
    return mask


def label(rgb, alpha, text, scale, top, colour):
    over(rgb, alpha, colour, text_mask(text, scale, CELL / 2, top))


def placeholder_mark(rgb, alpha):
    label(rgb, alpha, "PLACEHOLDER", 2, 112, (236, 232, 220))


def badge_cell(index):
    rgb = np.zeros((CELL, CELL, 3))
    alpha = np.zeros((CELL, CELL))
    r = np.hypot(XS - 64, YS - 56)
    if index == SECRET_CELL:
        rim, face = (150, 120, 200), (44, 34, 62)
        text = "?"
    else:
        hue = (index * 0.618034) % 1.0
        rim = tuple(int(round(v * 255)) for v in colorsys.hsv_to_rgb(hue, 0.62, 0.9))
        face = tuple(int(round(v * 255)) for v in colorsys.hsv_to_rgb(hue, 0.7, 0.32))
        text = str(index)
    over(rgb, alpha, rim, coverage(r - 50))
    over(rgb, alpha, face, coverage(r - 42))
    label(rgb, alpha, text, 6, 41, (246, 242, 230))
    placeholder_mark(rgb, alpha)
    return rgb, alpha


def insignia_cell(number):
    rgb = np.zeros((CELL, CELL, 3))
    alpha = np.zeros((CELL, CELL))
    diamond = np.abs(XS - 64) + np.abs(YS - 56) - 52
    metal = ((226, 190, 92), (196, 202, 210), (184, 122, 72))[number // 7]
    over(rgb, alpha, metal, coverage(diamond / 1.4142))
    over(rgb, alpha, (40, 38, 34), coverage((diamond + 7) / 1.4142))
    label(rgb, alpha, str(number), 5, 34, metal)
    for bar in range(number % 7):
        x = 64 - (6 * 6 - 2) / 2 + bar * 6
        over(rgb, alpha, metal, ((XS >= x) & (XS < x + 4) & (YS >= 70) & (YS < 78)).astype(np.float64))
    placeholder_mark(rgb, alpha)
    return rgb, alpha


def atlas(rows, cells):
    picture = np.zeros((rows * CELL, COLUMNS * CELL, 4), dtype=np.uint8)
    for c, (rgb, alpha) in cells:
        y, x = (c // COLUMNS) * CELL, (c % COLUMNS) * CELL
        picture[y:y + CELL, x:x + CELL, :3] = np.clip(np.round(rgb), 0, 255).astype(np.uint8)
        picture[y:y + CELL, x:x + CELL, 3] = np.clip(np.round(alpha * 255), 0, 255).astype(np.uint8)
    return picture


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(picture):
    height, width = picture.shape[:2]
    rows = np.zeros((height, width * 4 + 1), dtype=np.uint8)
    rows[:, 1:] = picture.reshape(height, width * 4)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"tEXt", b"Comment\0PLACEHOLDER") +
            chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) + chunk(b"IEND", b""))


def write(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    badges = atlas(BADGE_ROWS, ((c, badge_cell(c)) for c in range(ACHIEVEMENTS + 1)))
    insignia = atlas(INSIGNIA_ROWS, ((n, insignia_cell(n)) for n in range(RANKS)))
    write(os.path.join(out, "badges.png"), png(badges))
    write(os.path.join(out, "insignia.png"), png(insignia))


if __name__ == "__main__":
    main()
