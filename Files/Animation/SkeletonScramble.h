// Skeleton texts inside packages are stored scrambled: each byte is
// combined with a key byte from a one-byte generator that starts at a seed
// and steps after every byte, afresh for each text. The rule belongs to
// the tool that writes packages; it is replaceable so that packages from
// another writer can be read.
#pragma once

#include <cstddef>
#include <cstdint>

struct SkeletonScrambleRule {
    uint8_t seed;
    uint8_t (*step)(uint8_t key);
    uint8_t (*unscramble)(uint8_t data, uint8_t key);
    uint8_t (*scramble)(uint8_t data, uint8_t key);
};

// Null restores the package writer's own rule.
void SkeletonScramble_SetRule(const SkeletonScrambleRule* rule);
void SkeletonScramble_Unscramble(uint8_t* bytes, size_t length);
void SkeletonScramble_Scramble(uint8_t* bytes, size_t length);
