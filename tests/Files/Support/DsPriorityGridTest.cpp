// Priority queue and grid.
#include <cmath>
#include <limits>
#include <string>

#include "Files/Support/DS_Grid.h"
#include "Files/Support/DS_Priority.h"
#include "tests/Files/Support/DsTestValues.h"

using dstest::Describe;
using dstest::DsTest;
using dstest::Text;

namespace {

class DsPriorityTest : public DsTest {};

TEST_F(DsPriorityTest, TiesGoToTheLowestPositionAfterTheLastPairMoves) {
    CDS_Priority p;
    // All three tie, so the first pair wins each time. Taking "a" moves "c" into position 0, which
    // leaves c, b, and so "c" comes out before "b".
    for (const char* v : {"a", "b", "c"}) p.Add(V(v).p(), V(1).p());
    std::string order;
    for (int i = 0; i < 3; ++i) {
        V out;
        p.DeleteMin(out.p());
        order += Text(out.p());
    }
    EXPECT_EQ(order, "acb");
    // Deleting from an empty queue overwrites the result with a real 0, while finding returns
    // null. Callers must tell the two apart.
    V out("untouched");
    p.DeleteMin(out.p());
    EXPECT_EQ(out.v.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.v.val.real, 0.0);
    EXPECT_EQ(p.FindMin(), nullptr);
}

TEST_F(DsPriorityTest, PrioritiesCompareByTheContainerRules) {
    CDS_Priority p;
    p.Add(V("five").p(), V(5).p());
    p.Add(V("text").p(), V("10").p());
    EXPECT_EQ(Text(p.FindMin()), "five");
    EXPECT_EQ(Text(p.FindMax()), "text") << "a real compares before a string";

    // The priorities differ by 1e-9, within the default tolerance, so neither compares before the
    // other and the first pair is both minimum and maximum.
    CDS_Priority close;
    close.Add(V("first").p(), V(1.0).p());
    close.Add(V("second").p(), V(1.000000001).p());
    EXPECT_EQ(Text(close.FindMin()), "first");
    EXPECT_EQ(Text(close.FindMax()), "first");

    // The 7 replaces the priority of an existing pair. A value that is not in the queue adds
    // nothing, or the maximum would be the pair with 9.
    close.ChangePriority(V("second").p(), V(7).p());
    close.ChangePriority(V("absent").p(), V(9).p());
    EXPECT_EQ(Text(close.FindMax()), "second");
    EXPECT_EQ(close.FindPriority(V("second").p())->val.real, 7.0);
    close.DeleteValue(V("first").p());
    close.DeleteValue(V("absent").p());
    EXPECT_EQ(close.Size(), 1);
    EXPECT_EQ(Text(close.FindMin()), "second");
}

TEST_F(DsPriorityTest, SeventeenthAddGrowsBothStorages) {
    CDS_Priority p;
    // The priorities fall from 0 to -16, so the minimum is the pair added last, just after the
    // storage grew from 16 to 32.
    for (int i = 0; i < 17; ++i) p.Add(V(i).p(), V(-i).p());
    EXPECT_EQ(p.Capacity(), 32);
    EXPECT_EQ(p.FindMin()->val.real, 16.0);
}

class DsGridTest : public DsTest {
protected:
    // A grid filled from rows of text: a number, "u" (undefined) or a string.
    static void Fill(CDS_Grid& g, std::initializer_list<std::initializer_list<const char*>> rows) {
        int32_t y = 0;
        for (auto& row : rows) {
            int32_t x = 0;
            for (const char* cell : row) {
                char* end = nullptr;
                double d = std::strtod(cell, &end);
                // A cell is a number only if strtod consumed something and stopped at the end of
                // the text. The second check keeps an empty cell a string, since there the end is
                // reached with nothing read.
                V v = *end == '\0' && end != cell ? V(d) : std::string(cell) == "u" ? V::Undefined() : V(cell);
                // The inner list runs along x, so in {{"m", "9"}, {"z", "1"}} the "z" lands at (0,
                // 1).
                g.SetCell(x++, y, v.p());
            }
            ++y;
        }
    }
    static std::string Row(const CDS_Grid& g, int32_t y) {
        std::string s;
        for (int32_t x = 0; x < g.Width(); ++x) s += (x ? "," : "") + Describe(g.Cell(x, y));
        return s;
    }
    static std::string Column(const CDS_Grid& g, int32_t x) {
        std::string s;
        for (int32_t y = 0; y < g.Height(); ++y) s += (y ? "," : "") + Describe(g.Cell(x, y));
        return s;
    }
};

TEST_F(DsGridTest, SumAndMeanCountOnlyReals) {
    CDS_Grid g(3, 1);
    Fill(g, {{"1", "2", "text"}});
    int32_t reals = 0;
    EXPECT_EQ(g.Sum(g.Region(0, 0, 2, 0), &reals), 3.0);
    EXPECT_EQ(reals, 2);
    // The corners are put in order and clipped, so this covers the whole 3 by 1 grid. The region
    // in the next check lies wholly outside and must reset the count to 0 as well as give a sum of
    // 0.
    EXPECT_EQ(g.Sum(g.Region(10, 10, -5, -5), &reals), 3.0) << "a region clips to the grid in any order";
    EXPECT_EQ(g.Sum(g.Region(5, 0, 9, 0), &reals), 0.0);
    EXPECT_EQ(reals, 0);
}

TEST_F(DsGridTest, DisksCoverTheCellsWithinTheRadius) {
    CDS_Grid g(10, 10);
    // Cells count by the distance of their whole coordinates from the centre. Radius 1 takes the
    // centre and four neighbours, and 1.5 adds the diagonals at about 1.414. From (5.5, 5.5) the
    // nearest cell is about 0.707 away, so 0.5 takes none. At the corner, two of the five cells
    // are clipped.
    struct {
        double xc, yc, r;
        int cells;
    } cases[] = {{5, 5, 1, 5}, {5, 5, 1.5, 9}, {5, 5, 0, 1}, {5.5, 5.5, 0.5, 0}, {0, 0, 1, 3},
                 {5, 5, std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 5, 1, 0}};
    for (auto& c : cases) {
        // With the grid at 0 and the disk set to 1, the sum is the number of cells covered.
        g.Clear(V(0).p());
        g.CombineArea(DS_COMBINE_SET, g.Disk(c.xc, c.yc, c.r), V(1).p());
        int32_t n = 0;
        EXPECT_EQ(g.Sum(g.Region(0, 0, 9, 9), &n), c.cells) << c.xc << "," << c.yc << " r " << c.r;
    }
    g.Clear(V(0).p());
    g.CombineArea(DS_COMBINE_SET, g.Disk(5, 5, 1), V(1).p());
    EXPECT_EQ(Row(g, 5), "0.000000,0.000000,0.000000,0.000000,1.000000,1.000000,1.000000,0.000000,0.000000,0.000000");
}

TEST_F(DsGridTest, CombiningFollowsTheKindsOfCellAndValue) {
    CDS_Grid g(4, 4);
    Fill(g, {{"ab", "ab", "ab", "4"}});
    // Adding a number to a text replaces the text, adding a text joins the two, and multiplying a
    // text by a number leaves it alone. Only the last call does arithmetic: 4 * 3 = 12.
    g.CombineCell(0, DS_COMBINE_ADD, 0, 0, V(2).p());
    g.CombineCell(0, DS_COMBINE_ADD, 1, 0, V("cd").p());
    g.CombineCell(0, DS_COMBINE_MULTIPLY, 2, 0, V(3).p());
    g.CombineCell(0, DS_COMBINE_MULTIPLY, 3, 0, V(3).p());
    EXPECT_EQ(Row(g, 0), "2.000000,\"abcd\",\"ab\",12.000000");
    // Column 4 is one past the end of a width of 4. The write is reported under the grid number
    // passed in, 7, and no cell changes.
    std::string printed = dstest::CaptureErrorConsole([&] { g.CombineCell(7, DS_COMBINE_ADD, 4, 0, V(1).p()); });
    EXPECT_NE(printed.find("Grid 7, index out of bounds writing [4,0] - size is [4,4]"), std::string::npos) << printed;
    EXPECT_EQ(Row(g, 0), "2.000000,\"abcd\",\"ab\",12.000000");
    // A joined text is kept whole, however long.
    std::string longText(1500, 'x');
    CDS_Grid s(1, 1);
    s.SetCell(0, 0, V(longText.c_str()).p());
    s.CombineCell(0, DS_COMBINE_ADD, 0, 0, V("y").p());
    EXPECT_EQ(Text(s.Cell(0, 0)).size(), 1501u);
}

TEST_F(DsGridTest, ExtremesKeepToTheFirstCellsKind) {
    CDS_Grid g(2, 3);
    Fill(g, {{"m", "9"}, {"z", "1"}, {"a", "u"}});
    V out;
    // The first cell is "m", so only texts compete and the numbers in column 1 are passed over.
    // Starting from 9, the undefined cell is passed over in the same way.
    g.Extreme(g.Region(0, 0, 1, 2), true, out.p());
    EXPECT_EQ(Text(out.p()), "z");
    g.Extreme(g.Region(0, 0, 1, 2), false, out.p());
    EXPECT_EQ(Text(out.p()), "a");
    g.Extreme(g.Region(1, 0, 1, 2), true, out.p());
    EXPECT_EQ(out.v.val.real, 9.0);
    // An empty region leaves the result as it was, so a caller must set its default beforehand.
    V untouched(42);
    g.Extreme(g.Region(5, 5, 6, 6), true, untouched.p());
    EXPECT_EQ(untouched.v.val.real, 42.0);
}

TEST_F(DsGridTest, SearchesVisitColumnByColumn) {
    CDS_Grid g(2, 6);
    // Going row by row would meet (1, 0) first. The result (0, 5) shows that a column is finished
    // before the next one starts. The search is for an int32 7, which equals the real 7.
    g.SetCell(0, 5, V(7).p());
    g.SetCell(1, 0, V(7).p());
    int32_t x = -1, y = -1;
    ASSERT_TRUE(g.FindValue(g.Region(0, 0, 1, 5), V::Int32(7).p(), &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(g.FindValue(g.Region(0, 0, 1, 5), V(8).p(), &x, &y));
    EXPECT_TRUE(g.FindValue(g.Disk(1, 0, 0.5), V(7).p(), &x, &y));
}

TEST_F(DsGridTest, RegionCopiesAreSafeWhenTheyOverlap) {
    CDS_Grid g(4, 1);
    Fill(g, {{"1", "2", "3", "4"}});
    // The source is columns 0 to 2 and the target starts at column 1. Copying left to right in
    // place would spread the 1 over the whole row. The next call shifts the other way, where
    // copying right to left would do the damage.
    g.CombineGridRegion(DS_COMBINE_SET, &g, 0, 0, 2, 0, 1, 0);
    EXPECT_EQ(Row(g, 0), "1.000000,1.000000,2.000000,3.000000");
    g.CombineGridRegion(DS_COMBINE_SET, &g, 1, 0, 3, 0, 0, 0);
    EXPECT_EQ(Row(g, 0), "1.000000,2.000000,3.000000,3.000000");

    CDS_Grid col(1, 4);
    Fill(col, {{"1"}, {"2"}, {"3"}, {"4"}});
    // The sums must use the old cells: 2+1, 3+2, 4+3. Adding downwards in place would give 3, 6,
    // 10.
    col.CombineGridRegion(DS_COMBINE_ADD, &col, 0, 0, 0, 2, 0, 1);
    EXPECT_EQ(Column(col, 0), "1.000000,3.000000,5.000000,7.000000");

    CDS_Grid src(3, 3), dst(3, 3);
    Fill(src, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    // A target of (-1, -1) drops the first row and column of the source, so the 5 from (1, 1)
    // lands at (0, 0).
    dst.CombineGridRegion(DS_COMBINE_SET, &src, 0, 0, 2, 2, -1, -1);
    EXPECT_EQ(Row(dst, 0), "5.000000,6.000000,0.000000");
    EXPECT_EQ(Row(dst, 1), "8.000000,9.000000,0.000000");
    EXPECT_EQ(Row(dst, 2), "0.000000,0.000000,0.000000");

    CDS_Grid far(3, 3);
    // The span and the offset here do not fit in 32 bits, so coordinates must be worked out wider
    // or clipped first. Only the 1 from the second call may then appear in the last row.
    far.CombineGridRegion(DS_COMBINE_SET, &src, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN);
    far.CombineGridRegion(DS_COMBINE_SET, &src, 0, 0, 2, 2, 2, 2);
    EXPECT_EQ(Row(far, 2), "0.000000,0.000000,1.000000");
}

TEST_F(DsGridTest, SortIsAStrictOrderingOfRows) {
    CDS_Grid g(2, 3);
    Fill(g, {{"3", "a"}, {"x", "b"}, {"1", "c"}});
    g.Sort(0, 1);
    EXPECT_EQ(Column(g, 0), "\"x\",1.000000,3.000000");
    EXPECT_EQ(Column(g, 1), "\"b\",\"c\",\"a\"") << "whole rows move";
    g.Sort(0, -1);
    EXPECT_EQ(Column(g, 0), "3.000000,1.000000,\"x\"");
    g.Sort(5, 1);  // a column outside: nothing

    // NaN, undefined and strings mixed: a consistent order, whatever the input order.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The remainder by 5 mixes the kinds along the column. NaN compares false with every number,
    // so without a fixed place for it the ordering would contradict itself, which a sort cannot
    // cope with. Undefined goes first and NaN last.
    CDS_Grid mixed(1, 200);
    for (int y = 0; y < 200; ++y) {
        V v = y % 5 == 0 ? V(nan) : y % 5 == 1 ? V::Undefined() : y % 5 == 2 ? V(("s" + std::to_string(y % 7)).c_str()) : V(double(y % 11));
        mixed.SetCell(0, y, v.p());
    }
    mixed.Sort(0, 1);
    EXPECT_EQ(mixed.Cell(0, 0)->Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(std::isnan(mixed.Cell(0, 199)->val.real));
    for (int y = 1; y < 200; ++y) {
        const RValue* a = mixed.Cell(0, y - 1);
        const RValue* b = mixed.Cell(0, y);
        // Only a NaN on the right is skipped. A NaN standing before a number would fail the check,
        // since NaN <= x is false.
        if (a->kind == VALUE_REAL && b->kind == VALUE_REAL && !std::isnan(b->val.real)) {
            EXPECT_LE(a->val.real, b->val.real);
        }
    }
}

TEST_F(DsGridTest, ResizeKeepsWhatStillFits) {
    CDS_Grid g(3, 3);
    Fill(g, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    // Cells keep their x and y although the width changes: 7 stays at (0, 2), column 2 is lost and
    // the new row holds real zeros.
    g.ResizeKeep(2, 4);
    EXPECT_EQ(Row(g, 0), "1.000000,2.000000");
    EXPECT_EQ(Row(g, 2), "7.000000,8.000000");
    EXPECT_EQ(Row(g, 3), "0.000000,0.000000");
    CDS_Grid negative(-3, 5);
    EXPECT_EQ(negative.Width(), 0);
    EXPECT_FALSE(negative.Inside(0, 0));
    EXPECT_FALSE(g.Inside(-1, 0));
    EXPECT_FALSE(g.Inside(2, 0));
}

TEST_F(DsGridTest, ShuffleKeepsTheCells) {
    CDS_Grid g(4, 4);
    for (int i = 0; i < 16; ++i) g.SetCell(i % 4, i / 4, V(i).p());
    g.Shuffle();
    int32_t n = 0;
    // The numbers 0 to 15 add up to 120, so a cell lost or written twice would normally change the
    // sum.
    EXPECT_EQ(g.Sum(g.Region(0, 0, 3, 3), &n), 120.0);
    EXPECT_EQ(n, 16);
}

}  // namespace
