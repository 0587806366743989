// The ds_* builtins as scripts call them: id checks and their message,
// argument kinds, results and defaults.
#include <string>

#include "Files/Support/DS_Services.h"
#include "Files/Support/DS_Value.h"
#include "tests/Files/Function/DsBuiltinHarness.h"

using dstest::DsBuiltinTest;
using dstest::kNoIndex;
using dstest::Text;

namespace {

// Pins down what a script sees from the ds_* builtins: the value handed back, its kind, and the
// script error left behind. A test calls a builtin, then reads that error with Reported or
// TakeLastError, which must happen before the next expectation of silence, because an unread error
// would still be there. The tables start empty in every test, so the first container of each kind
// gets id 0, and several tests use literal ids on that ground. The kinds differ in how they treat
// bad ids, fractions and missing values, and the tests keep those differences.
class DsBuiltins : public DsBuiltinTest {};

// The table mixes ids past the end, negative ids, fractional ids and two-container calls where
// only the second id is bad. The fractional ids miss whichever way they are converted: 1.5 becomes
// 1 or 2, and only container 0 exists. Getters that answer undefined for a missing value answer a
// real 0 here, so the kind is checked as well as the number.
TEST_F(DsBuiltins, BadIdsReportAndAnswerZero) {
    // Containers 0 of every kind exist, so only the bad ids fail.
    for (const char* create : {"ds_stack_create", "ds_queue_create", "ds_list_create", "ds_map_create",
                               "ds_priority_create"}) {
        Call(create);
    }
    Call("ds_grid_create", {2, 2});
    struct Case {
        const char* name;
        std::vector<V> args;
    } cases[] = {
        {"ds_stack_size", {5}},           {"ds_stack_pop", {-1}},          {"ds_stack_push", {3, 1}},
        {"ds_stack_copy", {0, 9}},        {"ds_stack_write", {1}},         {"ds_stack_destroy", {7}},
        {"ds_queue_size", {2}},           {"ds_queue_dequeue", {-3}},      {"ds_queue_enqueue", {4, 1}},
        {"ds_queue_copy", {0, 8.0}},      {"ds_list_size", {1}},           {"ds_list_find_value", {9, 0}},
        {"ds_list_add", {2, 1}},          {"ds_list_set_pre", {0.5 + 1, 0, 1}},
        {"ds_list_mark_as_list", {3, 0}}, {"ds_list_destroy", {-1}},       {"ds_list_read", {4, "2D010000"}},
        {"ds_map_size", {3}},             {"ds_map_find_value", {1, "k"}}, {"ds_map_add", {2, "k", 1}},
        {"ds_map_add_list", {5, "k", 0}}, {"ds_map_destroy", {100}},       {"ds_map_write", {1}},
        {"ds_priority_add", {1, 1, 1}},   {"ds_priority_find_min", {2}},   {"ds_priority_write", {1.4 + 1}},
        {"ds_grid_width", {1}},           {"ds_grid_get", {1, 0, 0}},      {"ds_grid_set", {1, 0, 0, 5}},
        {"ds_grid_get_sum", {3, 0, 0, 1, 1}},                             {"ds_grid_set_grid_region", {0, 4, 0, 0, 1, 1, 0, 0}},
        {"ds_grid_add", {2, 0, 0, 1}},    {"ds_grid_value_x", {2, 0, 0, 1, 1, 0}},
    };
    for (Case& c : cases) {
        V result = Call(c.name, c.args);
        EXPECT_TRUE(Reported(kNoIndex)) << c.name;
        EXPECT_EQ(result.v.Kind(), uint32_t(VALUE_REAL)) << c.name;
        EXPECT_EQ(result.v.val.real, 0.0) << c.name;
    }
    // List 0 was the target or neighbour of several failing calls. It must still be empty, or a
    // bad id was taken for 0.
    EXPECT_EQ(Call("ds_list_size", {0}).Real(), 0.0) << "nothing reached container 0";
    EXPECT_EQ(Call("ds_stack_size", {0}).Real(), 0.0);
}

TEST_F(DsBuiltins, WrongArgumentKindsAreTheGettersToReport) {
    Call("ds_list_create");
    Call("ds_list_add", {0, 1});
    // Undefined is the kind numbered 5 in the message. The argument getter writes this report, and
    // the call then carries on with an id that matches nothing and answers 0.
    V result = Call("ds_list_size", {V::Undefined()});
    std::string report = TakeLastError();
    EXPECT_NE(report.find("ds_list_size argument 1 incorrect type (5) expecting a Number (QBGI32)"), std::string::npos)
        << report;
    EXPECT_EQ(result.Real(), 0.0) << "an id the getter refused names no container";
    // An array is refused as an id in the same way. List 0 holds one value, so the size check
    // further down would show if this call had cleared it.
    V arr = V::Array({0});
    Call("ds_list_clear", {arr});
    // Drops the report, whose text does not matter here, so that it can't leak into a later check.
    TakeLastError();
    Call("ds_list_destroy", {V::Undefined()});
    Call("ds_map_destroy", {V::Undefined()});
    TakeLastError();
    EXPECT_EQ(Call("ds_exists", {0, 2}).Real(), 1.0) << "a refused id is not read as 0";
    EXPECT_EQ(Call("ds_list_size", {0}).Real(), 1.0);
    // A call with fewer arguments than the builtin reads.
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {0})) || Call("ds_list_find_value", {0}).Real() == 1.0);
    // The position is missing too and reads as 0, so the undefined value goes in at the front: the
    // size goes from 1 to 2 and index 0 holds undefined.
    Call("ds_list_insert", {0});  // the missing value reads as undefined
    EXPECT_EQ(Call("ds_list_size", {0}).Real(), 2.0);
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {0, 0})));
}

TEST_F(DsBuiltins, ValueArgumentsBeyondTheIdAreOptionalOnlyForEnqueue) {
    V s = Call("ds_stack_create");
    V l = Call("ds_list_create");
    V q = Call("ds_queue_create");
    // The stack exists, yet a push without a value gives the same message as a bad id. Adding to a
    // list behaves alike.
    Call("ds_stack_push", {s});
    EXPECT_TRUE(Reported(kNoIndex));
    Call("ds_list_add", {l});
    EXPECT_TRUE(Reported(kNoIndex));
    // Enqueue with nothing to add stays silent, even for id 99, which names no queue.
    Call("ds_queue_enqueue", {q});
    Call("ds_queue_enqueue", {99});
    EXPECT_EQ(TakeLastError(), "");
    // Values are pushed from left to right, so 3 comes off first and the string two is then on
    // top.
    Call("ds_stack_push", {s, 1, "two", 3});
    EXPECT_EQ(Call("ds_stack_pop", {s}).Real(), 3.0);
    EXPECT_EQ(Text(Call("ds_stack_top", {s}).p()), "two");
}

TEST_F(DsBuiltins, DestroyingTwice) {
    V l = Call("ds_list_create");
    V m = Call("ds_map_create");
    V s = Call("ds_stack_create");
    V q = Call("ds_queue_create");
    // Lists and maps let a second destroy of the same id pass in silence. Stacks and queues,
    // tested below, report it.
    for (const char* name : {"ds_list_destroy", "ds_map_destroy"}) {
        V id = std::string(name).find("list") != std::string::npos ? l : m;
        Call(name, {id});
        Call(name, {id});
        EXPECT_EQ(TakeLastError(), "") << name << ": a destroyed id is passed over";
    }
    Call("ds_stack_destroy", {s});
    Call("ds_stack_destroy", {s});
    EXPECT_TRUE(Reported(kNoIndex));
    Call("ds_queue_destroy", {q});
    Call("ds_queue_destroy", {q});
    EXPECT_TRUE(Reported(kNoIndex));
    // An id that was never handed out is still reported for maps; only the id of a destroyed one
    // is passed over.
    Call("ds_map_destroy", {-1});
    EXPECT_TRUE(Reported(kNoIndex));
}

// Peeking into or popping from an empty container answers undefined and is not a script error.
// Deleting the minimum of an empty priority queue is the exception, with a real 0.
TEST_F(DsBuiltins, MissingValuesAreUndefined) {
    V s = Call("ds_stack_create");
    V q = Call("ds_queue_create");
    V l = Call("ds_list_create");
    V m = Call("ds_map_create");
    V p = Call("ds_priority_create");
    EXPECT_TRUE(IsUndefined(Call("ds_stack_pop", {s})));
    // Popping an empty stack must not take its count below 0.
    EXPECT_EQ(Call("ds_stack_size", {s}).Real(), 0.0);
    EXPECT_TRUE(IsUndefined(Call("ds_queue_head", {q})));
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {l, -1})));
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {l, 0})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_value", {m, "absent"})));
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_first", {m})));
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_min", {p})));
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).Real(), 0.0);
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_priority", {p, 1})));
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(DsBuiltins, ListSetFamilyAndMarks) {
    V l = Call("ds_list_create");
    // Setting past the end grows the list up to that index: index 5 of an empty list gives a size
    // of 6.
    Call("ds_list_set", {l, 5, "v"});
    EXPECT_EQ(Call("ds_list_size", {l}).Real(), 6.0);
    Call("ds_list_set", {l, 0, 3});
    // The post form hands back the value that was there, 3, and the pre form the value just
    // stored.
    EXPECT_EQ(Call("ds_list_set_post", {l, 0, 4}).Real(), 3.0);
    EXPECT_EQ(Text(Call("ds_list_set_pre", {l, 1, "new"}).p()), "new");

    V child = Call("ds_list_create");
    Call("ds_list_add", {l, child});
    // The child's id was appended at the end, so with seven entries its position is 6.
    V position = Call("ds_list_size", {l}).Real() - 1;
    V marked = Call("ds_list_mark_as_list", {l, position});
    // The checks read the raw kind word, where an ownership mark would show up as an extra bit
    // beside the kind.
    EXPECT_EQ(marked.v.kind, uint32_t(VALUE_REAL)) << "handed back without its mark";
    EXPECT_EQ(Call("ds_list_find_value", {l, position}).v.kind, uint32_t(VALUE_REAL));
    // Stores the same id again, but as a plain value. The old value comes back with its mark, and
    // the stored one no longer owns the child, so destroying l next leaves the child alive.
    V post = Call("ds_list_set_post", {l, position, child});
    EXPECT_EQ(post.v.kind, VALUE_REAL | VALUE_MARK_LIST) << "set_post hands back the kind word whole";
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Call("ds_exists", {child, 2}).Real(), 1.0) << "overwriting a marked value drops the ownership";
    l = Call("ds_list_create");
    Call("ds_list_add", {l, child});
    Call("ds_list_mark_as_map", {l, 0});
    Call("ds_list_mark_as_list", {l, 0});  // both marks: it counts as a map
    V map = Call("ds_map_create");
    // Overwriting drops both marks, so the new id has to be marked again before the list owns the
    // map and takes it along when destroyed.
    Call("ds_list_set", {l, 0, map});
    Call("ds_list_mark_as_map", {l, 0});
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Call("ds_exists", {map, 1}).Real(), 0.0);
}

// Each list holds its own id as its only value, so the value read shows which list a fractional id
// reached. For 2.7, ds_list_find_value truncates to list 2 while ds_list_set_pre rounds to list 3.
TEST_F(DsBuiltins, RoundedAndTruncatedIdsDiffer) {
    for (int i = 0; i < 4; ++i) {
        V l = Call("ds_list_create");
        Call("ds_list_add", {l, double(i)});
    }
    EXPECT_EQ(Call("ds_list_find_value", {2.7, 0}).Real(), 2.0);
    Call("ds_list_set_pre", {2.7, 0, 33});
    EXPECT_EQ(Call("ds_list_find_value", {3, 0}).Real(), 33.0);
    Call("ds_list_set_pre", {2.5, 0, 22});  // halves go to even
    EXPECT_EQ(Call("ds_list_find_value", {2, 0}).Real(), 22.0);
    // The source id is bad and the target good. The target must keep its value, so the source is
    // checked before the target is emptied.
    Call("ds_list_copy", {0, 9});
    EXPECT_TRUE(Reported(kNoIndex));
    EXPECT_EQ(Call("ds_list_find_value", {0, 0}).Real(), 0.0);
}

TEST_F(DsBuiltins, MapResultsAndNesting) {
    V m = Call("ds_map_create", {8});
    // Add answers 1 for a new key and 0 for one already present. Replace answers the other way
    // round: 0 when it had to add the key, 1 when it was there.
    EXPECT_EQ(Call("ds_map_add", {m, "k", 1}).Real(), 1.0);
    EXPECT_EQ(Call("ds_map_add", {m, "k", 2}).Real(), 0.0);
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 3}).Real(), 0.0);
    EXPECT_EQ(Call("ds_map_replace", {m, "new", 4}).Real(), 1.0);
    // A new key has no old value, so the first call hands back the value just stored, 5. The
    // second hands back the old 5, not the new 6.
    EXPECT_EQ(Call("ds_map_set_post", {m, "fresh", 5}).Real(), 5.0);
    EXPECT_EQ(Call("ds_map_set_post", {m, "fresh", 6}).Real(), 5.0);
    // With a bad map id the value is still handed back, along with the report, unlike the plain 0
    // of the other bad-id cases.
    EXPECT_EQ(Call("ds_map_set_pre", {77, "x", 5}).Real(), 5.0);
    EXPECT_TRUE(Reported(kNoIndex));

    V list = Call("ds_list_create");
    // The list exists, but its id arrives as a 32-bit integer instead of a real, and is refused.
    // The map therefore never owns it, and the list outlives the map at the end.
    Call("ds_map_add_list", {m, "l", V::Int32(int32_t(list.Real()))});
    EXPECT_TRUE(Reported("Invalid list index for value"));
    Call("ds_map_add_map", {m, "m", 42});
    EXPECT_TRUE(Reported("Invalid map index for value"));
    V child = Call("ds_map_create");
    EXPECT_EQ(Call("ds_map_add_map", {m, "child", child}).Real(), 1.0);
    // The stored value carries a nesting mark, and the lookup hands it back without one.
    EXPECT_EQ(Call("ds_map_find_value", {m, "child"}).v.kind, uint32_t(VALUE_REAL));
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Call("ds_exists", {child, 1}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {list, 2}).Real(), 1.0);
}

// The walk does not follow the order of insertion: a was added first, yet b comes first. Stepping
// past the last key gives undefined, which is how a script's loop ends.
TEST_F(DsBuiltins, MapIterationByKeys) {
    V m = Call("ds_map_create");
    Call("ds_map_add", {m, "a", 1});
    Call("ds_map_add", {m, "b", 2});
    V first = Call("ds_map_find_first", {m});
    EXPECT_EQ(Text(first.p()), "b");
    EXPECT_EQ(Text(Call("ds_map_find_next", {m, first}).p()), "a");
    EXPECT_TRUE(IsUndefined(Call("ds_map_find_next", {m, "a"})));
    EXPECT_EQ(Text(Call("ds_map_find_last", {m}).p()), "a");
    EXPECT_EQ(Text(Call("ds_map_find_previous", {m, "a"}).p()), "b");
    V text = Call("ds_map_write", {m});
    V copy = Call("ds_map_create");
    Call("ds_map_read", {copy, text});
    EXPECT_EQ(Call("ds_map_find_value", {copy, "a"}).Real(), 1.0);
}

TEST_F(DsBuiltins, ReadBuiltinsTakeTheLegacyFlagTheirOwnWay) {
    // A legacy list of the one string ab; read as the current format it is
    // an empty string.
    const char* legacyList = "2D01000001000000" "01000000" "0000000000000000" "02000000" "6162";
    V l = Call("ds_list_create");
    // The list reader turns the flag into an integer, so 0.7 becomes 0. The second read, with 1,
    // finds its string at index 0 again, which shows that reading replaces the old contents and
    // does not append.
    Call("ds_list_read", {l, legacyList, 0.7});  // integer value 0: not legacy
    EXPECT_EQ(Text(Call("ds_list_find_value", {l, 0}).p()), "");
    Call("ds_list_read", {l, legacyList, 1});
    EXPECT_EQ(Text(Call("ds_list_find_value", {l, 0}).p()), "ab");

    const char* legacyPriority = "F501000001000000" "00000000" "0000000000000040" "00000000"
                                 "01000000" "0000000000000000" "01000000" "78";
    V p = Call("ds_priority_create");
    // The same 0.7 that meant the current format for a list selects the legacy one here, because
    // this reader tests the flag against 0.5.
    Call("ds_priority_read", {p, legacyPriority, 0.7});  // a flag: above 0.5
    EXPECT_EQ(Text(Call("ds_priority_find_min", {p}).p()), "x");
    EXPECT_EQ(TakeLastError(), "");
}

TEST_F(DsBuiltins, ExistsNeverReports) {
    V g = Call("ds_grid_create", {1, 1});
    EXPECT_EQ(Call("ds_exists", {g, 5}).Real(), 1.0);
    // 7 matches no kind of container. This, a negative id and an id of another kind all answer 0
    // without a report, so scripts can probe freely.
    EXPECT_EQ(Call("ds_exists", {g, 7}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {-1, 2}).Real(), 0.0);
    EXPECT_EQ(Call("ds_exists", {g, 2}).Real(), 0.0);
    EXPECT_EQ(TakeLastError(), "");
    // The precision is a global that outlives the test, so it is saved here and put back at the
    // end. A negative argument is stored as its magnitude: -0.5 becomes 0.5.
    double saved = g_DsPrecision;
    Call("ds_set_precision", {-0.5});
    EXPECT_EQ(g_DsPrecision, 0.5);
    Call("ds_set_precision", {saved});
}

class DsGridBuiltins : public DsBuiltinTest {
protected:
    // The choice of cell accessors is global, and a test below switches to the quiet pair.
    // Restoring the checking pair here covers a test that stops early as well.
    void TearDown() override {
        DsGrid_SelectAccessors(true);
        DsBuiltinTest::TearDown();
    }
    static std::string Stderr(const std::function<void()>& f) { return dstest::CaptureErrorConsole(f); }
};

TEST_F(DsGridBuiltins, CellAccessIsAlwaysBoundsTested) {
    V g = Call("ds_grid_create", {4, 4});
    V got;
    // The grid is 4 wide, so x = 4 is the first column outside. The message goes to the error
    // console and not to the script error, hence the captured output.
    std::string out = Stderr([&] { got = Call("ds_grid_get", {g, 4, 0}); });
    EXPECT_NE(out.find("Grid 0, index out of bounds reading [4,0] - size is [4,4]"), std::string::npos) << out;
    EXPECT_TRUE(IsUndefined(got));
    out = Stderr([&] { Call("ds_grid_set", {g, -1, 0, 9}); });
    EXPECT_NE(out.find("Grid 0, index out of bounds writing [-1,0] - size is [4,4]"), std::string::npos) << out;
    // A sum of 0 shows that the write at x = -1 did not land in some other cell.
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 3, 3}).Real(), 0.0);
    EXPECT_EQ(TakeLastError(), "") << "not a script error";

    DsGrid_SelectAccessors(false);  // release mode: quiet, still safe
    out = Stderr([&] {
        // The quiet accessors ignore far indices, negative indices and even a grid that doesn't
        // exist, all without output. The sum below confirms that no cell changed.
        Call("ds_grid_set", {g, 100000, 100000, 9});
        Call("ds_grid_set", {55, 0, 0, 9});
        got = Call("ds_grid_get", {g, -5, 2});
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(TakeLastError(), "");
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 3, 3}).Real(), 0.0);
    Call("ds_grid_set", {g, 1, 1, 9});
    EXPECT_EQ(Call("ds_grid_get", {g, 1, 1}).Real(), 9.0);
    out = Stderr([&] { Call("ds_grid_set_pre", {g, 4, 4, 1}); });
    EXPECT_NE(out.find("index out of bounds writing [4,4]"), std::string::npos) << "set_pre always checks";
    // The post form answers the old 9 and stores 3; the pre form then stores 4 and answers it.
    EXPECT_EQ(Call("ds_grid_set_post", {g, 1, 1, 3}).Real(), 9.0);
    EXPECT_EQ(Call("ds_grid_set_pre", {g, 1, 1, 4}).Real(), 4.0);

    // A grid without cells: the builtin reads undefined.
    V empty = Call("ds_grid_create", {0, 0});
    Stderr([&] { got = Call("ds_grid_get", {empty, 0, 0}); });
    EXPECT_TRUE(IsUndefined(got));
}

TEST_F(DsGridBuiltins, ResizeToNothingIsFatal) {
    V g = Call("ds_grid_create", {3, 3});
    Call("ds_grid_set", {g, 2, 2, 7});
    // One dimension of 0 is enough to refuse the resize. It is refused before anything changes, so
    // the width and the cell at (2,2) stay as they were.
    Call("ds_grid_resize", {g, 0, 5});
    std::string report = TakeLastError();
    EXPECT_NE(report.find("FATAL"), std::string::npos);
    EXPECT_NE(report.find("Error: Can not resize a grid with a dimension of <=0"), std::string::npos);
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), 3.0);
    EXPECT_EQ(Call("ds_grid_get", {g, 2, 2}).Real(), 7.0);
}

TEST_F(DsGridBuiltins, RegionsDisksAndSearches) {
    V g = Call("ds_grid_create", {10, 10});
    Call("ds_grid_set_disk", {g, 5, 5, 1, 1});
    // Radius 1.5 also takes in the four diagonal cells, at a distance of about 1.41, but they hold
    // 0, so the sum is still the five ones set above.
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {g, 5, 5, 1.5}).Real(), 5.0);
    // The corners are given in reverse and lie partly outside. They are put in order and clipped
    // to the grid, so the region covers all of it.
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 10, 10, -5, -5}).Real(), 5.0);
    Call("ds_grid_add_region", {g, 0, 0, 9, 0, 2});
    EXPECT_EQ(Call("ds_grid_get_max", {g, 0, 0, 9, 9}).Real(), 2.0);
    EXPECT_EQ(Call("ds_grid_get_mean", {g, 4, 5, 6, 5}).Real(), 1.0);
    Call("ds_grid_set", {g, 1, 0, "s"});
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 9, 9, "s"}).Real(), 1.0);
    // A search that finds nothing answers -1, which can't be mistaken for a cell position.
    EXPECT_EQ(Call("ds_grid_value_y", {g, 0, 0, 9, 9, 7}).Real(), -1.0);
    EXPECT_EQ(Call("ds_grid_value_disk_exists", {g, 5, 5, 0, 1}).Real(), 1.0);
    V text = Call("ds_grid_write", {g});
    V h = Call("ds_grid_create", {1, 1});
    // Reading resizes the target: h starts as 1 x 1 and takes on the 10 columns of the text,
    // strings included.
    Call("ds_grid_read", {h, text});
    EXPECT_EQ(Text(Call("ds_grid_get", {h, 1, 0}).p()), "s");
    // Only the width is checked after sorting and shuffling, since the row order is no longer
    // known; both must keep the grid's shape.
    Call("ds_grid_sort", {h, 0, 0});
    Call("ds_grid_shuffle", {h});
    EXPECT_EQ(Call("ds_grid_width", {h}).Real(), 10.0);
}

}  // namespace
