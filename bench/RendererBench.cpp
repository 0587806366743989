// 10,000 textured sprites a frame through the batcher, beside a minimal
// hand-written GL ES loop drawing the same quads on the same context (also
// at 100,000 quads, the particle drawing's yardstick). Both
// end each frame by reading a pixel back, so the GPU's work is counted.
// The ratio of the two times is the batcher's overhead (target: 1.3 or less).
// The same sprites as 10,000 instances of a room drawn by the room drawer
// (depth merge, default sprite draw, culling, the application surface and
// its copy into the window) measure the whole draw stage against the same
// hand-written loop (target: 1.0 or less).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/ReadBack.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Graphics/Surface.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Room/RoomTable.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Sprite/SpriteTable.h"
#include "Host/GLES/RecordingDevice.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kWidth = 640, kHeight = 480, kSide = 16;

float SpriteX(int i) { return float((i * 37) % (kWidth - kSide)); }
float SpriteY(int i) { return float((i * 53) % (kHeight - kSide)); }

void ReadOnePixel() {
    int32_t w = 1, h = 1;
    MEM_FREE(ReadBackBuffer(kWidth, kHeight, 0, 0, w, h));
}

std::vector<uint32_t> SpritePixels() {
    std::vector<uint32_t> p(kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) p[size_t(i)] = 0xFF000000u | uint32_t(i * 0x010203);
    return p;
}

void BM_BatcherSprites(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    std::vector<uint32_t> pixels = SpritePixels();
    int32_t id = Texture_CreateFromData(kSide, kSide, pixels.data(), pixels.size() * 4);
    for (auto _ : state) {
        GR_D3D_StartFrame();
        for (int i = 0; i < kSprites; ++i) Texture_DrawExt(id, 0, 0, SpriteX(i), SpriteY(i), 1, 1, 0, 0xFFFFFF, 1);
        FlushBatch();
        ReadOnePixel();
        GR_D3D_EndFrame(false);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    Texture_FreeAll();
    GR_D3D_Shutdown();
}
BENCHMARK(BM_BatcherSprites)->Unit(benchmark::kMillisecond);

// A room of the benchmark's sprites as instances, on the device the
// benchmark set up; when it goes, the room, its resources and that device go.
class SpriteRoom {
public:
    explicit SpriteRoom(bool applicationSurface) {
        RoomDraw_Init();
        g_ApplicationSurfaceEnabled = applicationSurface;
        g_ApplicationSurfaceWidth = kWidth;
        g_ApplicationSurfaceHeight = kHeight;
        std::vector<uint32_t> pixels = SpritePixels();
        int32_t sprite = Sprite_AddEmpty();
        Sprite_Data(sprite)->LoadFromImage(pixels.data(), kSide, kSide, 1, false, false, false, 0, 0, true);
        int32_t object = Object_Add();
        m_room = MEM_NEW(CRoom);
        m_room->width = kWidth;
        m_room->height = kHeight;
        // The hand-written loop clears nothing: neither does the room (a
        // clear before 10,000 quads costs the software rasterizer more than
        // the quads themselves).
        m_room->showColour = false;
        Room_SetCurrent(m_room);
        for (int i = 0; i < kSprites; ++i)
            m_room->CreateInstance(SpriteX(i), SpriteY(i), object)->i_spriteindex = sprite;
    }
    ~SpriteRoom() {
        Room_SetCurrent(nullptr);
        m_room->Clear();
        MEM_DELETE(m_room);
        Object_FreeAll();
        Sprite_FreeAll();
        Surface_FreeAll();
        Texture_FreeAll();
        GR_D3D_Shutdown();
    }

private:
    CRoom* m_room;
};

void BM_RoomDrawerSprites(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    // Argument 0: the room is drawn straight into the window.
    SpriteRoom room(state.range(0) != 0);
    for (auto _ : state) {
        GR_D3D_StartFrame();
        DrawRoom();
        state.counters["draws"] = float(g_DrawCallCount);
        ReadOnePixel();
        GR_D3D_EndFrame(false);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RoomDrawerSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The room drawer's own work for the same room, on a device that only
// keeps each draw's vertices: the depth merge, the default draw and the
// vertices written, with no rasterizer taking the caches or the cores.
void BM_RoomDrawerOwnWork(benchmark::State& state) {
    gfx::RecordingDevice device(kWidth, kHeight);
    GR_D3D_InitWithDevice(&device, kWidth, kHeight, 0);
    SpriteRoom room(false);
    for (auto _ : state) {
        GR_D3D_StartFrame();
        DrawRoom();
        GR_D3D_EndFrame(false);
        state.PauseTiming();
        device.calls.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RoomDrawerOwnWork)->Unit(benchmark::kMillisecond);

const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_texcoord;
uniform vec2 u_scale;
out vec4 v_colour;
out vec2 v_texcoord;
void main() {
    v_colour = a_colour.zyxw;
    v_texcoord = a_texcoord;
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, a_position.y * u_scale.y - 1.0, 0.0, 1.0);
}
)";
const char* kFragment = R"(#version 300 es
precision highp float;
uniform sampler2D u_texture;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_texcoord) * v_colour; }
)";

GLuint Shader(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The same quads written by hand: the vertex data built on the CPU each
// frame, one buffer upload, one draw.
void BM_HandWrittenSprites(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) {
        state.SkipWithError("no GL ES 3 context");
        return;
    }
    GR_D3D_StartFrame();
    GLuint program = glCreateProgram();
    GLuint vs = Shader(GL_VERTEX_SHADER, kVertex), fs = Shader(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "u_scale"), 2.0f / kWidth, 2.0f / kHeight);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    std::vector<uint32_t> pixels = SpritePixels();
    GLuint texture;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    const int sprites = int(state.range(0));
    std::vector<Vertex> vertices(size_t(sprites) * 6);
    uint32_t pixel = 0;
    for (auto _ : state) {
        Vertex* v = vertices.data();
        for (int i = 0; i < sprites; ++i, v += 6) {
            float l = SpriteX(i), t = SpriteY(i), r = l + kSide, b = t + kSide;
            v[0] = {l, t, 0, 0xFFFFFFFFu, 0, 0};
            v[1] = {r, t, 0, 0xFFFFFFFFu, 1, 0};
            v[2] = {r, b, 0, 0xFFFFFFFFu, 1, 1};
            v[3] = v[2];
            v[4] = {l, b, 0, 0xFFFFFFFFu, 0, 1};
            v[5] = v[0];
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    }
    benchmark::DoNotOptimize(pixel);
    state.SetItemsProcessed(state.iterations() * sprites);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GR_D3D_EndFrame(false);
    Texture_FreeAll();
    GR_D3D_Shutdown();
}
BENCHMARK(BM_HandWrittenSprites)->Arg(kSprites)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
