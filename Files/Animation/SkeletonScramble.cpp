/*
 * Combines a buffer in place, byte by byte, with a key stream that restarts at the current rule's
 * seed on each call.
 */
#include "Files/Animation/SkeletonScramble.h"

namespace {

// The package writer's rule: a full-period step through all 256 keys.
uint8_t Step(uint8_t key) { return uint8_t(key * 5u + 0x3Bu); }
uint8_t Xor(uint8_t data, uint8_t key) { return uint8_t(data ^ key); }

constexpr SkeletonScrambleRule kWriterRule = {0xA7, Step, Xor, Xor};
const SkeletonScrambleRule* g_Rule = &kWriterRule;

template <typename Combine>
void Run(uint8_t* bytes, size_t length, Combine combine) {
    uint8_t key = g_Rule->seed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = combine(bytes[i], key);
        // The built-in rule's keys begin 0xA7, 0x7E, 0xB1, because each step wraps at 256.
        key = g_Rule->step(key);
    }
}

}  // namespace

// Just the pointer is kept, so a caller's rule must outlive its use.
void SkeletonScramble_SetRule(const SkeletonScrambleRule* rule) { g_Rule = rule ? rule : &kWriterRule; }
void SkeletonScramble_Unscramble(uint8_t* bytes, size_t length) { Run(bytes, length, g_Rule->unscramble); }
void SkeletonScramble_Scramble(uint8_t* bytes, size_t length) { Run(bytes, length, g_Rule->scramble); }
