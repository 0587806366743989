// What the less common ds_* builtins do to their containers when called by
// name: the grid's multiply, disk and grid-region forms and the extremes,
// the priority queue's top end, the map's nesting replacements and the
// text round trips of queues, stacks and lists.
#include <string>

#include "tests/Files/Function/DsBuiltinHarness.h"

using dstest::DsBuiltinTest;

namespace {

// Each test builds its containers through the builtins, changes them, and reads the outcome back
// through sibling getters, so a failure may lie in either half of the pair. The harness empties
// the container tables after every test, which is why most containers are left undestroyed and no
// test may count on another's ids. These constants are the second argument of ds_exists, which
// picks the kind of container an id is looked up in, because the same number can name a map and a
// list at once.
constexpr int kTypeMap = 1, kTypeList = 2, kTypeGrid = 5, kTypePriority = 6;

class DsBuiltinEffects : public DsBuiltinTest {
protected:
    // Takes x before y, as the builtin does, while the table of expected cells below is indexed
    // row first.
    double Cell(const V& g, int x, int y) { return Call("ds_grid_get", {g, x, y}).Real(); }
};

// Every cell starts at 1 and the edits stack up, so their order matters. The centre goes 1 * 5 =
// 5, then + 10 = 15; cell (1,0) goes 1 * 3 = 3, then + 10 = 13. Swapping a multiply with the disk
// add would change the table.
TEST_F(DsBuiltinEffects, GridCombinesCellsRegionsDisksAndOtherGrids) {
    V g = Call("ds_grid_create", {3, 3});
    Call("ds_grid_clear", {g, 1});
    EXPECT_EQ(Call("ds_grid_height", {g}).Real(), 3.0);
    Call("ds_grid_multiply", {g, 1, 1, 5});
    // The region's corners are inclusive: (0,0) to (1,0) triples two cells of the top row and
    // leaves (2,0) at 1.
    Call("ds_grid_multiply_region", {g, 0, 0, 1, 0, 3});
    // The disk of radius 1 about (1,1) is the centre and its four neighbours.
    Call("ds_grid_add_disk", {g, 1, 1, 1, 10});
    // A disk of radius 0 still holds its centre, so only (2,2) doubles, from 1 to 2.
    Call("ds_grid_multiply_disk", {g, 2, 2, 0, 2});
    const double expected[3][3] = {{3, 13, 1}, {11, 15, 11}, {1, 11, 2}};  // [y][x]
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Cell(g, x, y), expected[y][x]) << x << "," << y;

    // The untouched corners (2,0) and (0,2) still hold 1. The disk forms below leave the corners
    // out, so their minimum is 11.
    EXPECT_EQ(Call("ds_grid_get_min", {g, 0, 0, 2, 2}).Real(), 1.0);
    EXPECT_EQ(Call("ds_grid_get_disk_max", {g, 1, 1, 1}).Real(), 15.0);
    EXPECT_EQ(Call("ds_grid_get_disk_min", {g, 1, 1, 1}).Real(), 11.0);
    EXPECT_DOUBLE_EQ(Call("ds_grid_get_disk_mean", {g, 1, 1, 1}).Real(), (15 + 13 + 11 + 11 + 11) / 5.0);
    // The value 13 sits at (1,0). The second search starts at row 1 and so must miss it.
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 0, 2, 2, 13}).Real(), 1.0);
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 1, 2, 2, 13}).Real(), 0.0);
    EXPECT_EQ(Call("ds_grid_value_disk_x", {g, 1, 1, 1, 13}).Real(), 1.0);
    EXPECT_EQ(Call("ds_grid_value_disk_y", {g, 1, 1, 1, 13}).Real(), 0.0);
    EXPECT_EQ(Call("ds_grid_value_disk_x", {g, 1, 1, 1, 2}).Real(), -1.0) << "(2,2) lies outside the disk";

    V h = Call("ds_grid_create", {1, 1});
    // The copy takes over the source's size as well as its cells: h was made 1 x 1 and is 3 wide
    // afterwards.
    Call("ds_grid_copy", {h, g});
    EXPECT_EQ(Call("ds_grid_width", {h}).Real(), 3.0);
    // The arguments are the target, the source, the source's corners and then the target position.
    // Here the source's (0,0), a 3, is added to the target's (2,2), a 2; the next call multiplies
    // the target's (0,0), a 3, by the source's (1,1), a 15.
    Call("ds_grid_add_grid_region", {h, g, 0, 0, 0, 0, 2, 2});
    Call("ds_grid_multiply_grid_region", {h, g, 1, 1, 1, 1, 0, 0});
    EXPECT_EQ(Cell(h, 2, 2), 2.0 + 3.0);
    EXPECT_EQ(Cell(h, 0, 0), 3.0 * 15.0);
    EXPECT_EQ(Cell(g, 0, 0), 3.0) << "the source stays";

    Call("ds_grid_set_region", {g, 0, 0, 2, 2, 0});
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 2, 2}).Real(), 0.0);
    // Destroying the copy must leave the grid it was copied from alive.
    Call("ds_grid_destroy", {h});
    EXPECT_EQ(Call("ds_exists", {h, kTypeGrid}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {g, kTypeGrid}).Real(), 1.0);
}

TEST_F(DsBuiltinEffects, PriorityQueueTopEndAndChanges) {
    V p = Call("ds_priority_create");
    EXPECT_EQ(Call("ds_priority_empty", {p}).Real(), 1.0);
    // Deleting from an empty queue answers a real 0, not undefined, so a script can't tell it from
    // a stored 0 without checking the size first.
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Real(), 0.0) << "empty: the real 0";
    Call("ds_priority_add", {p, "a", 5});
    Call("ds_priority_add", {p, "b", 1});
    Call("ds_priority_add", {p, "c", 9});
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 3.0);
    EXPECT_EQ(Call("ds_priority_empty", {p}).Real(), 0.0);
    EXPECT_EQ(Call("ds_priority_find_max", {p}).Str(), "c");
    // Raising b from 1 to 10 moves it past c at 9, so the maximum changes without anything being
    // added.
    Call("ds_priority_change_priority", {p, "b", 10});
    EXPECT_EQ(Call("ds_priority_find_max", {p}).Str(), "b");
    // Removal goes by value, not priority. With a gone, c at 9 is the lowest left, since b now
    // stands at 10.
    Call("ds_priority_delete_value", {p, "a"});
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 2.0);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Str(), "c");

    V q = Call("ds_priority_create");
    // Copied before the maximum is deleted from p, so that the differing sizes, 1 and 2, show the
    // two queues share no storage.
    Call("ds_priority_copy", {q, p});
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).Str(), "b");
    EXPECT_EQ(Call("ds_priority_size", {p}).Real(), 1.0);
    EXPECT_EQ(Call("ds_priority_size", {q}).Real(), 2.0) << "the copy is its own";
    Call("ds_priority_clear", {q});
    EXPECT_EQ(Call("ds_priority_empty", {q}).Real(), 1.0);
    Call("ds_priority_destroy", {q});
    EXPECT_EQ(Call("ds_exists", {q, kTypePriority}).Real(), 0.0);
}

TEST_F(DsBuiltinEffects, MapSetsDeletesCopiesAndReplacesNestedContainers) {
    V m = Call("ds_map_create");
    EXPECT_EQ(Call("ds_map_empty", {m}).Real(), 1.0);
    Call("ds_map_set", {m, "k", 1});
    // Setting a key that is present overwrites its value and does not add a second entry.
    Call("ds_map_set", {m, "k", 2});
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Real(), 2.0);
    EXPECT_EQ(Call("ds_map_exists", {m, "k"}).Real(), 1.0);
    EXPECT_EQ(Call("ds_map_empty", {m}).Real(), 0.0);
    Call("ds_map_delete", {m, "k"});
    EXPECT_EQ(Call("ds_map_exists", {m, "k"}).Real(), 0.0);

    // Replacing an absent key adds it and answers 0; a present one answers 1.
    V l = Call("ds_list_create");
    V inner = Call("ds_map_create");
    // Besides storing the id, this marks the value as a nested list, which is what lets destroying
    // m at the end take l along.
    EXPECT_EQ(Call("ds_map_replace_list", {m, "l", l}).Real(), 0.0);
    EXPECT_EQ(Call("ds_map_replace_map", {m, "m", inner}).Real(), 0.0);
    EXPECT_EQ(Call("ds_map_replace_map", {m, "m", inner}).Real(), 1.0);
    EXPECT_EQ(Call("ds_map_size", {m}).Real(), 2.0);
    // No list has the id 99. The call reports this and stores nothing, so the key x is still
    // absent after both refused calls.
    Call("ds_map_replace_list", {m, "x", 99});
    EXPECT_TRUE(Reported("Invalid list index for value"));
    Call("ds_map_replace_map", {m, "x", 99});
    EXPECT_TRUE(Reported("Invalid map index for value"));
    EXPECT_EQ(Call("ds_map_exists", {m, "x"}).Real(), 0.0);

    V copy = Call("ds_map_create");
    Call("ds_map_set", {copy, "old", 1});
    // Copying replaces what the target held: the key old is gone and the size is 2, not 3.
    Call("ds_map_copy", {copy, m});
    EXPECT_EQ(Call("ds_map_size", {copy}).Real(), 2.0);
    EXPECT_EQ(Call("ds_map_exists", {copy, "old"}).Real(), 0.0);
    Call("ds_map_clear", {copy});
    EXPECT_EQ(Call("ds_map_size", {copy}).Real(), 0.0);

    // The marked children go with their map.
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Call("ds_exists", {l, kTypeList}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {inner, kTypeMap}).Real(), 0.0);
}

// The list starts as 0, 10, 20, 30, 40. Position 1 becomes the string ten and position 0 is
// deleted, leaving ten, 20, 30, 40, so 40 is found at 3. Replacing or deleting at position 9 is
// past the end and changes nothing; in particular it does not grow the list.
TEST_F(DsBuiltinEffects, ListEditsAndSearches) {
    V l = Call("ds_list_create");
    EXPECT_EQ(Call("ds_list_empty", {l}).Real(), 1.0);
    for (int k = 0; k < 5; ++k) Call("ds_list_add", {l, k * 10});
    EXPECT_EQ(Call("ds_list_empty", {l}).Real(), 0.0);
    Call("ds_list_replace", {l, 1, "ten"});
    Call("ds_list_replace", {l, 9, "nowhere"});
    Call("ds_list_delete", {l, 0});
    Call("ds_list_delete", {l, 9});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 4.0);
    EXPECT_EQ(Call("ds_list_find_index", {l, "ten"}).Real(), 0.0);
    EXPECT_EQ(Call("ds_list_find_index", {l, 40}).Real(), 3.0);
    EXPECT_EQ(Call("ds_list_find_index", {l, "nowhere"}).Real(), -1.0);

    // Shuffling keeps every value; writing and reading keeps the order.
    Call("ds_list_shuffle", {l});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 4.0);
    for (V v : {V("ten"), V(20), V(30), V(40)}) EXPECT_GE(Call("ds_list_find_index", {l, v}).Real(), 0.0);
    V text = Call("ds_list_write", {l});
    V back = Call("ds_list_create");
    Call("ds_list_read", {back, text});
    // The string may be at any position after the shuffle, so the kinds are compared first and
    // then decide whether Real or Str reads the pair.
    for (int k = 0; k < 4; ++k) {
        V a = Call("ds_list_find_value", {l, k});
        V b = Call("ds_list_find_value", {back, k});
        EXPECT_EQ(a.v.Kind(), b.v.Kind()) << k;
        if (a.v.Kind() == VALUE_REAL) EXPECT_EQ(a.Real(), b.Real()) << k;
        else EXPECT_EQ(a.Str(), b.Str()) << k;
    }
}

TEST_F(DsBuiltinEffects, QueueAndStackRoundTripsAndClears) {
    V q = Call("ds_queue_create");
    EXPECT_EQ(Call("ds_queue_empty", {q}).Real(), 1.0);
    // One call enqueues several values from left to right, so 1 is at the head and 3 at the tail.
    Call("ds_queue_enqueue", {q, 1, "two", 3});
    EXPECT_EQ(Call("ds_queue_size", {q}).Real(), 3.0);
    EXPECT_EQ(Call("ds_queue_tail", {q}).Real(), 3.0);
    V copy = Call("ds_queue_create");
    Call("ds_queue_read", {copy, Call("ds_queue_write", {q})});
    EXPECT_EQ(Call("ds_queue_dequeue", {copy}).Real(), 1.0);
    EXPECT_EQ(Call("ds_queue_dequeue", {copy}).Str(), "two");
    EXPECT_EQ(Call("ds_queue_tail", {copy}).Real(), 3.0);
    Call("ds_queue_clear", {q});
    EXPECT_EQ(Call("ds_queue_empty", {q}).Real(), 1.0);
    Call("ds_queue_read", {q});  // no text: nothing read
    EXPECT_EQ(Call("ds_queue_size", {q}).Real(), 0.0);

    V s = Call("ds_stack_create");
    EXPECT_EQ(Call("ds_stack_empty", {s}).Real(), 1.0);
    Call("ds_stack_push", {s, 1, "two"});
    V t = Call("ds_stack_create");
    // The text form keeps the stack's order: the value pushed last is still the first to come off
    // the copy.
    Call("ds_stack_read", {t, Call("ds_stack_write", {s})});
    EXPECT_EQ(Call("ds_stack_pop", {t}).Str(), "two");
    EXPECT_EQ(Call("ds_stack_pop", {t}).Real(), 1.0);
    Call("ds_stack_clear", {s});
    EXPECT_EQ(Call("ds_stack_empty", {s}).Real(), 1.0);
}

// With one id as both target and source, a copy that cleared its target before reading the source
// would lose everything. Each kind is filled, copied onto itself and checked for size, then for
// content.
TEST_F(DsBuiltinEffects, CopyingAContainerOntoItselfKeepsIt) {
    V m = Call("ds_map_create");
    Call("ds_map_add", {m, "k", "v"});
    V l = Call("ds_list_create");
    Call("ds_list_add", {l, 1, 2});
    V s = Call("ds_stack_create");
    Call("ds_stack_push", {s, 1, 2});
    V q = Call("ds_queue_create");
    Call("ds_queue_enqueue", {q, 1, 2});
    V p = Call("ds_priority_create");
    Call("ds_priority_add", {p, "a", 1});
    Call("ds_priority_add", {p, "b", 2});
    V g = Call("ds_grid_create", {2, 2});
    Call("ds_grid_set", {g, 1, 1, "cell"});
    // The expected number is an entry count, except for the grid, where it is the width.
    struct Case {
        const char* copy;
        const char* size;
        V id;
        double expected;
    } cases[] = {
        {"ds_map_copy", "ds_map_size", m, 1},     {"ds_list_copy", "ds_list_size", l, 2},
        {"ds_stack_copy", "ds_stack_size", s, 2}, {"ds_queue_copy", "ds_queue_size", q, 2},
        {"ds_priority_copy", "ds_priority_size", p, 2}, {"ds_grid_copy", "ds_grid_width", g, 2},
    };
    for (const Case& c : cases) {
        Call(c.copy, {c.id, c.id});
        EXPECT_EQ(Call(c.size, {c.id}).Real(), c.expected) << c.copy;
    }
    // A matching size does not prove the values survived, so one value per container is read back.
    // The stack's top is the last value pushed and the queue's head the first one added, which
    // also shows the order was kept.
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Str(), "v");
    EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Real(), 2.0);
    EXPECT_EQ(Call("ds_stack_top", {s}).Real(), 2.0);
    EXPECT_EQ(Call("ds_queue_head", {q}).Real(), 1.0);
    EXPECT_EQ(Call("ds_priority_find_max", {p}).Str(), "b");
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).Str(), "cell");
    EXPECT_EQ(TakeLastError(), "");
}

}  // namespace
