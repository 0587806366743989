// Bounding boxes, masks and the per-pixel collision tests of sprites, on
// sprites built in memory with their masks drawn as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"

namespace {

// A sprite of rows.size() masks... one mask here: '#' solid, '.' empty.
class MaskSprite : public CSprite {
public:
    // Writes the fields directly, so the tests use exactly the drawn cells and no mask building
    // code runs. The rows must not be empty and must be as long as the first one, since its length
    // becomes the width with which every row is read.
    MaskSprite(const std::vector<std::string>& rows, int32_t frames = 1, int32_t originX = 0, int32_t originY = 0) {
        m_Width = int32_t(rows[0].size());
        m_Height = int32_t(rows.size());
        m_FrameCount = frames;
        m_OriginX = originX;
        m_OriginY = originY;
        // Rectangles here include their right and bottom edges, hence the - 1: four columns give
        // 0..3.
        m_BBox = {0, 0, m_Width - 1, m_Height - 1};
        m_Masks = static_cast<CollisionMask*>(MEM_ALLOC_CLEAR(sizeof(CollisionMask)));
        m_MaskCount = 1;
        m_Masks[0].size = m_Width * m_Height;
        m_Masks[0].cells = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_Masks[0].size)));
        for (int32_t y = 0; y < m_Height; ++y)
            for (int32_t x = 0; x < m_Width; ++x) m_Masks[0].cells[y * m_Width + x] = rows[size_t(y)][size_t(x)] == '#';
        m_MasksBuilt = true;
        // With more than one frame the flag is false, and the single mask stands for all the
        // frames.
        m_OneMaskPerFrame = frames == 1;
    }
};

// A sprite with frames and no masks of its own (frames made elsewhere).
class PlainSprite : public CSprite {
public:
    // Sets just the size and the frame count; masks and box stay as CSprite leaves them until a
    // test builds them.
    PlainSprite(int32_t w, int32_t h, int32_t frames) {
        m_Width = w;
        m_Height = h;
        m_FrameCount = frames;
    }
};

// Draws a mask as one line of text that an expectation can compare. Each row ends in '/', the last
// one too, so a 3 x 1 mask with its ends solid reads "#.#/". The width w must not be 0, as it
// divides the cell count.
std::string Cells(const CollisionMask& m, int32_t w) {
    std::string out;
    for (int32_t k = 0; k < m.size; ++k) {
        out += m.cells[k] ? '#' : '.';
        if ((k + 1) % w == 0) out += '/';
    }
    return out;
}

// The inclusive box of the unscaled, unrotated sprite: a 4 x 4 sprite with origin 0 at (3, 3)
// gives {3, 3, 6, 6}. Scale and angle do not enter into it, so tests that need a scaled or turned
// box write it out.
SpriteRect WorldBox(const CSprite& s, int32_t x, int32_t y) {
    return {x - s.m_OriginX, y - s.m_OriginY, x - s.m_OriginX + s.m_Width - 1, y - s.m_OriginY + s.m_Height - 1};
}

TEST(SpriteMask, UnscaledSpritesTouchingInOnePixelCollideOnlyWhereBothAreSolid) {
    MaskSprite a({"....", "....", "....", "...#"});
    MaskSprite solidCorner({"#...", "....", "....", "...."});
    MaskSprite emptyCorner({".###", "####", "####", "####"});
    // b at (3, 3): its top-left pixel lies on a's bottom-right one.
    SpriteRect boxA = WorldBox(a, 0, 0);
    // The boxes {0, 0, 3, 3} and {3, 3, 6, 6} share the single pixel (3, 3), which is cell (3, 3)
    // of a and cell (0, 0) of the other sprite; both are solid.
    EXPECT_TRUE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &solidCorner, 0, WorldBox(solidCorner, 3, 3), 3, 3, 1, 1, 0));
    // Every cell but the shared one is solid here, so a test that compared just the boxes would
    // wrongly answer true.
    EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &emptyCorner, 0, WorldBox(emptyCorner, 3, 3), 3, 3, 1, 1, 0));
}

TEST(SpriteMask, HalfAPixelLeftOfAScaledSpriteIsInsideForMasksButOutsideForAPoint) {
    // xscale 2, origin 0: world pixel x - 1 maps to u = -0.5.
    MaskSprite s({"#...", "....", "....", "...."});
    MaskSprite dot({"#"});
    // At x = 10 and scale 2 the four columns cover 10..17. The box starts at 9 so that the pixel
    // in question is not ruled out by the box before the mapping is reached.
    SpriteRect wide = {9, 0, 17, 3};
    EXPECT_TRUE(s.PreciseCollision(0, wide, 10, 0, 2, 1, 0, &dot, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0))
        << "the mask test cuts -0.5 toward zero: column 0";
    EXPECT_FALSE(s.CollisionPoint(0, wide, 10, 0, 2, 1, 0, 9, 0)) << "the point test rounds -0.5 down: outside";
    // Pixel 11 maps to u = (11 - 10) / 2 = 0.5, which is column 0 however it is rounded, so the
    // point test does see the solid cell.
    EXPECT_TRUE(s.CollisionPoint(0, wide, 10, 0, 2, 1, 0, 11, 0));
}

TEST(SpriteMask, ATinyAngleIsNoneForShapesButARotationForMasks) {
    MaskSprite s({"#.", ".."});
    MaskSprite dot({"#"});
    SpriteRect box = {0, 0, 1, 1};
    // With an angle of 0.00005 the shape tests use the integer mapping.
    EXPECT_TRUE(s.CollisionPoint(0, box, 0, 0, 1, 1, 0.00005f, 0, 0));
    // Edges are inclusive, so {0, 0, 0, 0} is the one pixel (0, 0) and not an empty rectangle.
    EXPECT_TRUE(s.CollisionRectangle(0, box, 0, 0, 1, 1, 0.00005f, {0, 0, 0, 0}));
    EXPECT_TRUE(s.CollisionEllipse(0, box, 0, 0, 1, 1, 0.00005f, {0, 0, 0, 0}));
    // The mask test rotates: by so little that pixel (0, 0) still maps to cell (0, 0).
    EXPECT_TRUE(s.PreciseCollision(0, box, 0, 0, 1, 1, 0.00005f, &dot, 0, {0, 0, 0, 0}, 0, 0, 1, 1, 0));
    // A quarter turn about the origin moves the solid cell: world (0, 0)
    // stays on cell (0, 0), world (1, 0) lands outside the frame.
    EXPECT_FALSE(s.CollisionPoint(0, {-1, 0, 1, 1}, 0, 0, 1, 1, 90, 1, 0));
}

TEST(SpriteMask, WithoutMasksShapesAnswerTrueAndEveryFramePixelCounts) {
    PlainSprite s(4, 4, 1);
    MaskSprite dot({"#"});
    SpriteRect box = {0, 0, 3, 3};
    // The point is far outside the box and still answers true: without masks the shape tests do
    // not check the box themselves.
    EXPECT_TRUE(s.CollisionPoint(0, box, 0, 0, 1, 1, 0, 100, 100));
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 1, 1, 0, -50, -40, -10, -30));
    // Pixel (3, 3) is the last one of the 4 x 4 frame; (4, 4) below is the first one past it.
    EXPECT_TRUE(s.PreciseCollision(0, box, 0, 0, 1, 1, 0, &dot, 0, {3, 3, 3, 3}, 3, 3, 1, 1, 0));
    EXPECT_FALSE(s.PreciseCollision(0, box, 0, 0, 1, 1, 0, &dot, 0, {4, 4, 4, 4}, 4, 4, 1, 1, 0));
    // With no frames there are no pixels to count, so the same spot that collided above now
    // answers false.
    PlainSprite none(4, 4, 0);
    EXPECT_FALSE(none.PreciseCollision(0, box, 0, 0, 1, 1, 0, &dot, 0, {3, 3, 3, 3}, 3, 3, 1, 1, 0));
}

// Frames held as pixels (no page entries): each frame's bounds, and the
// automatic box, are the opaque part of the pixels, right and bottom
// inclusive; a frame without opaque pixels answers an inverted rectangle.
TEST(SpriteMask, FramesHeldAsPixelsAnswerTheirOpaqueBounds) {
    PlainSprite s(6, 4, 2);
    s.m_Bitmaps = static_cast<CBitmap32**>(MEM_ALLOC_CLEAR(sizeof(CBitmap32*) * 2));
    s.m_BitmapCount = 2;
    for (int32_t f = 0; f < 2; ++f) {
        s.m_Bitmaps[f] = MEM_NEW(CBitmap32, 6, 4, 0);
        // Clears alpha along with colour, so that the two pixels set below are the only opaque
        // ones.
        std::memset(s.m_Bitmaps[f]->GetData(), 0, 6 * 4 * sizeof(uint32_t));
    }
    // Pixel (2, 1) with alpha 1, the least that is not transparent; (4, 2) below is fully opaque.
    // Together they span left 2, top 1, right 4, bottom 2.
    s.m_Bitmaps[0]->GetData()[1 * 6 + 2] = 0x01000000u;
    s.m_Bitmaps[0]->GetData()[2 * 6 + 4] = 0xFF000000u;
    // Frame 1 is empty and answers {width - 1, height - 1, 0, 0}, here {5, 3, 0, 0}. Frames 2 and
    // -1 do not exist and answer all zeros, which is a different result from an empty frame.
    struct {
        int32_t frame;
        SpriteRect bounds;
    } cases[] = {{0, {2, 1, 4, 2}}, {1, {5, 3, 0, 0}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        const SpriteRect b = s.GetFrameBounds(c.frame);
        EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}),
                  (std::vector<int32_t>{c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}))
            << c.frame;
    }
    // The box spans both frames. The inverted rectangle of the empty frame adds nothing to it:
    // min(2, 5) is still 2 and max(4, 0) is still 4.
    s.ComputeBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{s.m_BBox.left, s.m_BBox.top, s.m_BBox.right, s.m_BBox.bottom}),
              (std::vector<int32_t>{2, 1, 4, 2}));
}

TEST(SpriteMask, OneMaskServesEveryFrameNegativeFramesIncluded) {
    MaskSprite s({"#"}, 3);
    // Compares addresses, not cells: frames outside 0..2 must also get the one mask instead of an
    // index past the array.
    for (int32_t frame : {0, 1, 2, -1, 7}) EXPECT_EQ(s.MaskForFrame(frame), &s.m_Masks[0]) << frame;
}

TEST(SpriteMask, ShapeMasksFollowTheClampedRectangle) {
    PlainSprite s(10, 10, 1);
    // Clamping to the 10 x 10 frame turns {-5, 2, 100, 3} into {0, 2, 9, 3}.
    s.SetCollisionMask(true, BBOX_MANUAL, {-5, 2, 100, 3}, MASK_RECTANGLE, 0);
    EXPECT_EQ(s.m_BBox.left, 0);
    EXPECT_EQ(s.m_BBox.top, 2);
    EXPECT_EQ(s.m_BBox.right, 9);
    EXPECT_EQ(s.m_BBox.bottom, 3);
    std::string cells = Cells(s.m_Masks[0], 10);
    // A row takes 11 characters, ten cells and a '/', so rows 0 and 1 fill 0..21, rows 2 and 3
    // fill 22..43, and the rest starts at 44.
    EXPECT_EQ(cells.substr(0, 22), "........../........../");
    EXPECT_EQ(cells.substr(22, 22), "##########/##########/");
    EXPECT_EQ(cells.find('#', 44), std::string::npos);

    PlainSprite e(5, 5, 1);
    e.SetCollisionMask(true, BBOX_FULL_IMAGE, {}, MASK_ELLIPSE, 0);
    // The centre is 2 and the radius 2.5, half a pixel past the edge cells. Cell (1, 0) gives 0.16
    // + 0.64 = 0.8, below 1 and solid; the corner gives 0.64 + 0.64 = 1.28 and stays empty.
    EXPECT_EQ(Cells(e.m_Masks[0], 5), ".###./#####/#####/#####/.###./");
    e.SetCollisionMask(true, BBOX_FULL_IMAGE, {}, MASK_DIAMOND, 0);
    // The diamond adds the distances without squaring them: cell (1, 0) gives 0.4 + 0.8 = 1.2 and
    // is now empty, while (1, 1) gives 0.8 and is solid.
    EXPECT_EQ(Cells(e.m_Masks[0], 5), "..#../.###./#####/.###./..#../");
}

TEST(SpriteMask, AlphaMasksTakeAnyAlphaBelowTheToleranceStepAndUniteWithTheFirstFrame) {
    PlainSprite s(3, 1, 3);
    uint32_t frames[3][3] = {{0xFF000000, 0, 0}, {0, 0x01000000, 0}, {0, 0, 0x80FFFFFF}};
    CollisionMask masks[3];
    uint8_t cells[3][3];
    // The masks point at the local cells array, so BuildMask fills storage that the test owns.
    for (int i = 0; i < 3; ++i) masks[i] = {3, cells[i]};
    // The first argument is the mask to unite with, or null for none, and the second receives the
    // result. This call must come first, because the next one reads masks[0].
    s.BuildMask(nullptr, &masks[0], frames[0], MASK_PRECISE, 0);
    s.BuildMask(&masks[0], &masks[2], frames[2], MASK_PRECISE, 128);
    EXPECT_EQ(Cells(masks[2], 3), "#.#/") << "tolerance 128 is the same as 0; frame 0 united in";
    s.BuildMask(nullptr, &masks[1], frames[1], MASK_PRECISE, 0x01000000);
    EXPECT_EQ(Cells(masks[1], 3), ".../") << "tolerance t x 2^24 makes only alpha above t solid";
    // Alpha 0x80 is just above the tolerance's 0x7F and stays solid. With no mask to unite with,
    // the cell that came from frame 0 is gone again.
    s.BuildMask(nullptr, &masks[2], frames[2], MASK_PRECISE, 0x7F000000);
    EXPECT_EQ(Cells(masks[2], 3), "..#/");
}

TEST(SpriteMask, AFlatEllipseTestsOnlyItsCentreLine) {
    MaskSprite s({"#########", "#########"}, 1);
    SpriteRect box = {5, 10, 13, 11};
    // Column 10 of the sprite is x = 10 + ... the ellipse (10, 10, 10, 20) is
    // the segment x = 10: the sprite at x = 5 covers it.
    EXPECT_TRUE(s.CollisionEllipse(0, box, 5, 10, 1, 1, 0, {10, 10, 10, 20}));
    // The sprite stands at x = 5, so world column 10 is cell 5, the one gap in each row. Its solid
    // neighbours must not count.
    MaskSprite hole({"#####.###", "#####.###"}, 1);
    EXPECT_FALSE(hole.CollisionEllipse(0, box, 5, 10, 1, 1, 0, {10, 10, 10, 20})) << "only column 10 is tested";
}

TEST(SpriteMask, LinesStepOnePixelPerRowOrColumn) {
    MaskSprite s({"#...", "....", "....", "...#"});
    SpriteRect box = {0, 0, 3, 3};
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 0, 3, 3));
    // From (0, 1) to (3, 2) the line stays in rows 1 and 2, which are empty.
    EXPECT_FALSE(s.CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 1, 3, 2)) << "passes between the solid corners";
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 1, 1, 0, 3, -10, 3, 10)) << "vertical: the rectangle test";
    // Of this line just the end point (3, 3) lies in the sprite, so the stepping has to go by rows
    // and include the last one.
    EXPECT_TRUE(s.CollisionLine(0, box, 0, 0, 1, 1, 0, 2, 20, 3, 3)) << "steep";
}

TEST(SpriteMask, TheAutomaticBoxOfAnOpaqueSpriteIsTheWholeFrame) {
    PlainSprite s(6, 4, 1);
    s.m_Transparent = false;
    s.ComputeBoundingBox();
    EXPECT_EQ(s.m_BBox.right, 5);
    EXPECT_EQ(s.m_BBox.bottom, 3);
    // The distance is measured to the outer corner, not to the last pixel: (5, 3) would give a
    // radius of 6.
    EXPECT_EQ(s.m_CullRadius, 8) << "the farthest corner (6, 4): ceil(sqrt(52))";
    // An origin 50,000 pixels away is as far from every corner: the squares
    // pass 2^31 (the farthest, 2.5e9 + 16, is 2.5e9 in single precision)
    // and the radius still says how far the frame reaches.
    s.m_OriginX = 50000;
    // Setting the origin does not update the radius, so it has to be computed again after each
    // change.
    s.ComputeCullRadius();
    // Near 2.5e9 floats lie 256 apart, so the 16 is lost and the root is exactly 50000; otherwise
    // rounding up would give 50001.
    EXPECT_EQ(s.m_CullRadius, 50000);
    // At the int range's ends the radius is the range's end.
    s.m_OriginX = INT32_MIN;
    s.m_OriginY = INT32_MIN;
    s.ComputeCullRadius();
    EXPECT_EQ(s.m_CullRadius, INT32_MAX);
    s.m_BBoxMode = BBOX_MANUAL;
    s.SetBBox(1, 1, 2, 2);
    // The manual box starts at 1 and a whole-frame box would start at 0, so the left edge shows
    // whether the mode was taken.
    s.SetBBoxMode(7);
    EXPECT_EQ(s.m_BBox.left, 1) << "a mode outside 0..2 is ignored";
}

// ---- against a Python model of the float rules ----

// Shape masks over random boxes, and the point test over random scales
// (unrotated: the rotation's sines are library calls, the rest is single-
// precision arithmetic a model reproduces exactly by rounding each step).
const char* kMaskModel = R"(
import random, struct, sys, math
def f(x): return struct.unpack('f', struct.pack('f', x))[0]
def div0(a, b): return int(a / b)
rng = random.Random(int(sys.argv[1]))
for case in range(40):
    w, h = rng.randint(1, 14), rng.randint(1, 14)
    l, t = rng.randint(-3, w), rng.randint(-3, h)
    r, b = rng.randint(l, w + 3), rng.randint(t, h + 3)
    kind = rng.choice([1, 2, 3])
    L, T, R, B = max(0, min(l, w - 1)), max(0, min(t, h - 1)), max(0, min(r, w - 1)), max(0, min(b, h - 1))
    cells = ''
    cx, cy = div0(L + R, 2), div0(T + B, 2)
    rx, ry = f(f(cx - L) + f(0.5)), f(f(cy - T) + f(0.5))
    for y in range(h):
        for x in range(w):
            on = L <= x <= R and T <= y <= B
            if on and kind == 2: on = rx > 0 and ry > 0 and f(f(f(f(x - cx) / rx) ** 2) + f(f(f(y - cy) / ry) ** 2)) < 1
            if on and kind == 3: on = rx > 0 and ry > 0 and f(abs(f(f(x - cx) / rx)) + abs(f(f(y - cy) / ry))) < 1
            cells += '#' if on else '.'
        cells += '/'
    print('mask', w, h, l, t, r, b, kind, cells)
for case in range(60):
    w, h = rng.randint(1, 9), rng.randint(1, 9)
    rows = [''.join(rng.choice('#..') for _ in range(w)) for _ in range(h)]
    ox, oy = rng.randint(-2, w + 1), rng.randint(-2, h + 1)
    xs, ys = f(rng.choice([1, 2, 0.5, 1.5, 0.7, 3, -1, -2.5, 1.3])), f(rng.choice([1, 2, 0.5, 0.3, -1, 2.2]))
    angle = f(rng.choice([0, 0.00005, -0.00009]))
    x, y = rng.randint(-5, 5), rng.randint(-5, 5)
    hits = ''
    for py in range(-12, 13):
        for px in range(-12, 13):
            dx, dy = f(px - x), f(py - y)
            u = f(f(f(f(dy * 0.0) + f(dx * 1.0)) / xs) + f(ox))
            v = f(f(f(f(dy * 1.0) - f(dx * 0.0)) / ys) + f(oy))
            U, V = math.floor(u), math.floor(v)
            hits += '1' if 0 <= U < w and 0 <= V < h and rows[V][U] == '#' else '0'
    print('point', w, h, ox, oy, repr(xs), repr(ys), repr(angle), x, y, '/'.join(rows), hits)
)";

// The space added to the line ends its last word, which would otherwise be dropped. Runs of spaces
// yield no empty words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
        if (c != ' ') word += c;
        else if (!word.empty()) words.push_back(word), word.clear();
    }
    return words;
}

TEST(SpriteMask, ShapeMasksAndPointMappingFollowThePythonModel) {
    for (int seed : {1, 2}) {
        ProgramOutcome model = RunProgram({"/usr/bin/python3", "-c", kMaskModel, std::to_string(seed)});
        // A missing interpreter skips the test, while a model that starts and then fails is an
        // error, caught by the assertion below.
        if (model.exitCode == -1) GTEST_SKIP() << "no python3";
        ASSERT_EQ(model.exitCode, 0) << model.output;
        std::istringstream lines(model.output);
        std::string line;
        int cases = 0;
        while (std::getline(lines, line)) {
            std::vector<std::string> w = Words(line);
            // The word counts match the model's two print calls. Rows and hits are joined without
            // spaces, so each stays one word.
            if (w.size() == 9 && w[0] == "mask") {
                PlainSprite s(std::stoi(w[1]), std::stoi(w[2]), 1);
                // The rectangle is passed as drawn, up to 3 pixels outside the frame, so the
                // sprite's own clamping is held against the model's.
                s.SetCollisionMask(true, BBOX_MANUAL, {std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[5]), std::stoi(w[6])},
                                   std::stoi(w[7]), 0);
                EXPECT_EQ(Cells(s.m_Masks[0], s.m_Width), w[8]) << line;
                ++cases;
            } else if (w.size() == 12 && w[0] == "point") {
                std::vector<std::string> rows;
                std::istringstream split(w[10]);
                for (std::string row; std::getline(split, row, '/');) rows.push_back(row);
                MaskSprite s(rows, 1, std::stoi(w[3]), std::stoi(w[4]));
                const float xs = std::stof(w[5]), ys = std::stof(w[6]), angle = std::stof(w[7]);
                const int32_t x = std::stoi(w[8]), y = std::stoi(w[9]);
                std::string hits;
                // The order must be the model's, rows outside and columns inside: the character
                // for (px, py) is at (py + 12) * 25 + px + 12. The box passed is the unscaled one
                // although the scales vary, and the model's answers depend on the mapping alone.
                for (int32_t py = -12; py <= 12; ++py)
                    for (int32_t px = -12; px <= 12; ++px)
                        hits += s.CollisionPoint(0, WorldBox(s, x, y), x, y, xs, ys, angle, px, py) ? '1' : '0';
                EXPECT_EQ(hits, w[11]) << line;
                ++cases;
            }
        }
        // The model prints 40 mask and 60 point cases per seed. Lines of another shape are passed
        // over above, so without this count empty or garbled output would pass.
        EXPECT_EQ(cases, 100);
    }
}

}  // namespace
