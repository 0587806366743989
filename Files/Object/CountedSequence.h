// CountedSequence: the items of a list in its order, each marked live or
// not and carrying an id (what the list answers with), so that "the n-th
// live item's id" is found without a walk. The items sit in chunks of up
// to 64 (arrays of items and ids, a word of live bits each), the chunks
// in order, and a Fenwick tree over the chunks' live counts leads to the
// chunk that holds the n-th.
//
// The chunks' live words sit in one array beside the chunk list rather than
// in the chunks, and the ids in the chunks rather than only in the items,
// so that finding the n-th reads one line of one chunk and nothing else: in
// a long list every chunk or item touched is a cache miss. The owner tells
// the sequence when an item's id changes (SetId).
//
// Cost: the n-th live item O(log c) over the c chunks, then one chunk;
// insert before an item or at the end, erase, and a change of liveness
// O(64) within a chunk plus O(log c); a change of id O(64); and O(c) when
// a chunk splits (at most once every 32 insertions into it) or the emptied
// chunks are swept away (at most once for every c/2 chunks emptied). Each item records its chunk
// (ChunkField), which the sequence keeps up to date.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

struct CountedChunk {
    static constexpr int32_t kSize = 64;
    int32_t count;
    int32_t index;  // in the sequence's chunk list
    void* items[kSize];
    int32_t ids[kSize];
};

template <typename Item, CountedChunk* Item::*ChunkField>
class CountedSequence {
public:
    CountedSequence() = default;
    ~CountedSequence() {
        for (CountedChunk* c : m_chunks) delete c;
    }
    CountedSequence(const CountedSequence&) = delete;
    CountedSequence& operator=(const CountedSequence&) = delete;

    // Made from a walk of the list: walk(add) calls add(item, id, live) in
    // order.
    template <typename Walk>
    void Build(Walk walk) {
        for (CountedChunk* c : m_chunks) delete c;
        m_chunks.clear();
        m_live.clear();
        m_empty = 0;
        walk([this](Item* item, int32_t id, bool live) {
            if (m_chunks.empty() || m_chunks.back()->count == kFill) NewChunk(int32_t(m_chunks.size()));
            CountedChunk* c = m_chunks.back();
            Place(c, c->count, item, id, live);
        });
        Rebuild();
    }

    // Inserts item in front of before (at the end when before is null).
    void Insert(Item* item, int32_t id, Item* before, bool live) {
        CountedChunk* c = nullptr;
        int32_t at = 0;
        if (before) {
            c = before->*ChunkField;
            at = Find(c, before);
        } else if (!m_chunks.empty()) {
            c = m_chunks.back();
            at = c->count;
        }
        if (!c || (at == CountedChunk::kSize && c->count == CountedChunk::kSize)) {
            // At the end of a full chunk (or of nothing): a new chunk after it.
            c = NewChunk(c ? c->index + 1 : 0);
            at = 0;
            Rebuild();
        } else if (c->count == CountedChunk::kSize) {
            c = Split(c, at);
        }
        std::memmove(&c->items[at + 1], &c->items[at], sizeof(void*) * size_t(c->count - at));
        std::memmove(&c->ids[at + 1], &c->ids[at], sizeof(int32_t) * size_t(c->count - at));
        const uint64_t below = at == 0 ? 0 : (~uint64_t(0) >> (64 - at));
        uint64_t& bits = Live(c);
        bits = (bits & below) | ((bits & ~below) << 1);
        Place(c, at, item, id, live);
        if (live) Add(c->index, 1);
    }

    void Erase(Item* item) {
        CountedChunk* c = item->*ChunkField;
        const int32_t at = Find(c, item);
        uint64_t& bits = Live(c);
        const bool live = (bits >> at) & 1;
        std::memmove(&c->items[at], &c->items[at + 1], sizeof(void*) * size_t(c->count - at - 1));
        std::memmove(&c->ids[at], &c->ids[at + 1], sizeof(int32_t) * size_t(c->count - at - 1));
        const uint64_t below = at == 0 ? 0 : (~uint64_t(0) >> (64 - at));
        bits = (bits & below) | ((bits >> 1) & ~below);
        --c->count;
        item->*ChunkField = nullptr;
        if (live) Add(c->index, -1);
        if (c->count == 0 && ++m_empty * 2 > int32_t(m_chunks.size())) Sweep();
    }

    void SetLive(Item* item, bool live) {
        CountedChunk* c = item->*ChunkField;
        const uint64_t bit = uint64_t(1) << Find(c, item);
        uint64_t& bits = Live(c);
        if (((bits & bit) != 0) == live) return;
        bits ^= bit;
        Add(c->index, live ? 1 : -1);
    }

    void SetId(Item* item, int32_t id) {
        CountedChunk* c = item->*ChunkField;
        c->ids[Find(c, item)] = id;
    }

    // The n-th live item's id from 0 into id; false past the last.
    bool NthLive(int32_t n, int32_t& id) const {
        if (n < 0 || m_chunks.empty()) return false;
        // The Fenwick descent: the last chunk whose live items before it
        // number at most n.
        int32_t at = 0, left = n;
        for (int32_t step = int32_t(std::bit_floor(m_tree.size())); step > 0; step >>= 1)
            if (at + step <= int32_t(m_tree.size()) && m_tree[size_t(at + step - 1)] <= left) {
                at += step;
                left -= m_tree[size_t(at - 1)];
            }
        if (at >= int32_t(m_chunks.size())) return false;
        uint64_t bits = m_live[size_t(at)];
        for (; left > 0; --left) bits &= bits - 1;
        if (bits == 0) return false;
        id = m_chunks[size_t(at)]->ids[std::countr_zero(bits)];
        return true;
    }

private:
    // A chunk built or split is left this full, with room to grow.
    static constexpr int32_t kFill = 48;

    CountedChunk* NewChunk(int32_t index) {
        auto* c = new CountedChunk;
        c->count = 0;
        c->index = index;
        m_chunks.insert(m_chunks.begin() + index, c);
        m_live.insert(m_live.begin() + index, 0);
        for (size_t k = size_t(index) + 1; k < m_chunks.size(); ++k) m_chunks[k]->index = int32_t(k);
        return c;
    }

    void Place(CountedChunk* c, int32_t at, Item* item, int32_t id, bool live) {
        c->items[at] = item;
        c->ids[at] = id;
        if (live) Live(c) |= uint64_t(1) << at;
        ++c->count;
        item->*ChunkField = c;
    }

    static int32_t Find(const CountedChunk* c, const Item* item) {
        int32_t at = 0;
        while (c->items[at] != item) ++at;
        return at;
    }

    // Splits a full chunk in halves; answers the one where position at now
    // lies (at is made relative to it).
    CountedChunk* Split(CountedChunk* c, int32_t& at) {
        constexpr int32_t kHalf = CountedChunk::kSize / 2;
        CountedChunk* upper = NewChunk(c->index + 1);
        std::memcpy(upper->items, &c->items[kHalf], sizeof(void*) * kHalf);
        std::memcpy(upper->ids, &c->ids[kHalf], sizeof(int32_t) * kHalf);
        Live(upper) = Live(c) >> kHalf;
        upper->count = kHalf;
        for (int32_t k = 0; k < kHalf; ++k) static_cast<Item*>(upper->items[k])->*ChunkField = upper;
        Live(c) &= (uint64_t(1) << kHalf) - 1;
        c->count = kHalf;
        Rebuild();
        if (at <= kHalf) return c;
        at -= kHalf;
        return upper;
    }

    void Sweep() {
        size_t kept = 0;
        for (CountedChunk* c : m_chunks) {
            if (c->count == 0) {
                delete c;
                continue;
            }
            m_live[kept] = m_live[size_t(c->index)];
            c->index = int32_t(kept);
            m_chunks[kept++] = c;
        }
        m_chunks.resize(kept);
        m_live.resize(kept);
        m_empty = 0;
        Rebuild();
    }

    // The Fenwick tree over the chunks' live counts, in O(c).
    void Rebuild() {
        m_tree.assign(m_chunks.size(), 0);
        for (size_t k = 0; k < m_chunks.size(); ++k) {
            m_tree[k] += std::popcount(m_live[k]);
            const size_t parent = k | (k + 1);
            if (parent < m_tree.size()) m_tree[parent] += m_tree[k];
        }
    }

    uint64_t& Live(const CountedChunk* c) { return m_live[size_t(c->index)]; }

    void Add(int32_t index, int32_t delta) {
        for (size_t k = size_t(index); k < m_tree.size(); k |= k + 1) m_tree[k] += delta;
    }

    std::vector<CountedChunk*> m_chunks;
    std::vector<uint64_t> m_live;  // per chunk, bit k: its items[k] is live
    std::vector<int32_t> m_tree;
    int32_t m_empty = 0;
};
