# The estimated time before a missile lands, transcribed from its rules with plain Python, for
# three missiles: one still climbing, one diving on a target below and one at a constant speed.
# Prints one line per missile: "name seconds".
import math

MISSILES = [
    # name, position, velocity, target, age, acceleration, start speed, top speed, launch ticks,
    # launch phase, dives
    ("climbing", (0.0, 100.0, 0.0), (0.0, 2.0, 0.0), (3000.0, 50.0, 1000.0), 5.0, 0.5, 1.0, 20.0, 24.0, True, False),
    ("diving", (100.0, 600.0, 200.0), (10.0, 0.0, 5.0), (2100.0, 20.0, 200.0), 40.0, 0.3, 2.0, 25.0, 24.0, True, True),
    ("constant", (0.0, 50.0, 0.0), (12.0, 0.0, 0.0), (1800.0, 50.0, 0.0), 0.0, 0.0, 12.0, 12.0, 0.0, False, False),
]


def time_to_impact(position, velocity, target, age, a, start, top, launch_ticks, launch_phase, dives):
    u = math.sqrt(sum(v * v for v in velocity))
    ticks = 0.0
    y = position[1]
    if launch_phase and age < launch_ticks:
        low, high = min(start, top), max(start, top)
        climb = velocity[1]
        while age < launch_ticks:
            climb = min(max(climb + a, low), high)
            y += climb
            ticks += 1.0
            age += 1.0
        u = abs(climb)
    b = math.hypot(target[0] - position[0], target[2] - position[2])
    c = target[1] - y
    if launch_phase and dives and c < 0 and -c < 1.732 * b:
        g = c / 1.732 + b + c / -0.866
    else:
        g = math.sqrt(b * b + c * c)
    h = max(start if a < 0 else top, 0.01)
    j = i = 0.0
    if a != 0 and a * (h - u) > 0:
        j = (h - u) * ((h + u) / 2) / a
        i = (h - u) / a
    if g <= j:
        ticks += g / max((h + u) / 2, 0.01)
    else:
        ticks += i + (g - j) / (max(min(u, h), 0.01) if a == 0 else h)
    return ticks / 30.0


for name, *values in MISSILES:
    print(name, repr(time_to_impact(*values)))
