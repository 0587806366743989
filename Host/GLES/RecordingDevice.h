// A device that draws nothing and records what it is asked, so batching and
// state tests run without GL. Textures keep their pixels in memory, so
// uploads and read-backs of them behave.
#pragma once

#include <cstdint>
#include <vector>

#include "Host/GLES/GfxDevice.h"

namespace gfx {

// One recorded call. The same few fields serve every kind, so their meaning depends on kind, and a
// reader has to check it first. Fields a kind has no use for are written as 0.
struct RecordedCall {
    enum Kind { Draw, State, Sampler, Bind, Target, Viewport, Transform, Clear, StageMode, Present, Light, LightEnable, BufferDraw } kind;
    // Also the light index, the transform kind, the viewport's x, or 1 for a modulating stage
    // mode.
    int32_t a = 0;   // draw: primitive kind; state: id; sampler: stage; bind: stage
    // Also the light's type, 1 for a light switched on, or the viewport's y.
    int32_t b = 0;   // draw: primitives; sampler: kind
    uint32_t c = 0;  // draw: layout; state and sampler: value; bind and target: texture; clear: flags
    // The vertex count of a draw, the colour of a clear, or the byte offset of a buffer draw.
    int32_t vertices = 0;
    std::vector<uint8_t> data;  // draw: the vertex bytes
};

// Methods that keep only a current value, such as the program in use or vsync, set a public field
// instead of adding to the call list; tests read those fields directly.
class RecordingDevice final : public IGfxDevice {
public:
    // Slot 0 is the backbuffer: a live render target from the start, so its size can be read at
    // once.
    RecordingDevice(int32_t width = 640, int32_t height = 480) { m_textures.push_back({width, height, true, true, {}}); }

    // Grows with each recorded call and is not cleared by the device, not even on Present. A test
    // that wants one frame's calls has to clear it itself.
    std::vector<RecordedCall> calls;
    int32_t Count(RecordedCall::Kind kind) const;
    // The draws recorded, in order.
    std::vector<const RecordedCall*> Draws() const;
    // Can be lowered to see how callers cope with a small limit: at 256, a texture 257 wide is
    // refused with handle 0.
    int32_t maxTextureSize = 8192;

    int32_t BackbufferWidth() const override { return m_textures[0].width; }
    int32_t BackbufferHeight() const override { return m_textures[0].height; }
    bool ResizeBackbuffer(int32_t width, int32_t height) override;
    int32_t MaxTextureSize() const override { return maxTextureSize; }
    // Display size and rate are fixed, so results do not depend on the machine.
    int32_t DisplayWidth() const override { return 1920; }
    int32_t DisplayHeight() const override { return 1080; }
    int32_t DisplayRefreshRate() const override { return 60; }
    const char* RendererName() const override { return "recording"; }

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
    void SetTextureStageMode(bool modulate) override;
    void SetTransform(TransformKind kind, const float* matrix16) override;
    void SetLight(int32_t index, const LightDesc& light) override;
    void EnableLight(int32_t index, bool on) override;
    // The last description given for each index; the call list keeps only the index and type.
    LightDesc lights[kMaxLights] = {};
    ProgramHandle CompileProgram(const char*, const char*, const char* const*, const int32_t*, int32_t, char* error,
                                 int32_t errorSize) override;
    void ReleaseProgram(ProgramHandle) override {}
    // No program compiles here, so there are no uniforms to list.
    int32_t ProgramUniforms(ProgramHandle, UniformInfo*, int32_t) override { return 0; }
    void UseProgram(ProgramHandle program) override { currentProgram = program; }
    void SetUniformFloats(int32_t, int32_t, int32_t, const float*) override {}
    void SetUniformInts(int32_t, int32_t, int32_t, const int32_t*) override {}
    ProgramHandle currentProgram = 0;
    LayoutHandle CreateLayout(const VertexElement* elements, int32_t count, int32_t stride) override;
    void ReleaseLayout(LayoutHandle) override {}
    BufferHandle CreateVertexBuffer(int64_t bytes, bool dynamic) override;
    bool UploadVertexBuffer(BufferHandle buffer, const void* data, int64_t bytes) override;
    void ReleaseVertexBuffer(BufferHandle buffer) override;
    void DrawBuffer(int32_t kind, int32_t primitiveCount, BufferHandle buffer, int64_t offset, uint32_t fvf,
                    LayoutHandle layout) override;
    void SetVSync(bool on) override { vsync = on; }
    bool vsync = false;
    // Buffer contents by handle (empty when released).
    std::vector<std::vector<uint8_t>> buffers{1};
    // The number of layouts created, which is also the last handle given out. Releasing one does
    // not lower it.
    int32_t layouts = 0;
    void Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
    void DrawPrimitives(int32_t kind, int32_t primitiveCount, const void* vertices, int32_t vertexCount,
                        uint32_t fvf) override;
    bool Present() override;

    int32_t LiveTextures() const;
    // 0 while the backbuffer is the target.
    TextureHandle Target() const { return m_target; }

private:
    // A slot that is not live is free for the next texture created. Pixels are stored row by row,
    // width to a row, without padding.
    struct Texture {
        int32_t width, height;
        bool renderTarget, live;
        std::vector<uint32_t> pixels;
    };
    // Null for a handle out of range or released, which is how the other methods validate handles.
    // The pointer holds only until a new texture makes the vector grow.
    Texture* Find(TextureHandle h) { return h < m_textures.size() && m_textures[h].live ? &m_textures[h] : nullptr; }
    std::vector<Texture> m_textures;
    TextureHandle m_target = 0;
};

}  // namespace gfx
