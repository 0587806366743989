#!/usr/bin/env python3
"""Independent reference of the runner's random generator,
written from the generator's description alone. Prints, for a few seeds, the state after
seeding and the first draws of Random_Next in the new and the old mode, as
C++ initialisers that tests/Files/Base/RandomReferenceValues.h keeps.

    python3 tools/reference/random_reference.py > tests/Files/Base/RandomReferenceValues.h
"""

M32 = 0xFFFFFFFF
MASK_NEW = 0xDA442D24
MASK_OLD = 0xDA442D20
SEEDS = [0, 1, 12345, -1, 2147483647, -2147483648]
DRAWS = 20


class Generator:
    def __init__(self, seed, mask=MASK_NEW):
        self.mask = mask
        self.seed = seed
        v = seed & M32
        self.state = []
        for _ in range(16):
            v = (((v * 214013 + 2531011) & M32) >> 16) & 0x7FFF
            self.state.append(v)
        self.index = 0

    def next(self):
        s, i = self.state, self.index
        a = s[i]
        c = s[(i - 3) & 15]
        b = (a ^ c ^ ((a << 16) & M32) ^ ((c << 15) & M32)) & M32
        c2 = s[(i - 7) & 15]
        c2 = c2 ^ (c2 >> 11)
        n = b ^ c2
        s[i] = n
        d = n ^ (((n << 5) & M32) & self.mask)
        i = (i - 1) & 15
        f = s[i]
        self.index = i
        s[i] = (f ^ b ^ d ^ ((f << 2) & M32) ^ ((b << 18) & M32) ^ ((c2 << 28) & M32)) & M32
        return s[i]


def row(values):
    return "{" + ", ".join("0x%08Xu" % v for v in values) + "}"


def main():
    print("// Made by tools/reference/random_reference.py (an independent reference")
    print("// of the generator); do not edit by hand.")
    print("#pragma once")
    print("#include <cstdint>")
    print("struct RandomReference {")
    print("    int32_t seed;")
    print("    uint32_t state[16];")
    print("    uint32_t draws[%d];" % DRAWS)
    print("    uint32_t oldDraws[%d];" % DRAWS)
    print("};")
    print("inline const RandomReference kRandomReference[] = {")
    for seed in SEEDS:
        g = Generator(seed)
        state = list(g.state)
        draws = [g.next() for _ in range(DRAWS)]
        old = Generator(seed, MASK_OLD)
        old_draws = [old.next() for _ in range(DRAWS)]
        seed_text = "INT32_MIN" if seed == -2147483648 else str(seed)
        print("    {%s,\n     %s,\n     %s,\n     %s}," % (seed_text, row(state), row(draws), row(old_draws)))
    print("};")
    # Random_Int and Random_Real draws after seed 42.
    g = Generator(42)
    ints = [g.next() % 6 for _ in range(10)]
    print("// Random_Int(6) (and Random_Int(-6)) ten times after seeding with 42.")
    print("inline const uint32_t kRandomInt6Seed42[] = {%s};" % ", ".join(str(v) for v in ints))


if __name__ == "__main__":
    main()
