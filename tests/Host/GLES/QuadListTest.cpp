/*
 * Checks the quad-list helpers on one-int vertices, so a misplaced corner shows up as a wrong
 * number. One test feeds the matcher good and spoiled lists; the other compacts a list to four
 * corners a quad and rebuilds it through the index table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Host/GLES/QuadList.h"

namespace {

// Vertices of one int each (stride 4): a list of quads numbered by corner.
std::vector<int32_t> Quads(int32_t count) {
    std::vector<int32_t> v;
    for (int32_t q = 0; q < count; ++q) {
        int32_t tl = q * 10, tr = tl + 1, br = tl + 2, bl = tl + 3;
        v.insert(v.end(), {tl, tr, br, br, bl, tl});
    }
    return v;
}

TEST(QuadList, MatchesOnlyListsOfWholeQuadsInOrder) {
    struct Case {
        const char* what;
        std::vector<int32_t> vertices;
        bool matches;
    };
    std::vector<int32_t> brokenFourth = Quads(3), brokenSixth = Quads(3), otherDiagonal = {0, 1, 3, 1, 2, 3};
    std::vector<int32_t> partQuad = Quads(2);
    // Nine vertices are one quad and a half. Below, element 9 is the second quad's repeated br (6
    // + 3) and element 17 the third quad's closing tl (12 + 5).
    partQuad.resize(9);
    brokenFourth[9] = 99;
    brokenSixth[17] = 99;
    const Case cases[] = {
        {"three quads", Quads(3), true},
        {"a fourth corner that is not the third", brokenFourth, false},
        {"a last corner that is not the first", brokenSixth, false},
        {"the other diagonal", otherDiagonal, false},
        {"a part quad", partQuad, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx::QuadList_Matches(c.vertices.data(), int32_t(c.vertices.size()), 4), c.matches) << c.what;
}

TEST(QuadList, CornersAndIndicesGiveBackTheList) {
    const std::vector<int32_t> list = Quads(5);
    std::vector<int32_t> corners(5 * 4);
    gfx::QuadList_Compact(corners.data(), list.data(), 5, 4);
    std::vector<uint16_t> indices(size_t(gfx::kMaxIndexedQuads) * 6);
    gfx::QuadList_Indices(indices.data());
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(corners[indices[k]], list[k]) << k;
    // The table ends on the last quad's first corner; its highest index must fit in 16 bits.
    EXPECT_EQ(indices.back(), gfx::kMaxIndexedQuads * 4 - 4);
    EXPECT_LE(gfx::kMaxIndexedQuads * 4, 65536);
}

}  // namespace
