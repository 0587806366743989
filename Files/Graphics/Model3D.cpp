/*
 * Keeps 3D models as lists of drawing commands and turns them into vertex lists that can be drawn
 * again cheaply. Model_* functions look up a model by id and pass the call on. The first draw with
 * a given texture replays the commands with g_ModelRecorder set, which collects the primitives
 * into a new GraphicsRecorder; later draws with that texture reuse it and at most swap its colour.
 * Device buffers are built from the recorder's vertices when it is drawn and can be dropped and
 * rebuilt. Models are saved as text, one line per command.
 */
#include "Files/Graphics/Model3D.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Prim3D.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/MemoryStream.h"
#include "Host/GLES/GfxDevice.h"
#include "Platform/MemoryManager.h"

namespace {

// Indexed by model id. A destroyed model leaves a null slot, which Model_Create fills again;
// g_ModelCount counts slots, empty ones included.
CModel3D** g_Models = nullptr;
int32_t g_ModelCount = 0;
int32_t g_ModelCapacity = 0;

constexpr int32_t kModelFileVersion = 100;

// Where a command kind keeps integers among its ten values (-1: none).
struct IntegerSlots {
    int32_t colour, closed, steps;
};
// Replay, AppendLine and LoadText must agree on which member of the value union is live. A new
// command kind with integer arguments needs an entry here, or its integers would be saved and
// loaded as floats.
IntegerSlots IntegersOf(int32_t kind) {
    switch (kind) {
        case kModelVertexColour: return {3, -1, -1};
        case kModelVertexTextureColour: return {5, -1, -1};
        case kModelVertexNormalColour: return {6, -1, -1};
        case kModelVertexNormalTextureColour: return {8, -1, -1};
        case kModelCylinder:
        case kModelCone: return {-1, 8, 9};
        case kModelEllipsoid: return {-1, -1, 8};
        default: return {-1, -1, -1};
    }
}
bool IsInteger(int32_t kind, int32_t slot) {
    IntegerSlots s = IntegersOf(kind);
    // Slots run from 0 to 9, so the -1 of an absent integer matches none of them. For a cylinder,
    // slots 8 and 9 are integers and slot 7 is a float.
    return slot == s.colour || slot == s.closed || slot == s.steps;
}

// ---- recorder lists ----

void Reserve(RecorderList& l, int32_t n) {
    // A positive n makes room for n more vertices; a negative n trims the block to the vertices
    // held.
    if (n == 0) return;
    if (n < 0) {
        // Exactly the vertices held, before they go to the device.
        auto* exact = static_cast<VertexPosNormalColourTex*>(
            MEM_ALLOC(sizeof(VertexPosNormalColourTex) * size_t(l.count > 0 ? l.count : 1)));
        if (l.count > 0) std::memcpy(exact, l.vertices, sizeof(VertexPosNormalColourTex) * size_t(l.count));
        MEM_FREE(l.vertices);
        l.vertices = exact;
        l.capacity = l.count;
        return;
    }
    if (l.capacity < l.count + n) {
        // The first reservation takes exactly n, later ones double: adding one vertex at a time
        // gives capacities 1, 2, 4, 8.
        int64_t capacity = l.capacity ? l.capacity : n;
        while (capacity < l.count + n) capacity *= 2;
        l.vertices = static_cast<VertexPosNormalColourTex*>(
            MEM_REALLOC(l.vertices, sizeof(VertexPosNormalColourTex) * size_t(capacity)));
        l.capacity = int32_t(capacity);
    }
}

void Push(RecorderList& l, const VertexPosNormalColourTex& a) {
    Reserve(l, 1);
    l.vertices[l.count++] = a;
}

// Drops just the device copy. The vertices stay in memory, so DrawList can build the buffer again.
void ReleaseList(RecorderList& l) {
    ReleaseVertexBufferObject(&l.device);
}

void FreeList(RecorderList& l) {
    // The device buffer goes first, because the reset below overwrites its handle. The emptied
    // list can be filled again.
    ReleaseList(l);
    MEM_FREE(l.vertices);
    l = RecorderList{};
}

void DrawList(RecorderList& l, int32_t kind, TexturePage* page) {
    // Without a device there is nothing to draw into (and no buffer to make).
    if (l.count < 1 || !g_D3DDevice) return;
    // The buffer is made once and then reused, so code that changes vertices has to release it, as
    // GraphicsRecorderReplaceColour does.
    if (!l.device.handle) {
        Reserve(l, -1);
        CreateD3DVertexBuffer(&l.device, gfx::kFvfPosNormalColourTex, l.count, 0);
        if (!l.device.handle) return;
        UploadVertexBuffer(&l.device, l.vertices, int64_t(l.count) * 36);
    }
    SubmitVertexBuffer(kind, l.count, page, &l.device);
}

// Appends text; the model file is small, one line per command.
void AppendLine(std::string& out, const Model3DCommand& c) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "%d", c.kind);
    out.append(line, size_t(n));
    for (int32_t k = 0; k < 10; ++k) {
        // Integers are written in the same form as floats: a step count of 24 becomes 24.0000.
        // Four decimals are kept, so 0.00004 is saved as 0.0000.
        double v = IsInteger(c.kind, k) ? double(c.values[k].i) : double(c.values[k].f);
        n = std::snprintf(line, sizeof line, " %10.4f", v);
        out.append(line, size_t(n));
    }
    out += '\n';
}

}  // namespace

// ---- the recorder ----

void GraphicsRecorderAddPrimitive(GraphicsRecorder* r, int32_t kind, int32_t count,
                                  const VertexPosNormalColourTex* v) {
    if (!r || !v || count < 1) return;
    // Strips and fans are unrolled into plain lists, so primitives recorded separately can share
    // one buffer and one draw call without being joined to each other.
    switch (kind) {
        case gfx::kTriangleList:
            for (int32_t k = 0; k < count; ++k) Push(r->triangles, v[k]);
            break;
        case gfx::kTriangleStrip:
            // Every other triangle is turned round so all keep one winding.
            for (int32_t k = 0; k + 2 < count; ++k) {
                // Four vertices give the triangles 0 1 2 and 3 2 1. Fewer than three give nothing.
                bool even = k % 2 == 0;
                Push(r->triangles, even ? v[k] : v[k + 2]);
                Push(r->triangles, v[k + 1]);
                Push(r->triangles, even ? v[k + 2] : v[k]);
            }
            break;
        case gfx::kTriangleFan:
            // Vertex 0 is shared by the whole fan: five vertices give 0 1 2, 0 2 3 and 0 3 4, nine
            // vertices in the list.
            for (int32_t k = 0; k + 2 < count; ++k) {
                Push(r->triangles, v[0]);
                Push(r->triangles, v[k + 1]);
                Push(r->triangles, v[k + 2]);
            }
            break;
        case gfx::kLineList:
            for (int32_t k = 0; k < count; ++k) Push(r->lines, v[k]);
            break;
        case gfx::kLineStrip:
            // Inner vertices are stored twice, as the end of one segment and the start of the
            // next: four vertices give three segments, six entries.
            for (int32_t k = 0; k + 1 < count; ++k) {
                Push(r->lines, v[k]);
                Push(r->lines, v[k + 1]);
            }
            break;
        // Point lists come here, and so does a kind not named above.
        default:
            for (int32_t k = 0; k < count; ++k) Push(r->points, v[k]);
            break;
    }
}

// Swaps the baked draw colour without replaying the commands. Vertices are matched by value
// against the old colour, so those recorded with a different colour keep it.
void GraphicsRecorderReplaceColour(GraphicsRecorder* r, uint32_t colour) {
    if (!r || (r->colour & 1)) return;
    // Bit 0 marks a recorder that took no draw colour, so a real colour must have it clear.
    colour &= ~1u;
    for (RecorderList* l : {&r->triangles, &r->lines, &r->points})
        for (int32_t k = 0; k < l->count; ++k)
            if (l->vertices[k].colour == r->colour) l->vertices[k].colour = colour;
    // The device buffers still hold the old colours; the next draw uploads the changed vertices.
    // The new colour is remembered so that the next swap finds them.
    GraphicsRecorderReleaseBuffers(r);
    r->colour = colour;
}

void GraphicsRecorderReleaseBuffers(GraphicsRecorder* r) {
    if (!r) return;
    ReleaseList(r->triangles);
    ReleaseList(r->lines);
    ReleaseList(r->points);
}

// Empties the lists but frees neither the recorder itself nor its links; CModel3D::Clear does
// that.
void GraphicsRecorderFree(GraphicsRecorder* r) {
    if (!r) return;
    FreeList(r->triangles);
    FreeList(r->lines);
    FreeList(r->points);
}

void GraphicsRecorderDraw(GraphicsRecorder* r, float x, float y, float z) {
    if (!r) return;
    // Geometry batched so far belongs to the present world matrix, so it is flushed before the
    // matrix changes.
    FlushBatch();
    // The model moves by (x, y, z) before the current world transform acts.
    Matrix saved, moved, t;
    GetMatrix(2, saved);
    Matrix_SetTranslation(t, x, y, z);
    Matrix_Multiply(moved, t, saved);
    SetMatrix(2, moved);
    GR_MarkViewBoundsDirty();
    // Repeat is forced on for the model and put back afterwards, as is the world matrix, so the
    // caller's state survives the draw.
    bool repeat = GR_GetTextureRepeat();
    GR_SetTextureRepeat(true);
    FlushBatch();
    // Looked up on every draw from the stored texture value, so the recorder holds no page pointer
    // that could go stale.
    TexturePage* page = Texture_PageOfValue(r->texture);
    DrawList(r->triangles, gfx::kTriangleList, page);
    DrawList(r->lines, gfx::kLineList, page);
    DrawList(r->points, gfx::kPointList, page);
    GR_SetTextureRepeat(repeat);
    SetMatrix(2, saved);
    GR_MarkViewBoundsDirty();
}

// ---- the model ----

CModel3D::~CModel3D() { Clear(); }

// Stores a copy, with the kind argument replacing the one inside values. Recorders already made
// are not touched: a texture the model was drawn with keeps its recorded shape until Clear.
void CModel3D::AddCommand(int32_t kind, const Model3DCommand& values) {
    if (m_count == m_capacity) {
        int32_t capacity = m_capacity ? m_capacity * 2 : 32;
        // The array holds pointers, so growing it from 32 to 64 moves no command, and pointers
        // obtained from Command stay valid until Clear.
        m_commands = static_cast<Model3DCommand**>(MEM_REALLOC(m_commands, sizeof(Model3DCommand*) * size_t(capacity)));
        m_capacity = capacity;
    }
    auto* c = static_cast<Model3DCommand*>(MEM_ALLOC(sizeof(Model3DCommand)));
    *c = values;
    c->kind = kind;
    m_commands[m_count++] = c;
}

// Drops the commands and the recorders made from them together, and leaves an empty model that can
// be filled again. The destructor and Load both rely on it.
void CModel3D::Clear() {
    for (int32_t i = 0; i < m_count; ++i) MEM_FREE(m_commands[i]);
    MEM_FREE(m_commands);
    m_commands = nullptr;
    m_count = m_capacity = 0;
    for (GraphicsRecorder* r = m_head; r;) {
        // Read before the recorder is freed, since the link lies inside it.
        GraphicsRecorder* next = r->next;
        GraphicsRecorderFree(r);
        MEM_FREE(r);
        r = next;
    }
    m_head = m_tail = nullptr;
    m_recorderCount = 0;
}

// The commands store no texture; the one given to Draw is put into each begin and shape. That is
// why a separate recorder is needed per texture.
void CModel3D::Replay(int64_t texture) const {
    for (int32_t i = 0; i < m_count; ++i) {
        const Model3DCommand& c = *m_commands[i];
        auto f = [&c](int k) { return c.values[k].f; };
        auto n = [&c](int k) { return c.values[k].i; };
        switch (c.kind) {
            // The primitive kind is kept as a float, since IntegersOf lists no integer for this
            // command, so it is rounded back here.
            case kModelBegin: D3D_PrimitiveBegin(int32_t(std::lround(f(0))), texture); break;
            case kModelEnd: D3D_PrimitiveEnd(); break;
            case kModelVertex: D3D_Vertex(f(0), f(1), f(2)); break;
            case kModelVertexColour: D3D_VertexColour(f(0), f(1), f(2), n(3), f(4)); break;
            case kModelVertexTexture: D3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
            case kModelVertexTextureColour: D3D_VertexTextureColour(f(0), f(1), f(2), f(3), f(4), n(5), f(6)); break;
            case kModelVertexNormal: D3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
            case kModelVertexNormalColour:
                D3D_VertexNormalColour(f(0), f(1), f(2), f(3), f(4), f(5), n(6), f(7));
                break;
            case kModelVertexNormalTexture:
                D3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
                break;
            case kModelVertexNormalTextureColour:
                D3D_VertexNormalTextureColour(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), n(8), f(9));
                break;
            case kModelBlock: D3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            case kModelCylinder:
                D3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
                break;
            case kModelCone:
                D3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8) != 0, n(9));
                break;
            case kModelEllipsoid: D3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), n(8)); break;
            case kModelWall: D3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            case kModelFloor: D3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            default: break;
        }
    }
}

void CModel3D::Draw(float x, float y, float z, int64_t texture) {
    // Clears the flag bit, so 0xFFFFFFFF is compared and stored as 0xFFFFFFFE.
    uint32_t drawColour = g_DrawColour & ~1u;
    GraphicsRecorder* r = m_head;
    while (r && r->texture != texture) r = r->next;
    if (r) {
        // Comparing first keeps the device buffers alive while the draw colour stays the same.
        if (!(r->colour & 1) && r->colour != drawColour) GraphicsRecorderReplaceColour(r, drawColour);
    } else {
        r = static_cast<GraphicsRecorder*>(MEM_ALLOC_CLEAR(sizeof(GraphicsRecorder)));
        r->colour = drawColour;
        r->texture = texture;
        r->previous = m_tail;
        (m_tail ? m_tail->next : m_head) = r;
        m_tail = r;
        ++m_recorderCount;
        // The shapes flush the batch; a primitive the game left open is kept.
        g_ModelRecorder = r;
        Replay(texture);
        g_ModelRecorder = nullptr;
        bool tookDrawColour = false;
        // Looks for a command that brings no colour of its own, such as a plain vertex or a shape;
        // one is enough to make the recording depend on the draw colour.
        for (int32_t i = 0; i < m_count && !tookDrawColour; ++i) {
            int32_t k = m_commands[i]->kind;
            tookDrawColour = k != kModelBegin && k != kModelEnd && k != kModelVertexColour &&
                             k != kModelVertexTextureColour && k != kModelVertexNormalColour &&
                             k != kModelVertexNormalTextureColour;
        }
        // A model made of kModelVertexColour commands between begin and end lands here: its
        // colours are fixed, and later draws skip the swap.
        if (!tookDrawColour) r->colour = 1;
    }
    GraphicsRecorderDraw(r, x, y, z);
}

// The text is the version, the command count and then one line per command, the order in which
// LoadText reads it back.
bool CModel3D::Save(const char* path) const {
    std::string text = std::to_string(kModelFileVersion) + "\n" + std::to_string(m_count) + "\n";
    for (int32_t i = 0; i < m_count; ++i) AppendLine(text, *m_commands[i]);
    return LoadSave_WriteFile(path, text.data(), int32_t(text.size()));
}

bool CModel3D::LoadText(const char* text, int64_t size) {
    int64_t at = 0;
    // The next line, or false at the end: lines end at LF, CR or NUL, and
    // line ends before a line are skipped.
    std::string line;
    // Because line ends are skipped as a run, CR LF counts as one break and blank lines vanish.
    auto next = [&]() {
        while (at < size && (text[at] == '\n' || text[at] == '\r' || text[at] == '\0')) ++at;
        if (at >= size) return false;
        int64_t start = at;
        while (at < size && text[at] != '\n' && text[at] != '\r' && text[at] != '\0') ++at;
        line.assign(text + start, size_t(at - start));
        return true;
    };
    // The whole line has to match, so even a trailing space after the version refuses the file. A
    // file with nothing after the version loads as an empty model.
    if (!next() || line != std::to_string(kModelFileVersion)) return false;
    if (!next()) return true;
    long count = std::atol(line.c_str());
    // Values missing from a line keep those of the line before.
    int kind = 0;
    float v[10] = {};
    // The count is trusted only as far as lines are present.
    for (long i = 0; i < count && next(); ++i) {
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &kind, &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9]);
        // A skipped line still uses up one of the count, and the values read from it remain as
        // defaults for the next line.
        if (kind < kModelBegin || kind > kModelFloor) continue;
        Model3DCommand c{};
        for (int32_t k = 0; k < 10; ++k) {
            // The range test comes before rounding, because converting a NaN or a number beyond
            // int32_t is not defined. Such a value leaves the slot at 0 from the initialiser:
            // 4294967295 loads as 0.
            if (!IsInteger(kind, k)) c.values[k].f = v[k];
            else if (std::isfinite(v[k]) && std::fabs(v[k]) < 2147483648.0f) c.values[k].i = int32_t(std::lround(v[k]));
        }
        AddCommand(kind, c);
    }
    return true;
}

bool CModel3D::Load(const char* name) {
    // The old content goes before the file is opened, so a failed load leaves an empty model.
    Clear();
    CStream file;
    if (!file.LoadFromFile(name)) return false;
    return LoadText(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
}

// ---- the table ----

int32_t Model_Create() {
    // Takes the lowest empty slot: with ids 0, 1 and 2 in use and 1 destroyed, the next model gets
    // 1 again. An id kept after its model was destroyed may therefore name another one.
    int32_t slot = 0;
    while (slot < g_ModelCount && g_Models[slot]) ++slot;
    if (slot == g_ModelCount) {
        if (g_ModelCount == g_ModelCapacity) {
            g_ModelCapacity += 16;
            g_Models = static_cast<CModel3D**>(MEM_REALLOC(g_Models, sizeof(CModel3D*) * size_t(g_ModelCapacity)));
        }
        ++g_ModelCount;
    }
    g_Models[slot] = MEM_NEW(CModel3D);
    return slot;
}

// Gives null for an id out of range and for an emptied slot alike; the functions below depend on
// this to ignore such ids.
CModel3D* Model_Get(int32_t id) { return id >= 0 && id < g_ModelCount ? g_Models[id] : nullptr; }

void Model_Destroy(int32_t id) {
    if (CModel3D* m = Model_Get(id)) {
        MEM_DELETE(m);
        // Marks the slot as free for Model_Create and makes a second destroy of the same id do
        // nothing.
        g_Models[id] = nullptr;
    }
}

void Model_Clear(int32_t id) {
    if (CModel3D* m = Model_Get(id)) m->Clear();
}
void Model_Draw(int32_t id, float x, float y, float z, int64_t texture) {
    if (CModel3D* m = Model_Get(id)) m->Draw(x, y, z, texture);
}
bool Model_Save(int32_t id, const char* path) {
    CModel3D* m = Model_Get(id);
    return m && m->Save(path);
}
bool Model_Load(int32_t id, const char* name) {
    CModel3D* m = Model_Get(id);
    return m && m->Load(name);
}
void Model_Add(int32_t id, int32_t kind, const Model3DCommand& values) {
    if (CModel3D* m = Model_Get(id)) m->AddCommand(kind, values);
}

void Model_FreeAll() {
    // Models go before the table that holds their pointers. The counters are reset with it, so
    // Model_Create can start a new table from id 0.
    for (int32_t i = 0; i < g_ModelCount; ++i) Model_Destroy(i);
    MEM_FREE(g_Models);
    g_Models = nullptr;
    g_ModelCount = g_ModelCapacity = 0;
}
