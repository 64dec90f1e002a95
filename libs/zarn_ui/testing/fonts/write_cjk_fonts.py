#!/usr/bin/env python3
"""Writes the interface's CJK test fonts with fontTools: collections shaped like the Noto CJK ones.

Every face has 1000 units per em, a line gap of 0, a descent of 200 and a cap height of 700, and
draws U+4E00, U+3042 and U+AC00 as boxes; the faces differ in their ascent, so a test can tell them
apart by their metrics.
  cjk-regular.ttc  4 faces, face i with ascent 800 + 20 i
  cjk-bold.ttc     4 faces, face i with ascent 900 + 20 i
  cjk-single.otf   one font (not a collection), ascent 760
Two battle fonts (single fonts, the same glyphs) of extreme line heights:
  battle-tall.ttf  ascent 9000, descent 1000: a line of 10 ems
  battle-short.ttf ascent 40, descent 10: a line of 0.05 em

Usage: write_cjk_fonts.py <output folder>
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.ttCollection import TTCollection

CHARACTERS = {0x4E00: "uni4E00", 0x3042: "uni3042", 0xAC00: "uniAC00"}


def box():
    pen = TTGlyphPen(None)
    pen.moveTo((100, -50))
    pen.lineTo((100, 750))
    pen.lineTo((900, 750))
    pen.lineTo((900, -50))
    pen.closePath()
    return pen.glyph()


def face(family, ascent, descent=200):
    names = [".notdef", *CHARACTERS.values()]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(dict(CHARACTERS))
    fb.setupGlyf({name: box() for name in names})
    fb.setupHorizontalMetrics({name: (1000, 100) for name in names})
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0, usWinAscent=ascent,
                usWinDescent=descent, sCapHeight=min(700, ascent), sxHeight=min(500, ascent), version=4)
    fb.setupPost()
    return fb.font


def collection(path, family, ascents):
    fonts = TTCollection()
    fonts.fonts = [face(f"{family} {index}", ascent) for index, ascent in enumerate(ascents)]
    fonts.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    collection(os.path.join(folder, "cjk-regular.ttc"), "ZarnTestCJK", [800 + 20 * i for i in range(4)])
    collection(os.path.join(folder, "cjk-bold.ttc"), "ZarnTestCJK Bold", [900 + 20 * i for i in range(4)])
    face("ZarnTestCJK Single", 760).save(os.path.join(folder, "cjk-single.otf"))
    face("ZarnTestBattle Tall", 9000, 1000).save(os.path.join(folder, "battle-tall.ttf"))
    face("ZarnTestBattle Short", 40, 10).save(os.path.join(folder, "battle-short.ttf"))


if __name__ == "__main__":
    main()
