# The fight list of the battle viewer, written from its rules alone with plain Python (no NumPy):
# 5,000 firing units from a fixed linear congruential generator, grouped into 512-unit cells, each
# occupied cell's 3 x 3 block made a fight, sorted by size and then by the centre's x. Prints
# "units N", one "x y z" line of raw 16.16 positions per unit, "fights M" and one
# "units x y z radius" line per fight, biggest first.
import math
import struct

UNITS = 5000
CELL = 512.0


def lcg(seed):
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) & ((1 << 64) - 1)
        yield state >> 33


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def main():
    draw = lcg(91)
    units = []
    for _ in range(UNITS):
        x = next(draw) % (5400 << 16) - (600 << 16)
        y = next(draw) % (300 << 16)
        z = next(draw) % (5400 << 16) - (600 << 16)
        units.append((x, y, z))

    cells = {}
    for raw in units:
        x, y, z = (f32(v / 65536.0) for v in raw)
        key = (math.floor(x / CELL), math.floor(z / CELL))
        cell = cells.setdefault(key, [0, 0.0, 0.0, 0.0, 0.0])
        cell[0] += 1
        cell[1] += x
        cell[2] += y
        cell[3] += z
        cell[4] += x * x + y * y + z * z

    fights = []
    for key in sorted(cells):
        n, sx, sy, sz, sq = 0, 0.0, 0.0, 0.0, 0.0
        for dx in (-1, 0, 1):
            for dz in (-1, 0, 1):
                near = cells.get((key[0] + dx, key[1] + dz))
                if near is None:
                    continue
                n += near[0]
                sx += near[1]
                sy += near[2]
                sz += near[3]
                sq += near[4]
        mx, my, mz = sx / n, sy / n, sz / n
        spread = max(sq / n - (mx * mx + my * my + mz * mz), 0.0)
        radius = max(f32(2.0 * math.sqrt(spread)), 200.0)
        fights.append((n, f32(mx), f32(my), f32(mz), radius))
    fights.sort(key=lambda fight: (-fight[0], fight[1]))

    print("units", len(units))
    for x, y, z in units:
        print(x, y, z)
    print("fights", len(fights))
    for fight in fights:
        print(fight[0], repr(fight[1]), repr(fight[2]), repr(fight[3]), repr(fight[4]))


main()
