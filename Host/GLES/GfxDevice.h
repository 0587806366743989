// The graphics device the renderer draws through: the operations the
// renderer's back end needs, by their meaning, with one implementation over
// OpenGL ES 3 (GLDevice) and a recording fake for tests (RecordingDevice).
// Nothing outside Host/ sees GL or SDL.
#pragma once

#include <cstdint>

namespace gfx {

// Vertex layouts by their flexible-vertex-format code.
constexpr uint32_t kFvfPosition = 0x2;
constexpr uint32_t kFvfNormal = 0x10;
constexpr uint32_t kFvfDiffuse = 0x40;
constexpr uint32_t kFvfTex1 = 0x100;
constexpr uint32_t kFvfPosColour = 0x42;
constexpr uint32_t kFvfPosColourTex = 0x142;
constexpr uint32_t kFvfPosNormalColourTex = 0x152;

// Primitive kinds as scripts number them.
enum PrimitiveKind : int32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

// Render states by meaning. Values follow the blend-factor, compare and
// stencil-operation numbering the scripts use (1-based).
enum DeviceState : int32_t {
    kStateDepthTest = 1,
    kStateFillMode = 2,       // 1 point, 2 wireframe, 3 solid
    kStateShading = 3,        // 1 flat, 2 smooth
    kStateDepthWrite = 4,
    kStateAlphaTest = 5,
    kStateSrcBlend = 6,
    kStateDestBlend = 7,
    kStateCulling = 8,        // 1 none, 2 clockwise, 3 counter-clockwise
    kStateDepthCompare = 9,
    kStateAlphaRef = 10,
    kStateAlphaCompare = 11,
    kStateAlphaBlend = 12,
    kStateFog = 13,
    kStateFogColour = 15,
    kStateFogTableMode = 16,  // 0 none, 1 exp, 2 exp2, 3 linear
    kStateFogStart = 17,      // float bits
    kStateFogEnd = 18,        // float bits
    kStateRangeFog = 20,
    kStateLighting = 21,
    kStateFogVertexMode = 23,
    kStateColourWrite = 24,   // 1 red, 2 green, 4 blue, 8 alpha
    kStateStencil = 25,
    kStateStencilFail = 26,
    kStateStencilDepthFail = 27,
    kStateStencilPass = 28,
    kStateStencilCompare = 29,
    kStateStencilRef = 30,
    kStateStencilReadMask = 31,
    kStateStencilWriteMask = 32,
    kStateAmbient = 33,       // ARGB; written directly, not through the cache
    kDeviceStateCount = 34,
};

// Blend factors (draw_set_blend_mode_ext numbering).
enum BlendFactor : uint32_t {
    kBlendZero = 1, kBlendOne = 2, kBlendSrcColour = 3, kBlendInvSrcColour = 4,
    kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestAlpha = 7, kBlendInvDestAlpha = 8,
    kBlendDestColour = 9, kBlendInvDestColour = 10, kBlendSrcAlphaSat = 11,
    // Either argument names the pair: source alpha and its inverse, or the
    // reverse, whatever the other argument says.
    kBlendBothSrcAlpha = 12, kBlendBothInvSrcAlpha = 13,
    // The device's blend-factor colour (white) and its inverse.
    kBlendFactor = 14, kBlendInvFactor = 15,
    // The shader's second colour and its inverse.
    kBlendSrcColour2 = 16, kBlendInvSrcColour2 = 17,
};
// Comparison functions.
enum CompareFunc : uint32_t {
    kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4,
    kCmpGreater = 5, kCmpNotEqual = 6, kCmpGreaterEqual = 7, kCmpAlways = 8,
};
// Stencil operations.
enum StencilOp : uint32_t {
    kStencilKeep = 1, kStencilZero = 2, kStencilReplace = 3, kStencilIncrSat = 4,
    kStencilDecrSat = 5, kStencilInvert = 6, kStencilIncr = 7, kStencilDecr = 8,
};
// Culling.
enum CullMode : uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };

// Sampler kinds; value 0 is linear / wrap, anything else point / clamp.
enum SamplerKind : int32_t { kSamplerMag = 0, kSamplerMin = 1, kSamplerU = 2, kSamplerV = 3 };

// Clear targets.
constexpr uint32_t kClearColour = 1;
constexpr uint32_t kClearDepth = 2;
constexpr uint32_t kClearStencil = 4;

// Which matrix SetTransform sets.
enum TransformKind : int32_t { kTransformView = 0, kTransformProjection = 1, kTransformWorld = 2 };

constexpr int32_t kMaxTextureStages = 8;
constexpr int32_t kMaxLights = 8;

// A light for the fixed-function lighting stage, in world space. Lit vertex
// colour = ambient + vertex colour x the sum of each enabled light's colour
// x max(N.L, 0) x attenuation (material white, as the renderer sets it).
enum LightType : int32_t { kLightPoint = 1, kLightDirectional = 3 };
struct LightDesc {
    LightType type;
    float diffuse[3];     // 0..1
    float position[3];    // point lights
    float direction[3];   // directional lights
    float range;          // point lights: no light beyond it
    float attenuation0;   // point lights: 1 / (a0 + a1 x distance)
    float attenuation1;
};

// A device texture; 0 is none. Render-target textures carry their own depth
// and stencil.
using TextureHandle = uint32_t;
// A device vertex buffer (user vertex buffers, static models); 0 is none.
using BufferHandle = uint32_t;
// A vertex layout described element by element (vertex formats); 0 is none.
using LayoutHandle = uint32_t;

// One element of a described layout. Types: 1..4 float1..float4, 5 colour
// (four bytes B, G, R, A read as normalised R, G, B, A), 6 four unsigned
// bytes. The location is the attribute the element feeds: 0 position,
// 1 colour, 2 first texture coordinate, 3 normal (what the built-in
// program reads), 4 and up further attributes for the game's programs.
struct VertexElement {
    int32_t type;
    int32_t location;
    int32_t offset;
};
constexpr int32_t kMaxVertexElements = 16;

// A compiled program of the game's own; 0 is the built-in fixed-function one.
using ProgramHandle = uint32_t;

// One active uniform of a compiled program (what the constant table gave):
// its name (array uniforms without "[0]"), location, GL type and element count.
struct UniformInfo {
    char name[64];
    int32_t location;
    uint32_t type;
    int32_t size;
};

// What a uniform's type holds per element: columns x rows values, integer
// (or boolean) rather than float, or a sampler. Unknown types are float4.
struct UniformShape {
    int32_t columns, rows;
    bool integer, sampler;
};
inline UniformShape DescribeUniformType(uint32_t type) {
    switch (type) {
        case 0x1406: return {1, 1, false, false};                       // float
        case 0x8B50: case 0x8B51: case 0x8B52: return {int32_t(type - 0x8B50) + 2, 1, false, false};
        case 0x1404: case 0x8B56: return {1, 1, true, false};           // int, bool
        case 0x8B53: case 0x8B54: case 0x8B55: return {int32_t(type - 0x8B53) + 2, 1, true, false};
        case 0x8B57: case 0x8B58: case 0x8B59: return {int32_t(type - 0x8B57) + 2, 1, true, false};
        case 0x8B5A: return {2, 2, false, false};                       // matrices
        case 0x8B5B: return {3, 3, false, false};
        case 0x8B5C: return {4, 4, false, false};
        case 0x8B5E: case 0x8B5F: case 0x8B60: case 0x8B62: return {1, 1, true, true};  // samplers
        default: return {4, 1, false, false};
    }
}

class IGfxDevice {
public:
    virtual ~IGfxDevice() = default;

    // The back buffer every frame is drawn into; top-left origin.
    virtual int32_t BackbufferWidth() const = 0;
    virtual int32_t BackbufferHeight() const = 0;
    virtual bool ResizeBackbuffer(int32_t width, int32_t height) = 0;
    virtual int32_t MaxTextureSize() const = 0;
    // Multisampling: the sample counts the device offers as a sum of 2, 4,
    // 8 and 16 (0: none). SetMultisample gives the back buffer that many
    // samples at once, keeping its pixels, and every render target made
    // afterwards; false, changing nothing, for a count it does not offer.
    virtual int32_t MultisampleLevels() const { return 0; }
    virtual bool SetMultisample(int32_t samples) { return samples == 0; }
    // The display the window is on; 0 when unknown.
    virtual int32_t DisplayWidth() const = 0;
    virtual int32_t DisplayHeight() const = 0;
    virtual int32_t DisplayRefreshRate() const = 0;
    // The renderer's name for logs and the video-memory answer.
    virtual const char* RendererName() const = 0;
    // The driver's maker and version text as the driver gives them (what
    // the adapter's driver version and identifier are made from); empty
    // when unknown.
    virtual const char* VendorName() const { return ""; }
    virtual const char* DriverVersionText() const { return ""; }

    // Textures hold 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in memory).
    virtual TextureHandle CreateTexture(int32_t width, int32_t height, bool renderTarget) = 0;
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    // Writes width x height pixels at (x, y); pitch counts pixels.
    virtual bool UploadTexture(TextureHandle texture, int32_t x, int32_t y, int32_t width, int32_t height,
                               const uint32_t* pixels, int32_t pitch) = 0;
    // Reads a rectangle of a texture (0: the current render target) as
    // 0xAARRGGBB pixels, rows from the top, packed.
    virtual bool ReadPixels(TextureHandle texture, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t* out) = 0;
    // Copies a rectangle between textures (0: the back buffer).
    virtual bool CopyRect(TextureHandle dest, int32_t dx, int32_t dy, TextureHandle src, int32_t sx, int32_t sy,
                          int32_t width, int32_t height) = 0;
    virtual void BindTexture(int32_t stage, TextureHandle texture) = 0;

    // 0 binds the back buffer.
    virtual bool SetRenderTarget(TextureHandle texture) = 0;
    // A negative width or height is refused: the viewport stays as it was.
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    virtual void SetState(DeviceState state, uint32_t value) = 0;
    virtual void SetSamplerState(int32_t stage, SamplerKind kind, uint32_t value) = 0;
    // Stage 0: the texture modulated by the vertex colour, or the texture alone.
    virtual void SetTextureStageMode(bool modulate) = 0;
    virtual void SetLight(int32_t index, const LightDesc& light) = 0;
    virtual void EnableLight(int32_t index, bool on) = 0;
    // Compiles a GLSL ES vertex and fragment text pair, binding the named
    // attributes to the given locations. 0 with the compiler's log in error.
    // The vertex program writes the renderer's clip space (y up, depth 0..1)
    // and reads the attribute bound to the colour location as R, G, B, A,
    // as the built-in program does; the device adapts the text to GL.
    virtual ProgramHandle CompileProgram(const char* vertexText, const char* fragmentText,
                                         const char* const* attributeNames, const int32_t* attributeLocations,
                                         int32_t attributeCount, char* error, int32_t errorSize) = 0;
    // Which program of the last failed compile failed: 0 vertex, 1 fragment
    // (a failed link counts as the fragment program's).
    virtual int32_t LastCompileFailedStage() const { return 0; }
    virtual void ReleaseProgram(ProgramHandle program) = 0;
    // Fills up to max entries; answers how many uniforms the program has.
    virtual int32_t ProgramUniforms(ProgramHandle program, UniformInfo* out, int32_t max) = 0;
    virtual void UseProgram(ProgramHandle program) = 0;
    // Sets a uniform of the program in use: count elements of components
    // floats each (1..4, or 9 and 16 for 3x3 and 4x4 matrices, row-major as
    // everywhere here).
    virtual void SetUniformFloats(int32_t location, int32_t components, int32_t count, const float* values) = 0;
    virtual void SetUniformInts(int32_t location, int32_t components, int32_t count, const int32_t* values) = 0;
    // Row-major matrices, points as row vectors; depth range 0..1.
    virtual void SetTransform(TransformKind kind, const float* matrix16) = 0;

    // Clears the current target within the viewport.
    virtual void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) = 0;
    // Draws vertexCount vertices of the layout fvf from memory.
    virtual void DrawPrimitives(int32_t kind, int32_t primitiveCount, const void* vertices, int32_t vertexCount,
                                uint32_t fvf) = 0;
    virtual LayoutHandle CreateLayout(const VertexElement* elements, int32_t count, int32_t stride) = 0;
    virtual void ReleaseLayout(LayoutHandle layout) = 0;
    virtual BufferHandle CreateVertexBuffer(int64_t bytes, bool dynamic) = 0;
    // Replaces the buffer's first bytes; false when they do not fit.
    virtual bool UploadVertexBuffer(BufferHandle buffer, const void* data, int64_t bytes) = 0;
    virtual void ReleaseVertexBuffer(BufferHandle buffer) = 0;
    // Draws from a buffer, starting offset bytes in, with the layout code fvf
    // or (fvf 0) a described layout.
    virtual void DrawBuffer(int32_t kind, int32_t primitiveCount, BufferHandle buffer, int64_t offset, uint32_t fvf,
                            LayoutHandle layout) = 0;
    virtual void SetVSync(bool on) = 0;
    // Shows the back buffer in the window.
    virtual bool Present() = 0;
};

// Bytes per vertex of a layout code.
inline int32_t FvfStride(uint32_t fvf) {
    return ((fvf & kFvfPosition) ? 12 : 0) + ((fvf & kFvfNormal) ? 12 : 0) + ((fvf & kFvfDiffuse) ? 4 : 0) +
           ((fvf & kFvfTex1) ? 8 : 0);
}

// Primitives drawn from n vertices of a kind (any other kind: points).
inline int32_t PrimitiveCount(int32_t kind, int32_t n) {
    switch (kind) {
        case kLineList: return n / 2;
        case kLineStrip: return n - 1;
        case kTriangleList: return n / 3;
        case kTriangleStrip:
        case kTriangleFan: return n - 2;
        default: return n;
    }
}

}  // namespace gfx
