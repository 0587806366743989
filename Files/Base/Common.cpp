#include "Files/Base/Common.h"

#include <cstring>

namespace {

constexpr uint32_t kMask = 0xDA442D24u;
constexpr uint32_t kOldMask = 0xDA442D20u;

struct Generator {
    uint32_t state[16];
    int32_t index;
    int32_t seed;
    uint32_t mask;
};

// Each word is a 15-bit value made from the previous word (not from the
// full linear-congruential state), as the runner has always seeded.
constexpr void Seed(Generator& g, int32_t seed) {
    g.seed = seed;
    uint32_t v = static_cast<uint32_t>(seed);
    for (int k = 0; k < 16; ++k) {
        v = ((v * 214013u + 2531011u) >> 16) & 0x7FFFu;
        g.state[k] = v;
    }
    g.index = 0;
}

constexpr Generator SeededWithZero() {
    Generator g{};
    g.mask = kMask;
    Seed(g, 0);
    return g;
}

// Seeded with 0 before any other static initialiser can draw.
constinit Generator g_random = SeededWithZero();

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
    Seed(g_random, seed);
    return seed;
}

int32_t Random_GetSeed() { return g_random.seed; }

void Random_UseOldVersion(bool old) { g_random.mask = old ? kOldMask : kMask; }

uint32_t Random_Next() {
    uint32_t* s = g_random.state;
    uint32_t i = static_cast<uint32_t>(g_random.index) & 15u;
    uint32_t a = s[i];
    uint32_t c = s[(i - 3) & 15u];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    uint32_t c2 = s[(i - 7) & 15u];
    c2 ^= c2 >> 11;
    uint32_t n = b ^ c2;
    s[i] = n;
    uint32_t d = n ^ ((n << 5) & g_random.mask);
    i = (i - 1) & 15u;
    uint32_t f = s[i];
    g_random.index = static_cast<int32_t>(i);
    s[i] = f ^ b ^ d ^ (f << 2) ^ (b << 18) ^ (c2 << 28);
    return s[i];
}

double Random_Real(double x) { return x * (static_cast<double>(Random_Next()) / 4294967296.0); }

uint32_t Random_Int(int32_t n) {
    uint32_t draw = Random_Next();
    // |n| as an unsigned value, so that INT32_MIN gives 2^31.
    uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return range == 0 ? 0u : draw % range;
}

RandomState Random_GetState() {
    RandomState r{};
    std::memcpy(r.words, g_random.state, sizeof r.words);
    r.index = g_random.index;
    r.seed = g_random.seed;
    r.mask = g_random.mask;
    return r;
}
