// LiveOrderIndex: the live members of an instance list by their place in
// it, for "the n-th live instance" (instance_find) without a walk. Each
// member is keyed by a pair that sorts as the list runs: (depth, sequence)
// in a depth-ordered list, (0, sequence) in an arrival-ordered one, the
// sequence growing with every placement. Insert, erase and the n-th member
// cost O(log n) (an order-statistics tree of the standard library's
// extensions).
#pragma once

#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <utility>

class CInstance;

class LiveOrderIndex {
public:
    using Key = std::pair<float, uint64_t>;

    void Insert(const Key& key, CInstance* instance) { m_tree.insert({key, instance}); }
    void Erase(const Key& key) { m_tree.erase(key); }
    // The n-th live member from 0, null past the last.
    CInstance* Nth(int32_t n) const {
        if (n < 0 || size_t(n) >= m_tree.size()) return nullptr;
        return m_tree.find_by_order(size_t(n))->second;
    }
    int32_t Size() const { return int32_t(m_tree.size()); }

private:
    __gnu_pbds::tree<Key, CInstance*, std::less<Key>, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>
        m_tree;
};
