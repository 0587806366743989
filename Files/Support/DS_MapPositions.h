// Where each entry of a map stands in its iteration order, so that the
// debugger can page a map at any position: a treap over the entries in that
// order, each node counting the entries beneath it, held in one array and
// addressed by slot. The map makes it at its first positional lookup (a
// step per entry) and from then on tells it of each entry linked in after
// another and each entry unlinked, until the map is emptied. A lookup, a
// link and an unlink each cost O(log n) expected; a map that is never
// paged keeps none of it.
#pragma once

#include <cstdint>
#include <vector>

class DsMapPositions {
public:
    static constexpr int32_t kNone = -1;

    // Building: room for the count of entries, the map's entries in order,
    // then Finish. Each Append answers the slot the entry has from then on.
    void Reserve(int32_t count);
    int32_t Append(void* entry);
    void Finish();

    // An entry linked in right after the one in slot after (kNone: first).
    int32_t InsertAfter(int32_t after, void* entry);
    void Remove(int32_t slot);
    // The entry at that position of the order; null outside it.
    void* At(int32_t position) const;

private:
    struct Node {
        void* entry;
        int32_t left, right, parent;
        int32_t size;  // the entries of the subtree
        uint32_t priority;
    };
    int32_t SizeOf(int32_t n) const { return n == kNone ? 0 : m_nodes[size_t(n)].size; }
    int32_t NewNode(void* entry);
    // Turns n above its parent, keeping the order.
    void RotateUp(int32_t n);
    void Replace(int32_t parent, int32_t old, int32_t now);

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_free;
    int32_t m_root = kNone;
    uint32_t m_seed = 0x9E3779B9u;
    // While building: the right spine, and the slot that ends each node's
    // run of smaller priorities (its subtree ends just before it).
    std::vector<int32_t> m_spine, m_ends;
};
