#include "Host/GLES/GLDevice.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Host/GLES/GLShaders.h"
#include "Host/GLES/QuadList.h"
#include "Host/GLES/RasterizerThreads.h"
#include "Host/Window/SdlVideoDrivers.h"
#include "Platform/MemoryManager.h"

namespace gfx {
namespace {

struct GLTexture {
    GLuint texture = 0;
    GLuint framebuffer = 0;   // made on first use as a target or read source
    GLuint depthStencil = 0;  // render targets only
    int32_t width = 0;
    int32_t height = 0;
    bool renderTarget = false;
    bool live = false;
    // Stored as blue, green, red, alpha (see m_targetsInBgra).
    bool bgra = false;
    // A render target's depth and stencil values, where a clear set them
    // over the whole target and no draw could have written them since: a
    // frame's clear to the same values is then left out.
    bool depthKnown = false, stencilKnown = false;
    float depth = 0;
    uint32_t stencil = 0;
    // Render targets sampled through a copy (see m_sampleTargetsThroughCopies):
    // the copy, its framebuffer, and whether the target was drawn into since
    // the copy was taken.
    GLuint sampleCopy = 0;
    GLuint sampleCopyFramebuffer = 0;
    bool copyStale = true;
    // A multisampled render target draws into renderbuffers of its own and
    // is resolved into the texture before anything reads it; writes into
    // the texture itself are drawn back into the samples before the next
    // draw. Which side holds pixels the other lacks:
    GLuint msFramebuffer = 0, msColour = 0, msDepthStencil = 0;
    bool samplesAhead = false;
    bool textureAhead = false;
};

// Dual-source blending factors (EXT_blend_func_extended).
constexpr GLenum kSrc1Colour = 0x88F9, kOneMinusSrc1Colour = 0x88FA;

// secondColour: the bound program writes a second colour that blending
// can read. A program that writes one colour has only that one, so it is
// its second colour as well.
GLenum BlendFactorGL(uint32_t v, bool secondColour) {
    switch (v) {
        case kBlendZero: return GL_ZERO;
        case kBlendOne: return GL_ONE;
        case kBlendSrcColour: return GL_SRC_COLOR;
        case kBlendInvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha: return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha: return GL_DST_ALPHA;
        case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColour: return GL_DST_COLOR;
        case kBlendInvDestColour: return GL_ONE_MINUS_DST_COLOR;
        case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        case kBlendFactor: return GL_CONSTANT_COLOR;
        case kBlendInvFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        case kBlendSrcColour2: return secondColour ? kSrc1Colour : GL_SRC_COLOR;
        case kBlendInvSrcColour2: return secondColour ? kOneMinusSrc1Colour : GL_ONE_MINUS_SRC_COLOR;
        default: return GL_ZERO;
    }
}

// GL keeps an error until someone asks for it, and a call that judges its
// own work by the error flag would read one that an unchecked call before
// it left (a draw, a state). Such a call takes those first, so the error it
// reads is its own. A lost context may answer an error at every ask: the
// count bounds the loop.
void DropEarlierErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool HasExtension(const char* wanted) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && std::strcmp(name, wanted) == 0) return true;
    }
    return false;
}

bool UsesSecondColour(uint32_t v) { return v == kBlendSrcColour2 || v == kBlendInvSrcColour2; }

// Whether a fragment program's text writes a second colour for blending:
// the extension's built-in outputs, or an output whose layout gives it
// index 1.
bool WritesSecondColour(const std::string& text) {
    if (text.find("gl_SecondaryFragColorEXT") != std::string::npos ||
        text.find("gl_SecondaryFragDataEXT") != std::string::npos)
        return true;
    for (size_t at = text.find("layout"); at != std::string::npos; at = text.find("layout", at + 6)) {
        const size_t open = text.find_first_not_of(" \t\r\n", at + 6);
        if (open == std::string::npos || text[open] != '(') continue;
        const size_t close = text.find(')', open);
        if (close == std::string::npos) break;
        std::string qualifiers = text.substr(open + 1, close - open - 1);
        auto space = [](char c) { return std::isspace(uint8_t(c)) != 0; };
        qualifiers.erase(std::remove_if(qualifiers.begin(), qualifiers.end(), space), qualifiers.end());
        for (size_t i = qualifiers.find("index=1"); i != std::string::npos; i = qualifiers.find("index=1", i + 1)) {
            const bool wordStart = i == 0 || qualifiers[i - 1] == ',';
            const bool wordEnd = i + 7 == qualifiers.size() || qualifiers[i + 7] == ',';
            if (wordStart && wordEnd) return true;
        }
    }
    return false;
}

GLenum CompareGL(uint32_t v) {
    switch (v) {
        case kCmpNever: return GL_NEVER;
        case kCmpLess: return GL_LESS;
        case kCmpEqual: return GL_EQUAL;
        case kCmpLessEqual: return GL_LEQUAL;
        case kCmpGreater: return GL_GREATER;
        case kCmpNotEqual: return GL_NOTEQUAL;
        case kCmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum StencilOpGL(uint32_t v) {
    switch (v) {
        case kStencilZero: return GL_ZERO;
        case kStencilReplace: return GL_REPLACE;
        case kStencilIncrSat: return GL_INCR;
        case kStencilDecrSat: return GL_DECR;
        case kStencilInvert: return GL_INVERT;
        case kStencilIncr: return GL_INCR_WRAP;
        case kStencilDecr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum PrimitiveGL(int32_t kind) {
    switch (kind) {
        case kLineList: return GL_LINES;
        case kLineStrip: return GL_LINE_STRIP;
        case kTriangleList: return GL_TRIANGLES;
        case kTriangleStrip: return GL_TRIANGLE_STRIP;
        case kTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

// 0xAARRGGBB words (bytes B, G, R, A) <-> GL's R, G, B, A bytes: the same
// exchange of bytes 0 and 2 both ways.
// Blue-first colour (EXT_texture_format_BGRA8888).
constexpr GLenum kBgra = 0x80E1;

inline uint32_t SwapRedBlue(uint32_t p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }

float FloatBits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

class GLDevice final : public IGfxDevice {
public:
    ~GLDevice() override { Release(); }

    bool Init(SDL_Window* window, int32_t width, int32_t height);

    int32_t BackbufferWidth() const override { return m_textures[0].width; }
    int32_t BackbufferHeight() const override { return m_textures[0].height; }
    bool ResizeBackbuffer(int32_t width, int32_t height) override;
    int32_t MaxTextureSize() const override { return m_maxTextureSize; }
    int32_t MultisampleLevels() const override { return m_sampleLevels; }
    bool SetMultisample(int32_t samples) override;
    int32_t DisplayWidth() const override { return DisplayMode().w; }
    int32_t DisplayHeight() const override { return DisplayMode().h; }
    int32_t DisplayRefreshRate() const override { return DisplayMode().refresh_rate; }
    const char* RendererName() const override { return m_rendererName; }
    const char* VendorName() const override { return m_vendorName; }
    const char* DriverVersionText() const override { return m_versionText; }

    TextureHandle CreateTexture(int32_t width, int32_t height, bool renderTarget) override;
    void ReleaseTexture(TextureHandle texture) override;
    bool UploadTexture(TextureHandle texture, int32_t x, int32_t y, int32_t width, int32_t height,
                       const uint32_t* pixels, int32_t pitch) override;
    bool ReadPixels(TextureHandle texture, int32_t x, int32_t y, int32_t width, int32_t height,
                    uint32_t* out) override;
    bool CopyRect(TextureHandle dest, int32_t dx, int32_t dy, TextureHandle src, int32_t sx, int32_t sy,
                  int32_t width, int32_t height) override;
    void BindTexture(int32_t stage, TextureHandle texture) override;
    bool SetRenderTarget(TextureHandle texture) override;
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetState(DeviceState state, uint32_t value) override;
    void SetSamplerState(int32_t stage, SamplerKind kind, uint32_t value) override;
    void SetTextureStageMode(bool modulate) override { m_modulate = modulate; }
    void SetTransform(TransformKind kind, const float* matrix16) override;
    void SetLight(int32_t index, const LightDesc& light) override;
    void EnableLight(int32_t index, bool on) override;
    ProgramHandle CompileProgram(const char* vertexText, const char* fragmentText, const char* const* attributeNames,
                                 const int32_t* attributeLocations, int32_t attributeCount, char* error,
                                 int32_t errorSize) override;
    void ReleaseProgram(ProgramHandle program) override;
    int32_t ProgramUniforms(ProgramHandle program, UniformInfo* out, int32_t max) override;
    int32_t LastCompileFailedStage() const override { return m_failedStage; }
    void UseProgram(ProgramHandle program) override;
    void SetUniformFloats(int32_t location, int32_t components, int32_t count, const float* values) override;
    void SetUniformInts(int32_t location, int32_t components, int32_t count, const int32_t* values) override;
    LayoutHandle CreateLayout(const VertexElement* elements, int32_t count, int32_t stride) override;
    void ReleaseLayout(LayoutHandle layout) override;
    BufferHandle CreateVertexBuffer(int64_t bytes, bool dynamic) override;
    bool UploadVertexBuffer(BufferHandle buffer, const void* data, int64_t bytes) override;
    void ReleaseVertexBuffer(BufferHandle buffer) override;
    void DrawBuffer(int32_t kind, int32_t primitiveCount, BufferHandle buffer, int64_t offset, uint32_t fvf,
                    LayoutHandle layout) override;
    void SetVSync(bool on) override { SDL_GL_SetSwapInterval(on ? 1 : 0); }
    void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
    void DrawPrimitives(int32_t kind, int32_t primitiveCount, const void* vertices, int32_t vertexCount,
                        uint32_t fvf) override;
    bool Present() override;

private:
    SDL_DisplayMode DisplayMode() const {
        SDL_DisplayMode mode{};
        int index = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
        if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) != 0) mode = SDL_DisplayMode{};
        return mode;
    }
    GLTexture* Find(TextureHandle h) {
        return h < m_textureCount && m_textures[h].live ? &m_textures[h] : nullptr;
    }
    // A free record (never slot 0, the back buffer), growing the table.
    size_t FreeSlot() {
        size_t slot = 1;
        while (slot < m_textureCount && m_textures[slot].live) ++slot;
        if (slot == m_textureCount) {
            m_textures = static_cast<GLTexture*>(MemoryManager::ReAllocGeometric(
                m_textures, sizeof(GLTexture) * (m_textureCount + 1), __FILE__, __LINE__));
            m_textures[m_textureCount++] = GLTexture{};
        }
        return slot;
    }
    bool MakeStorage(GLTexture& t, int32_t width, int32_t height, bool renderTarget);
    void FreeStorage(GLTexture& t);
    GLuint FramebufferOf(GLTexture& t);
    // The texture name to sample for a texture; binds on the active unit
    // while it makes a copy.
    GLuint SamplingName(GLTexture& t);
    void RefreshSampledCopies();
    void MarkTargetDrawn() {
        if (GLTexture* t = Find(m_target)) {
            t->copyStale = true;
            if (t->msFramebuffer) t->samplesAhead = true;
        }
    }
    // The framebuffer draws into: the samples of a multisampled target.
    GLuint DrawFramebufferOf(GLTexture& t) { return t.msFramebuffer ? t.msFramebuffer : FramebufferOf(t); }
    void BindTargetFramebuffer() {
        if (GLTexture* t = Find(m_target)) glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebufferOf(*t));
    }
    // The render target whose pixels the back buffer holds by right: a
    // copy of a whole target of the back buffer's size waits until the
    // back buffer's own pixels are needed, and the present shows the target
    // itself. An idle frame drawn into the application surface then moves
    // its pixels once, into the window, not twice. Where the target is
    // cleared whole before anything else needs the copy, the two exchange
    // their colour storage instead of copying.
    TextureHandle m_backbufferSource = 0;
    // Before the pixels of `touched` change, or before the back buffer's
    // own (0) are read or changed: the waiting copy is made.
    void SettleBackbuffer(TextureHandle touched) {
        if (m_backbufferSource && (touched == 0 || touched == m_backbufferSource)) TakeBackbufferCopy();
    }
    void TakeBackbufferCopy();
    // Before a clear of the current target that covers it whole.
    void SettleBackbufferBeforeWholeClear();
    bool BlitRect(GLTexture& dest, int32_t dx, int32_t dy, GLTexture& src, int32_t sx, int32_t sy, int32_t width,
                  int32_t height);
    bool MakeSamples(GLTexture& t);
    void FreeSamples(GLTexture& t);
    // The samples resolved into the texture, when they hold newer pixels.
    void Resolve(GLTexture& t);
    // The texture drawn into the samples, when it holds newer pixels; before
    // every draw into the target.
    void PrepareTarget();
    GLuint m_copyProgram = 0;
    int32_t m_samples = 0;
    int32_t m_sampleLevels = 0;
    // Every batch-sized run of vertices is sent on to the device, which
    // starts drawing it while the frame goes on making the next: Mesa's
    // software rasterizer would otherwise bin the whole frame on this
    // thread and only then rasterize it, on its own threads, at the read
    // back or the swap. Fewer vertices a flush cost more in its scene
    // set-up than they gain.
    static constexpr int32_t kFlushVertices = 12288;
    void AfterDraw(int32_t vertices) {
        MarkTargetDrawn();
        if (GLTexture* t = Find(m_target)) {
            // GL writes depth and stencil only with their tests on.
            if (m_state[kStateDepthTest]) t->depthKnown = false;
            if (m_state[kStateStencil]) t->stencilKnown = false;
        }
        m_verticesSinceFlush += vertices;
        if (m_verticesSinceFlush >= kFlushVertices) {
            glFlush();
            m_verticesSinceFlush = 0;
        }
    }
    // Counted since the device last had to draw what it was given anyway:
    // the present, a copy or read-back of a target, another target bound.
    // A count carried over from earlier frames would send a frame's scene
    // on in two parts, and the rasterizer's threads meet once more for it.
    int32_t m_verticesSinceFlush = 0;
    GLuint m_quadIndices = 0;
    // A triangle list of quads drawn as their corners and the shared index
    // list; false, with nothing drawn, for any other list.
    bool DrawQuads(const void* vertices, int32_t vertexCount, uint32_t fvf);
    void BuildLayouts();
    void ApplyUniforms();
    void ApplyBlend() {
        const uint32_t src = m_state[kStateSrcBlend], dest = m_state[kStateDestBlend];
        // "Both" factors set the pair; the source argument's decides first.
        const uint32_t both = src == kBlendBothSrcAlpha || src == kBlendBothInvSrcAlpha     ? src
                              : dest == kBlendBothSrcAlpha || dest == kBlendBothInvSrcAlpha ? dest
                                                                                            : 0;
        if (both == kBlendBothSrcAlpha) return glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (both == kBlendBothInvSrcAlpha) return glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        const bool second = m_current != 0 && m_secondColourPrograms.count(m_current) != 0;
        glBlendFunc(BlendFactorGL(src, second), BlendFactorGL(dest, second));
    }
    // Game programs that write a second colour, kept only where the context
    // can blend with it.
    std::unordered_set<GLuint> m_secondColourPrograms;
    bool m_dualSource = false;
    void ApplyStencil() {
        glStencilFunc(CompareGL(m_state[kStateStencilCompare]), GLint(m_state[kStateStencilRef]),
                      m_state[kStateStencilReadMask]);
        glStencilOp(StencilOpGL(m_state[kStateStencilFail]), StencilOpGL(m_state[kStateStencilDepthFail]),
                    StencilOpGL(m_state[kStateStencilPass]));
    }
    void ApplyCulling() {
        // The y mirror of the vertex stage turns screen windings around:
        // what is clockwise on the screen is counter-clockwise to GL.
        uint32_t v = m_state[kStateCulling];
        if (v == kCullClockwise || v == kCullCounterClockwise) {
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(v == kCullClockwise ? GL_FRONT : GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    void Release();
    // The window's own surface under the offscreen driver is a buffer in
    // memory made once, at the window's first size: every other size the
    // window takes gets a buffer of that size here, made current in its
    // place, so that the picture shown keeps the window's size.
    void FitWindowSurface(int32_t width, int32_t height);
    void DropOwnSurface();

    SDL_Window* m_window = nullptr;
    bool m_ownsWindow = false;
    bool m_surfaceInMemory = false;
    EGLDisplay m_eglDisplay = EGL_NO_DISPLAY;
    EGLSurface m_windowSurface = EGL_NO_SURFACE;
    EGLSurface m_ownSurface = EGL_NO_SURFACE;
    SDL_GLContext m_context = nullptr;
    char m_rendererName[128] = "";
    char m_vendorName[128] = "";
    char m_versionText[128] = "";
    int32_t m_maxTextureSize = 0;

    GLTexture* m_textures = nullptr;  // [0] is the back buffer
    size_t m_textureCount = 0;
    TextureHandle m_target = 0;
    GLuint m_white = 0;
    // Mesa's software rasterizer, once a texture has been sampled, runs
    // every later draw into that texture on the calling thread: 2,048
    // sprites drawn into the application surface took 10 ms instead of
    // 0.6 ms after the surface was copied into the window. There, render
    // targets are sampled through a copy taken when they were drawn into
    // since the last one, so the target itself is never sampled.
    bool m_sampleTargetsThroughCopies = false;
    // Render targets stored blue first, as the window is, where the device
    // can draw into that order: a copy between two targets, and the back
    // buffer's into the window, is then a plain copy of rows. On Mesa's
    // software rasterizer the present of a 640 x 480 frame from a target
    // of the other order cost a shaded pass over every pixel, more than
    // the rest of an idle frame together.
    bool m_targetsInBgra = false;
    bool BgraTargetsDrawable();
    // Colour storage of a texture of its own order and the given size.
    void ColourStorage(bool bgra, int32_t width, int32_t height);
    // A texture's colour moved into storage of the given order, its pixels
    // kept.
    void Reorder(GLTexture& t, bool bgra);
    TextureHandle m_sampled[kMaxTextureStages] = {};
    GLuint m_samplers[kMaxTextureStages] = {};
    GLuint m_vbo = 0;
    GLuint m_vaoPosColour = 0, m_vaoPosColourTex = 0, m_vaoPosNormalColourTex = 0;

    uint32_t m_state[kDeviceStateCount] = {};
    bool m_modulate = true;
    float m_worldView[16] = {};
    float m_world[16] = {}, m_view[16] = {};
    float m_projection[16] = {};
    float m_worldViewProjection[16] = {};
    bool m_uniformsDirty = true;
    ProgramHandle m_current = 0;
    int32_t m_failedStage = 0;
    struct Layout {
        VertexElement elements[kMaxVertexElements];
        int32_t count;
        int32_t stride;
        bool live;
    };
    Layout* m_layouts = nullptr;
    size_t m_layoutCount = 0;
    GLuint m_vaoBuffer = 0;  // re-pointed at every buffer draw
    void PointAttributes(uint32_t fvf, const Layout* layout);
    LightDesc m_lights[kMaxLights] = {};
    bool m_lightOn[kMaxLights] = {};

    struct Locations {
        GLint worldView, worldViewProjection, fog, fogFromDepth, fogStart, fogEnd, texture, alphaTest, alphaFunc,
            alphaRef, fogColour, world, lighting, ambient, lightType, lightColour, lightVector, lightRange;
    };
    // The built-in program in its variants (kVariant* bits), made on first use.
    GLuint m_fixed[kFixedVariants] = {};
    Locations m_fixedLoc[kFixedVariants] = {};
    bool m_fixedFailed = false;  // its plain variant did not compile
    int m_variant = -1;  // the variant in use; -1 when a game program is
    Locations m_loc{};
    bool BuildVariant(int variant);
    bool IsFixed(ProgramHandle p) const {
        for (GLuint f : m_fixed)
            if (f && f == p) return true;
        return false;
    }
};

void Identity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Multiply(float* out, const float* a, const float* b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = s;
        }
}

// In a box where there is a display, on the error console, and on the
// standard error.
void ReportGraphicsFailure() {
    static const char kText[] = "Failed to initialise graphics";
    MessageBox_ShowUtf8(kText);
    g_ErrorConsole.Output("%s\n", kText);
    Console_ReportFailure(kText);
}

GLuint Compile(GLenum kind, const char* text, char* error = nullptr, int32_t errorSize = 0) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error && errorSize > 0)
            SDL_strlcpy(error, log, size_t(errorSize));
        else
            g_OutputConsole.Output("GLES shader compile failed: %s\n", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The largest texture side of the last context made (0: none was made).
int32_t s_lastLargestTexture = 0;

bool GLDevice::Init(SDL_Window* window, int32_t width, int32_t height) {
    SdlVideo_ChooseDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_OutputConsole.Output("GLES: no video subsystem: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // The back buffer carries a 24-bit depth and an 8-bit stencil buffer (vector
    // sprites clip through the stencil).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_window = window;
    if (!m_window) {
        RasterizerThreads_Choose(width, height);
        m_window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_ownsWindow = true;
    }
    if (!m_window) {
        g_OutputConsole.Output("GLES: no window: %s\n", SDL_GetError());
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        g_OutputConsole.Output("GLES: no GL ES 3 context: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    const char* driver = SDL_GetCurrentVideoDriver();
    m_surfaceInMemory = !m_ownsWindow && driver && SDL_strcmp(driver, "offscreen") == 0;
    if (m_surfaceInMemory) {
        m_eglDisplay = eglGetCurrentDisplay();
        m_windowSurface = eglGetCurrentSurface(EGL_DRAW);
    }
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    SDL_strlcpy(m_rendererName, name ? name : "unknown", sizeof m_rendererName);
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    SDL_strlcpy(m_vendorName, vendor ? vendor : "", sizeof m_vendorName);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    SDL_strlcpy(m_versionText, version ? version : "", sizeof m_versionText);
    m_sampleTargetsThroughCopies = SDL_strstr(m_rendererName, "llvmpipe") != nullptr;
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    m_maxTextureSize = max > 0 ? max : 2048;
    // The sample counts a colour target can have, as a sum of 2, 4, 8 and 16.
    GLint counts = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &counts);
    GLint samples[16] = {};
    if (counts > 0) glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, counts < 16 ? counts : 16, samples);
    for (GLint i = 0; i < counts && i < 16; ++i)
        if (samples[i] == 2 || samples[i] == 4 || samples[i] == 8 || samples[i] == 16) m_sampleLevels |= samples[i];
    s_lastLargestTexture = m_maxTextureSize;
    m_targetsInBgra = BgraTargetsDrawable();
    m_dualSource = HasExtension("GL_EXT_blend_func_extended");
    // The default target is a texture: a side the device cannot hold fails
    // here, with the reason, rather than deep in the storage allocation.
    if (width < 1 || height < 1 || width > m_maxTextureSize || height > m_maxTextureSize) {
        g_OutputConsole.Output("GLES: a %dx%d target is outside the device's sides of 1 to %d\n", width, height,
                               m_maxTextureSize);
        return false;
    }

    // The built-in program is compiled at the first draw (ApplyUniforms),
    // in the variant that draw needs: a start that ends before its first
    // frame, as a headless one does, compiles none.
    BuildLayouts();
    glGenSamplers(kMaxTextureStages, m_samplers);
    for (int i = 0; i < kMaxTextureStages; ++i) {
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(m_samplers[i], GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(GLuint(i), m_samplers[i]);
    }
    // Untextured draws sample this: the texture stage then passes the
    // vertex colour through, as with no texture bound.
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);

    m_textures = static_cast<GLTexture*>(MEM_ALLOC_CLEAR(sizeof(GLTexture)));
    m_textureCount = 1;
    m_textures[0] = GLTexture{};
    m_textures[0].live = true;
    if (!MakeStorage(m_textures[0], width, height, true)) return false;
    SetRenderTarget(0);

    Identity(m_world);
    Identity(m_view);
    Identity(m_worldView);
    Identity(m_projection);
    Identity(m_worldViewProjection);
    // The fixed-function defaults of a fresh device.
    m_state[kStateDepthTest] = 0;
    m_state[kStateDepthWrite] = 1;
    m_state[kStateSrcBlend] = kBlendOne;
    m_state[kStateDestBlend] = kBlendZero;
    m_state[kStateDepthCompare] = kCmpLessEqual;
    m_state[kStateAlphaCompare] = kCmpAlways;
    m_state[kStateColourWrite] = 15;
    m_state[kStateStencilCompare] = kCmpAlways;
    m_state[kStateStencilFail] = m_state[kStateStencilDepthFail] = m_state[kStateStencilPass] = kStencilKeep;
    m_state[kStateStencilReadMask] = m_state[kStateStencilWriteMask] = 0xFFFFFFFFu;
    m_state[kStateCulling] = kCullNone;
    glDepthFunc(GL_LEQUAL);
    // Blend factors 14 and 15 read the blend-factor colour, which nothing
    // sets: white, where GL starts with transparent black.
    glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
    ApplyBlend();
    ApplyStencil();
    return true;
}

bool GLDevice::BuildVariant(int variant) {
    char head[192];
    SDL_snprintf(head, sizeof head,
                 "#version 300 es\n#define LIGHTING %d\n#define FOG %d\n#define ALPHA_TEST %d\n#define TEXTURE_ONLY %d\n"
                 "#define FLAT %d\n",
                 (variant & kVariantLighting) ? 1 : 0, (variant & kVariantFog) ? 1 : 0,
                 (variant & kVariantAlphaTest) ? 1 : 0, (variant & kVariantTextureOnly) ? 1 : 0,
                 (variant & kVariantFlat) ? 1 : 0);
    size_t vn = SDL_strlen(head) + SDL_strlen(kFixedVertexShader) + 1;
    size_t fn = SDL_strlen(head) + SDL_strlen(kFixedFragmentShader) + 1;
    char* vtext = static_cast<char*>(MEM_ALLOC(vn));
    char* ftext = static_cast<char*>(MEM_ALLOC(fn));
    SDL_snprintf(vtext, vn, "%s%s", head, kFixedVertexShader);
    SDL_snprintf(ftext, fn, "%s%s", head, kFixedFragmentShader);
    GLuint vs = Compile(GL_VERTEX_SHADER, vtext);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, ftext);
    MEM_FREE(vtext);
    MEM_FREE(ftext);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        g_OutputConsole.Output("GLES: built-in program does not link\n");
        glDeleteProgram(program);
        return false;
    }
    glUseProgram(program);
    auto loc = [&](const char* n) { return glGetUniformLocation(program, n); };
    Locations& l = m_fixedLoc[variant];
    m_fixed[variant] = program;
    l = {loc("u_worldView"), loc("u_worldViewProjection"), loc("u_fog"), loc("u_fogFromDepth"), loc("u_fogStart"),
         loc("u_fogEnd"), loc("u_texture"), loc("u_alphaTest"), loc("u_alphaFunc"),
         loc("u_alphaRef"), loc("u_fogColour"), loc("u_world"), loc("u_lighting"), loc("u_ambient"),
         loc("u_lightType"), loc("u_lightColour"), loc("u_lightVector"), loc("u_lightRange")};
    glUniform1i(l.texture, 0);
    if (m_variant >= 0) glUseProgram(m_fixed[m_variant]);
    return true;
}

// One vertex array object per layout, all reading the one streaming buffer.
void GLDevice::BuildLayouts() {
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    auto make = [&](GLuint& vao, uint32_t fvf) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        GLsizei stride = FvfStride(fvf);
        uintptr_t at = 0;
        glEnableVertexAttribArray(kAttribPosition);
        glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at));
        at += 12;
        if (fvf & kFvfNormal) {
            glEnableVertexAttribArray(kAttribNormal);
            glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at));
            at += 12;
        }
        glEnableVertexAttribArray(kAttribColour);
        glVertexAttribPointer(kAttribColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(at));
        at += 4;
        if (fvf & kFvfTex1) {
            glEnableVertexAttribArray(kAttribTexCoord);
            glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(at));
        } else {
            glVertexAttrib2f(kAttribTexCoord, 0.0f, 0.0f);
        }
    };
    // Layouts without normals light with a zero normal: ambient only.
    glVertexAttrib3f(kAttribNormal, 0.0f, 0.0f, 0.0f);
    make(m_vaoPosColour, kFvfPosColour);
    make(m_vaoPosColourTex, kFvfPosColourTex);
    make(m_vaoPosNormalColourTex, kFvfPosNormalColourTex);
}

void GLDevice::ColourStorage(bool bgra, int32_t width, int32_t height) {
    if (!bgra) {
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        return;
    }
    // GL ES stores this order only through the unsized format, one level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(kBgra), width, height, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
}

// Whether a blue-first target draws, with the depth and stencil buffer, and
// reads back the colour it was cleared to; each object made here is freed
// again.
bool GLDevice::BgraTargetsDrawable() {
    if (!HasExtension("GL_EXT_texture_format_BGRA8888")) return false;
    constexpr int32_t kSide = 4;
    GLuint texture = 0, depthStencil = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ColourStorage(true, kSide, kSide);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        uint32_t pixel = 0;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&pixel);
        ok = bytes[0] == 0xFF && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0xFF;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depthStencil);
    glDeleteTextures(1, &texture);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // A refusal above leaves an error that must not reach the next check.
    DropEarlierErrors();
    return ok;
}

bool GLDevice::MakeStorage(GLTexture& t, int32_t width, int32_t height, bool renderTarget) {
    if (width < 1 || height < 1 || width > m_maxTextureSize || height > m_maxTextureSize) return false;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    // Samples come in the red-first order alone, and a resolve copies
    // between the same orders only.
    t.bgra = renderTarget && m_targetsInBgra && m_samples == 0;
    t.depthKnown = t.stencilKnown = false;
    ColourStorage(t.bgra, width, height);
    t.width = width;
    t.height = height;
    t.renderTarget = renderTarget;
    if (renderTarget) {
        glGenRenderbuffers(1, &t.depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        GLuint fb = FramebufferOf(t);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
        // The storage's errors are read before the samples are made, whose
        // check reads errors of its own.
        bool complete =
            glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
        if (complete && m_samples > 0 && !MakeSamples(t)) FreeSamples(t);
        if (Find(m_target)) BindTargetFramebuffer();
        else glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) return false;
    }
    return glGetError() == GL_NO_ERROR;
}

bool GLDevice::MakeSamples(GLTexture& t) {
    glGenRenderbuffers(1, &t.msColour);
    glBindRenderbuffer(GL_RENDERBUFFER, t.msColour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, t.width, t.height);
    glGenRenderbuffers(1, &t.msDepthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, t.msDepthStencil);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_DEPTH24_STENCIL8, t.width, t.height);
    glGenFramebuffers(1, &t.msFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.msFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.msDepthStencil);
    // The texture's pixels (a fresh one is blank) start the samples.
    t.depthKnown = t.stencilKnown = false;
    t.samplesAhead = false;
    t.textureAhead = true;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
}

void GLDevice::FreeSamples(GLTexture& t) {
    if (t.msFramebuffer) glDeleteFramebuffers(1, &t.msFramebuffer);
    if (t.msColour) glDeleteRenderbuffers(1, &t.msColour);
    if (t.msDepthStencil) glDeleteRenderbuffers(1, &t.msDepthStencil);
    t.msFramebuffer = t.msColour = t.msDepthStencil = 0;
    t.samplesAhead = t.textureAhead = false;
    t.depthKnown = t.stencilKnown = false;
}

void GLDevice::Resolve(GLTexture& t) {
    if (!t.msFramebuffer || !t.samplesAhead) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferOf(t));
    glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    t.samplesAhead = false;
    t.copyStale = true;
    BindTargetFramebuffer();
}

// GL ES blits nothing into samples: the texture is drawn over them, each
// pixel's samples taking its colour, with every state that could change
// that put aside and brought back.
void GLDevice::PrepareTarget() {
    SettleBackbuffer(m_target);
    GLTexture* t = Find(m_target);
    if (!t || !t->msFramebuffer || !t->textureAhead) return;
    t->textureAhead = false;
    if (!m_copyProgram) {
        const char* vs = "#version 300 es\nvoid main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), "
                         "float(gl_VertexID & 2)); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
        const char* fs = "#version 300 es\nprecision highp float;\nuniform highp sampler2D u_source;\n"
                         "out vec4 o_colour;\nvoid main() { o_colour = texelFetch(u_source, ivec2(gl_FragCoord.xy), 0); }\n";
        GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
        if (v && f) {
            m_copyProgram = glCreateProgram();
            glAttachShader(m_copyProgram, v);
            glAttachShader(m_copyProgram, f);
            glLinkProgram(m_copyProgram);
        }
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        if (!m_copyProgram) return;
    }
    GLint program = 0, vao = 0, texture = 0, viewport[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST};
    GLboolean on[5];
    for (int i = 0; i < 5; ++i) on[i] = glIsEnabled(caps[i]), glDisable(caps[i]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, t->msFramebuffer);
    glViewport(0, 0, t->width, t->height);
    glUseProgram(m_copyProgram);
    glUniform1i(glGetUniformLocation(m_copyProgram, "u_source"), 0);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glBindVertexArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(GLuint(vao));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glUseProgram(GLuint(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (int i = 0; i < 5; ++i)
        if (on[i]) glEnable(caps[i]);
    SetState(kStateColourWrite, m_state[kStateColourWrite]);
}

bool GLDevice::SetMultisample(int32_t samples) {
    if (samples != 0 && !(m_sampleLevels & samples)) return false;
    if (samples == m_samples) return true;
    DropEarlierErrors();
    SettleBackbuffer(0);
    m_samples = samples;
    // The back buffer takes the new count now, keeping its pixels; render
    // targets made from here on take it too.
    GLTexture& b = m_textures[0];
    Resolve(b);
    FreeSamples(b);
    if (b.texture) Reorder(b, m_targetsInBgra && m_samples == 0);
    if (m_samples > 0 && !MakeSamples(b)) {
        FreeSamples(b);
        m_samples = 0;
    }
    BindTargetFramebuffer();
    return m_samples == samples;
}

void GLDevice::Reorder(GLTexture& t, bool bgra) {
    if (t.bgra == bgra) return;
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ColourStorage(bgra, t.width, t.height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (t.depthStencil)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(t));
    glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.texture);
    if (t.sampleCopyFramebuffer) glDeleteFramebuffers(1, &t.sampleCopyFramebuffer);
    if (t.sampleCopy) glDeleteTextures(1, &t.sampleCopy);
    t.sampleCopyFramebuffer = t.sampleCopy = 0;
    t.copyStale = true;
    t.texture = texture;
    t.framebuffer = framebuffer;
    t.bgra = bgra;
    // Stages that sampled the old texture sample the new one.
    for (int32_t stage = 0; stage < kMaxTextureStages; ++stage)
        if (m_sampled[stage] && Find(m_sampled[stage]) == &t) BindTexture(stage, m_sampled[stage]);
}

void GLDevice::FreeStorage(GLTexture& t) {
    FreeSamples(t);
    if (t.sampleCopyFramebuffer) glDeleteFramebuffers(1, &t.sampleCopyFramebuffer);
    if (t.sampleCopy) glDeleteTextures(1, &t.sampleCopy);
    t.sampleCopyFramebuffer = t.sampleCopy = 0;
    t.copyStale = true;
    if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    if (t.depthStencil) glDeleteRenderbuffers(1, &t.depthStencil);
    if (t.texture) glDeleteTextures(1, &t.texture);
    t.framebuffer = t.depthStencil = t.texture = 0;
}

GLuint GLDevice::FramebufferOf(GLTexture& t) {
    if (!t.framebuffer) {
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &t.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }
    return t.framebuffer;
}

GLuint GLDevice::SamplingName(GLTexture& t) {
    Resolve(t);
    if (!m_sampleTargetsThroughCopies || !t.renderTarget) return t.texture;
    if (!t.sampleCopy) {
        glGenTextures(1, &t.sampleCopy);
        glBindTexture(GL_TEXTURE_2D, t.sampleCopy);
        ColourStorage(t.bgra, t.width, t.height);
        glGenFramebuffers(1, &t.sampleCopyFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.sampleCopyFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.sampleCopy, 0);
        t.copyStale = true;
    }
    if (t.copyStale) {
        // Whole pixels of the same size and format: the copy samples as
        // the target would.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(t));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.sampleCopyFramebuffer);
        glBlitFramebuffer(0, 0, t.width, t.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        t.copyStale = false;
    }
    BindTargetFramebuffer();
    return t.sampleCopy;
}

// A target drawn into while it stays bound for sampling is copied again
// before the next draw reads it.
void GLDevice::RefreshSampledCopies() {
    if (!m_sampleTargetsThroughCopies) return;
    for (int32_t stage = 0; stage < kMaxTextureStages; ++stage) {
        GLTexture* t = m_sampled[stage] ? Find(m_sampled[stage]) : nullptr;
        if (!t || !t->renderTarget || !(t->copyStale || t->samplesAhead)) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + stage));
        glBindTexture(GL_TEXTURE_2D, SamplingName(*t));
        glActiveTexture(GL_TEXTURE0);
    }
}

bool GLDevice::ResizeBackbuffer(int32_t width, int32_t height) {
    GLTexture& b = m_textures[0];
    if (width == b.width && height == b.height) return true;
    // The new storage starts blank, whatever the old one was to hold.
    m_backbufferSource = 0;
    DropEarlierErrors();
    FreeStorage(b);
    bool ok = MakeStorage(b, width, height, true);
    if (m_target == 0) SetRenderTarget(0);
    return ok;
}

TextureHandle GLDevice::CreateTexture(int32_t width, int32_t height, bool renderTarget) {
    size_t slot = FreeSlot();
    GLTexture t;
    DropEarlierErrors();
    if (!MakeStorage(t, width, height, renderTarget)) {
        FreeStorage(t);
        DropEarlierErrors();
        return 0;
    }
    t.live = true;
    m_textures[slot] = t;
    return TextureHandle(slot);
}

void GLDevice::ReleaseTexture(TextureHandle h) {
    if (h == 0) return;
    GLTexture* t = Find(h);
    if (!t) return;
    SettleBackbuffer(h);
    if (m_target == h) SetRenderTarget(0);
    for (TextureHandle& sampled : m_sampled)
        if (sampled == h) sampled = 0;
    FreeStorage(*t);
    t->live = false;
}

bool GLDevice::UploadTexture(TextureHandle h, int32_t x, int32_t y, int32_t width, int32_t height,
                             const uint32_t* pixels, int32_t pitch) {
    GLTexture* t = Find(h);
    if (!t || !pixels || x < 0 || y < 0 || width < 1 || height < 1 || x + width > t->width ||
        y + height > t->height || pitch < width)
        return false;
    DropEarlierErrors();
    SettleBackbuffer(h);
    // The pixels are 0xAARRGGBB words: blue first in memory, as a target of
    // that order takes them; the other order takes them swapped.
    uint32_t* rgba = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            const uint32_t p = pixels[size_t(r) * size_t(pitch) + size_t(c)];
            rgba[size_t(r) * size_t(width) + size_t(c)] = t->bgra ? p : SwapRedBlue(p);
        }
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    Resolve(*t);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, t->bgra ? kBgra : GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    t->copyStale = true;
    if (t->msFramebuffer) t->textureAhead = true;
    MEM_FREE(rgba);
    return glGetError() == GL_NO_ERROR;
}

bool GLDevice::ReadPixels(TextureHandle h, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    GLTexture* t = Find(h ? h : m_target);
    if (!t || !out || x < 0 || y < 0 || width < 1 || height < 1 || x + width > t->width || y + height > t->height)
        return false;
    DropEarlierErrors();
    if (t == &m_textures[0]) SettleBackbuffer(0);
    Resolve(*t);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(*t));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    m_verticesSinceFlush = 0;
    BindTargetFramebuffer();
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) out[i] = SwapRedBlue(out[i]);
    return glGetError() == GL_NO_ERROR;
}

bool GLDevice::CopyRect(TextureHandle dest, int32_t dx, int32_t dy, TextureHandle src, int32_t sx, int32_t sy,
                        int32_t width, int32_t height) {
    GLTexture* d = Find(dest);
    GLTexture* s = Find(src);
    if (!d || !s || width < 1 || height < 1) return false;
    if (d == &m_textures[0] && s != d && dx == 0 && dy == 0 && sx == 0 && sy == 0 && width == d->width &&
        height == d->height && s->width == width && s->height == height) {
        // Every pixel of the back buffer is replaced, a copy waiting or not.
        m_backbufferSource = src;
        return true;
    }
    SettleBackbuffer(dest);
    if (s == &m_textures[0]) SettleBackbuffer(0);
    return BlitRect(*d, dx, dy, *s, sx, sy, width, height);
}

bool GLDevice::BlitRect(GLTexture& d, int32_t dx, int32_t dy, GLTexture& s, int32_t sx, int32_t sy, int32_t width,
                        int32_t height) {
    DropEarlierErrors();
    Resolve(s);
    Resolve(d);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(s));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FramebufferOf(d));
    glBlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    m_verticesSinceFlush = 0;
    d.copyStale = true;
    if (d.msFramebuffer) d.textureAhead = true;
    BindTargetFramebuffer();
    return glGetError() == GL_NO_ERROR;
}

void GLDevice::TakeBackbufferCopy() {
    GLTexture* s = Find(m_backbufferSource);
    m_backbufferSource = 0;
    if (s && s != &m_textures[0]) BlitRect(m_textures[0], 0, 0, *s, 0, 0, s->width, s->height);
}

void GLDevice::SettleBackbufferBeforeWholeClear() {
    if (!m_backbufferSource) return;
    if (m_target == 0) {
        // The clear replaces every pixel the copy would have brought.
        m_backbufferSource = 0;
        return;
    }
    if (m_target != m_backbufferSource) return;
    GLTexture& b = m_textures[0];
    GLTexture* s = Find(m_backbufferSource);
    if (!s || s->msFramebuffer || b.msFramebuffer || s->bgra != b.bgra || s->width != b.width ||
        s->height != b.height || !s->renderTarget || !s->framebuffer || !b.framebuffer) {
        TakeBackbufferCopy();
        return;
    }
    // The back buffer takes the target's colour storage, pixels and all;
    // the target takes the back buffer's, which the clear fills. Each keeps
    // its own depth and stencil.
    m_backbufferSource = 0;
    std::swap(b.texture, s->texture);
    std::swap(b.framebuffer, s->framebuffer);
    for (GLTexture* t : {&b, s}) {
        glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthStencil);
        t->copyStale = true;
    }
    BindTargetFramebuffer();
    // Stages that sampled the target sample its new storage.
    for (int32_t stage = 0; stage < kMaxTextureStages; ++stage)
        if (m_sampled[stage] == m_target) BindTexture(stage, m_sampled[stage]);
}

void GLDevice::BindTexture(int32_t stage, TextureHandle h) {
    if (stage < 0 || stage >= kMaxTextureStages) return;
    GLTexture* t = h ? Find(h) : nullptr;
    m_sampled[stage] = t ? h : 0;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    glBindTexture(GL_TEXTURE_2D, t ? SamplingName(*t) : m_white);
    glActiveTexture(GL_TEXTURE0);
}

bool GLDevice::SetRenderTarget(TextureHandle h) {
    GLTexture* t = Find(h);
    if (!t || !t->renderTarget) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebufferOf(*t));
    if (h != m_target) m_verticesSinceFlush = 0;
    m_target = h;
    glViewport(0, 0, t->width, t->height);
    return true;
}

void GLDevice::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A side below 0 makes no viewport: the call is refused and the one set
    // before stays, as GL keeps it, without the error GL would leave.
    if (width < 0 || height < 0) return;
    // Target rows run from the top, so the viewport needs no flip.
    glViewport(x, y, width, height);
}

void GLDevice::SetState(DeviceState state, uint32_t value) {
    if (state <= 0 || state >= kDeviceStateCount) return;
    m_state[state] = value;
    switch (state) {
        case kStateDepthTest: value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
        case kStateDepthWrite: glDepthMask(value ? GL_TRUE : GL_FALSE); break;
        case kStateSrcBlend:
        case kStateDestBlend: ApplyBlend(); break;
        case kStateCulling: ApplyCulling(); break;
        case kStateDepthCompare: glDepthFunc(CompareGL(value)); break;
        case kStateAlphaBlend: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
        case kStateColourWrite:
            glColorMask(value & 1 ? GL_TRUE : GL_FALSE, value & 2 ? GL_TRUE : GL_FALSE, value & 4 ? GL_TRUE : GL_FALSE,
                        value & 8 ? GL_TRUE : GL_FALSE);
            break;
        case kStateStencil: value ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST); break;
        case kStateStencilFail:
        case kStateStencilDepthFail:
        case kStateStencilPass:
        case kStateStencilCompare:
        case kStateStencilRef:
        case kStateStencilReadMask: ApplyStencil(); break;
        case kStateStencilWriteMask: glStencilMask(value); break;
        case kStateAlphaTest:
        case kStateAlphaRef:
        case kStateAlphaCompare:
        case kStateFog:
        case kStateFogColour:
        case kStateFogStart:
        case kStateFogEnd:
        case kStateLighting:
        case kStateAmbient: m_uniformsDirty = true; break;
        default: break;  // fill mode, fog modes: kept only; shading picks the variant at the next draw
    }
}

void GLDevice::SetSamplerState(int32_t stage, SamplerKind kind, uint32_t value) {
    if (stage < 0 || stage >= kMaxTextureStages) return;
    GLuint s = m_samplers[stage];
    switch (kind) {
        case kSamplerMag: glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, value ? GL_NEAREST : GL_LINEAR); break;
        case kSamplerMin: glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, value ? GL_NEAREST : GL_LINEAR); break;
        case kSamplerU: glSamplerParameteri(s, GL_TEXTURE_WRAP_S, value ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
        case kSamplerV: glSamplerParameteri(s, GL_TEXTURE_WRAP_T, value ? GL_CLAMP_TO_EDGE : GL_REPEAT); break;
    }
}

void GLDevice::SetTransform(TransformKind kind, const float* m) {
    switch (kind) {
        case kTransformView: std::memcpy(m_view, m, sizeof m_view); break;
        case kTransformWorld: std::memcpy(m_world, m, sizeof m_world); break;
        case kTransformProjection: std::memcpy(m_projection, m, sizeof m_projection); break;
    }
    Multiply(m_worldView, m_world, m_view);
    Multiply(m_worldViewProjection, m_worldView, m_projection);
    m_uniformsDirty = true;
}

void GLDevice::SetLight(int32_t index, const LightDesc& light) {
    if (index < 0 || index >= kMaxLights) return;
    m_lights[index] = light;
    m_uniformsDirty = true;
}

void GLDevice::EnableLight(int32_t index, bool on) {
    if (index < 0 || index >= kMaxLights) return;
    m_lightOn[index] = on;
    m_uniformsDirty = true;
}

ProgramHandle GLDevice::CompileProgram(const char* vertexText, const char* fragmentText,
                                       const char* const* attributeNames, const int32_t* attributeLocations,
                                       int32_t attributeCount, char* error, int32_t errorSize) {
    if (error && errorSize > 0) error[0] = 0;
    if (!vertexText || !fragmentText) return 0;
    const char* colourName = nullptr;
    for (int32_t i = 0; i < attributeCount; ++i)
        if (attributeNames && attributeNames[i] && attributeLocations && attributeLocations[i] == kAttribColour)
            colourName = attributeNames[i];
    std::string adapted = AdaptVertexProgram(vertexText, colourName);
    m_failedStage = 0;
    GLuint vs = Compile(GL_VERTEX_SHADER, adapted.c_str(), error, errorSize);
    if (!vs) return 0;
    m_failedStage = 1;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentText, error, errorSize);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    for (int32_t i = 0; i < attributeCount; ++i)
        if (attributeNames && attributeNames[i] && attributeLocations)
            glBindAttribLocation(p, GLuint(attributeLocations[i]),
                                 attributeLocations[i] == kAttribColour ? kRawColourAttribute : attributeNames[i]);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (error && errorSize > 0) glGetProgramInfoLog(p, errorSize, nullptr, error);
        glDeleteProgram(p);
        return 0;
    }
    if (m_dualSource && WritesSecondColour(fragmentText)) m_secondColourPrograms.insert(p);
    return p;
}

void GLDevice::ReleaseProgram(ProgramHandle program) {
    if (!program || IsFixed(program)) return;
    if (m_current == program) UseProgram(0);
    m_secondColourPrograms.erase(GLuint(program));
    glDeleteProgram(program);
}

int32_t GLDevice::ProgramUniforms(ProgramHandle program, UniformInfo* out, int32_t max) {
    if (!program || IsFixed(program)) return 0;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count && i < max && out; ++i) {
        UniformInfo& u = out[i];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof u.name, &length, &size, &type, u.name);
        u.location = glGetUniformLocation(program, u.name);
        char* bracket = SDL_strchr(u.name, '[');
        if (bracket) *bracket = 0;
        u.type = type;
        u.size = size;
    }
    return count;
}

void GLDevice::UseProgram(ProgramHandle program) {
    m_current = IsFixed(program) ? 0 : program;
    if (m_current) glUseProgram(m_current);
    // Whether the second colour is the program's own depends on the program.
    if (UsesSecondColour(m_state[kStateSrcBlend]) || UsesSecondColour(m_state[kStateDestBlend])) ApplyBlend();
    // The built-in program is chosen again, and its uniforms set, at the
    // next draw.
    m_variant = -1;
    m_uniformsDirty = true;
}

void GLDevice::SetUniformFloats(int32_t location, int32_t components, int32_t count, const float* v) {
    if (!m_current || location < 0 || count < 1 || !v) return;
    switch (components) {
        case 1: glUniform1fv(location, count, v); break;
        case 2: glUniform2fv(location, count, v); break;
        case 3: glUniform3fv(location, count, v); break;
        case 4: glUniform4fv(location, count, v); break;
        case 9: glUniformMatrix3fv(location, count, GL_FALSE, v); break;
        case 16: glUniformMatrix4fv(location, count, GL_FALSE, v); break;
        default: break;
    }
}

void GLDevice::SetUniformInts(int32_t location, int32_t components, int32_t count, const int32_t* v) {
    if (!m_current || location < 0 || count < 1 || !v) return;
    switch (components) {
        case 1: glUniform1iv(location, count, v); break;
        case 2: glUniform2iv(location, count, v); break;
        case 3: glUniform3iv(location, count, v); break;
        case 4: glUniform4iv(location, count, v); break;
        default: break;
    }
}

LayoutHandle GLDevice::CreateLayout(const VertexElement* elements, int32_t count, int32_t stride) {
    if (!elements || count < 1 || count > kMaxVertexElements || stride < 1) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (elements[i].location < 0 || elements[i].location >= kMaxVertexElements || elements[i].offset < 0 ||
            elements[i].offset >= stride)
            return 0;
    size_t slot = 1;
    while (slot < m_layoutCount && m_layouts[slot].live) ++slot;
    if (slot >= m_layoutCount) {
        size_t n = slot + 1;
        m_layouts = static_cast<Layout*>(MemoryManager::ReAllocGeometric(m_layouts, sizeof(Layout) * n, __FILE__, __LINE__));
        m_layoutCount = n;
    }
    Layout& l = m_layouts[slot];
    l = Layout{};
    for (int32_t i = 0; i < count; ++i) l.elements[i] = elements[i];
    l.count = count;
    l.stride = stride;
    l.live = true;
    return LayoutHandle(slot);
}

void GLDevice::ReleaseLayout(LayoutHandle h) {
    if (h > 0 && h < m_layoutCount) m_layouts[h].live = false;
}

BufferHandle GLDevice::CreateVertexBuffer(int64_t bytes, bool dynamic) {
    if (bytes <= 0) return 0;
    DropEarlierErrors();
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &b);
        return 0;
    }
    return b;
}

bool GLDevice::UploadVertexBuffer(BufferHandle b, const void* data, int64_t bytes) {
    if (!b || !data || bytes < 0) return false;
    DropEarlierErrors();
    glBindBuffer(GL_ARRAY_BUFFER, b);
    GLint64 size = 0;
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (bytes > size) return false;
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
    return glGetError() == GL_NO_ERROR;
}

void GLDevice::ReleaseVertexBuffer(BufferHandle b) {
    if (b) glDeleteBuffers(1, &b);
}

namespace {
void Attribute(const VertexElement& e, GLsizei stride, uintptr_t base) {
    GLuint at = GLuint(e.location);
    glEnableVertexAttribArray(at);
    void* p = reinterpret_cast<void*>(base + uintptr_t(e.offset));
    switch (e.type) {
        case 5: glVertexAttribPointer(at, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, p); break;
        case 6: glVertexAttribPointer(at, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, p); break;
        case 2: case 3: case 4: glVertexAttribPointer(at, e.type, GL_FLOAT, GL_FALSE, stride, p); break;
        default: glVertexAttribPointer(at, 1, GL_FLOAT, GL_FALSE, stride, p); break;
    }
}
}  // namespace

void GLDevice::DrawBuffer(int32_t kind, int32_t primitiveCount, BufferHandle buffer, int64_t offset, uint32_t fvf,
                          LayoutHandle layout) {
    if (!buffer || primitiveCount < 1 || offset < 0) return;
    VertexElement elements[kMaxVertexElements];
    int32_t count = 0, stride = 0;
    if (fvf) {
        if (fvf != kFvfPosColour && fvf != kFvfPosColourTex && fvf != kFvfPosNormalColourTex) return;
        stride = FvfStride(fvf);
        int32_t at = 0;
        elements[count++] = {3, kAttribPosition, at};
        at += 12;
        if (fvf & kFvfNormal) elements[count++] = {3, kAttribNormal, at}, at += 12;
        elements[count++] = {5, kAttribColour, at};
        at += 4;
        if (fvf & kFvfTex1) elements[count++] = {2, kAttribTexCoord, at};
    } else {
        if (layout == 0 || layout >= m_layoutCount || !m_layouts[layout].live) return;
        const Layout& l = m_layouts[layout];
        count = l.count;
        stride = l.stride;
        for (int32_t i = 0; i < count; ++i) elements[i] = l.elements[i];
    }
    PrepareTarget();
    ApplyUniforms();
    RefreshSampledCopies();
    if (!m_vaoBuffer) glGenVertexArrays(1, &m_vaoBuffer);
    glBindVertexArray(m_vaoBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLuint i = 0; i < GLuint(kMaxVertexElements); ++i) glDisableVertexAttribArray(i);
    for (int32_t i = 0; i < count; ++i) Attribute(elements[i], stride, uintptr_t(offset));
    int32_t n = primitiveCount;
    switch (kind) {
        case kLineList: n = primitiveCount * 2; break;
        case kTriangleList: n = primitiveCount * 3; break;
        case kLineStrip: n = primitiveCount + 1; break;
        case kTriangleStrip:
        case kTriangleFan: n = primitiveCount + 2; break;
        default: break;
    }
    glDrawArrays(PrimitiveGL(kind), 0, n);
    AfterDraw(n);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
}

void GLDevice::ApplyUniforms() {
    if (m_current) return;
    int variant = (m_state[kStateLighting] ? kVariantLighting : 0) | (m_state[kStateFog] ? kVariantFog : 0) |
                  (m_state[kStateAlphaTest] ? kVariantAlphaTest : 0) | (m_modulate ? 0 : kVariantTextureOnly) |
                  (m_state[kStateShading] == 1 ? kVariantFlat : 0);
    if (variant != m_variant) {
        if (!m_fixed[variant] && !BuildVariant(variant)) variant = 0;
        // Without even the plain variant the built-in program draws
        // nothing. The compiler's reason went to the console; the player
        // is told once, as a start that failed here used to tell them.
        if (!m_fixed[variant] && (m_fixedFailed || !BuildVariant(variant))) {
            if (!m_fixedFailed) ReportGraphicsFailure();
            m_fixedFailed = true;
            return;
        }
        glUseProgram(m_fixed[variant]);
        m_variant = variant;
        m_loc = m_fixedLoc[variant];
        m_uniformsDirty = true;
    }
    if (!m_uniformsDirty) return;
    m_uniformsDirty = false;
    glUniformMatrix4fv(m_loc.worldView, 1, GL_FALSE, m_worldView);
    glUniformMatrix4fv(m_loc.worldViewProjection, 1, GL_FALSE, m_worldViewProjection);
    glUniform1i(m_loc.alphaTest, m_state[kStateAlphaTest] ? 1 : 0);
    glUniform1i(m_loc.alphaFunc, GLint(m_state[kStateAlphaCompare]));
    glUniform1f(m_loc.alphaRef, float(m_state[kStateAlphaRef] & 0xFF));
    glUniform1i(m_loc.fog, m_state[kStateFog] ? 1 : 0);
    // An orthographic projection (no w from z) fogs by depth, as table fog does.
    glUniform1i(m_loc.fogFromDepth, m_projection[11] == 0.0f ? 1 : 0);
    glUniform1f(m_loc.fogStart, FloatBits(m_state[kStateFogStart]));
    glUniform1f(m_loc.fogEnd, FloatBits(m_state[kStateFogEnd]));
    glUniformMatrix4fv(m_loc.world, 1, GL_FALSE, m_world);
    glUniform1i(m_loc.lighting, m_state[kStateLighting] ? 1 : 0);
    uint32_t a = m_state[kStateAmbient];
    glUniform3f(m_loc.ambient, float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                float(a & 0xFF) / 255.0f);
    GLint types[kMaxLights];
    float colours[kMaxLights * 3], vectors[kMaxLights * 3], ranges[kMaxLights * 3];
    for (int i = 0; i < kMaxLights; ++i) {
        const LightDesc& l = m_lights[i];
        types[i] = m_lightOn[i] ? l.type : 0;
        const float* v = l.type == kLightDirectional ? l.direction : l.position;
        for (int k = 0; k < 3; ++k) colours[i * 3 + k] = l.diffuse[k], vectors[i * 3 + k] = v[k];
        ranges[i * 3] = l.range;
        ranges[i * 3 + 1] = l.attenuation0;
        ranges[i * 3 + 2] = l.attenuation1;
    }
    glUniform1iv(m_loc.lightType, kMaxLights, types);
    glUniform3fv(m_loc.lightColour, kMaxLights, colours);
    glUniform3fv(m_loc.lightVector, kMaxLights, vectors);
    glUniform3fv(m_loc.lightRange, kMaxLights, ranges);
    uint32_t c = m_state[kStateFogColour];
    glUniform3f(m_loc.fogColour, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                float(c & 0xFF) / 255.0f);
}

void GLDevice::Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) {
    // A device clear fills the viewport whatever the masks say; GL honours
    // masks and clips only to the scissor, so both are set for the clear.
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    GLTexture* t = Find(m_target);
    const bool whole = t && vp[0] <= 0 && vp[1] <= 0 && vp[0] + vp[2] >= t->width && vp[1] + vp[3] >= t->height;
    if (whole && (flags & kClearColour)) SettleBackbufferBeforeWholeClear();
    GLbitfield bits = 0;
    if (flags & kClearColour) {
        glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearDepth) && !(t && t->depthKnown && t->depth == depth))
        glClearDepthf(depth), bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & kClearStencil) && !(t && t->stencilKnown && t->stencil == stencil))
        glClearStencil(GLint(stencil)), bits |= GL_STENCIL_BUFFER_BIT;
    if (!bits) return;
    PrepareTarget();
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp[0], vp[1], vp[2], vp[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClear(bits);
    if (bits & GL_COLOR_BUFFER_BIT) MarkTargetDrawn();
    if (whole) {
        if (bits & GL_DEPTH_BUFFER_BIT) t->depthKnown = true, t->depth = depth;
        if (bits & GL_STENCIL_BUFFER_BIT) t->stencilKnown = true, t->stencil = stencil;
    }
    glDisable(GL_SCISSOR_TEST);
    SetState(kStateColourWrite, m_state[kStateColourWrite]);
    SetState(kStateDepthWrite, m_state[kStateDepthWrite]);
    SetState(kStateStencilWriteMask, m_state[kStateStencilWriteMask]);
}

void GLDevice::DrawPrimitives(int32_t kind, int32_t primitiveCount, const void* vertices, int32_t vertexCount,
                              uint32_t fvf) {
    if (primitiveCount < 1 || vertexCount < 1 || !vertices) return;
    GLuint vao = fvf == kFvfPosColour ? m_vaoPosColour
                 : fvf == kFvfPosNormalColourTex ? m_vaoPosNormalColourTex
                 : fvf == kFvfPosColourTex ? m_vaoPosColourTex
                                           : 0;
    if (!vao) return;  // other layouts go through vertex formats
    PrepareTarget();
    ApplyUniforms();
    RefreshSampledCopies();
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // A game's own program may count on gl_VertexID running through the list.
    if (kind == kTriangleList && !m_current && primitiveCount * 3 == vertexCount &&
        DrawQuads(vertices, vertexCount, fvf))
        return;
    // A fresh store each draw: GL orphans the old one while it may still be read.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCount) * FvfStride(fvf), vertices, GL_STREAM_DRAW);
    int32_t count = vertexCount;
    switch (kind) {
        case kLineList: count = primitiveCount * 2; break;
        case kTriangleList: count = primitiveCount * 3; break;
        case kLineStrip: count = primitiveCount + 1; break;
        case kTriangleStrip:
        case kTriangleFan: count = primitiveCount + 2; break;
        default: count = primitiveCount; break;
    }
    if (count > vertexCount) count = vertexCount;
    glDrawArrays(PrimitiveGL(kind), 0, count);
    AfterDraw(count);
}

bool GLDevice::DrawQuads(const void* vertices, int32_t vertexCount, uint32_t fvf) {
    const int32_t stride = FvfStride(fvf), quads = vertexCount / 6;
    if (quads > kMaxIndexedQuads || !QuadList_Matches(vertices, vertexCount, stride)) return false;
    if (!m_quadIndices) {
        std::vector<uint16_t> indices(size_t(kMaxIndexedQuads) * 6);
        QuadList_Indices(indices.data());
        glGenBuffers(1, &m_quadIndices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_STATIC_DRAW);
    }
    // The corners go straight into a fresh store.
    const GLsizeiptr bytes = GLsizeiptr(quads) * 4 * stride;
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    void* corners = glMapBufferRange(GL_ARRAY_BUFFER, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!corners) return false;
    QuadList_Compact(corners, vertices, quads, stride);
    if (!glUnmapBuffer(GL_ARRAY_BUFFER)) return false;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
    AfterDraw(vertexCount);
    return true;
}

void GLDevice::FitWindowSurface(int32_t width, int32_t height) {
    if (!m_surfaceInMemory || width < 1 || height < 1) return;
    EGLDisplay display = m_eglDisplay;
    EGLContext context = eglGetCurrentContext();
    EGLSurface current = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT || current == EGL_NO_SURFACE) return;
    EGLint w = 0, h = 0;
    eglQuerySurface(display, current, EGL_WIDTH, &w);
    eglQuerySurface(display, current, EGL_HEIGHT, &h);
    if (w == width && h == height) return;
    // Back at the window's first size: its own surface again.
    eglQuerySurface(display, m_windowSurface, EGL_WIDTH, &w);
    eglQuerySurface(display, m_windowSurface, EGL_HEIGHT, &h);
    if (w == width && h == height) {
        DropOwnSurface();
        return;
    }
    // Of the same configuration as the window's surface.
    EGLint id = 0, found = 0;
    EGLConfig config = nullptr;
    eglQueryContext(display, context, EGL_CONFIG_ID, &id);
    const EGLint byId[] = {EGL_CONFIG_ID, id, EGL_NONE};
    if (!eglChooseConfig(display, byId, &config, 1, &found) || found < 1) return;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface made = eglCreatePbufferSurface(display, config, size);
    if (made == EGL_NO_SURFACE) return;
    if (!eglMakeCurrent(display, made, made, context)) {
        eglDestroySurface(display, made);
        return;
    }
    if (m_ownSurface != EGL_NO_SURFACE) eglDestroySurface(display, m_ownSurface);
    m_ownSurface = made;
}

void GLDevice::DropOwnSurface() {
    if (m_ownSurface == EGL_NO_SURFACE) return;
    // A window already gone took its surface along: ours, still current,
    // then goes when the context lets it go.
    if (eglGetCurrentSurface(EGL_DRAW) == m_ownSurface)
        eglMakeCurrent(m_eglDisplay, m_windowSurface, m_windowSurface, eglGetCurrentContext());
    eglDestroySurface(m_eglDisplay, m_ownSurface);
    m_ownSurface = EGL_NO_SURFACE;
}

bool GLDevice::Present() {
    // The back buffer's rows run from the top; the window's from the bottom.
    DropEarlierErrors();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_window, &w, &h);
    FitWindowSurface(w, h);
    GLTexture* shown = Find(m_backbufferSource);
    GLTexture& b = shown ? *shown : m_textures[0];
    Resolve(b);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FramebufferOf(b));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Unscaled, each pixel lands on one window pixel: the nearest sample is
    // the same pixel, and cheaper to take.
    const GLenum filter = w == b.width && h == b.height ? GL_NEAREST : GL_LINEAR;
    glBlitFramebuffer(0, 0, b.width, b.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, filter);
    // A buffer of our own has nothing to swap.
    if (m_ownSurface == EGL_NO_SURFACE) SDL_GL_SwapWindow(m_window);
    m_verticesSinceFlush = 0;
    if (Find(m_target)) BindTargetFramebuffer();
    else glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebufferOf(m_textures[0]));
    return glGetError() == GL_NO_ERROR;
}

void GLDevice::Release() {
    if (m_context) {
        for (size_t i = 0; i < m_textureCount; ++i) FreeStorage(m_textures[i]);
        if (m_white) glDeleteTextures(1, &m_white);
        glDeleteSamplers(kMaxTextureStages, m_samplers);
        if (m_vbo) glDeleteBuffers(1, &m_vbo);
        if (m_quadIndices) glDeleteBuffers(1, &m_quadIndices);
        GLuint vaos[3] = {m_vaoPosColour, m_vaoPosColourTex, m_vaoPosNormalColourTex};
        glDeleteVertexArrays(3, vaos);
        if (m_vaoBuffer) glDeleteVertexArrays(1, &m_vaoBuffer);
        for (GLuint p : m_fixed)
            if (p) glDeleteProgram(p);
        if (m_copyProgram) glDeleteProgram(m_copyProgram);
        DropOwnSurface();
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    MEM_FREE(m_textures);
    m_textures = nullptr;
    MEM_FREE(m_layouts);
    m_layouts = nullptr;
    m_textureCount = 0;
    if (m_ownsWindow && m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

}  // namespace

IGfxDevice* GLDevice_Create(SDL_Window* window, int32_t width, int32_t height) {
    GLDevice* d = MEM_NEW(GLDevice);
    if (!d->Init(window, width, height)) {
        MEM_DELETE(d);
        return nullptr;
    }
    return d;
}

int32_t GLDevice_LastLargestTextureSide() { return s_lastLargestTexture; }

void GLDevice_Destroy(IGfxDevice* device) { MEM_DELETE(static_cast<GLDevice*>(device)); }

}  // namespace gfx
