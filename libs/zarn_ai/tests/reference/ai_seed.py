# An independent version of the AI's seeding: the persona a Random slot plays and the state and
# increment of the AI's own generator, for a table of battle seeds and player indices.
# Prints one line per case: seed player persona state increment.
M = (1 << 64) - 1


def persona(seed, player):
    x = (seed ^ 0x9E3779B97F4A7C15 ^ ((player * 0xBF58476D1CE4E5B9) & M)) & M
    x ^= x >> 31
    x = (x * 0x94D049BB133111EB) & M
    x ^= x >> 29
    return x % 6


def generator(seed, player):
    s = ((seed * 0x9E3779B97F4A7C15) & M) ^ ((player << 32) | 0xA1)
    increment = (2 * s + 1) & M
    state = (((increment + (s ^ 0x853C49E6748FEA9B)) & M) * 0x5851F42D4C957F2D + increment) & M
    return state, increment


for seed in (0, 1, 2, 77, 0xDEADBEEF, 0x0123456789ABCDEF, M):
    for player in (0, 1, 3, 7, 15, 255):
        state, increment = generator(seed, player)
        print(seed, player, persona(seed, player), state, increment)
