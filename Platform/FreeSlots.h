// FreeSlots: which slots of a table are free, for tables that hand out their
// lowest free slot. A bitmap of the slots with a summary above it: bit i of
// the bottom level is slot i, and bit j of each level above is set while
// word j of the level below has any bit set, up to a level of one word.
// Marking a slot and finding the lowest free one each touch one word a
// level: three levels for 262,144 slots, four for 16 million. Slots past
// the count the table was grown to are never free.
#pragma once

#include <cstdint>
#include <vector>

class FreeSlots {
public:
    int32_t Count() const { return m_count; }

    // The table now has count slots (never fewer); the new ones are taken.
    void Grow(int32_t count) {
        if (count <= m_count) return;
        m_count = count;
        size_t words = (size_t(count) + 63) / 64;
        for (size_t level = 0;; ++level) {
            const bool made = level == m_levels.size();
            if (made) m_levels.emplace_back();
            m_levels[level].resize(words, 0);
            // A new level above sums up the whole level below it.
            if (made && level > 0)
                for (size_t j = 0; j < m_levels[level - 1].size(); ++j)
                    if (m_levels[level - 1][j] != 0) m_levels[level][j / 64] |= uint64_t(1) << (j % 64);
            if (words == 1) break;
            words = (words + 63) / 64;
        }
    }

    void SetFree(int32_t slot, bool free) {
        if (slot < 0 || slot >= m_count) return;
        size_t index = size_t(slot);
        for (std::vector<uint64_t>& level : m_levels) {
            uint64_t& word = level[index / 64];
            const bool wasEmpty = word == 0;
            const uint64_t bit = uint64_t(1) << (index % 64);
            word = free ? word | bit : word & ~bit;
            // The levels above change only when this word starts or stops
            // holding a free slot.
            if (wasEmpty == (word == 0)) return;
            index /= 64;
        }
    }

    // The lowest free slot, or -1 when none is.
    int32_t Lowest() const {
        if (m_levels.empty() || m_levels.back()[0] == 0) return -1;
        size_t index = 0;
        for (size_t level = m_levels.size(); level-- > 0;)
            index = index * 64 + size_t(__builtin_ctzll(m_levels[level][index]));
        return int32_t(index);
    }

    void Clear() {
        m_levels.clear();
        m_count = 0;
    }

private:
    std::vector<std::vector<uint64_t>> m_levels;  // the bottom level first
    int32_t m_count = 0;
};
