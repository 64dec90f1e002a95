#!/usr/bin/env python3
"""Makes the interface's two built-in variable fonts (placeholders) from DejaVu Sans Condensed.

Both keep the Latin, Greek and Cyrillic letters, punctuation, currency signs, arrows and geometric
shapes of DejaVu Sans Condensed, without hinting or layout tables (the interface kerns with the "kern"
table alone), and gain a weight axis "wght" from 1 to 1000 with 400 as the default: every outline is
offset along its normals, thinner towards 1 and bolder towards 1000, and the advance widens with it.

  ZarnSansSemiCondensed-PLACEHOLDER.ttf   the letters as DejaVu Sans Condensed draws them
  ZarnSansExtraCondensed-PLACEHOLDER.ttf  the same narrowed to 82 % of their width

Usage: make_placeholder_fonts.py <DejaVuSansCondensed.ttf> <output folder>
"""
import math
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._f_v_a_r import Axis
from fontTools.ttLib.tables.TupleVariation import TupleVariation

UNICODES = [*range(0x20, 0x7F), *range(0xA0, 0x530), *range(0x1E00, 0x1F00), *range(0x2000, 0x2070),
            *range(0x20A0, 0x20C0), *range(0x2100, 0x2150), *range(0x2190, 0x2200), *range(0x2212, 0x2213),
            *range(0x25A0, 0x2600)]
NARROW = 0.82
# Offset of the outlines along their normals at wght 1000 and at wght 1, in units of the em (2048).
BOLDEST = 100.0
THINNEST = -70.0


def subsetted(source):
    options = subset.Options()
    options.hinting = False
    options.drop_tables += ["GPOS", "GSUB", "GDEF", "MATH", "FFTM", "gasp"]
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)
    return font


def narrow(font, factor):
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite():
            for component in glyph.components:
                component.x = round(component.x * factor)
        elif glyph.numberOfContours > 0:
            glyph.coordinates.scale((factor, 1.0))
            glyph.coordinates.toInt()
        advance, lsb = hmtx[name]
        hmtx[name] = (round(advance * factor), round(lsb * factor))
    if "kern" in font:
        for table in font["kern"].kernTables:
            table.kernTable = {pair: round(value * factor) for pair, value in table.kernTable.items()}
    font["glyf"].glyphs = glyf.glyphs
    glyf.recalcBBoxes = True


def normal_offsets(points, ends, strength, clockwise):
    """Per point: the shift that moves both edges meeting at it `strength` units outwards."""
    shifts = [(0.0, 0.0)] * len(points)
    start = 0
    for end in ends:
        contour = list(range(start, end + 1))
        count = len(contour)
        for k, index in enumerate(contour):
            x, y = points[index]

            def neighbour(step):
                for j in range(1, count):
                    px, py = points[contour[(k + step * j) % count]]
                    if (px, py) != (x, y):
                        return px, py
                return None

            before = neighbour(-1)
            after = neighbour(1)
            if before is None or after is None:
                continue
            normals = []
            for (ax, ay), (bx, by) in ((before, (x, y)), ((x, y), after)):
                dx, dy = bx - ax, by - ay
                length = math.hypot(dx, dy)
                nx, ny = (-dy / length, dx / length) if clockwise else (dy / length, -dx / length)
                normals.append((nx, ny))
            (n1x, n1y), (n2x, n2y) = normals
            cosine = n1x * n2x + n1y * n2y
            sx, sy = n1x + n2x, n1y + n2y
            scale = strength / max(1.0 + cosine, 0.5)
            shifts[index] = (sx * scale, sy * scale)
        start = end + 1
    return shifts


def add_weight_axis(font):
    glyf = font["glyf"]
    variations = {}
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite():
            count = len(glyph.components)
            deltas = {strength: [(0, 0)] * count + [(0, 0), (round(2 * strength), 0), (0, 0), (0, 0)]
                      for strength in (BOLDEST, THINNEST)}
        elif glyph.numberOfContours > 0:
            points = list(glyph.coordinates)
            ends = glyph.endPtsOfContours
            area = 0.0
            for i, (x0, y0) in enumerate(points):
                x1, y1 = points[(i + 1) % len(points)]
                area += x0 * y1 - x1 * y0
            clockwise = area < 0
            deltas = {}
            for strength in (BOLDEST, THINNEST):
                shifts = normal_offsets(points, ends, strength, clockwise)
                deltas[strength] = [(round(sx + strength), round(sy)) for sx, sy in shifts] + \
                    [(0, 0), (round(2 * strength), 0), (0, 0), (0, 0)]
        else:
            variations[name] = []
            continue
        variations[name] = [TupleVariation({"wght": (0.0, 1.0, 1.0)}, deltas[BOLDEST]),
                            TupleVariation({"wght": (-1.0, -1.0, 0.0)}, deltas[THINNEST])]
    gvar = newTable("gvar")
    gvar.version = 1
    gvar.reserved = 0
    gvar.variations = variations
    font["gvar"] = gvar

    fvar = newTable("fvar")
    axis = Axis()
    axis.axisTag = "wght"
    axis.minValue, axis.defaultValue, axis.maxValue = 1.0, 400.0, 1000.0
    axis.axisNameID = font["name"].addMultilingualName({"en": "Weight"}, mac=False)
    fvar.axes = [axis]
    fvar.instances = []
    font["fvar"] = fvar


def cap_height_and_x_height(font):
    glyf = font["glyf"]
    cmap = font.getBestCmap()
    heights = []
    for letter in ("H", "x"):
        glyph = glyf[cmap[ord(letter)]]
        glyph.recalcBounds(glyf)
        heights.append(glyph.yMax)
    return heights


def rename(font, family):
    name = font["name"]
    full = f"{family} PLACEHOLDER"
    postscript = f"{family.replace(' ', '')}-PLACEHOLDER"
    for record in list(name.names):
        if record.nameID in (0, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22):
            name.removeNames(nameID=record.nameID)
    for platform in ((3, 1, 0x409), (1, 0, 0)):
        name.setName(full, 1, *platform)
        name.setName("Regular", 2, *platform)
        name.setName(f"{full}: placeholder made from DejaVu Sans Condensed", 3, *platform)
        name.setName(full, 4, *platform)
        name.setName("Version 0.1; placeholder", 5, *platform)
        name.setName(postscript, 6, *platform)
        name.setName("Glyphs of DejaVu Sans Condensed (Bitstream Vera license with DejaVu changes, "
                     "public domain), varied and renamed for Zarn.", 0, *platform)


def upgrade_os2(font):
    os2 = font["OS/2"]
    cap, x_height = cap_height_and_x_height(font)
    if os2.version < 2:
        os2.version = 4
        os2.sxHeight = x_height
        os2.sCapHeight = cap
        os2.usDefaultChar = 0
        os2.usBreakChar = 0x20
        os2.usMaxContext = 2
    os2.usWeightClass = 400


def make(source, path, family, factor):
    font = subsetted(source)
    if factor != 1.0:
        narrow(font, factor)
    add_weight_axis(font)
    upgrade_os2(font)
    rename(font, family)
    font.save(path)


def main():
    source, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    make(source, os.path.join(folder, "ZarnSansSemiCondensed-PLACEHOLDER.ttf"), "Zarn Sans Semi Condensed", 1.0)
    make(source, os.path.join(folder, "ZarnSansExtraCondensed-PLACEHOLDER.ttf"), "Zarn Sans Extra Condensed",
         NARROW)


if __name__ == "__main__":
    main()
