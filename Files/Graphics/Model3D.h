// 3D models: lists of drawing commands recorded by the d3d_model_*
// builtins, saved to and loaded from a text file, and drawn by replaying
// them through the 3D primitives into a GraphicsRecorder, one per texture
// the model is drawn with. A recorder flattens strips and fans into
// triangle, line and point lists held in static device buffers made on the
// first draw.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/VertexBatcher.h"

struct Model3DCommand {
    int32_t kind;  // 0..15
    union {
        float f;
        int32_t i;
    } values[10];
};

enum Model3DKind : int32_t {
    kModelBegin = 0, kModelEnd = 1, kModelVertex = 2, kModelVertexColour = 3, kModelVertexTexture = 4,
    kModelVertexTextureColour = 5, kModelVertexNormal = 6, kModelVertexNormalColour = 7,
    kModelVertexNormalTexture = 8, kModelVertexNormalTextureColour = 9, kModelBlock = 10, kModelCylinder = 11,
    kModelCone = 12, kModelEllipsoid = 13, kModelWall = 14, kModelFloor = 15,
};

// One class of primitive of a recorder: its vertices and, after the first
// draw, the static device buffer holding them.
struct RecorderList {
    VertexPosNormalColourTex* vertices;
    VertexBatchBuffer device;
    int32_t count;
    int32_t capacity;
};

struct GraphicsRecorder {
    GraphicsRecorder* next;
    GraphicsRecorder* previous;
    uint32_t colour;   // the baked draw colour (bit 0 clear); 1 when none was taken
    int64_t texture;   // the texture argument it was recorded for
    RecorderList triangles, lines, points;
};

class CModel3D {
public:
    ~CModel3D();
    void AddCommand(int32_t kind, const Model3DCommand& values);
    void Clear();
    void Draw(float x, float y, float z, int64_t texture);
    // Save writes the named file into the save area; Load reads the named
    // file from the save area, else from beside the game, and answers
    // false for a file of another kind.
    bool Save(const char* name) const;
    bool Load(const char* name);
    int32_t CommandCount() const { return m_count; }
    const Model3DCommand* Command(int32_t i) const { return i >= 0 && i < m_count ? m_commands[i] : nullptr; }
    int32_t RecorderCount() const { return m_recorderCount; }

private:
    void Replay(int64_t texture) const;
    bool LoadText(const char* text, int64_t size);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Model3DCommand** m_commands = nullptr;
    GraphicsRecorder* m_head = nullptr;
    GraphicsRecorder* m_tail = nullptr;
    int32_t m_recorderCount = 0;
};

void GraphicsRecorderAddPrimitive(GraphicsRecorder* recorder, int32_t kind, int32_t count,
                                  const VertexPosNormalColourTex* vertices);
void GraphicsRecorderReplaceColour(GraphicsRecorder* recorder, uint32_t colour);
void GraphicsRecorderReleaseBuffers(GraphicsRecorder* recorder);
void GraphicsRecorderFree(GraphicsRecorder* recorder);
void GraphicsRecorderDraw(GraphicsRecorder* recorder, float x, float y, float z);

int32_t Model_Create();
CModel3D* Model_Get(int32_t id);
void Model_Destroy(int32_t id);
void Model_Clear(int32_t id);
void Model_Draw(int32_t id, float x, float y, float z, int64_t texture);
bool Model_Save(int32_t id, const char* path);
bool Model_Load(int32_t id, const char* name);
// Adds a command to the model; ids out of range or empty are ignored.
void Model_Add(int32_t id, int32_t kind, const Model3DCommand& values);
// Program end: every model goes.
void Model_FreeAll();
