// The shapes of a vector sprite: items (shapes made of pre-triangulated
// meshes with solid, gradient or bitmap fills, and embedded bitmaps) and a
// timeline of frames whose objects place items with a transform, a colour
// transform, a depth and a clip depth. Read from a package record or a
// ".qbs" file by one checked reader; drawn by VectorRender.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Matrix.h"

class PackageReader;
struct TexturePage;

// Shape coordinates, matrices and offsets are in twentieths of a pixel.
constexpr float g_VectorScale = 0.05f;

enum VectorItemType : int32_t { VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };
enum VectorFillType : int32_t { VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum VectorGradientKind : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct VectorPoint {
    float x, y;
};

struct VectorGradientStop {
    int32_t ratio;    // 0..255
    uint32_t colour;  // ARGB
};

struct VectorFill {
    int32_t type = 0;  // VectorFillType; anything else is an empty fill
    uint32_t colour = 0;  // solid: ARGB
    // Gradient and bitmap fills map shape positions through this matrix
    // (a, c, tx in the first column, b, d, ty in the second).
    Matrix matrix{};
    int32_t gradientKind = 0;
    std::vector<VectorGradientStop> stops;
    int32_t mode = 0;         // bitmap: 0 and 2 repeat, 1 and 3 clamp
    int32_t bitmapId = 0;     // bitmap: the id the fill names
    int32_t bitmapItem = -1;  // bitmap: the earlier item with that id, -1 none
    int32_t texture = -1;     // gradient: its texture
    TexturePage* page = nullptr;
};

// Triangles and edges are 16-bit indices into the vertex array of their
// part; a fringe vector belongs to the vertex of the same index.
struct VectorMesh {
    int32_t fill = -1;  // index into the group's fills, -1 none
    int32_t line = -1;  // index into the group's line colours, -1 none
    std::vector<VectorPoint> fillVertices;
    std::vector<uint16_t> fillTriangles;  // three per triangle
    std::vector<VectorPoint> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges;  // two per edge
    std::vector<VectorPoint> fillVectors;
    std::vector<uint16_t> lineEdges;
    std::vector<VectorPoint> lineVectors;
};

struct VectorStyleGroup {
    std::vector<VectorFill> fills;
    std::vector<uint32_t> lineColours;  // ARGB
    std::vector<VectorMesh> meshes;
};

struct VectorItem {
    int32_t type = 0;  // VectorItemType; anything else is an empty item
    int32_t id = 0;
    // Shape.
    float bounds[4] = {};
    std::vector<VectorStyleGroup> groups;
    // Bitmap: its texture, and what the reader found for making it.
    int32_t format = 0;
    int32_t width = 0, height = 0;
    int32_t texture = -1;
    TexturePage* page = nullptr;
    const uint8_t* parts[3] = {};
    uint32_t partSizes[3] = {};
};

struct VectorObject {
    bool present = false;
    int32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha; 256 = unchanged
    int32_t add[4] = {};                          // red, green, blue, alpha
    float bounds[4] = {};                         // left, right, top, bottom in pixels
    Matrix matrix{};
};

struct VectorFrame {
    float bounds[4] = {};  // left, right, top, bottom in pixels
    std::vector<VectorObject> objects;
};

// A run-length mask as the data holds it (inside the bytes read; valid
// only while they are).
struct VectorMaskBytes {
    const uint8_t* bytes;
    uint32_t length;
};

struct VectorData {
    int32_t version = 4;
    const uint8_t* sharedImage = nullptr;  // JPEG tables of format 0 bitmaps (inside the bytes read)
    uint32_t sharedImageSize = 0;
    std::vector<VectorItem> items;
    float left = 0, right = 0, top = 0, bottom = 0;  // in pixels
    std::vector<VectorFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<VectorMaskBytes> masks;
};

// Reads the vector data at `at` through the reader, checking every count,
// length and index against the bytes and arrays it refers to; false (with
// the reader's message) for data that does not hold together. Makes no
// textures.
bool VectorData_Read(PackageReader& r, uint64_t at, VectorData& out);

// The textures of every gradient fill and bitmap item (a bitmap that does
// not decode stays without one); afterwards the data no longer refers to
// the bytes it was read from.
void VectorData_CreateTextures(VectorData& data);
// Releases every texture the data made.
void VectorData_FreeTextures(VectorData& data);

// The ARGB colour of the gradient at position 0..255.
uint32_t VectorGradient_Sample(const VectorFill& fill, int32_t position);
int32_t VectorGradient_CreateTexture(const VectorFill& fill);
// A decoded embedded bitmap as a texture id, -1 when it does not decode.
int32_t VectorFill_CreateTexture(const VectorItem& item, const uint8_t* sharedImage, uint32_t sharedImageSize,
                                 int32_t& width, int32_t& height);

// a mod b kept in [0, b) (a itself when b <= 0): where tiling starts.
float VectorSprite_WrapOffset(float a, float b);

// A float cut toward zero into an int; NaN gives 0 and values beyond the
// range of an int give its ends.
int32_t Vector_CutToInt(float value);
