#include "Files/Support/DS_MapPositions.h"

#include <utility>

int32_t DsMapPositions::NewNode(void* entry) {
    // xorshift: priorities need only be spread, not secret.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    const Node node{entry, kNone, kNone, kNone, 1, m_seed};
    if (!m_free.empty()) {
        const int32_t slot = m_free.back();
        m_free.pop_back();
        m_nodes[size_t(slot)] = node;
        return slot;
    }
    m_nodes.push_back(node);
    return int32_t(m_nodes.size() - 1);
}

void DsMapPositions::Reserve(int32_t count) {
    // With room to grow, so that the entries added after the build do not
    // copy the whole array at once.
    m_nodes.reserve(size_t(count) + size_t(count) / 4 + 16);
    m_ends.reserve(size_t(count));
}

// A node's subtree is the run of entries around it whose priorities are
// below its own: from after the last earlier one at or above it to before
// the first later one above it. The right spine holds the nodes still
// waiting for a later one above them.
int32_t DsMapPositions::Append(void* entry) {
    const int32_t n = NewNode(entry);
    m_ends.push_back(kNone);
    int32_t last = kNone;
    while (!m_spine.empty() && m_nodes[size_t(m_spine.back())].priority < m_nodes[size_t(n)].priority) {
        last = m_spine.back();
        m_ends[size_t(last)] = n;
        m_spine.pop_back();
    }
    Node& node = m_nodes[size_t(n)];
    node.left = last;
    if (last != kNone) m_nodes[size_t(last)].parent = n;
    node.parent = m_spine.empty() ? kNone : m_spine.back();
    if (node.parent != kNone) m_nodes[size_t(node.parent)].right = n;
    // Until Finish: the slot before the node's subtree.
    node.size = node.parent;
    m_spine.push_back(n);
    return n;
}

void DsMapPositions::Finish() {
    const int32_t count = int32_t(m_nodes.size());
    for (int32_t n = 0; n < count; ++n) {
        Node& node = m_nodes[size_t(n)];
        const int32_t end = m_ends[size_t(n)] == kNone ? count : m_ends[size_t(n)];
        node.size = end - node.size - 1;
    }
    m_root = m_spine.empty() ? kNone : m_spine.front();
    m_spine = {};
    m_ends = {};
}

void DsMapPositions::Replace(int32_t parent, int32_t old, int32_t now) {
    if (now != kNone) m_nodes[size_t(now)].parent = parent;
    if (parent == kNone) {
        m_root = now;
        return;
    }
    Node& p = m_nodes[size_t(parent)];
    (p.left == old ? p.left : p.right) = now;
}

void DsMapPositions::RotateUp(int32_t n) {
    Node& x = m_nodes[size_t(n)];
    const int32_t up = x.parent;
    Node& p = m_nodes[size_t(up)];
    const int32_t grand = p.parent;
    if (p.left == n) {
        p.left = x.right;
        if (x.right != kNone) m_nodes[size_t(x.right)].parent = up;
        x.right = up;
    } else {
        p.right = x.left;
        if (x.left != kNone) m_nodes[size_t(x.left)].parent = up;
        x.left = up;
    }
    p.parent = n;
    Replace(grand, up, n);
    p.size = SizeOf(p.left) + SizeOf(p.right) + 1;
    x.size = SizeOf(x.left) + SizeOf(x.right) + 1;
}

int32_t DsMapPositions::InsertAfter(int32_t after, void* entry) {
    const int32_t n = NewNode(entry);
    if (m_root == kNone) {
        m_root = n;
        return n;
    }
    // The new entry hangs where the one after `after` would look first: as
    // its right child, or as the left child of the first entry after it.
    int32_t at = after == kNone ? m_root : m_nodes[size_t(after)].right;
    bool left = true;
    if (at == kNone) {
        at = after;
        left = false;
    } else {
        while (m_nodes[size_t(at)].left != kNone) at = m_nodes[size_t(at)].left;
    }
    (left ? m_nodes[size_t(at)].left : m_nodes[size_t(at)].right) = n;
    m_nodes[size_t(n)].parent = at;
    for (int32_t p = at; p != kNone; p = m_nodes[size_t(p)].parent) ++m_nodes[size_t(p)].size;
    while (m_nodes[size_t(n)].parent != kNone &&
           m_nodes[size_t(m_nodes[size_t(n)].parent)].priority < m_nodes[size_t(n)].priority)
        RotateUp(n);
    return n;
}

void DsMapPositions::Remove(int32_t slot) {
    // Turned down below the child of higher priority until it has at most
    // one child, which takes its place.
    for (;;) {
        const Node& x = m_nodes[size_t(slot)];
        if (x.left == kNone || x.right == kNone) break;
        RotateUp(m_nodes[size_t(x.left)].priority > m_nodes[size_t(x.right)].priority ? x.left : x.right);
    }
    const Node& x = m_nodes[size_t(slot)];
    const int32_t parent = x.parent;
    Replace(parent, slot, x.left != kNone ? x.left : x.right);
    for (int32_t p = parent; p != kNone; p = m_nodes[size_t(p)].parent) --m_nodes[size_t(p)].size;
    m_free.push_back(slot);
}

void* DsMapPositions::At(int32_t position) const {
    if (position < 0 || position >= SizeOf(m_root)) return nullptr;
    int32_t n = m_root;
    for (;;) {
        const Node& node = m_nodes[size_t(n)];
        const int32_t before = SizeOf(node.left);
        if (position < before) {
            n = node.left;
        } else if (position == before) {
            return node.entry;
        } else {
            position -= before + 1;
            n = node.right;
        }
    }
}
