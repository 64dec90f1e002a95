#!/usr/bin/env python3
"""Writes the interface layer's test fonts with fontTools.

variable.ttf: ".notdef", space, A, B and H; 1000 units per em, ascent 800, descent 200; each letter a
  box whose right edge moves 200 units right at wght 900 (axis 100..900, default 400), so heavier
  instances have more ink; a kerning pair A-B of -100 units.
fallback.ttf: ".notdef" and Z only.

Usage: write_test_fonts.py <output folder>
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.tables.TupleVariation import TupleVariation

ADVANCE = 600


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def start(names, cmap, glyphs, family):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, 50 if name not in (".notdef", "space") else 0) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, sTypoLineGap=0, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def variable(path):
    names = [".notdef", "space", "A", "B", "H"]
    glyphs = {".notdef": box(50, 0, 450, 700), "space": empty(), "A": box(50, 0, 250, 700),
              "B": box(50, 0, 300, 700), "H": box(50, 0, 350, 700)}
    fb = start(names, {0x20: "space", ord("A"): "A", ord("B"): "B", ord("H"): "H"}, glyphs, "ZarnTestVariable")
    fb.setupFvar([("wght", 100, 400, 900, "Weight")], [])
    heavier = [(0, 0), (0, 0), (200, 0), (200, 0), (0, 0), (0, 0), (0, 0), (0, 0)]
    fb.setupGvar({
        ".notdef": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, heavier)],
        "space": [],
        "A": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, heavier)],
        "B": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, heavier)],
        "H": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, heavier)],
    })
    kern = newTable("kern")
    kern.version = 0
    table = KernTable_format_0()
    table.version = 0
    table.coverage = 1
    table.format = 0
    table.kernTable = {("A", "B"): -100}
    kern.kernTables = [table]
    fb.font["kern"] = kern
    fb.save(path)


def fallback(path):
    names = [".notdef", "Z"]
    fb = start(names, {ord("Z"): "Z"}, {".notdef": box(50, 0, 450, 700), "Z": box(50, 0, 550, 700)},
               "ZarnTestFallback")
    fb.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    variable(os.path.join(folder, "variable.ttf"))
    fallback(os.path.join(folder, "fallback.ttf"))


if __name__ == "__main__":
    main()
