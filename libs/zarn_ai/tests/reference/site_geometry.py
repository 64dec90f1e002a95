# Float versions of the site tests' geometry, for cases away from their boundaries.
# Prints one line per case; coordinates are raw 16.16 values.
#   segment ax az bx bz px pz radius expected
#   dome sx sz radius px pz expected          (radius in whole units; 90% of it counts)
import math
import random

ONE = 65536
rng = random.Random(112)


def raw(lo, hi):
    return rng.randrange(lo * 256, hi * 256) * 256


def segment_distance(a, b, p):
    dx, dz = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dz * dz
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / length2))
    return math.hypot(p[0] - (a[0] + dx * t), p[1] - (a[1] + dz * t))


cases = 0
while cases < 200:
    a = (raw(0, 1000), raw(0, 1000))
    b = a if cases % 10 == 0 else (raw(0, 1000), raw(0, 1000))
    p = (raw(0, 1000), raw(0, 1000))
    radius = raw(1, 400)
    d = segment_distance([v / ONE for v in a], [v / ONE for v in b], [v / ONE for v in p])
    if abs(d - radius / ONE) < 0.1:
        continue
    print("segment", *a, *b, *p, radius, int(d <= radius / ONE))
    cases += 1

cases = 0
while cases < 100:
    s = (raw(0, 1000), raw(0, 1000))
    p = (raw(0, 1000), raw(0, 1000))
    radius = rng.randrange(1, 600)
    d = math.hypot((p[0] - s[0]) / ONE, (p[1] - s[1]) / ONE)
    if abs(d - radius * 9 // 10) < 0.01:
        continue
    print("dome", *s, radius, *p, int(d <= radius * 9 // 10))
    cases += 1
