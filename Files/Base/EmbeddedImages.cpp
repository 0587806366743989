#include "Files/Base/EmbeddedImages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<const uint8_t*> g_table{nullptr};
std::atomic<int64_t> g_totalSize{0};

constexpr double kPi = 3.14159265358979323846;

// ---- DDS ----------------------------------------------------------------

constexpr uint32_t kDdsMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kDdsdCaps = 0x1, kDdsdHeight = 0x2, kDdsdWidth = 0x4, kDdsdPitch = 0x8,
                   kDdsdPixelFormat = 0x1000;
constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfRgb = 0x40;
constexpr uint32_t kDdsCapsTexture = 0x1000;
constexpr size_t kDdsHeaderBytes = 128;  // magic + 124-byte header

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

// ---- particle shapes ----------------------------------------------------
// Each shape is an alpha function of the position (in pixels from the
// image centre); the picture is white with that alpha, sampled 4 × 4 times
// per pixel so that edges are smooth.

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// A fixed hash noise in [0, 1): the same pixels on every machine.
double Noise(int x, int y, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFu) / 65536.0;
}

// Smooth value noise over a grid of the given cell size.
double SmoothNoise(double x, double y, double cell, uint32_t salt) {
    double gx = x / cell, gy = y / cell;
    int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
    double fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = Noise(ix, iy, salt), b = Noise(ix + 1, iy, salt);
    double c = Noise(ix, iy + 1, salt), d = Noise(ix + 1, iy + 1, salt);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// A star polygon with straight edges: points alternate between the outer
// and the inner radius, the first point straight up (y grows downwards).
double Star(double x, double y, int points, double outer, double inner) {
    double vx[32], vy[32];
    int n = 2 * points;
    for (int k = 0; k < n; ++k) {
        double radius = (k % 2 == 0) ? outer : inner;
        double angle = -kPi / 2 + k * kPi / points;
        vx[k] = radius * std::cos(angle);
        vy[k] = radius * std::sin(angle);
    }
    bool inside = false;  // even-odd rule
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) inside = !inside;
    }
    return inside ? 1.0 : 0.0;
}

double Ray(double along, double across, double length, double width) {
    if (std::fabs(along) > length) return 0;
    return Clamp01(1 - std::fabs(across) / width) * (1 - std::fabs(along) / length);
}

double ShapeAlpha(int shape, double x, double y) {
    double r = std::hypot(x, y);
    switch (shape) {
        case 0:  // pixel: a small dot
            return (std::fabs(x) < 2 && std::fabs(y) < 2) ? 1.0 : 0.0;
        case 1:  // disk
            return r <= 30 ? 1.0 : 0.0;
        case 2:  // square
            return (std::fabs(x) <= 28 && std::fabs(y) <= 28) ? 1.0 : 0.0;
        case 3:  // line: a horizontal bar fading at its ends
            return std::fabs(y) <= 2.5 ? Clamp01((32 - std::fabs(x)) / 12) : 0.0;
        case 4:  // star: five points
            return Star(x, y, 5, 31, 13);
        case 5:  // circle: a thin outline
            return std::fabs(r - 28) <= 1.5 ? 1.0 : 0.0;
        case 6:  // ring: a soft band
            return std::exp(-((r - 22) * (r - 22)) / (2 * 3.5 * 3.5));
        case 7:  // sphere: fading from the centre outwards
            return Clamp01(1 - r / 31);
        case 8: {  // flare: a bright core and a cross of rays
            double core = Clamp01(1 - r / 12);
            double rays = std::max(Ray(x, y, 31, 1.5), Ray(y, x, 31, 1.5));
            double glow = Clamp01(1 - r / 31) * 0.35;
            return Clamp01(std::max({core, rays, glow}));
        }
        case 9: {  // spark: four thin rays, the diagonal ones shorter
            const double d = 0.70710678118654752;
            double u = (x + y) * d, v = (x - y) * d;
            return Clamp01(std::max({Ray(x, y, 31, 1.2), Ray(y, x, 31, 1.2), Ray(u, v, 18, 1.0), Ray(v, u, 18, 1.0)}));
        }
        case 10: {  // explosion: a ragged ball
            double n = SmoothNoise(x + 32, y + 32, 7, 10);
            double edge = 18 + 12 * n;
            return Clamp01((edge - r) / 4) * (0.6 + 0.4 * SmoothNoise(x + 32, y + 32, 4, 11));
        }
        case 11: {  // cloud: a few soft blobs
            static const double blobs[][3] = {{-12, 4, 14}, {10, 6, 15}, {0, -8, 15}, {-20, 10, 9}, {22, 12, 8}};
            double a = 0;
            for (const auto& b : blobs) {
                double d = std::hypot(x - b[0], y - b[1]);
                a = std::max(a, Clamp01(1 - d / b[2]));
            }
            return Clamp01(a * 1.6);
        }
        case 12: {  // smoke: a faint, uneven puff
            double n = SmoothNoise(x + 32, y + 32, 9, 12);
            return Clamp01(1 - r / 30) * (0.35 + 0.5 * n);
        }
        case 13: {  // snow: a six-armed flake
            double a = 0;
            for (int k = 0; k < 3; ++k) {
                double t = k * kPi / 3;
                double u = x * std::cos(t) + y * std::sin(t), v = -x * std::sin(t) + y * std::cos(t);
                a = std::max(a, (std::fabs(u) <= 26 && std::fabs(v) <= 1.5) ? 1.0 : 0.0);
                // two little branches on each arm near its end
                double bu = std::fabs(u) - 16, bv = std::fabs(v);
                if (bu >= 0 && bu <= 7 && std::fabs(bv - bu) <= 1.2) a = 1;
            }
            return a;
        }
        default:
            return 0;
    }
}

std::vector<uint8_t> MakeParticleShape(int shape) {
    const int n = kParticleImageSize;
    std::vector<uint32_t> pixels(static_cast<size_t>(n) * n);
    for (int py = 0; py < n; ++py) {
        for (int px = 0; px < n; ++px) {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    double x = px + (sx + 0.5) / 4 - n / 2.0;
                    double y = py + (sy + 0.5) / 4 - n / 2.0;
                    sum += ShapeAlpha(shape, x, y);
                }
            }
            auto alpha = static_cast<uint32_t>(std::lround(Clamp01(sum / 16) * 255));
            pixels[static_cast<size_t>(py) * n + px] = (alpha << 24) | 0x00FFFFFFu;
        }
    }
    return DDS_WriteA8R8G8B8(n, n, pixels.data());
}

// ---- debug font page ----------------------------------------------------

constexpr int kCell = 16;
constexpr int kScale = 2;
constexpr int kGlyphColumns = 5, kGlyphRows = 7;
constexpr int kGlyphX = 3, kGlyphY = 1;  // the glyph's place in its cell

// 5 × 7 designs of codes 32..126, one byte per column, bit 0 the top row.
constexpr uint8_t kFont5x7[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
};
// Codes 127..136 have no design: an outlined box stands for them.
constexpr uint8_t kBoxGlyph[5] = {0x7F, 0x41, 0x41, 0x41, 0x7F};

std::vector<uint8_t> MakeFontPage() {
    const int w = kDebugFontPageWidth, h = kDebugFontPageHeight;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0x00FFFFFFu);
    for (int code = kDebugFontFirstCode; code <= kDebugFontLastCode; ++code) {
        const uint8_t* design = code <= 126 ? kFont5x7[code - 32] : kBoxGlyph;
        int x0, y0, gw, gh;
        EmbeddedImages_DebugFontGlyph(code, &x0, &y0, &gw, &gh);
        for (int col = 0; col < kGlyphColumns; ++col) {
            for (int row = 0; row < kGlyphRows; ++row) {
                if (!(design[col] & (1u << row))) continue;
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        int px = x0 + col * kScale + dx, py = y0 + row * kScale + dy;
                        pixels[static_cast<size_t>(py) * w + px] = 0xFFFFFFFFu;
                    }
                }
            }
        }
    }
    return DDS_WriteA8R8G8B8(w, h, pixels.data());
}

std::vector<uint8_t> BuildTable() {
    std::vector<std::vector<uint8_t>> images(kEmbeddedImageCount);
    for (int s = 0; s < kEmbeddedImageParticleShapeCount; ++s) {
        images[kEmbeddedImageFirstParticleShape + s] = MakeParticleShape(s);
    }
    images[kEmbeddedImageDebugFont] = MakeFontPage();

    size_t headerBytes = 4 + sizeof(EmbeddedImageEntry) * kEmbeddedImageCount;
    size_t total = headerBytes;
    for (const auto& image : images) total += image.size();
    std::vector<uint8_t> table(total);
    PutU32(table, 0, kEmbeddedImageCount);
    size_t offset = headerBytes;
    for (int i = 0; i < kEmbeddedImageCount; ++i) {
        PutU32(table, 4 + 8 * i, static_cast<uint32_t>(images[i].size()));
        PutU32(table, 8 + 8 * i, static_cast<uint32_t>(offset));
        if (!images[i].empty()) std::memcpy(table.data() + offset, images[i].data(), images[i].size());
        offset += images[i].size();
    }
    return table;
}

int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::vector<uint8_t> DDS_WriteA8R8G8B8(int32_t width, int32_t height, const uint32_t* pixels) {
    size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<uint8_t> out(kDdsHeaderBytes + pixelBytes, 0);
    PutU32(out, 0, kDdsMagic);
    PutU32(out, 4, 124);  // header size
    PutU32(out, 8, kDdsdCaps | kDdsdHeight | kDdsdWidth | kDdsdPitch | kDdsdPixelFormat);
    PutU32(out, 12, static_cast<uint32_t>(height));
    PutU32(out, 16, static_cast<uint32_t>(width));
    PutU32(out, 20, static_cast<uint32_t>(width) * 4);  // pitch
    // depth, mip-map count and 11 reserved words stay 0 (24..75)
    PutU32(out, 76, 32);  // pixel format size
    PutU32(out, 80, kDdpfRgb | kDdpfAlphaPixels);
    PutU32(out, 84, 0);  // no FourCC
    PutU32(out, 88, 32);  // bits per pixel
    PutU32(out, 92, 0x00FF0000u);
    PutU32(out, 96, 0x0000FF00u);
    PutU32(out, 100, 0x000000FFu);
    PutU32(out, 104, 0xFF000000u);
    PutU32(out, 108, kDdsCapsTexture);
    // caps 2..4 and the last reserved word stay 0 (112..127)
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        PutU32(out, kDdsHeaderBytes + 4 * i, pixels[i]);  // little-endian: B, G, R, A
    }
    return out;
}

bool EmbeddedImages_DebugFontGlyph(int32_t code, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (code < kDebugFontFirstCode || code > kDebugFontLastCode) return false;
    int cell = code - kDebugFontFirstCode;
    int columns = kDebugFontPageWidth / kCell;
    if (x) *x = (cell % columns) * kCell + kGlyphX;
    if (y) *y = (cell / columns) * kCell + kGlyphY;
    if (width) *width = kGlyphColumns * kScale;
    if (height) *height = kGlyphRows * kScale;
    return true;
}

const void* EmbeddedImages_BuiltInTable() {
    static const std::vector<uint8_t> table = BuildTable();
    return table.data();
}

void EmbeddedImages_Register(const void* table) {
    auto* t = static_cast<const uint8_t*>(table);
    int64_t total = 0;
    if (t != nullptr) {
        int32_t count = ReadI32(t);
        for (int32_t i = 0; i < count; ++i) total += ReadI32(t + 4 + 8 * i);
    }
    g_totalSize.store(total);
    g_table.store(t);
}

void EmbeddedImages_RegisterBuiltIn() { EmbeddedImages_Register(EmbeddedImages_BuiltInTable()); }

const void* EmbeddedImages_Table() { return g_table.load(); }

int32_t EmbeddedImages_Count() {
    const uint8_t* t = g_table.load();
    return t != nullptr ? ReadI32(t) : 0;
}

int64_t EmbeddedImages_TotalSize() { return g_totalSize.load(); }

const uint8_t* EmbeddedImage_Data(int32_t index) {
    const uint8_t* t = g_table.load();
    if (t == nullptr || index < 0 || index >= ReadI32(t)) return nullptr;
    if (ReadI32(t + 4 + 8 * index) <= 0) return nullptr;
    return t + ReadI32(t + 8 + 8 * index);
}

int32_t EmbeddedImage_Size(int32_t index) {
    const uint8_t* t = g_table.load();
    if (t == nullptr || index < 0 || index >= ReadI32(t)) return 0;
    int32_t size = ReadI32(t + 4 + 8 * index);
    return size > 0 ? size : 0;
}
