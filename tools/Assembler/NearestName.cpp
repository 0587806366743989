/*
 * Scores each offered name by edit distance to the wanted one, keeping only the closest so far and
 * its distance between offers.
 */
#include "tools/Assembler/NearestName.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The number of characters inserted, deleted or replaced to turn a into b.
size_t EditDistance(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    std::vector<size_t> row(n + 1);
    for (size_t j = 0; j <= n; ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= n; ++j) {
            const size_t above = row[j];
            // One row is enough: row[j] still holds the value for the shorter prefix of a, row[j -
            // 1] is already updated, and diagonal saves what that update overwrote.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[n];
}

}  // namespace

bool NearestName::Offer(const std::string& candidate) {
    const size_t distance = EditDistance(m_name, candidate.c_str());
    // A tie is refused, so the earlier name stays; the first offer always beats SIZE_MAX.
    if (distance >= m_best) return false;
    m_best = distance;
    m_nearest = candidate;
    return true;
}
