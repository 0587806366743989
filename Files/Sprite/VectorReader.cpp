// The checked reader of vector sprite data. The bytes come from packages
// and from ".qbs" files the game names, so nothing in them is trusted: a
// count is refused before anything is sized by it when its elements cannot
// fit in the bytes left, and every index that drawing follows (fills, line
// colours, triangle and edge vertices, objects' items, palette entries) is
// checked against its array here, so that drawing needs no checks.
#include <cinttypes>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "Files/Runner/PackageReader.h"
#include "Files/Sprite/VectorData.h"

namespace {

// Words in a mesh head by data version: versions 5 and 6 add the fringe counts.
int32_t MeshHeadWords(int32_t version) { return version >= 6 ? 12 : version >= 5 ? 10 : 8; }

uint64_t Padded(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Colours are stored as the bytes red, green, blue, alpha and kept as ARGB.
uint32_t ArgbOfBytes(uint32_t word) {
    uint32_t red = word & 0xFF, green = (word >> 8) & 0xFF, blue = (word >> 16) & 0xFF, alpha = word >> 24;
    return alpha << 24 | red << 16 | green << 8 | blue;
}

class Cursor {
public:
    Cursor(PackageReader& r, uint64_t at) : m_r(r), m_at(at) {}

    uint64_t At() const { return m_at; }
    bool Ok() const { return m_r.Ok(); }
    uint64_t Size() const { return m_r.Size(); }
    uint64_t Left() const { return m_at <= m_r.Size() ? m_r.Size() - m_at : 0; }
    // The bytes at the position (valid while the reader's data is).
    const uint8_t* Here() const { return m_r.Data() + (m_at <= m_r.Size() ? m_at : m_r.Size()); }

    bool Word(uint32_t& out, const char* what) {
        if (!m_r.U32(m_at, out, what)) return false;
        m_at += 4;
        return true;
    }
    bool Int(int32_t& out, const char* what) {
        uint32_t w = 0;
        if (!Word(w, what)) return false;
        out = int32_t(w);
        return true;
    }
    bool Float(float& out, const char* what) {
        uint32_t w = 0;
        if (!Word(w, what)) return false;
        std::memcpy(&out, &w, sizeof out);
        return true;
    }
    bool Colour(uint32_t& out, const char* what) {
        uint32_t w = 0;
        if (!Word(w, what)) return false;
        out = ArgbOfBytes(w);
        return true;
    }
    bool Skip(uint64_t bytes, const char* what) {
        if (!m_r.Need(m_at, bytes, what)) return false;
        m_at += bytes;
        return true;
    }
    // Six floats a, c, tx, b, d, ty into the row-vector form: a, c, tx in
    // the first column and b, d, ty in the second.
    bool Matrix2x3(Matrix& out, const char* what) {
        float v[6];
        for (float& f : v)
            if (!Float(f, what)) return false;
        Matrix_SetIdentity(out);
        out.m[0][0] = v[0], out.m[1][0] = v[1], out.m[3][0] = v[2];
        out.m[0][1] = v[3], out.m[1][1] = v[4], out.m[3][1] = v[5];
        return true;
    }
    // A count of elements of at least `bytesEach` bytes: refused when they
    // cannot all fit in the bytes left.
    bool Count(uint32_t& out, uint64_t bytesEach, const char* what) {
        uint64_t at = m_at;
        if (!Word(out, what)) return false;
        if (uint64_t(out) * bytesEach > Left())
            return m_r.Fail("%s %u at offset %" PRIu64 " is more than the %" PRIu64 " bytes left can hold", what, out,
                            at, Left());
        return true;
    }
    bool Points(std::vector<VectorPoint>& out, uint32_t count, const char* what) {
        if (!m_r.Need(m_at, uint64_t(count) * 8, what)) return false;
        out.resize(count);
        for (VectorPoint& p : out) Float(p.x, what), Float(p.y, what);
        return true;
    }
    // count groups of `per` words, each an index below `limit` kept in the
    // low half of its word.
    bool Indices(std::vector<uint16_t>& out, uint32_t count, int per, uint64_t limit, const char* what) {
        uint64_t words = uint64_t(count) * uint64_t(per);
        if (!m_r.Need(m_at, words * 4, what)) return false;
        out.resize(size_t(words));
        for (uint16_t& index : out) {
            uint64_t at = m_at;
            uint32_t w = 0;
            Word(w, what);
            index = uint16_t(w & 0xFFFF);
            if (index >= limit)
                return m_r.Fail("%s at offset %" PRIu64 " names vertex %u of %" PRIu64, what, at, unsigned(index),
                                limit);
        }
        return true;
    }
    bool Fail(const char* what, int64_t value, uint64_t at, const char* rule) {
        return m_r.Fail("%s %" PRId64 " at offset %" PRIu64 " %s", what, value, at, rule);
    }

private:
    PackageReader& m_r;
    uint64_t m_at;
};

// The first item of each id among those read so far.
using FirstItems = std::unordered_map<int32_t, int32_t>;

bool ReadFill(Cursor& c, VectorFill& fill, const std::vector<VectorItem>& earlier, const FirstItems& first) {
    if (!c.Int(fill.type, "vector fill type")) return false;
    switch (fill.type) {
        case VECTOR_FILL_SOLID: return c.Colour(fill.colour, "vector fill colour");
        case VECTOR_FILL_GRADIENT: {
            uint32_t stops = 0;
            if (!c.Int(fill.gradientKind, "vector gradient kind") || !c.Matrix2x3(fill.matrix, "vector gradient matrix") ||
                !c.Skip(12, "vector gradient") || !c.Count(stops, 8, "vector gradient stop count"))
                return false;
            fill.stops.resize(stops);
            for (VectorGradientStop& s : fill.stops) {
                uint64_t at = c.At();
                if (!c.Int(s.ratio, "vector gradient ratio") || !c.Colour(s.colour, "vector gradient colour"))
                    return false;
                if (s.ratio < 0 || s.ratio > 255) return c.Fail("vector gradient ratio", s.ratio, at, "is not 0..255");
            }
            return true;
        }
        case VECTOR_FILL_BITMAP: {
            if (!c.Int(fill.mode, "vector bitmap fill mode") || !c.Int(fill.bitmapId, "vector bitmap fill id") ||
                !c.Matrix2x3(fill.matrix, "vector bitmap fill matrix") || !c.Skip(12, "vector bitmap fill"))
                return false;
            // The first earlier item with that id; a fill that finds none,
            // or finds something other than a bitmap, draws nothing.
            auto found = first.find(fill.bitmapId);
            if (found != first.end() && earlier[size_t(found->second)].type == VECTOR_ITEM_BITMAP)
                fill.bitmapItem = found->second;
            return true;
        }
        default: return true;
    }
}

bool ReadMesh(Cursor& c, VectorMesh& mesh, const VectorStyleGroup& group, int32_t version) {
    int32_t head[12] = {};
    uint64_t headAt = c.At();
    for (int32_t i = 0; i < MeshHeadWords(version); ++i)
        if (!c.Int(head[i], "vector mesh")) return false;
    mesh.fill = head[1];
    mesh.line = head[2];
    if (mesh.fill < -1 || mesh.fill >= int32_t(group.fills.size()))
        return c.Fail("vector mesh fill index", mesh.fill, headAt + 4, "is outside its style group");
    if (mesh.line < -1 || mesh.line >= int32_t(group.lineColours.size()))
        return c.Fail("vector mesh line index", mesh.line, headAt + 8, "is outside its style group");
    // Each count is checked against the bytes left before its array is
    // sized: a count beyond them is damage, never an allocation.
    auto count = [&](int k, uint64_t bytesEach, uint32_t& out) {
        out = uint32_t(head[k]);
        if (uint64_t(out) * bytesEach <= c.Left()) return true;
        return c.Fail("vector mesh count", int64_t(out), headAt + 4 * uint64_t(k), "is more than the bytes left hold");
    };
    uint32_t n = 0;
    if (!count(3, 8, n) || !c.Points(mesh.fillVertices, n, "vector fill vertices")) return false;
    if (!count(4, 8, n) || !c.Skip(uint64_t(n) * 8, "vector mesh pairs")) return false;
    if (!count(5, 12, n) || !c.Indices(mesh.fillTriangles, n, 3, mesh.fillVertices.size(), "vector fill triangle"))
        return false;
    if (!count(6, 8, n) || !c.Points(mesh.lineVertices, n, "vector line vertices")) return false;
    if (!count(7, 12, n) || !c.Indices(mesh.lineTriangles, n, 3, mesh.lineVertices.size(), "vector line triangle"))
        return false;
    // A fringe edge joins inner and outer points: both arrays must hold
    // its vertices, which the vectors are read after.
    std::vector<uint16_t> edges;
    if (!count(8, 8, n) || !c.Indices(edges, n, 2, mesh.fillVertices.size(), "vector fill fringe edge")) return false;
    uint64_t edgesEnd = c.At();
    if (!count(9, 8, n) || !c.Points(mesh.fillVectors, n, "vector fill fringe vectors")) return false;
    for (uint16_t index : edges)
        if (index >= mesh.fillVectors.size())
            return c.Fail("vector fill fringe edge vertex", index, edgesEnd, "has no fringe vector");
    mesh.fillEdges = std::move(edges);
    if (!count(10, 8, n) || !c.Indices(edges, n, 2, mesh.lineVertices.size(), "vector line fringe edge")) return false;
    edgesEnd = c.At();
    if (!count(11, 8, n) || !c.Points(mesh.lineVectors, n, "vector line fringe vectors")) return false;
    for (uint16_t index : edges)
        if (index >= mesh.lineVectors.size())
            return c.Fail("vector line fringe edge vertex", index, edgesEnd, "has no fringe vector");
    mesh.lineEdges = std::move(edges);
    return true;
}

bool ReadShape(Cursor& c, VectorItem& item, const std::vector<VectorItem>& earlier, const FirstItems& first,
               int32_t version) {
    uint32_t groups = 0;
    for (float& b : item.bounds)
        if (!c.Float(b, "vector shape bounds")) return false;
    if (!c.Count(groups, 12, "vector style group count")) return false;
    item.groups.resize(groups);
    for (VectorStyleGroup& g : item.groups) {
        uint32_t fills = 0, lines = 0, meshes = 0;
        if (!c.Count(fills, 4, "vector fill count") || !c.Count(lines, 4, "vector line count") ||
            !c.Count(meshes, 32, "vector mesh count"))
            return false;
        g.fills.resize(fills);
        for (VectorFill& f : g.fills)
            if (!ReadFill(c, f, earlier, first)) return false;
        g.lineColours.resize(lines);
        for (uint32_t& colour : g.lineColours)
            if (!c.Colour(colour, "vector line colour")) return false;
        g.meshes.resize(meshes);
        for (VectorMesh& m : g.meshes)
            if (!ReadMesh(c, m, g, version)) return false;
    }
    return true;
}

// The sizes a bitmap's format needs of its parts; the compressed formats
// are checked by their decoders.
bool CheckBitmap(Cursor& c, const VectorItem& item, uint64_t at) {
    uint64_t pixels = uint64_t(item.width) * uint64_t(item.height);
    if (pixels == 0) return true;  // no pixels: nothing to check, and no texture
    switch (item.format) {
        case 5:
        case 8: {
            uint64_t stride = Padded(uint64_t(item.width));
            if (uint64_t(item.partSizes[0]) < stride * uint64_t(item.height))
                return c.Fail("vector palette bitmap of", int64_t(item.partSizes[0]), at,
                              "bytes is smaller than its pixels");
            uint32_t entries = item.partSizes[1] / 4;
            for (int32_t y = 0; y < item.height; ++y)
                for (int32_t x = 0; x < item.width; ++x) {
                    uint8_t index = item.parts[0][uint64_t(y) * stride + uint64_t(x)];
                    if (index >= entries)
                        return c.Fail("vector bitmap palette index", index, at, "is outside its palette");
                }
            return true;
        }
        case 6:
        case 7:
        case 9:
            if (uint64_t(item.partSizes[0]) / 4 < pixels)
                return c.Fail("vector raw bitmap of", int64_t(item.partSizes[0]), at, "bytes is smaller than its pixels");
            return true;
        default: return true;
    }
}

bool ReadBitmap(Cursor& c, VectorItem& item) {
    uint64_t at = c.At();
    if (!c.Int(item.format, "vector bitmap format") || !c.Int(item.width, "vector bitmap width") ||
        !c.Int(item.height, "vector bitmap height"))
        return false;
    if (item.width < 0) return c.Fail("vector bitmap width", item.width, at + 4, "is negative");
    if (item.height < 0) return c.Fail("vector bitmap height", item.height, at + 8, "is negative");
    uint64_t total = 0;
    for (uint32_t& size : item.partSizes) {
        if (!c.Word(size, "vector bitmap part size")) return false;
        total += size;
    }
    const uint8_t* part = c.Here();
    if (!c.Skip(total, "vector bitmap parts")) return false;
    for (int i = 0; i < 3; ++i) {
        item.parts[i] = part;
        part += item.partSizes[i];
    }
    return CheckBitmap(c, item, at) && c.Skip(Padded(total) - total, "vector bitmap padding");
}

bool ReadObject(Cursor& c, VectorObject& o, size_t items) {
    uint64_t at = c.At();
    int32_t present = 0;
    c.Int(present, "vector object");
    o.present = present != 0;
    c.Int(o.item, "vector object");
    c.Int(o.depth, "vector object");
    c.Int(o.clipDepth, "vector object");
    for (int32_t& m : o.multiply) c.Int(m, "vector object");
    for (int32_t& a : o.add) c.Int(a, "vector object");
    for (float& b : o.bounds) {
        c.Float(b, "vector object");
        b *= g_VectorScale;
    }
    c.Matrix2x3(o.matrix, "vector object matrix");
    if (!c.Skip(12, "vector object")) return false;
    // Absent objects are never drawn, whatever item they name.
    if (o.present && (o.item < 0 || uint64_t(o.item) >= items))
        return c.Fail("vector object item", o.item, at + 4, "names no item");
    return true;
}

constexpr uint64_t kObjectBytes = 25 * 4;

// Masks are cells of the sprite's size, one byte each. A run-length byte
// covers at most 128 cells: masks larger than all the data could describe
// are refused rather than allocated.
bool CheckMaskSize(Cursor& c, const VectorData& d, uint64_t at) {
    if (d.maskWidth < 0) return c.Fail("vector mask width", d.maskWidth, at, "is negative");
    if (d.maskHeight < 0) return c.Fail("vector mask height", d.maskHeight, at + 4, "is negative");
    uint64_t cells = uint64_t(d.maskWidth) * uint64_t(d.maskHeight);
    if (cells > 0x7FFFFFFF || cells * d.masks.size() > 128 * c.Size())
        return c.Fail("vector mask cells", int64_t(cells), at, "are more than the data can describe");
    return true;
}

bool ReadFrames(Cursor& c, VectorData& d) {
    uint32_t frames = 0, masks = 0;
    if (!c.Skip(4, "vector frame table") || !c.Count(frames, 20, "vector frame count")) return false;
    if (!c.Float(d.left, "vector bounds") || !c.Float(d.right, "vector bounds") || !c.Float(d.top, "vector bounds") ||
        !c.Float(d.bottom, "vector bounds"))
        return false;
    d.left *= g_VectorScale, d.right *= g_VectorScale, d.top *= g_VectorScale, d.bottom *= g_VectorScale;
    uint64_t maskSizeAt = c.At() + 4;
    if (!c.Count(masks, 4, "vector mask count") || !c.Int(d.maskWidth, "vector mask width") ||
        !c.Int(d.maskHeight, "vector mask height"))
        return false;
    d.frames.resize(frames);
    for (VectorFrame& f : d.frames) {
        uint64_t countAt = c.At();
        uint32_t objects = 0;
        if (!c.Word(objects, "vector object count")) return false;
        for (float& b : f.bounds) {
            if (!c.Float(b, "vector frame bounds")) return false;
            b *= g_VectorScale;
        }
        if (uint64_t(objects) * kObjectBytes > c.Left())
            return c.Fail("vector object count", objects, countAt, "is more than the bytes left hold");
        f.objects.resize(objects);
        for (VectorObject& o : f.objects)
            if (!ReadObject(c, o, d.items.size())) return false;
    }
    d.masks.resize(masks);
    for (VectorMaskBytes& m : d.masks) {
        if (!c.Count(m.length, 1, "vector mask length")) return false;
        m.bytes = c.Here();
        if (!c.Skip(Padded(m.length), "vector mask")) return false;
    }
    return masks == 0 || CheckMaskSize(c, d, maskSizeAt);
}

}  // namespace

bool VectorData_Read(PackageReader& r, uint64_t at, VectorData& d) {
    Cursor c(r, at);
    uint32_t header = 0;
    if (!c.Word(header, "vector data header")) return false;
    d.version = 4;
    if (header & 0x80000000u) {
        if (!c.Int(d.version, "vector data version")) return false;
    }
    d.sharedImageSize = header & 0x7FFFFFFFu;
    d.sharedImage = d.sharedImageSize > 0 ? c.Here() : nullptr;
    if (!c.Skip(Padded(d.sharedImageSize), "vector shared image data")) return false;

    uint32_t items = 0;
    if (!c.Count(items, 8, "vector item count")) return false;
    d.items.reserve(items);
    // Bitmap fills look their bitmaps up among the items before their shape.
    FirstItems first;
    for (uint32_t i = 0; i < items; ++i) {
        VectorItem item;
        if (!c.Int(item.type, "vector item type") || !c.Int(item.id, "vector item id")) return false;
        if (item.type == VECTOR_ITEM_SHAPE && !ReadShape(c, item, d.items, first, d.version)) return false;
        if (item.type == VECTOR_ITEM_BITMAP && !ReadBitmap(c, item)) return false;
        first.emplace(item.id, int32_t(i));
        d.items.push_back(std::move(item));
    }
    return ReadFrames(c, d);
}

int32_t Vector_CutToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}
