/*
 * Appends draws, clears, bindings and state changes to one list in the order they arrive, while
 * textures and vertex buffers live in plain memory. Handles are indices into those stores: texture
 * 0 is the backbuffer, and buffer 0 is a reserved empty entry, so 0 can mean failure when
 * something is created. Uploads, read-backs and copies work on the stored pixels and add nothing
 * to the list, and draws and clears leave the pixels alone. A test drives the device, then
 * inspects the list.
 */
#include "Host/GLES/RecordingDevice.h"

#include <cstdio>
#include <cstring>

namespace gfx {

int32_t RecordingDevice::Count(RecordedCall::Kind kind) const {
    int32_t n = 0;
    for (const RecordedCall& c : calls) n += c.kind == kind;
    return n;
}

// The pointers lead into the call list itself, so recording another call can invalidate them.
// Draws from vertex buffers have their own kind and are not included.
std::vector<const RecordedCall*> RecordingDevice::Draws() const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& c : calls)
        if (c.kind == RecordedCall::Draw) out.push_back(&c);
    return out;
}

int32_t RecordingDevice::LiveTextures() const {
    int32_t n = 0;
    // Starts at 1 because slot 0, the backbuffer, is not a created texture.
    for (size_t i = 1; i < m_textures.size(); ++i) n += m_textures[i].live;
    return n;
}

bool RecordingDevice::ResizeBackbuffer(int32_t width, int32_t height) {
    m_textures[0].width = width;
    m_textures[0].height = height;
    return true;
}

TextureHandle RecordingDevice::CreateTexture(int32_t width, int32_t height, bool renderTarget) {
    if (width < 1 || height < 1 || width > maxTextureSize || height > maxTextureSize) return 0;
    // The lowest released slot is used again, so an old handle's number can come to name a new
    // texture: with 1 and 3 live and 2 released, the next handle is 2.
    size_t slot = 1;
    while (slot < m_textures.size() && m_textures[slot].live) ++slot;
    if (slot == m_textures.size()) m_textures.emplace_back();
    m_textures[slot] = {width, height, renderTarget, true, std::vector<uint32_t>(size_t(width) * size_t(height))};
    return TextureHandle(slot);
}

void RecordingDevice::ReleaseTexture(TextureHandle h) {
    // The backbuffer cannot be released, and an unknown or already released handle is ignored.
    if (h == 0 || !Find(h)) return;
    m_textures[h].live = false;
    m_textures[h].pixels.clear();
    // Drawing falls back to the backbuffer, without a Target entry in the list.
    if (m_target == h) m_target = 0;
}

bool RecordingDevice::UploadTexture(TextureHandle h, int32_t x, int32_t y, int32_t width, int32_t height,
                                    const uint32_t* pixels, int32_t pitch) {
    Texture* t = Find(h);
    // Nothing is clipped: a rectangle that reaches past an edge is refused whole.
    if (!t || !pixels || x < 0 || y < 0 || width < 1 || height < 1 || x + width > t->width ||
        y + height > t->height)
        return false;
    // The pitch counts pixels, not bytes, since it steps a uint32_t pointer.
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(&t->pixels[size_t(y + r) * size_t(t->width) + size_t(x)], pixels + size_t(r) * size_t(pitch),
                    size_t(width) * 4);
    return true;
}

bool RecordingDevice::ReadPixels(TextureHandle h, int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t* out) {
    // Handle 0 reads the current render target, which is the backbuffer only while no texture is
    // set as target.
    Texture* t = Find(h ? h : m_target);
    if (!t || !out || x < 0 || y < 0 || width < 1 || height < 1 || x + width > t->width || y + height > t->height)
        return false;
    // The backbuffer has no pixels until it is first read; they start as zeros.
    if (t->pixels.empty()) t->pixels.resize(size_t(t->width) * size_t(t->height));
    // Rows are packed in the output, width pixels apart.
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(out + size_t(r) * size_t(width), &t->pixels[size_t(y + r) * size_t(t->width) + size_t(x)],
                    size_t(width) * 4);
    return true;
}

bool RecordingDevice::CopyRect(TextureHandle dest, int32_t dx, int32_t dy, TextureHandle src, int32_t sx,
                               int32_t sy, int32_t width, int32_t height) {
    Texture* d = Find(dest);
    Texture* s = Find(src);
    if (!d || !s) return false;
    std::vector<uint32_t> row(size_t(width > 0 ? width : 0));
    // Rows are checked one by one, so a failure keeps those already copied: 4 rows from row 6 of a
    // texture 8 high copy two, then return false. A height of 0 or less copies nothing and
    // succeeds.
    for (int32_t r = 0; r < height; ++r) {
        if (!ReadPixels(src, sx, sy + r, width, 1, row.data())) return false;
        if (!UploadTexture(dest, dx, dy + r, width, 1, row.data(), width)) return false;
    }
    return true;
}

void RecordingDevice::BindTexture(int32_t stage, TextureHandle texture) {
    calls.push_back({RecordedCall::Bind, stage, 0, texture, 0, {}});
}

bool RecordingDevice::SetRenderTarget(TextureHandle texture) {
    Texture* t = Find(texture);
    // Handle 0 passes, since the constructor marks the backbuffer as a render target. A refused
    // texture leaves the target and the list unchanged.
    if (!t || !t->renderTarget) return false;
    m_target = texture;
    calls.push_back({RecordedCall::Target, 0, 0, texture, 0, {}});
    return true;
}

void RecordingDevice::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The size shares one field, width in the high 16 bits: 640x480 is stored as 0x028001E0.
    calls.push_back({RecordedCall::Viewport, x, y, uint32_t(width) << 16 | uint32_t(height & 0xFFFF), 0, {}});
}

void RecordingDevice::SetState(DeviceState state, uint32_t value) {
    // Repeated values are recorded too, so a test can count redundant changes.
    calls.push_back({RecordedCall::State, state, 0, value, 0, {}});
}

void RecordingDevice::SetSamplerState(int32_t stage, SamplerKind kind, uint32_t value) {
    calls.push_back({RecordedCall::Sampler, stage, kind, value, 0, {}});
}

void RecordingDevice::SetTextureStageMode(bool modulate) {
    calls.push_back({RecordedCall::StageMode, modulate ? 1 : 0, 0, 0, 0, {}});
}

void RecordingDevice::SetTransform(TransformKind kind, const float*) {
    calls.push_back({RecordedCall::Transform, kind, 0, 0, 0, {}});
}

void RecordingDevice::SetLight(int32_t index, const LightDesc& light) {
    // An index out of range is not stored, but the call is still recorded.
    if (index >= 0 && index < kMaxLights) lights[index] = light;
    calls.push_back({RecordedCall::Light, index, light.type, 0, 0, {}});
}

void RecordingDevice::EnableLight(int32_t index, bool on) {
    calls.push_back({RecordedCall::LightEnable, index, on ? 1 : 0, 0, 0, {}});
}

void RecordingDevice::Clear(uint32_t flags, uint32_t argb, float, uint32_t) {
    // The colour goes in the vertices field; depth and stencil values are not kept.
    calls.push_back({RecordedCall::Clear, 0, 0, flags, int32_t(argb), {}});
}

void RecordingDevice::DrawPrimitives(int32_t kind, int32_t primitiveCount, const void* vertices,
                                     int32_t vertexCount, uint32_t fvf) {
    RecordedCall c{RecordedCall::Draw, kind, primitiveCount, fvf, vertexCount, {}};
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    // The bytes are copied, so the caller may reuse its vertices after the call. Their size comes
    // from the stride of the vertex format.
    c.data.assign(p, p + size_t(vertexCount) * size_t(FvfStride(fvf)));
    calls.push_back(std::move(c));
}

// Programs compile only on a real device.
ProgramHandle RecordingDevice::CompileProgram(const char*, const char*, const char* const*, const int32_t*, int32_t,
                                             char* error, int32_t errorSize) {
    if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "no shader compiler");
    return 0;
}

LayoutHandle RecordingDevice::CreateLayout(const VertexElement*, int32_t count, int32_t stride) {
    // Handles count up from 1 and the elements are not kept.
    return count > 0 && stride > 0 ? LayoutHandle(++layouts) : 0;
}

BufferHandle RecordingDevice::CreateVertexBuffer(int64_t bytes, bool) {
    if (bytes <= 0) return 0;
    // Unlike texture slots, released buffer entries are not reused.
    buffers.emplace_back(size_t(bytes));
    return BufferHandle(buffers.size() - 1);
}

bool RecordingDevice::UploadVertexBuffer(BufferHandle b, const void* data, int64_t bytes) {
    // Data may be shorter than the buffer and is written from its start. A released buffer has
    // size 0, so it refuses anything longer than that.
    if (b == 0 || b >= buffers.size() || !data || bytes < 0 || uint64_t(bytes) > buffers[b].size()) return false;
    std::memcpy(buffers[b].data(), data, size_t(bytes));
    return true;
}

void RecordingDevice::ReleaseVertexBuffer(BufferHandle b) {
    // The entry is emptied, not erased, so that later handles keep their index.
    if (b > 0 && b < buffers.size()) buffers[b].clear();
}

void RecordingDevice::DrawBuffer(int32_t kind, int32_t primitiveCount, BufferHandle buffer, int64_t offset,
                                 uint32_t fvf, LayoutHandle layout) {
    // Field c holds the vertex format, or the layout handle when the format is 0; the vertices
    // field holds the byte offset.
    calls.push_back({RecordedCall::BufferDraw, kind, primitiveCount, fvf ? fvf : layout, int32_t(offset), {}});
    (void)buffer;
}

bool RecordingDevice::Present() {
    calls.push_back({RecordedCall::Present, 0, 0, 0, 0, {}});
    return true;
}

}  // namespace gfx
