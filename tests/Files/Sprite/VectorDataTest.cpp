// The vector data reader on bytes laid out by hand (not by the package
// writer, so that the two cannot share a mistake): the mesh words of each
// data version, colour byte order, gradient sampling, run-length masks,
// and damaged data refused with a message rather than read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorData.h"

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& W(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& F(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return W(v);
    }
    Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        b.insert(b.end(), bytes);
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
    Bytes& Matrix(float a, float c, float tx, float bb, float d, float ty) {
        return F(a).F(c).F(tx).F(bb).F(d).F(ty);
    }
};

// Offsets of the words that tests damage, recorded as the fixture is laid out.
struct Marks {
    size_t triangleIndex, meshFillIndex, edgeIndex, objectItem, paletteIndex, rawSize, itemCount;
};

// A full data block: a palette bitmap (id 7), a raw bitmap, one shape
// with a solid, a gradient and a bitmap fill and one mesh, one frame with
// one object, and one mask.
Bytes Fixture(int version, Marks* marks = nullptr) {
    Marks m{};
    Bytes d;
    if (version == 4) d.W(0);
    else d.W(0x80000000u).W(uint32_t(version));
    m.itemCount = d.b.size();
    d.W(3);
    // Bitmap id 7: format 5, 2 x 1 palette indices (row padded to 4), two entries.
    d.W(2).W(7).W(5).W(2).W(1).W(4).W(8).W(0);
    m.paletteIndex = d.b.size() + 1;
    d.Raw({0, 1, 0, 0}).Raw({1, 2, 3, 4, 5, 6, 7, 8});
    // A raw bitmap of 1 x 1.
    d.W(2).W(8).W(6).W(1).W(1);
    m.rawSize = d.b.size();
    d.W(4).W(0).W(0).Raw({9, 10, 11, 12});
    // The shape.
    d.W(1).W(3).F(0).F(0).F(100).F(100).W(1);
    d.W(3).W(1).W(1);  // fills, lines, meshes
    d.W(1).W(0x40302010u);  // solid: bytes red 0x10, green 0x20, blue 0x30, alpha 0x40
    d.W(2).W(1).Matrix(1, 0, 0, 0, 1, 0).W(0).W(0).W(0).W(2).W(0).W(0xFF0000FFu).W(255).W(0xFFFF0000u);
    d.W(3).W(1).W(7).Matrix(20, 0, 0, 0, 20, 0).W(0).W(0).W(0);
    d.W(0xFF00FF00u);  // the line colour
    size_t mesh = d.b.size();
    m.meshFillIndex = mesh + 4;
    // Mesh counts: 3 fill vertices, 1 pair, 1 triangle, 3 line vertices, 1
    // line triangle; fringes (versions 5 and 6) 1 edge and 3 vectors each.
    d.W(0).W(0).W(0).W(3).W(1).W(1).W(3).W(1);
    if (version >= 5) d.W(1).W(3);
    if (version >= 6) d.W(1).W(3);
    d.F(0).F(0).F(20).F(0).F(0).F(20);
    d.W(5).W(6);
    m.triangleIndex = d.b.size() + 8;
    d.W(0).W(1).W(2);
    d.F(0).F(0).F(40).F(0).F(0).F(40);
    d.W(2).W(1).W(0);
    if (version >= 5) {
        m.edgeIndex = d.b.size() + 4;
        d.W(0).W(2).F(1).F(0).F(0).F(1).F(-1).F(-1);
    }
    if (version >= 6) d.W(1).W(2).F(0).F(1).F(1).F(0).F(1).F(1);
    // The frame table: bounds, one mask of 3 x 3.
    d.W(0).W(1).F(-20).F(200).F(-40).F(400).W(1).W(3).W(3);
    d.W(1).F(0).F(20).F(0).F(20);
    m.objectItem = d.b.size() + 4;
    d.W(1).W(2).W(4).W(0).W(256).W(128).W(256).W(256).W(1).W(2).W(3).W(4);
    d.F(0).F(20).F(0).F(20).Matrix(1, 0, 40, 0, 1, 60).W(0).W(0).W(0);
    d.W(2).Raw({0x85, 0x02});
    if (marks) *marks = m;
    return d;
}

bool Read(const std::vector<uint8_t>& bytes, VectorData& out, std::string* error = nullptr) {
    PackageReader r(bytes.data(), bytes.size(), "vector sprite file");
    bool ok = VectorData_Read(r, 0, out);
    if (error) *error = r.Error();
    return ok;
}

TEST(VectorData, EachVersionReadsItsMeshWordsAndTheRestFollows) {
    for (int version : {4, 5, 6}) {
        SCOPED_TRACE(version);
        Bytes bytes = Fixture(version);
        VectorData d;
        std::string error;
        ASSERT_TRUE(Read(bytes.b, d, &error)) << error;
        EXPECT_EQ(d.version, version);
        ASSERT_EQ(d.items.size(), 3u);
        const VectorMesh& mesh = d.items[2].groups.at(0).meshes.at(0);
        EXPECT_EQ(mesh.fillVertices.size(), 3u);
        EXPECT_EQ(mesh.fillTriangles, (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(mesh.lineTriangles, (std::vector<uint16_t>{2, 1, 0}));
        EXPECT_EQ(mesh.fillEdges.size(), version >= 5 ? 2u : 0u);
        EXPECT_EQ(mesh.fillVectors.size(), version >= 5 ? 3u : 0u);
        EXPECT_EQ(mesh.lineEdges.size(), version >= 6 ? 2u : 0u);
        EXPECT_EQ(mesh.lineVectors.size(), version >= 6 ? 3u : 0u);
        // Everything after the meshes still lines up: the frame table.
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_FLOAT_EQ(d.left, -1.0f);
        EXPECT_FLOAT_EQ(d.bottom, 20.0f);
        const VectorObject& o = d.frames[0].objects.at(0);
        EXPECT_TRUE(o.present);
        EXPECT_EQ(o.item, 2);
        EXPECT_EQ(o.depth, 4);
        EXPECT_EQ(o.multiply[1], 128);
        EXPECT_EQ(o.add[3], 4);
        EXPECT_FLOAT_EQ(o.matrix.m[3][0], 40.0f);
        EXPECT_FLOAT_EQ(o.matrix.m[3][1], 60.0f);
        EXPECT_EQ(d.maskWidth, 3);
        ASSERT_EQ(d.masks.size(), 1u);
        EXPECT_EQ(d.masks[0].length, 2u);
    }
}

TEST(VectorData, ColoursKeepTheirBytesAsArgbAndBitmapFillsFindEarlierBitmaps) {
    Bytes bytes = Fixture(6);
    VectorData d;
    ASSERT_TRUE(Read(bytes.b, d));
    const VectorStyleGroup& g = d.items[2].groups[0];
    EXPECT_EQ(g.fills[0].colour, 0x40102030u) << "red 0x10, green 0x20, blue 0x30, alpha 0x40";
    EXPECT_EQ(g.lineColours[0], 0xFF00FF00u);
    EXPECT_EQ(g.fills[1].stops[1].colour, 0xFF0000FFu);
    EXPECT_EQ(g.fills[2].bitmapItem, 0) << "the bitmap with id 7";
    EXPECT_EQ(d.items[0].width, 2);
}

TEST(VectorData, GradientSamplesInterpolateBetweenStopsInIntegers) {
    VectorFill fill;
    EXPECT_EQ(VectorGradient_Sample(fill, 10), 0u) << "no stops: transparent black";
    const uint32_t A = 0xFF1030F0u, B = 0x80F0D010u;
    fill.stops = {{0, A}, {255, B}};
    EXPECT_EQ(VectorGradient_Sample(fill, 0), A);
    EXPECT_EQ(VectorGradient_Sample(fill, 255), B);
    EXPECT_EQ(VectorGradient_Sample(fill, 400), B) << "positions are clamped";
    // t = (128 x 256) / 255 = 128: each channel (a x 128) / 256 + (b x 128) / 256.
    uint32_t mid = 0;
    for (int shift = 0; shift < 32; shift += 8)
        mid |= uint32_t(((A >> shift & 0xFF) * 128) / 256 + ((B >> shift & 0xFF) * 128) / 256) << shift;
    EXPECT_EQ(VectorGradient_Sample(fill, 128), mid);
    fill.stops = {{100, A}, {100, B}};
    EXPECT_EQ(VectorGradient_Sample(fill, 50), A) << "before the first stop";
    EXPECT_EQ(VectorGradient_Sample(fill, 100), A) << "equal ratios: t is 0";
}

TEST(VectorData, MasksAreRunsOfCellsCutAtTheLastCell) {
    CSprite s;
    s.m_Width = 3, s.m_Height = 3;
    s.m_Precise = true;
    const uint8_t runs[] = {0x85, 0x02};
    const uint8_t overlong[] = {0x81, 0xFF};
    VectorMaskBytes masks[] = {{runs, 2}, {overlong, 2}};
    s.LoadVectorMasks(masks, 2);
    ASSERT_TRUE(s.m_MasksBuilt);
    ASSERT_EQ(s.m_MaskCount, 2);
    EXPECT_EQ(std::vector<uint8_t>(s.m_Masks[0].cells, s.m_Masks[0].cells + 9),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(s.m_Masks[1].cells, s.m_Masks[1].cells + 9),
              (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // Not precise: no masks are built.
    s.m_Precise = false;
    s.LoadVectorMasks(masks, 2);
    EXPECT_FALSE(s.m_MasksBuilt);
}

TEST(VectorData, EveryTruncationIsRefusedWithAMessage) {
    for (int version : {4, 6}) {
        Bytes bytes = Fixture(version);
        // The last mask's padding is part of the data.
        for (size_t n = 0; n < bytes.b.size(); ++n) {
            std::vector<uint8_t> cut(bytes.b.begin(), bytes.b.begin() + std::ptrdiff_t(n));
            VectorData d;
            std::string error;
            EXPECT_FALSE(Read(cut, d, &error)) << "version " << version << ", " << n << " bytes";
            EXPECT_NE(error.find("The vector sprite file is damaged"), std::string::npos) << error;
        }
    }
}

TEST(VectorData, IndicesAndSizesOutsideTheirArraysAreRefused) {
    struct Case {
        const char* what;
        size_t Marks::*at;
        uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"a triangle names a fourth vertex", &Marks::triangleIndex, 3, "vector fill triangle"},
        {"a mesh names a fourth fill", &Marks::meshFillIndex, 3, "fill index"},
        {"a mesh's fill index below -1", &Marks::meshFillIndex, uint32_t(-2), "fill index"},
        {"a fringe edge names a fourth vertex", &Marks::edgeIndex, 3, "fringe edge"},
        {"an object names a fourth item", &Marks::objectItem, 3, "names no item"},
        {"a raw bitmap too small for its pixels", &Marks::rawSize, 3, "smaller than its pixels"},
        {"an item count beyond the bytes", &Marks::itemCount, 0x40000000u, "bytes left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Marks m;
        Bytes bytes = Fixture(6, &m);
        size_t at = m.*c.at;
        for (int i = 0; i < 4; ++i) bytes.b[at + size_t(i)] = uint8_t(c.value >> (8 * i));
        VectorData d;
        std::string error;
        EXPECT_FALSE(Read(bytes.b, d, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A palette index beyond the palette's two entries.
    Marks m;
    Bytes bytes = Fixture(6, &m);
    bytes.b[m.paletteIndex] = 2;
    VectorData d;
    std::string error;
    EXPECT_FALSE(Read(bytes.b, d, &error));
    EXPECT_NE(error.find("palette"), std::string::npos) << error;
}

TEST(VectorData, WrapOffsetKeepsTheRemainderInRange) {
    EXPECT_FLOAT_EQ(VectorSprite_WrapOffset(70, 30), 10);
    EXPECT_FLOAT_EQ(VectorSprite_WrapOffset(-10, 30), 20);
    EXPECT_FLOAT_EQ(VectorSprite_WrapOffset(-10, 0), -10);
}

}  // namespace
