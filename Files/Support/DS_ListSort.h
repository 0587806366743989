// ds_list_sort: the order an insertion sort gives, in n log n.
//
// The list's sort is an insertion sort over DsValue_Compare: each value in
// turn moves left past every value it meets that compares after it
// (ascending), or that compares equal to or before it (descending), and
// stops at the first that does not. That comparison has a tolerance and
// mixes kinds, so it is no ordering: values within the tolerance of each
// other can chain (with a tolerance of 0.5, 1.0 ~ 0.6 ~ 0.2 while 0.2 is
// before 1.0, so [1.0, 0.6, 0.2] stays as it is), a NaN compares after
// everything both ways, and a string and an undefined value each compare
// after the other. Games see the insertion sort's outcome, so that is the
// outcome kept, for every list.
//
// Most lists hold numbers, or texts, or integers. Sorted by number, such a
// list falls into runs, each value equal to the one before it or within the
// tolerance of it; every value of a run compares before every value of the
// runs after it, so the insertion sort leaves the runs in order and sorts
// each run on its own. A stable sort finds the runs; a run of equal values
// comes out in list order (reversed, descending), and the rare run of
// values that the tolerance joins is sorted as any other list is.
//
// Any other list (NaN, infinities, booleans beside texts, integers beside
// reals, undefined values, arrays and the rest) has each value inserted
// where the insertion sort would stop it, into a balanced tree of the values
// placed so far: the place is after the last placed value that stops it,
// and for a given value, each kind of stored value stops it or not by one
// key monotonically (a real by its number, an integer by its value, a text
// by its bytes), so the value of each kind with the least (or greatest) key
// decides whether a subtree holds a stopping value.
//
// Either way a sort costs O(n log n) comparisons and O(n) memory beside the
// list.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"

// Sorts the n values in place (the slot records move; no value is copied),
// comparing with the given tolerance.
void DsList_SortValues(RValue* values, int32_t n, bool ascending, double precision);
