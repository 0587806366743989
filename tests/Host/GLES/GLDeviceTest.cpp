// The GL ES device itself on Mesa's software renderer (headless).
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Host/GLES/GLDevice.h"

namespace {

class Device : public ::testing::Test {
protected:
    gfx::IGfxDevice* d = nullptr;
    void SetUp() override {
        d = gfx::GLDevice_Create(nullptr, 16, 8);
        if (!d) GTEST_SKIP() << "no GL ES 3 context";
    }
    void TearDown() override { gfx::GLDevice_Destroy(d); }
    // The built-in program with identity matrices: positions are clip space.
    void UseIdentityTransforms() {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (auto kind : {gfx::kTransformView, gfx::kTransformProjection, gfx::kTransformWorld})
            d->SetTransform(kind, identity);
    }
};

TEST_F(Device, UploadReadBackAndCopyKeepRowsFromTheTop) {
    gfx::TextureHandle t = d->CreateTexture(2, 2, false);
    ASSERT_NE(t, 0u);
    const uint32_t pixels[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    ASSERT_TRUE(d->UploadTexture(t, 0, 0, 2, 2, pixels, 2));
    uint32_t back[4] = {};
    ASSERT_TRUE(d->ReadPixels(t, 0, 0, 2, 2, back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), std::vector<uint32_t>(pixels, pixels + 4));
    gfx::TextureHandle target = d->CreateTexture(4, 4, true);
    ASSERT_TRUE(d->CopyRect(target, 1, 2, t, 0, 1, 2, 1));
    uint32_t row[4] = {};
    ASSERT_TRUE(d->ReadPixels(target, 0, 2, 4, 1, row));
    EXPECT_EQ(row[1], pixels[2]);
    EXPECT_EQ(row[2], pixels[3]);
    // Out of range or unknown: refused, nothing read.
    EXPECT_FALSE(d->ReadPixels(t, 1, 1, 2, 2, back));
    EXPECT_FALSE(d->UploadTexture(99, 0, 0, 1, 1, pixels, 1));
    EXPECT_FALSE(d->SetRenderTarget(t));  // not a render target
    EXPECT_EQ(d->CreateTexture(0, 4, false), 0u);
    d->ReleaseTexture(t);
    d->ReleaseTexture(target);
}

// GL keeps an error until it is asked for: each call that judges its work
// by GL's error flag answers for its own work alone, whatever an unchecked
// call before it left. A viewport with a negative side is refused without
// such an error, the one before it staying.
TEST_F(Device, EachCallAnswersForItsOwnWorkAlone) {
    gfx::TextureHandle texture = d->CreateTexture(2, 2, false), target = d->CreateTexture(4, 4, true);
    gfx::BufferHandle buffer = d->CreateVertexBuffer(64, false);
    ASSERT_TRUE(texture && target && buffer);
    const uint32_t pixels[4] = {1, 2, 3, 4};
    uint32_t back[4] = {};
    const char bytes[64] = {};
    struct Call {
        const char* name;
        std::function<bool()> run;
    };
    const Call calls[] = {
        {"CreateTexture", [&] { return d->CreateTexture(4, 4, true) != 0; }},
        {"UploadTexture", [&] { return d->UploadTexture(texture, 0, 0, 2, 2, pixels, 2); }},
        {"ReadPixels", [&] { return d->ReadPixels(texture, 0, 0, 2, 2, back); }},
        {"CopyRect", [&] { return d->CopyRect(target, 0, 0, texture, 0, 0, 2, 2); }},
        {"CreateVertexBuffer", [&] { return d->CreateVertexBuffer(64, true) != 0; }},
        {"UploadVertexBuffer", [&] { return d->UploadVertexBuffer(buffer, bytes, sizeof bytes); }},
        {"ResizeBackbuffer", [&] { return d->ResizeBackbuffer(20, 10); }},
        {"Present", [&] { return d->Present(); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        glBindTexture(0xDEAD, 0);  // no such target: GL_INVALID_ENUM waits
        EXPECT_TRUE(call.run());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    ASSERT_TRUE(d->SetRenderTarget(target));
    d->SetViewport(1, 1, 2, 2);
    for (auto [w, h] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{INT32_MIN, INT32_MIN}}) {
        d->SetViewport(0, 0, w, h);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << w << " x " << h;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 1, 2, 2})) << w << " x " << h;
    }
}

TEST_F(Device, ProgramsCompileReportErrorsAndListUniforms) {
    char error[512];
    const char* bad = "#version 300 es\nvoid main() { gl_Position = nothing; }\n";
    const char* vs = "#version 300 es\nlayout(location = 0) in vec3 p;\nuniform vec2 u_offset;\n"
                     "void main() { gl_Position = vec4(p.xy + u_offset, 0.0, 1.0); }\n";
    const char* fs = "#version 300 es\nprecision mediump float;\nuniform vec4 u_colour[2];\nout vec4 o;\n"
                     "void main() { o = u_colour[1]; }\n";
    EXPECT_EQ(d->CompileProgram(bad, fs, nullptr, nullptr, 0, error, sizeof error), 0u);
    EXPECT_NE(std::string(error).find("nothing"), std::string::npos) << error;
    gfx::ProgramHandle p = d->CompileProgram(vs, fs, nullptr, nullptr, 0, error, sizeof error);
    ASSERT_NE(p, 0u) << error;
    gfx::UniformInfo u[8];
    int32_t n = d->ProgramUniforms(p, u, 8);
    ASSERT_EQ(n, 2);
    int colour = std::strcmp(u[0].name, "u_colour") == 0 ? 0 : 1;
    EXPECT_STREQ(u[colour].name, "u_colour");
    EXPECT_EQ(u[colour].size, 2);
    // A full-target pair of triangles in the program's colour.
    d->UseProgram(p);
    const float colours[8] = {0, 0, 0, 0, 0, 1, 0, 1};
    d->SetUniformFloats(u[colour].location, 4, 2, colours);
    struct V {
        float x, y, z;
        uint32_t c;
    } quad[6] = {{-1, -1, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 0}};
    d->DrawPrimitives(gfx::kTriangleList, 2, quad, 6, gfx::kFvfPosColour);
    uint32_t px = 0;
    ASSERT_TRUE(d->ReadPixels(0, 3, 3, 1, 1, &px));
    EXPECT_EQ(px, 0xFF00FF00u);
    d->UseProgram(0);
    d->ReleaseProgram(p);
}

TEST_F(Device, BuffersDrawWithCodedAndDescribedLayouts) {
    UseIdentityTransforms();
    struct V {
        float x, y, z;
        uint32_t c;
    } quad[6] = {{-1, -1, 0, 0xFFFF0000u}, {1, -1, 0, 0xFFFF0000u}, {1, 1, 0, 0xFFFF0000u},
                 {1, 1, 0, 0xFFFF0000u},   {-1, 1, 0, 0xFFFF0000u}, {-1, -1, 0, 0xFFFF0000u}};
    gfx::BufferHandle b = d->CreateVertexBuffer(sizeof quad, false);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(d->UploadVertexBuffer(b, quad, sizeof quad));
    EXPECT_FALSE(d->UploadVertexBuffer(b, quad, sizeof quad + 1));
    d->BindTexture(0, 0);
    d->DrawBuffer(gfx::kTriangleList, 2, b, 0, gfx::kFvfPosColour, 0);
    uint32_t px = 0;
    ASSERT_TRUE(d->ReadPixels(0, 5, 5, 1, 1, &px));
    EXPECT_EQ(px, 0xFFFF0000u);
    // The same bytes described element by element, the colour made blue.
    for (V& v : quad) v.c = 0xFF0000FFu;
    ASSERT_TRUE(d->UploadVertexBuffer(b, quad, sizeof quad));
    const gfx::VertexElement elements[2] = {{3, 0, 0}, {5, 1, 12}};
    gfx::LayoutHandle layout = d->CreateLayout(elements, 2, 16);
    ASSERT_NE(layout, 0u);
    const gfx::VertexElement bad[1] = {{3, 40, 0}};
    EXPECT_EQ(d->CreateLayout(bad, 1, 16), 0u);
    d->DrawBuffer(gfx::kTriangleList, 2, b, 0, 0, layout);
    ASSERT_TRUE(d->ReadPixels(0, 5, 5, 1, 1, &px));
    EXPECT_EQ(px, 0xFF0000FFu);
    d->ReleaseLayout(layout);
    d->ReleaseVertexBuffer(b);
}

// The texture stage multiplies the texture by the vertex colour, or with
// modulation off passes the texture alone; switching back and forth (the
// built-in program changes with it) keeps the matrices in force.
TEST_F(Device, TheTextureStageModulatesOrPassesTheTexture) {
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // World, view and projection together take (0..1, 0..1) to the whole target.
    d->SetTransform(gfx::kTransformWorld, scale);
    d->SetTransform(gfx::kTransformView, shift);
    d->SetTransform(gfx::kTransformProjection, identity);
    struct V {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    const uint32_t grey = 0xFF808080u;
    const V quad[6] = {{0, 0, 0, grey, 0, 0}, {1, 0, 0, grey, 1, 0}, {1, 1, 0, grey, 1, 1},
                       {1, 1, 0, grey, 1, 1}, {0, 1, 0, grey, 0, 1}, {0, 0, 0, grey, 0, 0}};
    gfx::TextureHandle t = d->CreateTexture(1, 1, false);
    const uint32_t texel = 0xFFFF8040u;
    ASSERT_TRUE(d->UploadTexture(t, 0, 0, 1, 1, &texel, 1));
    d->BindTexture(0, t);
    auto drawn = [&] {
        d->DrawPrimitives(gfx::kTriangleList, 2, quad, 6, gfx::kFvfPosColourTex);
        uint32_t px = 0;
        EXPECT_TRUE(d->ReadPixels(0, 15, 0, 1, 1, &px));
        return px;
    };
    EXPECT_EQ(drawn(), 0xFF804020u);
    d->SetTextureStageMode(false);
    EXPECT_EQ(drawn(), texel);
    d->SetTextureStageMode(true);
    EXPECT_EQ(drawn(), 0xFF804020u);
    d->BindTexture(0, 0);
    d->ReleaseTexture(t);
}

// Whatever the device does to sample render targets quickly, a draw reads
// the pixels the target holds at that draw: after a clear, a draw into it
// and an upload, with or without binding it again.
TEST_F(Device, RenderTargetsAreSampledWithTheirLatestPixels) {
    UseIdentityTransforms();
    struct V {
        float x, y, z;
        uint32_t c;
        float u, v;
    };
    const uint32_t white = 0xFFFFFFFFu;
    const V textured[6] = {{-1, -1, 0, white, 0, 0}, {1, -1, 0, white, 1, 0}, {1, 1, 0, white, 1, 1},
                           {1, 1, 0, white, 1, 1},   {-1, 1, 0, white, 0, 1}, {-1, -1, 0, white, 0, 0}};
    gfx::TextureHandle target = d->CreateTexture(4, 4, true);
    ASSERT_NE(target, 0u);
    auto clearTarget = [&](uint32_t argb) {
        ASSERT_TRUE(d->SetRenderTarget(target));
        d->Clear(gfx::kClearColour, argb, 1, 0);
        ASSERT_TRUE(d->SetRenderTarget(0));
    };
    auto draw = [&] { d->DrawPrimitives(gfx::kTriangleList, 2, textured, 6, gfx::kFvfPosColourTex); };
    auto windowShows = [&] {
        draw();
        uint32_t px = 0;
        EXPECT_TRUE(d->ReadPixels(0, 5, 5, 1, 1, &px));
        return px;
    };
    clearTarget(0xFFFF0000u);
    d->BindTexture(0, target);
    EXPECT_EQ(windowShows(), 0xFFFF0000u);
    clearTarget(0xFF0000FFu);  // still bound
    EXPECT_EQ(windowShows(), 0xFF0000FFu);
    // Drawn into: a quad of the untextured white, then sampled again.
    ASSERT_TRUE(d->SetRenderTarget(target));
    d->BindTexture(0, 0);
    draw();
    ASSERT_TRUE(d->SetRenderTarget(0));
    d->BindTexture(0, target);
    EXPECT_EQ(windowShows(), white);
    std::vector<uint32_t> green(16, 0xFF00FF00u);
    ASSERT_TRUE(d->UploadTexture(target, 0, 0, 4, 4, green.data(), 4));
    EXPECT_EQ(windowShows(), 0xFF00FF00u);
    // A released target leaves nothing bound that a new texture in its slot could inherit.
    d->ReleaseTexture(target);
    d->BindTexture(0, 0);
    EXPECT_EQ(windowShows(), white);
}

// A frame's clear of depth and stencil to the values they already hold is
// left out; any draw that could have written them makes the next clear
// happen. Read through the depth test: a quad at depth 0.8 passes only
// where the depth buffer holds more.
TEST_F(Device, DepthAndStencilAreClearedWheneverADrawCouldHaveChangedThem) {
    UseIdentityTransforms();
    d->BindTexture(0, 0);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    auto quad = [&](float z, uint32_t colour) {
        const V v[6] = {{-1, -1, z, colour}, {1, -1, z, colour}, {1, 1, z, colour},
                        {1, 1, z, colour},   {-1, 1, z, colour}, {-1, -1, z, colour}};
        d->DrawPrimitives(gfx::kTriangleList, 2, v, 6, gfx::kFvfPosColour);
    };
    auto pixel = [&] {
        uint32_t px = 0;
        EXPECT_TRUE(d->ReadPixels(0, 5, 5, 1, 1, &px));
        return px;
    };
    const uint32_t kAll = gfx::kClearColour | gfx::kClearDepth | gfx::kClearStencil;
    d->SetState(gfx::kStateDepthCompare, gfx::kCmpLess);
    d->SetState(gfx::kStateDepthWrite, 1);
    d->Clear(kAll, 0xFF000000u, 1, 0);
    // Depth test off: nothing written, the clear may be left out.
    quad(-0.9f, 0xFFFFFFFFu);
    d->Clear(kAll, 0xFF000000u, 1, 0);
    d->SetState(gfx::kStateDepthTest, 1);
    quad(0.6f, 0xFF0000FFu);
    EXPECT_EQ(pixel(), 0xFF0000FFu);
    // That draw wrote 0.8: the clear to 1 must happen, or the next quad at
    // the same depth fails the test.
    d->Clear(kAll, 0xFF000000u, 1, 0);
    quad(0.6f, 0xFF00FF00u);
    EXPECT_EQ(pixel(), 0xFF00FF00u);
    // Cleared to another value: it happens, and the test sees it.
    d->Clear(kAll, 0xFF000000u, 0.5f, 0);
    quad(0.6f, 0xFFFF0000u);
    EXPECT_EQ(pixel(), 0xFF000000u);
    // The stencil: a draw with its test on writes it (replace with 1), so
    // the clear to 0 happens and an "equal 0" test passes again.
    d->SetState(gfx::kStateDepthTest, 0);
    d->SetState(gfx::kStateStencil, 1);
    d->SetState(gfx::kStateStencilCompare, gfx::kCmpAlways);
    d->SetState(gfx::kStateStencilRef, 1);
    d->SetState(gfx::kStateStencilReadMask, 0xFF);
    d->SetState(gfx::kStateStencilWriteMask, 0xFF);
    d->SetState(gfx::kStateStencilPass, gfx::kStencilReplace);
    d->Clear(kAll, 0xFF000000u, 1, 0);
    quad(0, 0xFF0000FFu);
    d->Clear(kAll, 0xFF000000u, 1, 0);
    d->SetState(gfx::kStateStencilCompare, gfx::kCmpEqual);
    d->SetState(gfx::kStateStencilRef, 0);
    quad(0, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(), 0xFFFFFFFFu);
    d->SetState(gfx::kStateStencil, 0);
}

// The back buffer changes how it stores its colour as samples come and go
// (samples come in one order alone): its pixels stay.
TEST_F(Device, TheBackBufferKeepsItsPixelsAsSamplesComeAndGo) {
    int32_t level = 0;
    for (int32_t l : {2, 4, 8, 16})
        if (d->MultisampleLevels() & l) level = l;
    if (level == 0) GTEST_SKIP() << "no multisampling";
    d->Clear(gfx::kClearColour, 0xFF123456u, 1, 0);
    uint32_t px = 0;
    ASSERT_TRUE(d->SetMultisample(level));
    ASSERT_TRUE(d->ReadPixels(0, 3, 3, 1, 1, &px));
    EXPECT_EQ(px, 0xFF123456u);
    d->Clear(gfx::kClearColour, 0xFF654321u, 1, 0);
    ASSERT_TRUE(d->SetMultisample(0));
    ASSERT_TRUE(d->ReadPixels(0, 3, 3, 1, 1, &px));
    EXPECT_EQ(px, 0xFF654321u);
    // Uploaded pixels keep their channels in either order.
    const uint32_t upload[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    ASSERT_TRUE(d->UploadTexture(0, 0, 0, 2, 2, upload, 2));
    uint32_t back[4] = {};
    ASSERT_TRUE(d->ReadPixels(0, 0, 0, 2, 2, back));
    EXPECT_EQ(std::vector<uint32_t>(back, back + 4), std::vector<uint32_t>(upload, upload + 4));
}

// A whole copy into the back buffer may wait (the present shows the target
// itself) and the target may hand its storage over when it is cleared whole:
// whatever comes next, the back buffer reads as the copy made it, the target
// as it was changed, and each keeps a working depth buffer.
TEST_F(Device, AWholeCopyIntoTheBackBufferHoldsWhateverComesNext) {
    UseIdentityTransforms();
    const int32_t w = d->BackbufferWidth(), h = d->BackbufferHeight();
    std::vector<uint32_t> pattern(size_t(w) * size_t(h));
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0xFF000000u | uint32_t(i * 0x010203u);
    auto read = [&](gfx::TextureHandle t, int32_t x, int32_t y) {
        uint32_t px = 0;
        EXPECT_TRUE(d->ReadPixels(t, x, y, 1, 1, &px));
        return px;
    };
    auto backbuffer = [&](int32_t x, int32_t y) {
        d->SetRenderTarget(0);
        return read(0, x, y);
    };
    const uint32_t kAll = gfx::kClearColour | gfx::kClearDepth | gfx::kClearStencil;
    struct Case {
        const char* what;
        void (*change)(gfx::IGfxDevice*, gfx::TextureHandle);
        uint32_t surfaceAt00;  // 0: the surface was released
    };
    const Case cases[] = {
        {"nothing", [](gfx::IGfxDevice*, gfx::TextureHandle) {}, 0},
        {"a whole clear",
         [](gfx::IGfxDevice* d, gfx::TextureHandle s) {
             d->SetRenderTarget(s);
             d->Clear(gfx::kClearColour | gfx::kClearDepth | gfx::kClearStencil, 0xFF0000FFu, 1, 0);
         },
         0xFF0000FFu},
        {"a clear of part",
         [](gfx::IGfxDevice* d, gfx::TextureHandle s) {
             d->SetRenderTarget(s);
             d->SetViewport(0, 0, 2, 2);
             d->Clear(gfx::kClearColour, 0xFF00FF00u, 1, 0);
         },
         0xFF00FF00u},
        {"an upload",
         [](gfx::IGfxDevice* d, gfx::TextureHandle s) {
             const uint32_t px = 0xFFABCDEFu;
             d->UploadTexture(s, 0, 0, 1, 1, &px, 1);
         },
         0xFFABCDEFu},
        {"its release", [](gfx::IGfxDevice* d, gfx::TextureHandle s) { d->ReleaseTexture(s); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::TextureHandle s = d->CreateTexture(w, h, true);
        ASSERT_NE(s, 0u);
        ASSERT_TRUE(d->UploadTexture(s, 0, 0, w, h, pattern.data(), w));
        d->SetRenderTarget(0);
        d->Clear(gfx::kClearColour, 0xFF777777u, 1, 0);
        ASSERT_TRUE(d->CopyRect(0, 0, 0, s, 0, 0, w, h));
        EXPECT_TRUE(d->Present());
        c.change(d, s);
        EXPECT_EQ(backbuffer(0, 0), pattern[0]);
        EXPECT_EQ(backbuffer(w - 1, h - 1), pattern.back());
        if (c.surfaceAt00) {
            EXPECT_EQ(read(s, 0, 0), c.surfaceAt00);
            EXPECT_EQ(read(s, w - 1, h - 1), c.surfaceAt00 == 0xFF0000FFu ? 0xFF0000FFu : pattern.back());
            // Both depth buffers still test: a quad at 0.6 passes a clear to 1.
            for (gfx::TextureHandle t : {s, gfx::TextureHandle(0)}) {
                d->SetRenderTarget(t);
                d->SetViewport(0, 0, w, h);
                d->BindTexture(0, 0);  // an upload leaves its texture bound
                d->SetState(gfx::kStateDepthTest, 1);
                d->SetState(gfx::kStateDepthCompare, gfx::kCmpLess);
                d->Clear(kAll, 0xFF000000u, 1, 0);
                struct V {
                    float x, y, z;
                    uint32_t c;
                };
                const uint32_t k = 0xFFFFFF00u;
                const V v[6] = {{-1, -1, 0.6f, k}, {1, -1, 0.6f, k}, {1, 1, 0.6f, k},
                                {1, 1, 0.6f, k},   {-1, 1, 0.6f, k}, {-1, -1, 0.6f, k}};
                d->DrawPrimitives(gfx::kTriangleList, 2, v, 6, gfx::kFvfPosColour);
                d->SetState(gfx::kStateDepthTest, 0);
                EXPECT_EQ(read(t, 3, 3), k);
            }
        }
        d->ReleaseTexture(s);  // nothing, where the case released it
        d->SetRenderTarget(0);
        d->SetViewport(0, 0, w, h);
    }
}

}  // namespace

// Quads in the batcher's order go to the device as corners and indices;
// any other list goes as it is. Both must give the same pixels, corner
// colours blended along the same diagonal.
TEST_F(Device, QuadListsDrawAsTheTrianglesTheyList) {
    UseIdentityTransforms();
    d->BindTexture(0, 0);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    const V tl{-1, 1, 0, 0xFFFF0000u}, tr{0, 1, 0, 0xFF00FF00u}, br{0, -1, 0, 0xFF0000FFu}, bl{-1, -1, 0, 0xFFFFFFFFu};
    const V tl2{0, 1, 0, 0xFF000000u}, tr2{1, 1, 0, 0xFFFFFF00u}, br2{1, -1, 0, 0xFF00FFFFu}, bl2{0, -1, 0, 0xFFFF00FFu};
    // A third group that is not a quad: a triangle off the target twice.
    const V off{5, 5, 0, 0xFF000000u};
    std::vector<V> list = {tl, tr, br, br, bl, tl, tl2, tr2, br2, br2, bl2, tl2};
    auto drawAndRead = [&](const std::vector<V>& vertices) {
        d->Clear(gfx::kClearColour, 0xFF808080u, 1, 0);
        d->DrawPrimitives(gfx::kTriangleList, int32_t(vertices.size() / 3), vertices.data(), int32_t(vertices.size()),
                          gfx::kFvfPosColour);
        std::vector<uint32_t> pixels(16 * 8);
        EXPECT_TRUE(d->ReadPixels(0, 0, 0, 16, 8, pixels.data()));
        return pixels;
    };
    const std::vector<uint32_t> quads = drawAndRead(list);
    list.insert(list.end(), {off, off, off, off, off, off});
    list[14] = {6, 5, 0, 0};  // breaks the repeat of the third corner
    EXPECT_EQ(drawAndRead(list), quads);
    for (uint32_t px : quads) EXPECT_NE(px, 0xFF808080u);  // every pixel covered
}
