/*
 * Builds a sprite's vector data from description lines and then writes it out as little-endian
 * words. VectorLine takes one key with its words at a time and adds to the newest item, group,
 * mesh or frame, so the order of the lines decides what belongs to what. WriteVectorData walks the
 * finished description afterwards: shared bytes, items, frames, then the masks as run lengths. The
 * parsing helpers return false with a message in error, and a more exact message from an inner
 * helper is kept over the outer usage text.
 */
#include "tools/PackageWriter/VectorSprite.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "tools/PackageWriter/PackageText.h"

namespace packagewriter {

namespace {

// Appends to out without clearing it, and the numbers before a bad one stay there. The caller
// makes sure that to is within v.
bool Reals(const std::vector<std::string>& v, size_t from, size_t to, std::vector<float>& out, std::string& error) {
    for (size_t i = from; i < to; ++i) {
        double r;
        if (!Real(v[i], r)) return error = "not a number: " + Text(v[i]), false;
        out.push_back(float(r));
    }
    return true;
}

// Appends like Reals. The values stay 64-bit here so that a colour with its top bit set is held
// whole until the caller casts it to uint32_t.
bool Ints(const std::vector<std::string>& v, size_t from, size_t to, std::vector<int64_t>& out, std::string& error) {
    for (size_t i = from; i < to; ++i) {
        int64_t n;
        if (!Int(v[i], n)) return error = "not an integer: " + Text(v[i]), false;
        out.push_back(n);
    }
    return true;
}

// Reads through a temporary, so out is untouched on failure. Words after the N numbers are not
// looked at; a caller that wants an exact count checks it first.
template <size_t N>
bool RealArray(const std::vector<std::string>& v, size_t from, std::array<float, N>& out, std::string& error) {
    std::vector<float> r;
    if (v.size() < from + N) return error = "expected " + std::to_string(N) + " numbers", false;
    if (!Reals(v, from, from + N, r, error)) return false;
    for (size_t i = 0; i < N; ++i) out[i] = r[i];
    return true;
}

// "file PATH", "hex DIGITS" or "zlib hex DIGITS" (the bytes deflated).
bool Bytes(const std::vector<std::string>& v, const std::string& baseDir, std::vector<uint8_t>& out,
           std::string& error) {
    if (v.size() == 2 && Text(v[0]) == "file") {
        std::string path = Text(v[1]);
        // A relative path counts from baseDir; one that starts with a slash is used as it stands.
        if (!path.empty() && path[0] != '/') path = baseDir + "/" + path;
        if (!ReadFileBytes(path, out)) return error = "cannot read " + path, false;
        return true;
    }
    bool zlib = !v.empty() && Text(v[0]) == "zlib";
    size_t at = zlib ? 1 : 0;
    if (v.size() != at + 2 || Text(v[at]) != "hex") return error = "bytes are file PATH, hex DIGITS or zlib hex DIGITS", false;
    std::string h = Text(v[at + 1]);
    if (h.size() % 2) return error = "odd number of hex digits", false;
    std::vector<uint8_t> raw;
    for (size_t i = 0; i < h.size(); i += 2) {
        char* end = nullptr;
        std::string pair = h.substr(i, 2);
        raw.push_back(uint8_t(std::strtoul(pair.c_str(), &end, 16)));
        // The parse must have used up both characters: for "1g" it stops at the g, which is not
        // the terminator, and the line is refused.
        if (*end) return error = "not hex: " + h, false;
    }
    if (!zlib) return out = raw, true;
    // compress needs room for the worst case up front and sets size to the length really used, so
    // out is made large first and cut down after.
    uLongf size = compressBound(uLong(raw.size()));
    out.resize(size);
    if (compress(out.data(), &size, raw.data(), uLong(raw.size())) != Z_OK) return error = "zlib failed", false;
    out.resize(size);
    return true;
}

// Gives the shape that the following lines add to, and makes its first group on demand so that
// callers may use groups.back() unchecked. The pointer goes into v.items and does not outlive the
// next item added there.
VectorItemDesc* LastShape(VectorDesc& v, std::string& error) {
    if (v.items.empty() || v.items.back().type != 1) return error = "no shape = line before this", nullptr;
    if (v.items.back().groups.empty()) v.items.back().groups.emplace_back();
    return &v.items.back();
}

// Looks only in the newest group, so after a new group is started a mesh line must come before any
// mesh array.
VectorMeshDesc* LastMesh(VectorDesc& v, std::string& error) {
    VectorItemDesc* shape = LastShape(v, error);
    if (!shape) return nullptr;
    if (shape->groups.back().meshes.empty()) return error = "no mesh = line before this", nullptr;
    return &shape->groups.back().meshes.back();
}

// The usage text is set only while error is empty, so error must be empty on entry or an old
// message would be reported instead. The fill joins the newest group only once it has parsed in
// full.
bool Fill(VectorDesc& v, const std::vector<std::string>& w, std::string& error) {
    VectorItemDesc* shape = LastShape(v, error);
    if (!shape || w.empty()) return error.empty() ? (error = "fill = solid|linear|radial|bitmap|TYPE ...", false) : false;
    VectorFillDesc f;
    std::string kind = Text(w[0]);
    std::vector<int64_t> n;
    if (kind == "solid") {
        if (w.size() != 2 || !Ints(w, 1, 2, n, error)) return error.empty() ? (error = "fill = solid COLOUR", false) : false;
        f.type = 1, f.colour = uint32_t(n[0]);
    } else if (kind == "linear" || kind == "radial") {
        f.type = 2, f.gradientKind = kind == "radial" ? 1 : 0;
        if (!RealArray(w, 1, f.matrix, error)) return false;
        // Word 0 is the kind and words 1 to 6 the matrix, so stops begin at word 7. RealArray has
        // already proved there are at least seven words, so the subtraction cannot wrap. Eleven
        // words leave four, which make two stops; no stops at all also passes.
        if ((w.size() - 7) % 2 || !Ints(w, 7, w.size(), n, error))
            return error.empty() ? (error = "gradient stops are RATIO COLOUR pairs", false) : false;
        for (size_t i = 0; i < n.size(); i += 2) f.stops.push_back({int32_t(n[i]), uint32_t(n[i + 1])});
    } else if (kind == "bitmap") {
        if (w.size() != 9 || !Ints(w, 1, 3, n, error) || !RealArray(w, 3, f.matrix, error))
            return error.empty() ? (error = "fill = bitmap MODE ID a c tx b d ty", false) : false;
        f.type = 3, f.mode = int32_t(n[0]), f.bitmapId = int32_t(n[1]);
    } else {
        // A lone integer gives the type directly. For a type other than 1, 2 or 3, WriteItem
        // writes the type word and nothing more.
        if (w.size() != 1 || !Ints(w, 0, 1, n, error)) return error.empty() ? (error = "unknown fill: " + kind, false) : false;
        f.type = int32_t(n[0]);
    }
    shape->groups.back().fills.push_back(f);
    return true;
}

// Adds to the newest frame, and only when the whole line has parsed. Options may come in any
// order, and a repeated one overwrites the earlier value.
bool Object(VectorDesc& v, const std::vector<std::string>& w, std::string& error) {
    if (v.frames.empty()) return error = "no frame = line before this object", false;
    VectorObjectDesc o;
    std::vector<int64_t> n;
    if (w.size() < 2 || !Ints(w, 0, 2, n, error)) return error.empty() ? (error = "object = ITEM DEPTH ...", false) : false;
    o.item = int32_t(n[0]), o.depth = int32_t(n[1]);
    // Options: clip N, present N, multiply R G B A, add R G B A,
    // matrix a c tx b d ty, bounds L R T B.
    for (size_t i = 2; i < w.size();) {
        std::string key = Text(w[i]);
        // Reads count integers after the key and moves i past both, so "add" with its four values
        // advances i by 5. On failure i stays put and the caller leaves the loop with the error.
        auto ints = [&](size_t count, int32_t* out) {
            std::vector<int64_t> m;
            if (i + 1 + count > w.size() || !Ints(w, i + 1, i + 1 + count, m, error)) return false;
            for (size_t k = 0; k < count; ++k) out[k] = int32_t(m[k]);
            i += 1 + count;
            return true;
        };
        // RealArray does not move i, so the two real options do it themselves: the key and six
        // numbers make 7, the key and four numbers make 5. The comma with true turns the step into
        // a success value.
        bool ok = key == "clip"       ? ints(1, &o.clipDepth)
                  : key == "present"  ? ints(1, &o.present)
                  : key == "multiply" ? ints(4, o.multiply.data())
                  : key == "add"      ? ints(4, o.add.data())
                  : key == "matrix"   ? (RealArray(w, i + 1, o.matrix, error) && (i += 7, true))
                  : key == "bounds"   ? (RealArray(w, i + 1, o.bounds, error) && (i += 5, true))
                                      : false;
        if (!ok) return error.empty() ? (error = "bad object option: " + key, false) : false;
    }
    v.frames.back().objects.push_back(o);
    return true;
}

// Both parsers append, so a long array may be spread over several lines with the same key, as long
// as each line holds whole pairs or triples.
bool MeshArray(VectorDesc& v, const std::string& key, const std::vector<std::string>& w, std::string& error) {
    VectorMeshDesc* m = LastMesh(v, error);
    if (!m) return false;
    std::vector<float>* reals = key == "fill_vertices"  ? &m->fillVertices
                                : key == "pairs"        ? &m->pairs
                                : key == "line_vertices" ? &m->lineVertices
                                : key == "fill_vectors" ? &m->fillVectors
                                : key == "line_vectors" ? &m->lineVectors
                                                        : nullptr;
    if (reals) {
        if (w.size() % 2) return error = key + " takes x y pairs", false;
        return Reals(w, 0, w.size(), *reals, error);
    }
    // line_edges is the fallback here, so a name added to kMeshArrays without its own case would
    // land in lineEdges.
    std::vector<int64_t>* ints = key == "fill_triangles"  ? &m->fillTriangles
                                 : key == "line_triangles" ? &m->lineTriangles
                                 : key == "fill_edges"     ? &m->fillEdges
                                                           : &m->lineEdges;
    // Edges take two indices each, triangles three.
    size_t per = key == "fill_edges" || key == "line_edges" ? 2 : 3;
    if (w.size() % per) return error = key + " takes groups of " + std::to_string(per), false;
    return Ints(w, 0, w.size(), *ints, error);
}

// The keys VectorLine hands to MeshArray.
const char* const kMeshArrays[] = {"fill_vertices", "pairs",      "fill_triangles", "line_vertices", "line_triangles",
                                   "fill_edges",    "fill_vectors", "line_edges",   "line_vectors"};

// Colours are written as the bytes red, green, blue, alpha.
uint32_t ColourWord(uint32_t argb) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // 0xFF112233 becomes 0xFF332211, which U32 writes low byte first as 11 22 33 FF.
    return r | g << 8 | b << 16 | a << 24;
}

// Appends to a vector it does not own, which must outlive it.
struct Bytes32 {
    std::vector<uint8_t>& b;
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
    // Copies the bits of the float, so the word holds its exact pattern and not a rounded integer.
    void F32(float f) { uint32_t v; std::memcpy(&v, &f, 4); U32(v); }
    void Raw(const std::vector<uint8_t>& r) { b.insert(b.end(), r.begin(), r.end()); }
    // Rounds up the size of the whole vector, not of the last piece: 5 bytes gain three zeros, 8
    // gain none. Whatever stood in the vector before counts towards the alignment.
    void Pad() { while (b.size() % 4) b.push_back(0); }
    template <size_t N>
    void Floats(const std::array<float, N>& a) { for (float f : a) F32(f); }
};

// The header counts whole elements, not stored numbers: six floats in fillVertices are 3 vertices.
// The arrays follow in the order of their counts, so the two lists must be changed together.
void WriteMesh(Bytes32& o, const VectorMeshDesc& m, int32_t version) {
    uint32_t head[12] = {0,
                         uint32_t(m.fill),
                         uint32_t(m.line),
                         uint32_t(m.fillVertices.size() / 2),
                         uint32_t(m.pairs.size() / 2),
                         uint32_t(m.fillTriangles.size() / 3),
                         uint32_t(m.lineVertices.size() / 2),
                         uint32_t(m.lineTriangles.size() / 3),
                         uint32_t(m.fillEdges.size() / 2),
                         uint32_t(m.fillVectors.size() / 2),
                         uint32_t(m.lineEdges.size() / 2),
                         uint32_t(m.lineVectors.size() / 2)};
    // Version 5 adds the counts of fill edges and fill vectors, version 6 those of line edges and
    // line vectors. The early returns below use the same number, so no array is written without
    // its count; arrays the version lacks are dropped without an error.
    int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
    for (int i = 0; i < words; ++i) o.U32(head[i]);
    for (float f : m.fillVertices) o.F32(f);
    // Pairs are read as reals but written as signed integers, with the fraction cut off: 2.7 is
    // written as 2, and -1.5 as -1.
    for (float f : m.pairs) o.U32(uint32_t(int32_t(f)));
    for (int64_t i : m.fillTriangles) o.U32(uint32_t(i));
    for (float f : m.lineVertices) o.F32(f);
    for (int64_t i : m.lineTriangles) o.U32(uint32_t(i));
    if (words < 10) return;
    for (int64_t i : m.fillEdges) o.U32(uint32_t(i));
    for (float f : m.fillVectors) o.F32(f);
    if (words < 12) return;
    for (int64_t i : m.lineEdges) o.U32(uint32_t(i));
    for (float f : m.lineVectors) o.F32(f);
}

// Every item starts with its type and id. Only types 1 and 2 have a body; other types end after
// those two words.
void WriteItem(Bytes32& o, const VectorItemDesc& item, int32_t version) {
    o.U32(uint32_t(item.type));
    o.U32(uint32_t(item.id));
    if (item.type == 1) {
        o.Floats(item.bounds);
        o.U32(uint32_t(item.groups.size()));
        for (const VectorGroupDesc& g : item.groups) {
            // All three counts come before the first fill, then the fills, lines and meshes follow
            // in that order.
            o.U32(uint32_t(g.fills.size()));
            o.U32(uint32_t(g.lines.size()));
            o.U32(uint32_t(g.meshes.size()));
            for (const VectorFillDesc& f : g.fills) {
                o.U32(uint32_t(f.type));
                if (f.type == 1) o.U32(ColourWord(f.colour));
                if (f.type == 2) {
                    o.U32(uint32_t(f.gradientKind));
                    o.Floats(f.matrix);
                    // Three zero words follow the six matrix numbers wherever a matrix is written.
                    o.U32(0), o.U32(0), o.U32(0);
                    o.U32(uint32_t(f.stops.size()));
                    for (auto [ratio, colour] : f.stops) o.U32(uint32_t(ratio)), o.U32(ColourWord(colour));
                }
                if (f.type == 3) {
                    o.U32(uint32_t(f.mode));
                    o.U32(uint32_t(f.bitmapId));
                    o.Floats(f.matrix);
                    o.U32(0), o.U32(0), o.U32(0);
                }
            }
            for (uint32_t colour : g.lines) o.U32(ColourWord(colour));
            for (const VectorMeshDesc& m : g.meshes) WriteMesh(o, m, version);
        }
    } else if (item.type == 2) {
        o.U32(uint32_t(item.format));
        o.U32(uint32_t(item.width));
        o.U32(uint32_t(item.height));
        // There are always three lengths, with 0 for a part that was not given. VectorLine refuses
        // a fourth part, which would otherwise be written below without a length.
        for (size_t i = 0; i < 3; ++i) o.U32(i < item.parts.size() ? uint32_t(item.parts[i].size()) : 0);
        for (const std::vector<uint8_t>& part : item.parts) o.Raw(part);
        // The parts lie end to end and are padded once, after the last.
        o.Pad();
    }
}

// A mask's cells (row-major) as runs of at most 128 cells: the top bit is
// the value, the low seven bits the run length less one.
std::vector<uint8_t> RunLengths(const std::vector<std::string>& rows) {
    // The rows are joined into one list, so a run may carry on from the end of one row into the
    // next. Both '1' and '#' are set cells, and any other character is a clear one.
    std::vector<uint8_t> cells, out;
    for (const std::string& row : rows)
        for (char c : row) cells.push_back(c == '1' || c == '#');
    for (size_t i = 0; i < cells.size();) {
        size_t run = 1;
        while (i + run < cells.size() && run < 128 && cells[i + run] == cells[i]) ++run;
        // 200 set cells give 0xFF for the first 128 and 0xC7 for the other 72 (0x80 with 71); five
        // clear cells give 0x04.
        out.push_back(uint8_t((cells[i] ? 0x80 : 0) | (run - 1)));
        i += run;
    }
    return out;
}

}  // namespace

// A key that is not one of these returns true with handled false, so the caller has to test
// handled as well as the result. A bad line for a known key returns false with handled true.
bool VectorLine(SpriteDesc& s, const std::string& key, const std::vector<std::string>& w, const std::string& baseDir,
                bool& handled, std::string& error) {
    VectorDesc& v = s.vector;
    handled = true;
    std::vector<int64_t> n;
    if (key == "vector_version") {
        if (w.size() != 1 || !Ints(w, 0, 1, n, error)) return error = "vector_version = N", false;
        return v.version = int32_t(n[0]), true;
    }
    if (key == "vector_bounds") return RealArray(w, 0, v.bounds, error);
    if (key == "vector_shared") return Bytes(w, baseDir, v.shared, error);
    if (key == "shape") {
        VectorItemDesc item;
        // The bounds are optional, but if any word follows the ID all of them must be there.
        if (w.empty() || !Ints(w, 0, 1, n, error) || (w.size() > 1 && !RealArray(w, 1, item.bounds, error)))
            return error.empty() ? (error = "shape = ID [L T R B]", false) : false;
        item.type = 1, item.id = int32_t(n[0]);
        v.items.push_back(item);
        return true;
    }
    // The type is taken as given, so an item of type 1 or 2 made here can be added to just like
    // one from a shape or bitmap line.
    if (key == "item") {
        if (w.size() != 2 || !Ints(w, 0, 2, n, error)) return error = "item = TYPE ID", false;
        VectorItemDesc item;
        item.type = int32_t(n[0]), item.id = int32_t(n[1]);
        v.items.push_back(item);
        return true;
    }
    if (key == "group") {
        // Only a lone empty group is reused. Once a shape has two groups, each further group line
        // adds another, even if the newest is still empty.
        VectorItemDesc* shape = LastShape(v, error);
        if (!shape) return false;
        // The shape's first group is made by its first line; "group = new" starts another.
        if (!(shape->groups.size() == 1 && shape->groups[0].fills.empty() && shape->groups[0].lines.empty() &&
              shape->groups[0].meshes.empty()))
            shape->groups.emplace_back();
        return true;
    }
    if (key == "fill") return Fill(v, w, error);
    if (key == "line") {
        VectorItemDesc* shape = LastShape(v, error);
        if (!shape || w.size() != 1 || !Ints(w, 0, 1, n, error)) return error.empty() ? (error = "line = COLOUR", false) : false;
        shape->groups.back().lines.push_back(uint32_t(n[0]));
        return true;
    }
    if (key == "mesh") {
        VectorItemDesc* shape = LastShape(v, error);
        if (!shape || w.size() != 2 || !Ints(w, 0, 2, n, error)) return error.empty() ? (error = "mesh = FILL LINE", false) : false;
        VectorMeshDesc m;
        m.fill = int32_t(n[0]), m.line = int32_t(n[1]);
        shape->groups.back().meshes.push_back(m);
        return true;
    }
    for (const char* array : kMeshArrays)
        if (key == array) return MeshArray(v, key, w, error);
    if (key == "bitmap") {
        if (w.size() != 4 || !Ints(w, 0, 4, n, error)) return error = "bitmap = ID FORMAT WIDTH HEIGHT", false;
        VectorItemDesc item;
        item.type = 2, item.id = int32_t(n[0]), item.format = int32_t(n[1]);
        item.width = int32_t(n[2]), item.height = int32_t(n[3]);
        v.items.push_back(item);
        return true;
    }
    if (key == "part") {
        // Parts belong to the newest item, so all of a bitmap's parts must come before the next
        // item of any type. They are written in the order of their lines.
        if (v.items.empty() || v.items.back().type != 2) return error = "no bitmap = line before this part", false;
        if (v.items.back().parts.size() == 3) return error = "a bitmap has three parts", false;
        v.items.back().parts.emplace_back();
        return Bytes(w, baseDir, v.items.back().parts.back(), error);
    }
    if (key == "frame") {
        // Later object lines go to this frame until the next frame line.
        VectorFrameDesc f;
        if (!RealArray(w, 0, f.bounds, error)) return false;
        v.frames.push_back(f);
        return true;
    }
    if (key == "object") return Object(v, w, error);
    handled = false;
    return true;
}

// A sprite without masks passes. RunLengths throws the row ends away, so a mask of the wrong shape
// could not be told from a good one once written; this check has to come first.
bool CheckSpriteMasks(const SpriteDesc& s, std::string& error) {
    for (size_t k = 0; k < s.masks.size(); ++k) {
        const std::vector<std::string>& mask = s.masks[k];
        bool fits = int32_t(mask.size()) == s.height;
        for (const std::string& row : mask) fits = fits && int32_t(row.size()) == s.width;
        if (!fits) {
            error = AtLine(s.origin.Of("mask", k), "sprite " + s.name + ": each mask has " + std::to_string(s.height) +
                                                     " rows of " + std::to_string(s.width) + " cells");
            return false;
        }
    }
    return true;
}

// Appends to out. When a mask does not fit, out already holds everything up to the masks, so the
// caller must not use it after false.
bool WriteVectorData(const SpriteDesc& s, std::vector<uint8_t>& out, std::string& error) {
    const VectorDesc& v = s.vector;
    Bytes32 o{out};
    // The top bit of the size says that a version word follows; version 4 is written without
    // either. Sixteen shared bytes give 0x80000010 and then 5 for version 5, but just 0x00000010
    // for version 4.
    o.U32(uint32_t(v.shared.size()) | (v.version != 4 ? 0x80000000u : 0u));
    if (v.version != 4) o.U32(uint32_t(v.version));
    o.Raw(v.shared);
    o.Pad();
    o.U32(uint32_t(v.items.size()));
    for (const VectorItemDesc& item : v.items) WriteItem(o, item, v.version);
    o.U32(0);
    o.U32(uint32_t(v.frames.size()));
    o.Floats(v.bounds);
    // The mask count and cell size stand here, before the frames, though the masks themselves come
    // after the last frame.
    o.U32(uint32_t(s.masks.size()));
    o.U32(uint32_t(s.width));
    o.U32(uint32_t(s.height));
    for (const VectorFrameDesc& f : v.frames) {
        o.U32(uint32_t(f.objects.size()));
        o.Floats(f.bounds);
        for (const VectorObjectDesc& ob : f.objects) {
            // The stored order differs from the object line, which gives the item and depth first
            // and leaves the others as options.
            for (int32_t word : {ob.present, ob.item, ob.depth, ob.clipDepth}) o.U32(uint32_t(word));
            for (int32_t m : ob.multiply) o.U32(uint32_t(m));
            for (int32_t a : ob.add) o.U32(uint32_t(a));
            o.Floats(ob.bounds);
            o.Floats(ob.matrix);
            o.U32(0), o.U32(0), o.U32(0);
        }
    }
    if (!CheckSpriteMasks(s, error)) return false;
    for (const std::vector<std::string>& mask : s.masks) {
        std::vector<uint8_t> runs = RunLengths(mask);
        // The length counts the run bytes without padding: five runs are written as the word 5,
        // five bytes and, from an aligned start, three zeros.
        o.U32(uint32_t(runs.size()));
        o.Raw(runs);
        o.Pad();
    }
    return true;
}

}  // namespace packagewriter
