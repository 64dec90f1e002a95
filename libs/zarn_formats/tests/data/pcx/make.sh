#!/usr/bin/env bash
# Regenerates the PCX fixtures with ImageMagick, an encoder this project did not write, so the
# reader is checked against files made by someone else. The sources are binary PPM pictures:
#   indexed.ppm  150 x 7, 200 colours, long runs and values of 0xC0 and above -> one plane + palette
#   rgb.ppm      37 x 23, a smooth gradient of more than 256 colours         -> three planes
# Needs python3 and imagemagick (apt-get install imagemagick). The outputs are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
python3 - <<'PY'
def ppm(name, width, height, pixel):
    with open(name, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            for x in range(width):
                out.write(bytes(pixel(x, y)))

def indexed(x, y):
    # Runs of 100 equal pixels, then a stretch where every pixel differs.
    if x < 100:
        k = y * 7
    else:
        k = (x * 3 + y * 11) % 200
    return (k, 255 - k, (k * 5) % 256)

ppm("indexed.ppm", 150, 7, indexed)
ppm("rgb.ppm", 37, 23, lambda x, y: (x * 7, y * 11, (x * y) % 256))
PY
convert indexed.ppm -type Palette indexed.pcx
convert rgb.ppm -type TrueColor rgb.pcx
