#!/usr/bin/env python3
"""Writes fonts with fontTools and checks the vertical metrics and the font check of the
zarn_data font reader against the tables as fontTools reads them back.

Usage: font_metrics_fonttools.py <font_probe executable>
"""
import os
import struct
import subprocess
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection


def build(path, upm=1000, hhea=(800, -200, 90), os2=None, typo=(700, -300, 0), fs_selection=0,
          cap=650, os2_version=4):
    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({ord("A"): "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((0, 500))
    pen.lineTo((500, 0))
    pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 0)})
    fb.setupHorizontalHeader(ascent=hhea[0], descent=hhea[1], lineGap=hhea[2])
    fb.setupNameTable({"familyName": "Probe", "styleName": "Regular"})
    if os2:
        fb.setupOS2(sTypoAscender=typo[0], sTypoDescender=typo[1], sTypoLineGap=typo[2],
                    usWinAscent=max(hhea[0], 1), usWinDescent=max(-hhea[1], 0), fsSelection=fs_selection,
                    sCapHeight=cap, version=os2_version)
    fb.setupPost()
    fb.save(path)


def expected(path, index):
    """The metrics by the reader's rules, from the tables as fontTools parses them."""
    font = TTFont(path, fontNumber=index)
    upm = font["head"].unitsPerEm
    hhea = font["hhea"]
    asc, desc, gap = hhea.ascent, hhea.descent, hhea.lineGap
    usable = not (asc == 0 and desc == 0)
    cap = None
    if "OS/2" in font:
        os2 = font["OS/2"]
        if os2.fsSelection & 0x80 or (asc == 0 and desc == 0):
            asc, desc, gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
            usable = True
        if os2.version >= 2 and os2.sCapHeight > 0:
            cap = os2.sCapHeight
    if not usable or upm == 0:
        return None
    ascent = asc / upm
    return (ascent, abs(desc / upm), max(gap / upm, 0.0), cap / upm if cap is not None else 0.7 * ascent)


def main():
    probe = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        cases = []  # (name, path, index, reads expected)

        def font(name, **options):
            path = os.path.join(folder, name + ".ttf")
            build(path, **options)
            return path

        plain = font("plain", os2=True)
        cases.append(("plain", plain, 0, True))
        cases.append(("typographic bit", font("typo", os2=True, fs_selection=0x80, typo=(900, -250, 40)), 0, True))
        cases.append(("empty hhea, OS/2 typographic",
                      font("empty_hhea", hhea=(0, 0, 0), os2=True, typo=(750, -250, 0)), 0, True))
        cases.append(("empty hhea, no OS/2", font("empty_no_os2", hhea=(0, 0, 0)), 0, False))
        cases.append(("OS/2 version 1", font("os2v1", os2=True, os2_version=1, cap=0), 0, True))
        cases.append(("no OS/2", font("no_os2", upm=2048, hhea=(1900, -500, 67)), 0, True))
        cases.append(("negative line gap", font("neg_gap", hhea=(800, -200, -50)), 0, True))

        second = font("second", upm=2048, hhea=(1500, -400, 0), os2=True, typo=(1400, -300, 100))
        collection = os.path.join(folder, "pair.ttc")
        ttc = TTCollection()
        ttc.fonts = [TTFont(plain), TTFont(second)]
        ttc.save(collection)
        cases.append(("collection, first font", collection, 0, True))
        cases.append(("collection, second font", collection, 1, True))

        empty_ttc = os.path.join(folder, "empty.ttc")
        with open(empty_ttc, "wb") as out:
            out.write(b"ttcf" + struct.pack(">IIi", 0x00010000, 0, 0))

        arguments = [probe]
        for _, path, index, _ in cases:
            arguments += [path, str(index)]
        arguments += [empty_ttc, "0"]
        lines = subprocess.run(arguments, check=True, capture_output=True, text=True).stdout.splitlines()
        if len(lines) != len(cases) + 1:
            print("probe printed", lines)
            return 1
        for (name, path, index, reads), line in zip(cases, lines):
            reads_text, metrics_text = line.split(" ", 1)
            want = expected(path, index)
            if reads_text != "reads=%d" % (1 if reads else 0):
                failures.append("%s: %s, expected reads=%d" % (name, reads_text, reads))
            if want is None:
                if metrics_text != "metrics=none":
                    failures.append("%s: %s, expected none" % (name, metrics_text))
                continue
            if metrics_text == "metrics=none":
                failures.append("%s: no metrics, expected %s" % (name, want))
                continue
            got = [float(v) for v in metrics_text[len("metrics="):].split()]
            if any(abs(g - w) > 1e-6 for g, w in zip(got, want)):
                failures.append("%s: %s, expected %s" % (name, got, want))
        if lines[-1] != "reads=0 metrics=none":
            failures.append("collection without fonts: " + lines[-1])
    for failure in failures:
        print("FAIL", failure)
    print("%d passed, %d failed" % (len(cases) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
