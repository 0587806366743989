/*
 * Keeps an indexed sequence of moments in a tree whose inner nodes cache a count and a last time
 * for each child. Index access and edits go down by subtracting counts, while time searches go
 * down by comparing last times. An edit updates the caches on its way back up, so a parent is
 * described after its child has settled. Insert and Erase correct m_descents from the old tree
 * first, then change the tree and its height. The time lookups read m_descents to choose between
 * the tree and a plain walk.
 */
#include "Files/timeline/TimeLineMoments.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kLeafMoments = 64;
// Also sets the refill threshold below, 64 / 4 = 16, which is applied to leaves as well as inner
// nodes.
constexpr int32_t kFanout = 64;
// A node other than the root that falls below this many entries after a
// removal takes entries from a neighbour or joins it.
constexpr int32_t kFewest = kFanout / 4;

}  // namespace

// size: the moments of a leaf, or the children of an inner node. Each
// array has one place over, which a node fills just before it splits.
struct TimeLineMoments::Node {
    int32_t size;
    // Decides which cast applies. The nodes have no virtual functions and no constructors run for
    // them, since they are made from raw memory and shifted with memcpy and memmove.
    bool leaf;
};

struct TimeLineMoments::Leaf : Node {
    TimeLineMoment moments[kLeafMoments + 1];
};

struct TimeLineMoments::Inner : Node {
    int32_t counts[kFanout + 1];     // moments under each child
    int32_t lastTimes[kFanout + 1];  // the time of each child's last moment
    Node* children[kFanout + 1];
};

// The node operations, each on one node and its children.
struct TimeLineMoments::Tree {
    using N = Node;
    using L = Leaf;
    using I = Inner;

    // These casts check nothing; the caller must have looked at the leaf flag first.
    static L* AsLeaf(N* n) { return static_cast<L*>(n); }
    static I* AsInner(N* n) { return static_cast<I*>(n); }
    static const L* AsLeaf(const N* n) { return static_cast<const L*>(n); }
    static const I* AsInner(const N* n) { return static_cast<const I*>(n); }

    // Only the header is set. Entries at size and beyond hold nothing meaningful, so every reader
    // has to stop at size.
    static L* NewLeaf() {
        L* l = static_cast<L*>(MEM_ALLOC(sizeof(L)));
        l->size = 0;
        l->leaf = true;
        return l;
    }
    static I* NewInner() {
        I* in = static_cast<I*>(MEM_ALLOC(sizeof(I)));
        in->size = 0;
        in->leaf = false;
        return in;
    }
    // Releases the nodes alone; events that moments still point to are not touched.
    static void Free(N* n) {
        if (!n->leaf) {
            I* in = AsInner(n);
            for (int32_t c = 0; c < in->size; ++c) Free(in->children[c]);
        }
        MEM_FREE(n);
    }

    // An empty node answers the lowest time, so it never holds a search up.
    static int32_t LastTime(const N* n) {
        if (n->size == 0) return INT32_MIN;
        // This is the time of the final entry, not the largest time, so for moments out of order
        // it is no upper bound.
        return n->leaf ? AsLeaf(n)->moments[n->size - 1].time : AsInner(n)->lastTimes[n->size - 1];
    }
    static int32_t Total(const N* n) {
        if (n->leaf) return n->size;
        const I* in = AsInner(n);
        // Adds up the cached counts of the direct children instead of visiting the whole subtree,
        // so those must be up to date before a parent is described.
        int32_t total = 0;
        for (int32_t c = 0; c < in->size; ++c) total += in->counts[c];
        return total;
    }
    static void Describe(I* in, int32_t c) {
        in->counts[c] = Total(in->children[c]);
        in->lastTimes[c] = LastTime(in->children[c]);
    }

    // Moves count entries of src from index from to dst at index to
    // (dst's entries from there move up; src's later ones move down).
    static void Move(N* src, int32_t from, N* dst, int32_t to, int32_t count) {
        // Both nodes must be of the same kind, and distinct because memcpy does not allow overlap.
        // The caller makes sure that dst has room for count more entries.
        if (count <= 0) return;
        if (src->leaf) {
            L* s = AsLeaf(src);
            L* d = AsLeaf(dst);
            std::memmove(&d->moments[to + count], &d->moments[to], sizeof(TimeLineMoment) * size_t(d->size - to));
            std::memcpy(&d->moments[to], &s->moments[from], sizeof(TimeLineMoment) * size_t(count));
            std::memmove(&s->moments[from], &s->moments[from + count],
                         sizeof(TimeLineMoment) * size_t(s->size - from - count));
        } else {
            I* s = AsInner(src);
            I* d = AsInner(dst);
            const size_t later = size_t(d->size - to), left = size_t(s->size - from - count);
            std::memmove(&d->counts[to + count], &d->counts[to], sizeof(int32_t) * later);
            std::memmove(&d->lastTimes[to + count], &d->lastTimes[to], sizeof(int32_t) * later);
            std::memmove(&d->children[to + count], &d->children[to], sizeof(N*) * later);
            std::memcpy(&d->counts[to], &s->counts[from], sizeof(int32_t) * size_t(count));
            std::memcpy(&d->lastTimes[to], &s->lastTimes[from], sizeof(int32_t) * size_t(count));
            std::memcpy(&d->children[to], &s->children[from], sizeof(N*) * size_t(count));
            std::memmove(&s->counts[from], &s->counts[from + count], sizeof(int32_t) * left);
            std::memmove(&s->lastTimes[from], &s->lastTimes[from + count], sizeof(int32_t) * left);
            std::memmove(&s->children[from], &s->children[from + count], sizeof(N*) * left);
        }
        // The sizes change last, because the tail lengths used above are worked out from the old
        // ones.
        dst->size += count;
        src->size -= count;
    }

    // A node one over its capacity gives its upper entries to a new right
    // sibling: half of them, or only the last when it was just appended
    // there, so that moments added in time order fill their nodes.
    static N* Split(N* n, bool appended) {
        N* right = n->leaf ? static_cast<N*>(NewLeaf()) : static_cast<N*>(NewInner());
        // A full leaf reaches 65 entries. A middle insertion keeps 32 and moves 33, while an
        // append keeps 64 and moves 1. That single entry may stay below kFewest, since only
        // removals trigger rebalancing.
        const int32_t keep = appended ? n->size - 1 : n->size / 2;
        Move(n, keep, right, 0, n->size - keep);
        return right;
    }

    // An inner node with 64 children may take a 65th here, using the spare place; InsertInto then
    // splits it.
    static void InsertChild(I* in, int32_t c, N* child) {
        const size_t later = size_t(in->size - c);
        std::memmove(&in->counts[c + 1], &in->counts[c], sizeof(int32_t) * later);
        std::memmove(&in->lastTimes[c + 1], &in->lastTimes[c], sizeof(int32_t) * later);
        std::memmove(&in->children[c + 1], &in->children[c], sizeof(N*) * later);
        in->children[c] = child;
        ++in->size;
        Describe(in, c);
    }

    // Answers the new right sibling when the node split, else null.
    static N* InsertInto(N* n, int32_t index, const TimeLineMoment& moment) {
        if (n->leaf) {
            L* l = AsLeaf(n);
            std::memmove(&l->moments[index + 1], &l->moments[index], sizeof(TimeLineMoment) * size_t(l->size - index));
            l->moments[index] = moment;
            ++l->size;
            // size has already grown, so index equals size - 1 exactly when the moment went in at
            // the end.
            return l->size > kLeafMoments ? Split(l, index == l->size - 1) : nullptr;
        }
        I* in = AsInner(n);
        // An index equal to a child's count stays in that child as an append. With counts 10 and
        // 20, index 10 goes to the end of child 0 and index 11 becomes index 1 of child 1. The
        // last child takes whatever remains.
        int32_t c = 0;
        while (c < in->size - 1 && index > in->counts[c]) index -= in->counts[c++];
        N* right = InsertInto(in->children[c], index, moment);
        if (!right) {
            ++in->counts[c];
            in->lastTimes[c] = LastTime(in->children[c]);
            return nullptr;
        }
        // Child c gave entries away in the split, so its count is taken afresh rather than raised
        // by one.
        Describe(in, c);
        InsertChild(in, c + 1, right);
        return in->size > kFanout ? Split(in, c + 1 == in->size - 1) : nullptr;
    }

    // Child c has fallen below the fewest entries: it joins a neighbour
    // when both fit in one node, else the two share their entries evenly.
    static void Rebalance(I* in, int32_t c) {
        if (in->size < 2) {
            Describe(in, c);
            return;
        }
        // Pairs c with its right neighbour, or with its left one when c is the last child. Of 5
        // children, c = 2 gives the pair 2 and 3, and c = 4 gives 3 and 4.
        const int32_t a = c + 1 < in->size ? c : c - 1;
        N* left = in->children[a];
        N* right = in->children[a + 1];
        const int32_t capacity = left->leaf ? kLeafMoments : kFanout;
        const int32_t total = left->size + right->size;
        if (total <= capacity) {
            Move(right, 0, left, left->size, right->size);
            // Frees the emptied node only. Tree::Free is not wanted here, as any children it had
            // now belong to left.
            MEM_FREE(right);
            const size_t later = size_t(in->size - a - 2);
            std::memmove(&in->counts[a + 1], &in->counts[a + 2], sizeof(int32_t) * later);
            std::memmove(&in->lastTimes[a + 1], &in->lastTimes[a + 2], sizeof(int32_t) * later);
            std::memmove(&in->children[a + 1], &in->children[a + 2], sizeof(N*) * later);
            --in->size;
            Describe(in, a);
            return;
        }
        // With 15 entries on the left and 60 on the right, the total is 75 and half is 37, so 22
        // move left and the nodes end with 37 and 38.
        const int32_t half = total / 2;
        if (left->size < half) Move(right, 0, left, left->size, half - left->size);
        else Move(left, half, right, 0, left->size - half);
        Describe(in, a);
        Describe(in, a + 1);
    }

    static TimeLineMoment EraseFrom(N* n, int32_t index) {
        if (n->leaf) {
            L* l = AsLeaf(n);
            // Copied out first, because the shift below overwrites this place.
            const TimeLineMoment out = l->moments[index];
            std::memmove(&l->moments[index], &l->moments[index + 1],
                         sizeof(TimeLineMoment) * size_t(l->size - index - 1));
            --l->size;
            return out;
        }
        I* in = AsInner(n);
        // Unlike insertion, an index equal to a child's count moves on to the next child, since it
        // must name an existing moment. With counts 10 and 20, index 10 is the first moment of
        // child 1.
        int32_t c = 0;
        while (index >= in->counts[c]) index -= in->counts[c++];
        const TimeLineMoment out = EraseFrom(in->children[c], index);
        --in->counts[c];
        // Rebalance may merge child c away and describes the children it leaves, so children[c] is
        // read afterwards only when no rebalancing took place.
        if (in->children[c]->size < kFewest) Rebalance(in, c);
        else in->lastTimes[c] = LastTime(in->children[c]);
        return out;
    }
};

// The reference holds until the next Insert, Erase or Clear, which may shift the entries or free
// the node.
TimeLineMoment& TimeLineMoments::At(int32_t index) {
    return const_cast<TimeLineMoment&>(static_cast<const TimeLineMoments*>(this)->At(index));
}

const TimeLineMoment& TimeLineMoments::At(int32_t index) const {
    const Node* n = m_root;
    while (!n->leaf) {
        const Inner* in = static_cast<const Inner*>(n);
        int32_t c = 0;
        while (index >= in->counts[c]) index -= in->counts[c++];
        n = in->children[c];
    }
    return static_cast<const Leaf*>(n)->moments[index];
}

int32_t TimeLineMoments::DescentsAround(int32_t before, int32_t after) const {
    // A missing neighbour at either end counts as no descent, which spares the callers a special
    // case. The two indices need not be adjacent: Erase passes the pair that will meet once the
    // moment between them is gone.
    if (before < 0 || after >= m_count) return 0;
    return At(before).time > At(after).time ? 1 : 0;
}

void TimeLineMoments::Insert(int32_t index, const TimeLineMoment& moment) {
    // The pair the moment comes between gives way to two pairs with it.
    if (m_count > 0) {
        // Read before the tree changes, while index still names the moment that will follow the
        // new one. Putting 40 between 10 and 30 takes away no descent and adds one, for 40 before
        // 30.
        m_descents -= DescentsAround(index - 1, index);
        if (index > 0 && At(index - 1).time > moment.time) ++m_descents;
        if (index < m_count && moment.time > At(index).time) ++m_descents;
    }
    if (!m_root) m_root = Tree::NewLeaf();
    if (Node* right = Tree::InsertInto(m_root, index, moment)) {
        // The old root and its new sibling go under a fresh root, which is the only way the tree
        // gains a level.
        Inner* top = Tree::NewInner();
        top->children[0] = m_root;
        top->size = 1;
        Tree::Describe(top, 0);
        Tree::InsertChild(top, 1, right);
        m_root = top;
    }
    ++m_count;
}

TimeLineMoment TimeLineMoments::Erase(int32_t index) {
    // Both pairs around the moment vanish and its neighbours form a new one. Erasing 40 from 10,
    // 40, 30 takes away one descent and adds none, so the tree searches apply again.
    m_descents -= DescentsAround(index - 1, index) + DescentsAround(index, index + 1);
    m_descents += DescentsAround(index - 1, index + 1);
    const TimeLineMoment out = Tree::EraseFrom(m_root, index);
    --m_count;
    // A root with a single child adds a level for nothing. The child is read before the old root
    // is freed, and the loop goes on in case the child is also such a node.
    while (!m_root->leaf && m_root->size == 1) {
        Node* only = static_cast<Inner*>(m_root)->children[0];
        MEM_FREE(m_root);
        m_root = only;
    }
    // Frees the last empty node, so m_root is null again whenever there are no moments.
    if (m_count == 0) Clear();
    return out;
}

void TimeLineMoments::Clear() {
    if (m_root) Tree::Free(m_root);
    m_root = nullptr;
    m_count = 0;
    m_descents = 0;
}

template <typename Above>
int32_t TimeLineMoments::FirstWhere(Above above) const {
    const Node* n = m_root;
    if (!n) return 0;
    int32_t base = 0;
    while (!n->leaf) {
        const Inner* in = static_cast<const Inner*>(n);
        const int32_t* times = in->lastTimes;
        // Finds the first child whose last time passes the test; the children before it are
        // skipped and their counts added to base. With last times 20, 50 and 90, a search for 35
        // or above enters child 1. The test is negated because partition_point expects the entries
        // that satisfy its predicate to come first.
        const int32_t c =
            int32_t(std::partition_point(times, times + in->size, [&](int32_t t) { return !above(t); }) - times);
        // Below the root a node's last time is the one its parent chose it by.
        if (c == in->size) return m_count;
        for (int32_t k = 0; k < c; ++k) base += in->counts[k];
        n = in->children[c];
    }
    const Leaf* leaf = static_cast<const Leaf*>(n);
    const TimeLineMoment* found = std::partition_point(leaf->moments, leaf->moments + leaf->size,
                                                       [&](const TimeLineMoment& m) { return !above(m.time); });
    return base + int32_t(found - leaf->moments);
}

template <typename Match>
int32_t TimeLineMoments::FirstMatch(Match match) const {
    // Each At descends from the root, so this costs more than a plain array walk.
    for (int32_t i = 0; i < m_count; ++i)
        if (match(At(i).time)) return i;
    return m_count;
}

int32_t TimeLineMoments::FindTime(int32_t x) const {
    if (!InTimeOrder()) {
        const int32_t i = FirstMatch([x](int32_t t) { return t == x; });
        return i < m_count ? i : -1;
    }
    // Every int32_t is exact as a double, so the search loses nothing by going through one.
    const int32_t i = FirstAtOrAbove(x);
    return i < m_count && At(i).time == x ? i : -1;
}

int32_t TimeLineMoments::FirstAtOrAbove(double x) const {
    auto atOrAbove = [x](int32_t t) { return double(t) >= x; };
    return InTimeOrder() ? FirstWhere(atOrAbove) : FirstMatch(atOrAbove);
}

int32_t TimeLineMoments::FirstNotAtOrBelow(double x) const {
    // Written as a negation rather than t > x, because comparisons with NaN are false and a NaN
    // has to match here.
    auto notAtOrBelow = [x](int32_t t) { return !(double(t) <= x); };
    return InTimeOrder() ? FirstWhere(notAtOrBelow) : FirstMatch(notAtOrBelow);
}

int32_t TimeLineMoments::LastAtOrBelow(double x) const {
    // An empty timeline or a NaN x gives 0 - 1 = -1, the same answer as the walk below.
    if (InTimeOrder()) return FirstNotAtOrBelow(x) - 1;
    for (int32_t i = m_count - 1; i >= 0; --i)
        if (double(At(i).time) <= x) return i;
    return -1;
}
