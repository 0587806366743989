/*
 * Checks how vertices are gathered into batches and when they reach the device, using a device
 * that records its calls. Tests reserve vertices with AllocVerts or the texture drawing calls, end
 * the batch with FlushBatch and then read the recorded draws. Vertices still pending are not in
 * the record, so a flush must come before any count. The recorded calls pile up within a test, so
 * loops over cases clear them first. The last test covers vertex buffers, which are drawn directly
 * but must first push out the pending batch.
 */
#include "tests/Files/Graphics_API/RendererFixture.h"

#include "Files/Graphics_API/TexturePage.h"

#include <cstring>

namespace {

TexturePage* Page(int32_t id) { return Texture_Get(id); }

class Batcher : public RecordingRenderer {};

// What joins a batch and what ends it, counted in draw calls.
TEST_F(Batcher, JoinsAndFlushesAsTheTableSays) {
    // Both pages have the same size and settings, so only their identity can split a batch.
    int32_t a = Texture_CreateEmpty(8, 8, false), b = Texture_CreateEmpty(8, 8, false);
    struct Step {
        int32_t kind;
        TexturePage* page;
        uint32_t size;
        bool stateBetween;
    };
    struct Case {
        const char* name;
        Step first, second;
        int32_t draws;
    } cases[] = {
        {"same kind, page and size", {4, Page(a), 24, false}, {4, Page(a), 24, false}, 1},
        {"page changes", {4, Page(a), 24, false}, {4, Page(b), 24, false}, 2},
        {"kind changes", {4, Page(a), 24, false}, {2, Page(a), 24, false}, 2},
        {"size changes", {4, Page(a), 24, false}, {4, Page(a), 16, false}, 2},
        {"state queued between", {4, Page(a), 24, false}, {4, Page(a), 24, true}, 2},
        {"strips never append", {5, Page(a), 24, false}, {5, Page(a), 24, false}, 2},
        {"fans never append", {6, nullptr, 16, false}, {6, nullptr, 16, false}, 2},
        {"untextured lists append", {4, nullptr, 16, false}, {4, nullptr, 16, false}, 1},
    };
    for (const Case& c : cases) {
        device.calls.clear();
        uint32_t blend = g_RenderStateCache.GetState(RS_SRCBLEND);
        ASSERT_NE(AllocVerts(c.first.kind, c.first.page, c.first.size, 6), nullptr);
        // Picks mode 1 if the cache already holds 5 and 6, and mode 0 otherwise, so the call is
        // meant to change the state and not repeat it.
        if (c.second.stateBetween) GR_SetBlendMode(blend == 5 && g_RenderStateCache.GetState(RS_DESTBLEND) == 6 ? 1 : 0);
        ASSERT_NE(AllocVerts(c.second.kind, c.second.page, c.second.size, 6), nullptr);
        FlushBatch();
        EXPECT_EQ(Draws(), c.draws) << c.name;
        // Puts the blend mode back and flushes it, so that no queued state splits the next case's
        // batch.
        GR_SetBlendMode(0);
        FlushBatch();
    }
}

TEST_F(Batcher, PrimitiveCountsAndUnalloc) {
    struct {
        // Leftover vertices do not count: 5 in kind 2 make 5 / 2 = 2 lines, and 7 in kind 4 make 7
        // / 3 = 2 triangles. Kind 3 gives n - 1, kinds 5 and 6 give n - 2, and kind 1 gives n.
        // Kind 9 also counts one per vertex.
        int32_t kind, vertices, primitives;
    } cases[] = {{2, 5, 2}, {4, 7, 2}, {3, 4, 3}, {5, 2, 0}, {6, 5, 3}, {1, 3, 3}, {9, 3, 3}};
    for (auto c : cases) {
        device.calls.clear();
        AllocVerts(c.kind, nullptr, 16, c.vertices);
        FlushBatch();
        auto draws = device.Draws();
        if (c.primitives == 0) {
            EXPECT_TRUE(draws.empty()) << c.kind;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.kind;
        EXPECT_EQ(draws[0]->b, c.primitives) << c.kind;
        EXPECT_EQ(draws[0]->c, gfx::kFvfPosColour);
    }
    device.calls.clear();
    AllocVerts(4, nullptr, 24, 12);
    // Gives back 3 of the 12 reserved vertices, so 9 are drawn as 3 triangles.
    UnallocVerts(3);
    FlushBatch();
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0]->vertices, 9);
    EXPECT_EQ(device.Draws()[0]->b, 3);
}

TEST_F(Batcher, BindsThePageOfTheBatchAndGrowsItsStorage) {
    int32_t a = Texture_CreateEmpty(8, 8, false);
    // Each allocation is more than the initial staging block (294,912
    // bytes): the block grows, and what no longer fits starts a new batch.
    for (int i = 0; i < 3; ++i) {
        auto* v = static_cast<VertexPosNormalColourTex*>(AllocVerts(4, Page(a), 36, 60000));
        ASSERT_NE(v, nullptr);
        // Marks the last vertex of each allocation, which shows that its far end survives the
        // growth of the block.
        v[59999].u = float(i);
    }
    FlushBatch();
    ASSERT_EQ(Draws(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device.Draws()[size_t(i)]->vertices, 60000);
        const auto& data = device.Draws()[size_t(i)]->data;
        float u;
        // The u coordinate follows position (12 bytes), normal (12) and colour (4), so it lies 28
        // bytes into the 36-byte vertex.
        std::memcpy(&u, data.data() + 59999 * 36 + 28, 4);
        EXPECT_EQ(u, float(i));
    }
    bool bound = false;
    for (const auto& call : device.calls)
        if (call.kind == gfx::RecordedCall::Bind && call.c == Page(a)->texture) bound = true;
    EXPECT_TRUE(bound);
    // One vertex over the limit, or none at all, yields null, so callers must test the result
    // before writing.
    EXPECT_EQ(AllocVerts(4, nullptr, 24, MaxBatchVertices + 1), nullptr);
    EXPECT_EQ(AllocVerts(4, nullptr, 24, 0), nullptr);
}

TEST_F(Batcher, FreedPageDropsItsPendingVertices) {
    int32_t a = Texture_CreateEmpty(8, 8, false);
    AllocVerts(4, Page(a), 24, 6);
    // The pending batch still refers to this page, so freeing it has to discard those vertices
    // before the flush.
    Texture_Free(a);
    FlushBatch();
    EXPECT_EQ(Draws(), 0);
}

TEST_F(Batcher, TexturedQuadsOfOnePageShareOneDraw) {
    const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    int32_t id = Texture_CreateFromData(2, 2, pixels, 16);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Texture_Draw(id, float(i), 0));
    ASSERT_TRUE(Texture_DrawExt(id, 0, 0, 5, 5, 2, 2, 0.5f, 0xFFFFFF, 1));
    FlushBatch();
    ASSERT_EQ(Draws(), 1);
    // Ten plain quads and one from the Ext form, at 6 vertices each: 11 * 6 = 66.
    EXPECT_EQ(device.Draws()[0]->vertices, 66);
    EXPECT_FALSE(Texture_Draw(id + 1, 0, 0));
    EXPECT_FALSE(Texture_Draw(-1, 0, 0));
}

}  // namespace

namespace {

class FrozenBuffers : public RecordingRenderer {};

TEST_F(FrozenBuffers, SubmitFlushesTheBatchThenDrawsFromTheBuffer) {
    VertexBatchBuffer b{};
    CreateD3DVertexBuffer(&b, 0x42, 6, 0);
    ASSERT_NE(b.handle, 0u);
    // A position of 12 bytes and a colour of 4, which must match the VertexPosColour data uploaded
    // below.
    EXPECT_EQ(b.stride, 16);
    const VertexPosColour v[6] = {};
    UploadVertexBuffer(&b, v, sizeof v);
    AllocVerts(4, nullptr, 16, 3);  // pending: drawn first
    SubmitVertexBuffer(4, 6, nullptr, &b);
    SubmitVertexBuffer(4, 0, nullptr, &b);  // nothing
    SubmitVertexBuffer(5, 2, nullptr, &b);  // a strip of two: no primitive
    SubmitVertexBuffer(4, 6, nullptr, nullptr);
    ASSERT_EQ(device.Count(gfx::RecordedCall::Draw), 1);
    ASSERT_EQ(device.Count(gfx::RecordedCall::BufferDraw), 1);
    size_t draw = 0, buffer = 0;
    for (size_t i = 0; i < device.calls.size(); ++i) {
        if (device.calls[i].kind == gfx::RecordedCall::Draw) draw = i;
        if (device.calls[i].kind == gfx::RecordedCall::BufferDraw) buffer = i;
    }
    // Earlier vertices must reach the device first, or the buffer would be painted beneath them.
    EXPECT_LT(draw, buffer);
    EXPECT_EQ(device.calls[buffer].b, 2);  // two triangles
    // A format handle with no formats installed draws nothing.
    VertexBatchBuffer h{};
    h.format = kVertexFormatHandleBit | 3;
    // Borrows the handle of b, so only b is released at the end.
    h.handle = b.handle;
    SubmitVertexBuffer(4, 6, nullptr, &h);
    EXPECT_EQ(device.Count(gfx::RecordedCall::BufferDraw), 1);
    ReleaseVertexBufferObject(&b);
    EXPECT_EQ(b.handle, 0u);
}

}  // namespace
