# The PCG32 generator as its authors publish it (pcg32_srandom_r and pcg32_random_r with the XSH-RR
# output), written from that description alone. Prints, for each battle seed and unit id, the
# seeded state, the increment and the first draws: "battle <seed> <state> <increment> <draws...>"
# and "unit <slot> <generation> <extra> <state> <increment> <draws...>".
M = (1 << 64) - 1
MULT = 6364136223846793005


class Pcg32:
    def __init__(self, initstate, initseq):
        self.state = 0
        self.inc = ((initseq << 1) | 1) & M
        self.next()
        self.state = (self.state + initstate) & M
        self.next()

    def next(self):
        old = self.state
        self.state = (old * MULT + self.inc) & M
        xorshifted = (((old >> 18) ^ old) >> 27) & 0xFFFFFFFF
        rot = old >> 59
        return ((xorshifted >> rot) | (xorshifted << ((-rot) & 31))) & 0xFFFFFFFF


# The authors' demonstration stream must come out first, or this reference is wrong itself.
demo = Pcg32(42, 54)
assert [demo.next() for _ in range(6)] == [0xA15C02B7, 0x7B47F409, 0xBA1D3330, 0x83D2F293, 0xBFA4784B, 0xCBED606E]

MIX = 0x853C49E6748FEA9B


def seeded(v):
    rng = Pcg32(v ^ MIX, v)
    return rng, rng.state, rng.inc


for seed in [0, 1, 42, 0xDEADBEEF, MIX, M]:
    rng, state, inc = seeded(seed)
    print("battle", seed, state, inc, *[rng.next() for _ in range(8)])

for slot, generation, extra in [(0, 1, 0), (5, 2, 0), (4095, 7, 0), (3, 1, 42), (0xFFFFFFFF, 0xFFFFFFFF, M)]:
    c = ((slot * 0x9E3779B97F4A7C15) ^ (generation << 32) ^ extra) & M
    rng, state, inc = seeded(c)
    print("unit", slot, generation, extra, state, inc, *[rng.next() for _ in range(8)])
