// The path builtins as game code calls them: settings, control points,
// positions along the path, the whole-path edits about the centre, and
// what each answers or reports for a path index that names nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Function/Function_Resource.h"
#include "Files/Path/PathTable.h"
#include "support/BuiltinCall.h"

namespace {

// Each test makes its own paths through the builtins, and TearDown empties the path table so that
// none reach the next test. The helpers also go through the builtins, so they see what game code
// would see.
class PathBuiltins : public BuiltinCallTest {
protected:
    static void SetUpTestSuite() {
        // Registers only when the names are not there yet, since another suite in the process may
        // have done so.
        if (!FindBuiltin("path_exists")) RegisterPathFunctions();
    }
    void TearDown() override {
        Path_FreeAll();
        BuiltinCallTest::TearDown();
    }

    // An open straight path through (0,0) at 100, (100,0) at 50 and
    // (100,100) at 100.
    int32_t OpenCorner() {
        int32_t p = int32_t(Call("path_add").Real());
        // Set outright so that the lengths do not hang on the default: open, the sides add up to
        // 200, while a closed path would count the way back too.
        Call("path_set_closed", {p, 0});
        Call("path_add_point", {p, 0, 0, 100});
        Call("path_add_point", {p, 100, 0, 50});
        Call("path_add_point", {p, 100, 100, 100});
        return p;
    }

    // The control points as (x, y) pairs.
    std::vector<std::pair<double, double>> Points(int32_t p) {
        std::vector<std::pair<double, double>> points;
        // A missing path answers -1 here, which skips the loop and gives an empty list.
        int32_t n = int32_t(Call("path_get_number", {p}).Real());
        for (int32_t k = 0; k < n; ++k)
            points.emplace_back(Call("path_get_point_x", {p, k}).Real(), Call("path_get_point_y", {p, k}).Real());
        return points;
    }

    void ExpectPoints(int32_t p, const std::vector<std::pair<double, double>>& expected, const char* what) {
        std::vector<std::pair<double, double>> points = Points(p);
        // Stops before the loop could index past the shorter list. The assertion leaves only this
        // helper, so the calling test carries on.
        ASSERT_EQ(points.size(), expected.size()) << what;
        for (size_t k = 0; k < points.size(); ++k) {
            EXPECT_NEAR(points[k].first, expected[k].first, 1e-3) << what << " point " << k;
            EXPECT_NEAR(points[k].second, expected[k].second, 1e-3) << what << " point " << k;
        }
    }
};

TEST_F(PathBuiltins, QueriesReadTheSettingsPointsAndPositions) {
    int32_t p = OpenCorner();
    EXPECT_EQ(Call("path_exists", {p}).Real(), 1.0);
    EXPECT_EQ(Call("path_get_number", {p}).Real(), 3.0);
    EXPECT_NEAR(Call("path_get_length", {p}).Real(), 200.0, 1e-3);
    // Each side takes its length over the mean of its end speeds (per 100):
    // 100 / 0.75 twice, then times the speed asked for.
    EXPECT_NEAR(Call("path_get_time", {p, 2}).Real(), 2 * 2 * 100 / 0.75, 1e-2);
    EXPECT_EQ(Call("path_get_kind", {p}).Real(), 0.0);
    EXPECT_EQ(Call("path_get_closed", {p}).Real(), 0.0);
    // Points are numbered from 0, so 1 is the corner.
    EXPECT_EQ(Call("path_get_point_x", {p, 1}).Real(), 100.0);
    EXPECT_EQ(Call("path_get_point_speed", {p, 1}).Real(), 50.0);
    // A point number out of range reads as (0, 0) at speed 1.
    EXPECT_EQ(Call("path_get_point_x", {p, 7}).Real(), 0.0);
    EXPECT_EQ(Call("path_get_point_y", {p, -1}).Real(), 0.0);
    // With three points the valid numbers are 0 to 2, which makes 3 the first one past the end.
    EXPECT_EQ(Call("path_get_point_speed", {p, 3}).Real(), 1.0);

    struct Along {
        double fraction, x, y, speed;
    } along[] = {
        {0.25, 50, 0, 75}, {0.5, 100, 0, 50}, {0.75, 100, 50, 75}, {-1, 0, 0, 100}, {2, 100, 100, 100},
    };
    // The fraction is of the whole length, and speed is interpolated between neighbouring points.
    // At 0.25 the position is 50 along the first side, halfway from speed 100 to 50, so 75; at
    // 0.75 it is 150 along, thus 50 down the second side. Fractions of -1 and 2 are held to the
    // two ends.
    for (const Along& a : along) {
        EXPECT_NEAR(Call("path_get_x", {p, a.fraction}).Real(), a.x, 1e-3) << a.fraction;
        EXPECT_NEAR(Call("path_get_y", {p, a.fraction}).Real(), a.y, 1e-3) << a.fraction;
        EXPECT_NEAR(Call("path_get_speed", {p, a.fraction}).Real(), a.speed, 1e-3) << a.fraction;
    }

    // Closing the path adds the way back to the start.
    Call("path_set_closed", {p, 1});
    EXPECT_EQ(Call("path_get_closed", {p}).Real(), 1.0);
    // The way back is the diagonal from (100,100) to (0,0), about 141.42, for a total of about
    // 341.42.
    EXPECT_NEAR(Call("path_get_length", {p}).Real(), 200 + 100 * std::sqrt(2.0), 1e-2);

    // An empty path stands at the origin at full speed.
    int32_t empty = int32_t(Call("path_add").Real());
    EXPECT_EQ(Call("path_get_number", {empty}).Real(), 0.0);
    // An empty path still exists, so it answers 0 and not the -1 given for a missing one.
    EXPECT_EQ(Call("path_get_x", {empty, 0.5}).Real(), 0.0);
    EXPECT_EQ(Call("path_get_speed", {empty, 0.5}).Real(), 100.0);
    EXPECT_EQ(Call("path_get_length", {empty}).Real(), 0.0);
}

TEST_F(PathBuiltins, KindAndPrecisionTakeOnlyTheirValues) {
    int32_t p = OpenCorner();
    struct Case {
        const char* setter;
        const char* getter;
        double value, expected;
    } cases[] = {
        {"path_set_kind", "path_get_kind", 1, 1},           {"path_set_kind", "path_get_kind", 5, 0},
        {"path_set_kind", "path_get_kind", -1, 0},          {"path_set_precision", "path_get_precision", 3, 3},
        {"path_set_precision", "path_get_precision", 20, 8}, {"path_set_precision", "path_get_precision", -3, 0},
    };
    // The cases run in order on one path. Kind 1 is in force when 5 is tried, so reading 0 shows
    // that an unknown kind resets the setting and is not merely ignored. Precision is held to 0
    // through 8: 20 becomes 8 and -3 becomes 0.
    for (const Case& c : cases) {
        // The setters answer 0 even when they replace the value they were given.
        EXPECT_EQ(Call(c.setter, {p, c.value}).Real(), 0.0) << c.setter;
        EXPECT_EQ(Call(c.getter, {p}).Real(), c.expected) << c.setter << " " << c.value;
    }
    // A smooth path cuts the corner: shorter than the straight one, same ends.
    Call("path_set_kind", {p, 1});
    // The table above left the precision at 0, so it is raised before the curve is measured.
    Call("path_set_precision", {p, 4});
    double smooth = Call("path_get_length", {p}).Real();
    EXPECT_LT(smooth, 200.0);
    // No curve between the two ends can be shorter than the straight line joining them, about
    // 141.42.
    EXPECT_GT(smooth, 100 * std::sqrt(2.0));
    EXPECT_NEAR(Call("path_get_x", {p, 0}).Real(), 0.0, 1e-3);
    EXPECT_NEAR(Call("path_get_y", {p, 1}).Real(), 100.0, 1e-3);
}

TEST_F(PathBuiltins, PointEditsKeepTheirIndicesInRange) {
    int32_t p = OpenCorner();
    // A point goes in before the one with the given number, so 0 puts it at the front and moves
    // the rest up by one.
    Call("path_insert_point", {p, 0, -100, 0, 100});
    // Four points exist by now, so number 4 equals the count and appends; anything larger is
    // ignored.
    Call("path_insert_point", {p, 4, 0, 200, 100});  // at the end
    Call("path_insert_point", {p, 9, 5, 5, 100});    // beyond the end: nothing
    Call("path_insert_point", {p, -1, 5, 5, 100});
    ExpectPoints(p, {{-100, 0}, {0, 0}, {100, 0}, {100, 100}, {0, 200}}, "inserted");
    Call("path_change_point", {p, 1, 10, 20, 30});
    // The five points are numbered 0 to 4, so this changes nothing.
    Call("path_change_point", {p, 5, 1, 1, 1});
    EXPECT_EQ(Call("path_get_point_speed", {p, 1}).Real(), 30.0);
    Call("path_delete_point", {p, 0});
    // The deletion just before left four points, 0 to 3, so 4 is already out of range and nothing
    // more is removed.
    Call("path_delete_point", {p, 4});
    Call("path_delete_point", {p, -1});
    ExpectPoints(p, {{10, 20}, {100, 0}, {100, 100}, {0, 200}}, "deleted");
    Call("path_clear_points", {p});
    EXPECT_EQ(Call("path_get_number", {p}).Real(), 0.0);
    EXPECT_EQ(Call("path_get_closed", {p}).Real(), 0.0) << "clearing keeps the settings";
}

TEST_F(PathBuiltins, WholePathEditsWorkAboutTheCentre) {
    // The corner's box is (0,0)-(100,100): its centre is (50,50).
    struct Case {
        const char* name;
        // Arguments that follow the path index, which the loop puts in front.
        std::vector<V> extra;
        // The points in path order. Only path_reverse changes that order; the other edits move
        // each point where it stands in the list.
        std::vector<std::pair<double, double>> expected;
    } cases[] = {
        {"path_reverse", {}, {{100, 100}, {100, 0}, {0, 0}}},
        {"path_mirror", {}, {{100, 0}, {0, 0}, {0, 100}}},
        {"path_flip", {}, {{0, 100}, {100, 100}, {100, 0}}},
        {"path_shift", {10, -20}, {{10, -20}, {110, -20}, {110, 80}}},
        {"path_rescale", {2, 0.5}, {{-50, 25}, {150, 25}, {150, 75}}},
        // Turning by 90 degrees is anticlockwise on the screen, y down.
        {"path_rotate", {90}, {{0, 100}, {0, 0}, {100, 0}}},
    };
    // Mirroring gives x' = 100 - x and flipping y' = 100 - y. Rescaling by (2, 0.5) takes (0,0) to
    // 50 - 50 * 2 = -50 and 50 - 50 * 0.5 = 25. Turning by 90 takes (0,0), which is (-50,-50) from
    // the centre, to (-50,50) from it, that is (0,100). A shift adds its offsets and needs no
    // centre.
    for (const Case& c : cases) {
        // A new path for each case, or the edits would pile up.
        int32_t p = OpenCorner();
        std::vector<V> args = {p};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Call(c.name, args).Real(), 0.0) << c.name;
        ExpectPoints(p, c.expected, c.name);
    }
}

TEST_F(PathBuiltins, CopiesAndDeletions) {
    int32_t p = OpenCorner();
    int32_t q = int32_t(Call("path_duplicate", {p}).Real());
    EXPECT_NE(q, p);
    ExpectPoints(q, Points(p), "duplicate");
    EXPECT_EQ(Call("path_get_closed", {q}).Real(), 0.0);

    // Appending a path to itself doubles its points.
    Call("path_append", {q, q});
    // Exactly twice three: the points added on the way are not themselves appended again.
    EXPECT_EQ(Call("path_get_number", {q}).Real(), 6.0);
    // Point 5 is the copy of the original last point (100,100), so the copies keep their order.
    EXPECT_EQ(Call("path_get_point_y", {q, 5}).Real(), 100.0);

    // Assigning replaces points and settings.
    int32_t r = int32_t(Call("path_add").Real());
    Call("path_assign", {r, q});
    EXPECT_EQ(TakeLastError(), "");
    EXPECT_EQ(Call("path_get_number", {r}).Real(), 6.0);
    EXPECT_EQ(Call("path_get_closed", {r}).Real(), 0.0);

    // Assigning a path to itself is refused with the same report as a missing source.
    Call("path_assign", {r, r});
    std::string report = TakeLastError();
    EXPECT_NE(report.find("Error assigning a path."), std::string::npos) << report;

    // From here q holds an index that names nothing: the first deletion answers 1, a second
    // answers 0 and reports.
    EXPECT_EQ(Call("path_delete", {q}).Real(), 1.0);
    EXPECT_EQ(Call("path_exists", {q}).Real(), 0.0);
    EXPECT_EQ(Call("path_get_name", {q}).Str(), "<undefined>");
    EXPECT_EQ(Call("path_delete", {q}).Real(), 0.0);
    EXPECT_TRUE(Reported("Trying to delete non-existing path."));
    Call("path_assign", {r, q});
    EXPECT_TRUE(Reported("Error assigning a path."));
    EXPECT_EQ(Call("path_get_number", {r}).Real(), 6.0) << "a failed assign changes nothing";
}

TEST_F(PathBuiltins, MissingPathsAnswerTheirNoneValues) {
    int32_t p = OpenCorner();
    Call("path_delete", {p});
    // Three ways to name nothing: an index that was valid until its path was deleted, a negative
    // one, and one beyond any path made here.
    for (V bad : {V(p), V(-1), V(99)}) {
        std::string id = std::to_string(bad.Real());
        // These queries take the path alone; the next group also needs a speed, a point number or
        // a fraction, and 1 serves for each.
        for (const char* query : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"})
            EXPECT_EQ(Call(query, {bad}).Real(), -1.0) << query << " " << id;
        for (const char* query : {"path_get_time", "path_get_point_x", "path_get_point_speed", "path_get_x",
                                  "path_get_speed"})
            EXPECT_EQ(Call(query, {bad, 1}).Real(), -1.0) << query << " " << id;
        // The yes-or-no queries answer 0 for a missing path where the others answer -1.
        EXPECT_EQ(Call("path_get_closed", {bad}).Real(), 0.0) << id;
        EXPECT_EQ(Call("path_exists", {bad}).Real(), 0.0) << id;
        EXPECT_EQ(Call("path_name", {bad}).Str(), "<undefined>") << id;
        // The edits do nothing and report nothing.
        Call("path_add_point", {bad, 1, 1, 100});
        Call("path_insert_point", {bad, 0, 1, 1, 100});
        Call("path_rotate", {bad, 45});
        Call("path_shift", {bad, 1, 1});
        Call("path_set_kind", {bad, 1});
        // Read before the duplicate below, whose report would otherwise mix with the silence
        // expected of the edits.
        EXPECT_EQ(TakeLastError(), "") << id;
        // A failed copy answers 0 and reports.
        EXPECT_EQ(Call("path_duplicate", {bad}).Real(), 0.0) << id;
        EXPECT_TRUE(Reported("Trying to duplicate non-existing path.")) << id;
    }
    int32_t q = OpenCorner();
    Call("path_append", {99, q});
    EXPECT_TRUE(Reported("Appending to non-existing path."));
    // A missing source has its own message, different from the one for a missing target, and
    // leaves the three points of q alone.
    Call("path_append", {q, 99});
    EXPECT_TRUE(Reported("Appending a non-existing path."));
    EXPECT_EQ(Call("path_get_number", {q}).Real(), 3.0);
}

}  // namespace
