// The three-way quicksort behind Array.prototype.sort, over any element
// type. The default sort orders keys it makes aside (each value's text made
// once) with these same steps, so equal values end where sorting the values
// themselves would leave them.
#pragma once

#include <cstdint>
#include <utility>

// Sorts a[lo..hi] by compare(x, y) (<0, 0, >0, or -4 / -5 to stop); 0, or
// the first error code of a comparison.
template <typename T, typename Compare>
int32_t JS_QuickSortThreeWay(T* a, int64_t lo, int64_t hi, const Compare& compare) {
    // Three-way partitioning around the middle element: runs of equal
    // values end a range at once, and recursing only into the smaller side
    // keeps the native stack shallow whatever the input.
    while (lo < hi) {
        std::swap(a[lo], a[lo + (hi - lo) / 2]);
        T pivot = a[lo];
        int64_t lt = lo, i = lo + 1, gt = hi;
        while (i <= gt) {
            int32_t rc = compare(a[i], pivot);
            if (rc == -4 || rc == -5) return rc;
            if (rc < 0) std::swap(a[lt++], a[i++]);
            else if (rc > 0) std::swap(a[i], a[gt--]);
            else ++i;
        }
        if (lt - lo < hi - gt) {
            if (int32_t rc = JS_QuickSortThreeWay(a, lo, lt - 1, compare)) return rc;
            lo = gt + 1;
        } else {
            if (int32_t rc = JS_QuickSortThreeWay(a, gt + 1, hi, compare)) return rc;
            hi = lt - 1;
        }
    }
    return 0;
}
