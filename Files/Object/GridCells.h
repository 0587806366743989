// GridCells: the cells of a grid over the room, each a short list of
// entries, found by level, column and row. The cells of one level (the
// finest, where most of a world's instances are) sit in a dense window of
// the plane, an array of cell numbers row by row, which grows to hold new
// cells as long as it stays within a few times the number of cells in use;
// the other levels' cells, and that level's cells outside the window, are
// found through a hash table with linear probing. A cell is one record
// that holds its first few entries itself (a cache line for entries of up
// to 24 bytes), so that a search over neighbouring cells reads the
// window's rows and the cells, and further only for a crowded cell.
//
// Cost: finding a cell, O(1) (an array read inside the window); adding and
// dropping one, O(1) amortized (the window grows by doubling, moving the
// hashed cells it comes to cover). Memory: a record per cell in use, four
// bytes per square the window spans, two slots per hashed cell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

// A cell's entries: the first kInline in the cell, the rest beside it.
template <typename Entry, size_t kInline>
class CellEntries {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are moved as bytes");

public:
    CellEntries() = default;
    ~CellEntries() { std::free(m_more); }
    CellEntries(CellEntries&& other) noexcept { *this = std::move(other); }
    CellEntries& operator=(CellEntries&& other) noexcept {
        if (this == &other) return *this;
        std::free(m_more);
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_more = other.m_more;
        std::copy_n(other.m_inline, kInline, m_inline);
        other.m_count = other.m_capacity = 0;
        other.m_more = nullptr;
        return *this;
    }
    CellEntries(const CellEntries&) = delete;
    CellEntries& operator=(const CellEntries&) = delete;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    Entry& operator[](size_t k) { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
    const Entry& operator[](size_t k) const { return k < kInline ? m_inline[k] : m_more[k - kInline]; }
    Entry& back() { return (*this)[m_count - 1]; }
    void push_back(const Entry& e) {
        if (m_count >= kInline && m_count - kInline == m_capacity) {
            const uint32_t grown = m_capacity ? m_capacity * 2 : 4;
            void* more = std::realloc(m_more, sizeof(Entry) * grown);
            if (!more) throw std::bad_alloc();
            m_more = static_cast<Entry*>(more);
            m_capacity = grown;
        }
        (*this)[m_count++] = e;
    }
    void pop_back() { --m_count; }

private:
    uint32_t m_count = 0, m_capacity = 0;
    Entry* m_more = nullptr;
    Entry m_inline[kInline];
};

template <typename Entry, size_t kInline>
class GridCells {
public:
    using Entries = CellEntries<Entry, kInline>;

    // windowLevel: the level whose cells the window holds.
    explicit GridCells(uint32_t windowLevel) : m_windowLevel(windowLevel) {}

    int32_t Find(uint32_t level, int64_t cx, int64_t cy) const {
        if (level == m_windowLevel && InWindow(cx, cy)) return m_window[WindowIndex(cx, cy)];
        if (m_slots.empty()) return -1;
        const uint64_t key = Key(level, cx, cy);
        for (size_t s = Home(key);; s = (s + 1) & m_mask) {
            const Slot& slot = m_slots[s];
            if (slot.cell < 0 || slot.key == key) return slot.cell;
        }
    }

    int32_t FindOrAdd(uint32_t level, int64_t cx, int64_t cy) {
        if (level == m_windowLevel && !InWindow(cx, cy)) GrowWindow(cx, cy);
        if (level == m_windowLevel && InWindow(cx, cy)) {
            int32_t& at = m_window[WindowIndex(cx, cy)];
            if (at < 0) at = NewCell();
            return at;
        }
        if (2 * (m_hashed + 1) > m_slots.size()) Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
        const uint64_t key = Key(level, cx, cy);
        size_t s = Home(key);
        for (; m_slots[s].cell >= 0; s = (s + 1) & m_mask)
            if (m_slots[s].key == key) return m_slots[s].cell;
        const int32_t cell = NewCell();
        m_slots[s] = {key, cell};
        ++m_hashed;
        return cell;
    }

    // The cell at that place, now empty, leaves; its storage serves the
    // next cell made.
    void Drop(int32_t cell, uint32_t level, int64_t cx, int64_t cy) {
        if (level == m_windowLevel && InWindow(cx, cy)) {
            m_window[WindowIndex(cx, cy)] = -1;
        } else {
            size_t s = Home(Key(level, cx, cy));
            while (m_slots[s].cell != cell) s = (s + 1) & m_mask;
            Unslot(s);
            --m_hashed;
        }
        m_free.push_back(cell);
        --m_inUse;
    }

    Entries& CellEntriesOf(int32_t cell) { return m_cells[size_t(cell)]; }

    void Clear() {
        m_slots.clear();
        m_cells.clear();
        m_free.clear();
        m_window.clear();
        m_hashed = m_mask = 0;
        m_inUse = 0;
        m_x0 = m_y0 = 0;
        m_width = m_height = 0;
    }

private:
    struct Slot {
        uint64_t key;
        int32_t cell;  // -1: free
    };

    // Level, column and row in one word; the columns and rows of cells of
    // 32 pixels and more over the 32-bit plane fit in 29 bits each.
    static uint64_t Key(uint32_t level, int64_t cx, int64_t cy) {
        constexpr uint64_t kMask = (uint64_t(1) << 29) - 1;
        return (uint64_t(level) << 58) | ((uint64_t(cx) & kMask) << 29) | (uint64_t(cy) & kMask);
    }
    static uint32_t KeyLevel(uint64_t key) { return uint32_t(key >> 58); }
    static int64_t KeyColumn(uint64_t key) { return int64_t(key << 6) >> 35; }
    static int64_t KeyRow(uint64_t key) { return int64_t(key << 35) >> 35; }

    size_t Home(uint64_t key) const {
        key ^= key >> 31;
        key *= 0x9E3779B97F4A7C15ull;
        key ^= key >> 29;
        return size_t(key) & m_mask;
    }

    bool InWindow(int64_t cx, int64_t cy) const {
        return cx >= m_x0 && cy >= m_y0 && cx - m_x0 < m_width && cy - m_y0 < m_height;
    }
    size_t WindowIndex(int64_t cx, int64_t cy) const { return size_t(cy - m_y0) * size_t(m_width) + size_t(cx - m_x0); }

    int32_t NewCell() {
        ++m_inUse;
        if (!m_free.empty()) {
            const int32_t cell = m_free.back();
            m_free.pop_back();
            return cell;
        }
        m_cells.emplace_back();
        return int32_t(m_cells.size() - 1);
    }

    // Widens the window, doubling the side that must grow, to take in
    // (cx, cy) while it spans at most a few times the cells in use; the
    // hashed cells it comes to cover move into it.
    void GrowWindow(int64_t cx, int64_t cy) {
        int64_t x0 = m_x0, y0 = m_y0, w = m_width, h = m_height;
        if (w == 0) {
            x0 = cx - 8;
            y0 = cy - 8;
            w = h = 16;
        }
        while (cx < x0 || cx >= x0 + w) {
            if (cx < x0) x0 -= w;
            w *= 2;
        }
        while (cy < y0 || cy >= y0 + h) {
            if (cy < y0) y0 -= h;
            h *= 2;
        }
        const int64_t limit = std::max<int64_t>(65536, 16 * int64_t(m_inUse + 1));
        if (w * h > limit) return;
        std::vector<int32_t> window(size_t(w * h), -1);
        for (int64_t y = 0; y < m_height; ++y)
            std::copy_n(&m_window[size_t(y * m_width)], size_t(m_width),
                        &window[size_t((m_y0 - y0 + y) * w + (m_x0 - x0))]);
        m_window.swap(window);
        m_x0 = x0;
        m_y0 = y0;
        m_width = w;
        m_height = h;
        std::vector<Slot> moving;
        for (const Slot& slot : m_slots)
            if (slot.cell >= 0 && KeyLevel(slot.key) == m_windowLevel && InWindow(KeyColumn(slot.key), KeyRow(slot.key)))
                moving.push_back(slot);
        for (const Slot& slot : moving) {
            size_t s = Home(slot.key);
            while (m_slots[s].cell != slot.cell) s = (s + 1) & m_mask;
            Unslot(s);
            --m_hashed;
            m_window[WindowIndex(KeyColumn(slot.key), KeyRow(slot.key))] = slot.cell;
        }
    }

    // Empties the slot; later slots of its probe run move back into it.
    void Unslot(size_t s) {
        for (size_t next = (s + 1) & m_mask; m_slots[next].cell >= 0; next = (next + 1) & m_mask) {
            const size_t home = Home(m_slots[next].key);
            const bool between = s <= next ? (s < home && home <= next) : (s < home || home <= next);
            if (between) continue;
            m_slots[s] = m_slots[next];
            s = next;
        }
        m_slots[s].cell = -1;
    }

    void Rehash(size_t size) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(size, Slot{0, -1});
        m_mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.cell < 0) continue;
            size_t s = Home(slot.key);
            while (m_slots[s].cell >= 0) s = (s + 1) & m_mask;
            m_slots[s] = slot;
        }
    }

    uint32_t m_windowLevel;
    std::vector<Slot> m_slots;
    std::vector<Entries> m_cells;
    std::vector<int32_t> m_free;
    std::vector<int32_t> m_window;
    size_t m_hashed = 0, m_mask = 0, m_inUse = 0;
    int64_t m_x0 = 0, m_y0 = 0, m_width = 0, m_height = 0;
};
