// The runner's one pseudo-random generator (a WELL512-type generator shared
// by every builtin that draws random numbers) and the plain conversions
// between byte strings and 16-bit strings. Main thread only.
#pragma once

#include <cstdint>

// Records the seed and refills the 16 state words from it; returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The last seed given (what random_get_seed reads).
int32_t Random_GetSeed();
// true: the old mixing mask 0xDA442D20; false: 0xDA442D24.
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// x × (draw / 2^32): in [0, x) for positive x.
double Random_Real(double x);
// The draw modulo |n|. n = 0 (an empty range) gives 0; the draw is still made.
uint32_t Random_Int(int32_t n);

// The generator's words and index, for tests and diagnostics.
struct RandomState {
    uint32_t words[16];
    int32_t index;
    int32_t seed;
    uint32_t mask;
};
RandomState Random_GetState();

