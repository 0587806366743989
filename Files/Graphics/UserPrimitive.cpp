/*
 * Collects script vertices in one static store and hands them to the vertex batcher as a single
 * block. Begin empties the store and resolves the texture, the four vertex calls all end in
 * Append, and end trims the count to whole primitives and copies them out. Everything goes through
 * g_Primitive, so one primitive is open at a time and a new begin discards what the last one
 * collected.
 */
#include "Files/Graphics/UserPrimitive.h"

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/Transform3D.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Host/GLES/GfxDevice.h"

namespace {

struct UserPrimitive {
    VertexPosColourTex vertices[kUserPrimitiveMaxVertices];
    int32_t count = 0;
    int32_t kind = 0;
    int32_t texture = -1;
    // The entry's rectangle, copied at begin: the entry may go before end.
    bool hasEntry = false;
    float entryX = 0, entryY = 0, entryW = 0, entryH = 0;
    float pageWidth = 1, pageHeight = 1;
} g_Primitive;

void Append(float x, float y, uint32_t colour, float u, float v) {
    UserPrimitive& p = g_Primitive;
    // A vertex past the limit is dropped without an error, which keeps the index inside the array.
    if (p.count >= kUserPrimitiveMaxVertices) return;
    // Depth is read at each vertex call, so a depth change between two calls gives the two
    // vertices different depths.
    p.vertices[p.count++] = {x, y, g_DrawDepth, colour, u, v};
}

void AppendTextured(float x, float y, float u, float v, uint32_t colour) {
    const UserPrimitive& p = g_Primitive;
    if (p.hasEntry) {
        // Maps 0..1 over the entry to 0..1 over its page: with entryX 64, entryW 32 and pageWidth
        // 256, u 0.5 becomes (32 * 0.5 + 64) / 256 = 0.3125.
        u = (p.entryW * u + p.entryX) / p.pageWidth;
        v = (p.entryH * v + p.entryY) / p.pageHeight;
    }
    Append(x, y, colour, u, v);
}

// The vertices that make whole primitives of the kind; 0 for other kinds.
int32_t WholeVertices(int32_t kind, int32_t n) {
    // Five vertices give 4 for a line list, 3 for a triangle list and 5 for a strip or fan.
    switch (kind) {
        case gfx::kPointList: return n;
        case gfx::kLineList: return n - n % 2;
        case gfx::kLineStrip: return n >= 2 ? n : 0;
        case gfx::kTriangleList: return n - n % 3;
        case gfx::kTriangleStrip:
        case gfx::kTriangleFan: return n >= 3 ? n : 0;
        default: return 0;
    }
}

}  // namespace

void Draw_PrimitiveBegin(int32_t kind, int64_t texture) {
    UserPrimitive& p = g_Primitive;
    p.count = 0;
    p.kind = kind;
    p.texture = -1;
    p.hasEntry = false;
    p.pageWidth = p.pageHeight = 1;
    if (texture == -1) return;
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    // Values are resolved through the texture table and the register of
    // entries, never used as addresses on trust.
    if (!Texture_ResolveValue(texture, id, entry)) {
        ReportScriptError("Illegal texture supplied.", true);
        return;
    }
    if (entry) {
        id = entry->texture;
        // If the entry's texture is gone, hasEntry stays false, so the page sizes are not read and
        // (u, v) pass through unscaled.
        const TexturePage* page = Texture_Exists(id) ? Texture_Get(id) : nullptr;
        if (page) {
            p.hasEntry = true;
            p.entryX = entry->x, p.entryY = entry->y, p.entryW = entry->targetW, p.entryH = entry->targetH;
            p.pageWidth = float(TexturePage_Width(page));
            p.pageHeight = float(TexturePage_Height(page));
        }
    }
    p.texture = id;
}

void Draw_Vertex(float x, float y) { Append(x, y, g_DrawColour, 0, 0); }

void Draw_VertexColour(float x, float y, int32_t colour, float alpha) {
    Append(x, y, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)), 0, 0);
}

void Draw_VertexTexture(float x, float y, float u, float v) { AppendTextured(x, y, u, v, g_DrawColour); }

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha) {
    AppendTextured(x, y, u, v, Colour_ToARGB(colour, Colour_AlphaToByte(alpha)));
}

void Draw_PrimitiveEnd() {
    const UserPrimitive& p = g_Primitive;
    int32_t n = WholeVertices(p.kind, p.count);
    if (n < 1 || gfx::PrimitiveCount(p.kind, n) < 1) return;
    // Checked again here: the texture may have been freed since begin.
    TexturePage* page = Texture_Exists(p.texture) ? Texture_Get(p.texture) : nullptr;
    auto* v = static_cast<VertexPosColourTex*>(AllocVerts(p.kind, page, 24, n));
    if (!v) return;
    for (int32_t i = 0; i < n; ++i) v[i] = p.vertices[i];
}
