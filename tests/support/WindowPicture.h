// What a game's window shows, read back as real pixels: the surface its
// last frame was presented to, for tests of games played in process in an
// offscreen window.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

namespace windowpicture {

// A picture: its size and its pixels (0xRRGGBB) from the top row down.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEAD;
        return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu;
    }
};

// The window's drawable as it stands.
inline Picture Drawable() {
    Picture p;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint w = 0, h = 0;
    if (!eglQuerySurface(display, surface, EGL_WIDTH, &w) || !eglQuerySurface(display, surface, EGL_HEIGHT, &h))
        return p;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * size_t(h));
    // GL's rows run from the bottom.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* q = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
            p.pixels[size_t(y) * size_t(w) + size_t(x)] = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
        }
    return p;
}

}  // namespace windowpicture
