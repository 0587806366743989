// The shader_ builtins and the texture-stage builtins that go with them.
// Argument misuse is reported as a non-fatal error and the builtin answers
// -1; uniform setters on a bad handle or without a shader do nothing.
#include "Files/Graphics/ShaderBuiltins.h"

#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/Shader.h"
#include "Files/Graphics_API/TexturePage.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Platform/MemoryManager.h"

namespace {

// Gives every handler the signature the registration table needs; the two instance arguments stay
// unnamed because no shader builtin uses them.
#define SHADER_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

constexpr const char* kIllegalType = "Illegal argument type";
constexpr const char* kIllegalHandle = "Illegal shader handle";
constexpr const char* kIllegalArrayCount = "Illegal array count";

// Booleans count as numbers; strings, arrays and pointers do not.
bool IsNumber(const RValue& v) {
    switch (v.Kind()) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: return true;
        default: return false;
    }
}
// An array value with a null pointer does not count, so FirstRow can follow the pointer without a
// further test.
bool IsArray(const RValue& v) { return v.Kind() == VALUE_ARRAY && v.val.arr; }

// Returns void so that handlers can report and leave in one statement; functions returning a
// pointer add ", nullptr" after the call.
void Fail(const char* message) { ReportScriptError(message, false); }

// The handle argument of shader_set and shader_is_compiled: a count of one,
// a number, and a shader that exists.
ShaderRecord* HandleArgument(int argc, RValue* args, bool allowNone, bool& none) {
    // A null result has two meanings: none is true when -1 asked for no shader, and false when the
    // argument was refused and already reported.
    none = false;
    if (argc != 1) return Fail("shader_set: Illegal argument count"), nullptr;
    if (!IsNumber(args[0])) return Fail(kIllegalType), nullptr;
    int32_t h = QBGetInt32(args, 0);
    if (allowNone && h == -1) {
        none = true;
        return nullptr;
    }
    if (!Shader_Exists(h)) return Fail(kIllegalHandle), nullptr;
    return Shader_Get(h);
}

// Uniform setters draw what was batched with the old values first, and a
// shader selected earlier this frame takes effect before its uniforms change.
void BeforeUniformChange() {
    // The order matters: the flush draws the waiting vertices with the old state before the
    // pending shader is applied.
    FlushBatch();
    Shader_ApplyPending();
}

SHADER_BUILTIN(F_ShaderSet) {
    // The answer is set to -1 before any check, so every early return already has its result. The
    // handlers below do the same.
    RValue_InitReal(&result, -1);
    bool none = false;
    ShaderRecord* s = HandleArgument(argc, args, true, none);
    // Only a refused argument stops here. For -1, s is null and none is true, and the null goes on
    // as the pending shader, which selects none.
    if (!s && !none) return;
    if (s != Shader_Pending()) Shader_SetPending(s);
    Shader_ApplyPending();
}

SHADER_BUILTIN(F_ShaderReset) {
    RValue_InitReal(&result, -1);
    (void)args;
    if (argc != 0) return Fail("shader_set: Illegal argument count");
    // What was batched under the current shader is drawn before that shader is dropped.
    FlushBatch();
    Shader_SetPending(nullptr);
    Shader_ApplyPending();
}

SHADER_BUILTIN(F_ShaderIsCompiled) {
    RValue_InitReal(&result, -1);
    bool none = false;
    ShaderRecord* s = HandleArgument(argc, args, false, none);
    // Three answers are possible: 1 for a shader without an error, 0 for one with an error, and
    // the -1 set above when the argument was refused.
    if (s) RValue_InitReal(&result, s->error ? 0 : 1);
}

// Shared body of the uniform and sampler lookups, which differ only in the count message and the
// table searched. On success the -1 is replaced by whatever the lookup returns.
void FindByName(RValue& result, int argc, RValue* args, const char* countMessage, bool sampler) {
    RValue_InitReal(&result, -1);
    if (argc != 2) return Fail(countMessage);
    if (!IsNumber(args[0]) || args[1].Kind() != VALUE_STRING) return Fail(kIllegalType);
    ShaderRecord* s = Shader_Get(QBGetInt32(args, 0));
    if (!s) return Fail(kIllegalHandle);
    const char* name = QBGetString(args, 1);
    RValue_InitReal(&result, sampler ? FindShaderSampler(s, name) : FindShaderUniform(s, name));
}
SHADER_BUILTIN(F_ShaderGetUniform) {
    FindByName(result, argc, args, "shader_get_uniform: Illegal argument count", false);
}
SHADER_BUILTIN(F_ShaderGetSamplerIndex) {
    FindByName(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

// Includes argument 0, the uniform handle, so the setters need no separate check for it.
bool AllNumbers(int argc, RValue* args) {
    for (int i = 0; i < argc; ++i)
        if (!IsNumber(args[i])) return false;
    return true;
}

SHADER_BUILTIN(F_ShaderSetUniformI) {
    RValue_InitReal(&result, -1);
    // One handle and one to four values, which is also what the values array can hold.
    if (argc < 2 || argc > 5) return Fail("shader_set_uniform_i: Illegal argument count");
    if (!AllNumbers(argc, args)) return Fail(kIllegalType);
    // Comes after the checks, so a refused call neither flushes the batch nor applies a shader.
    BeforeUniformChange();
    int32_t values[4] = {};
    // Shifts the values down past the handle: with argc 4, arguments 1 to 3 land in values[0] to
    // values[2] and the count passed on is 3.
    for (int i = 1; i < argc; ++i) values[i - 1] = QBGetInt32(args, i);
    SetShaderUniformI(QBGetInt32(args, 0), argc - 1, values);
}

SHADER_BUILTIN(F_ShaderSetUniformF) {
    RValue_InitReal(&result, -1);
    if (argc < 2 || argc > 5) return Fail("shader_set_uniform_f: Illegal argument count");
    if (!AllNumbers(argc, args)) return Fail(kIllegalType);
    BeforeUniformChange();
    float values[4] = {};
    for (int i = 1; i < argc; ++i) values[i - 1] = QBGetFloat(args, i);
    SetShaderUniformF(QBGetInt32(args, 0), argc - 1, values);
}

// The first row of the array argument, or null (with the error reported).
const ArrayRow* FirstRow(int argc, RValue* args) {
    if (argc < 2 || !IsNumber(args[0]) || !IsArray(args[1])) return Fail(kIllegalType), nullptr;
    // Done here for all the array setters, which therefore don't call it themselves. An empty
    // array is refused only after this point.
    BeforeUniformChange();
    const RefArray* a = args[1].val.arr;
    if (a->rowCount < 1 || !a->rows || a->rows[0].length < 1) return Fail(kIllegalArrayCount), nullptr;
    // Points into the script's array and is not a copy, so it serves only for the length of the
    // call.
    return &a->rows[0];
}

// Array values as floats (non-numbers read as 0); the caller frees.
float* RowFloats(const ArrayRow& row, int32_t n) {
    // n must not exceed the row's length; the matrix setter passes less when the row has values
    // left over.
    float* out = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(n)));
    for (int32_t i = 0; i < n; ++i) out[i] = IsNumber(row.items[i]) ? QBGetFloat(row.items, i) : 0.0f;
    return out;
}

SHADER_BUILTIN(F_ShaderSetUniformFArray) {
    RValue_InitReal(&result, -1);
    const ArrayRow* row = FirstRow(argc, args);
    if (!row) return;
    // The whole row is sent, and its length is the count the uniform gets.
    float* values = RowFloats(*row, row->length);
    SetShaderUniformFArray(QBGetInt32(args, 0), row->length, values);
    MEM_FREE(values);
}

SHADER_BUILTIN(F_ShaderSetUniformIArray) {
    RValue_InitReal(&result, -1);
    const ArrayRow* row = FirstRow(argc, args);
    if (!row) return;
    int32_t* values = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(row->length)));
    // As in RowFloats, an item that is not a number becomes 0, so the later items keep their
    // positions.
    for (int32_t i = 0; i < row->length; ++i) values[i] = IsNumber(row->items[i]) ? QBGetInt32(row->items, i) : 0;
    SetShaderUniformIArray(QBGetInt32(args, 0), row->length, values);
    MEM_FREE(values);
}

// The script passes only the uniform handle; the matrix sent is the world matrix in force at the
// time of the call.
SHADER_BUILTIN(F_ShaderSetUniformMatrix) {
    RValue_InitReal(&result, -1);
    if (argc < 1 || !IsNumber(args[0])) return Fail(kIllegalType);
    BeforeUniformChange();
    Matrix world;
    GetMatrix(MATRIX_WORLD, world);
    SetShaderMatrixConstant(QBGetInt32(args, 0), 1, &world.m[0][0]);
}

SHADER_BUILTIN(F_ShaderSetUniformMatrixArray) {
    RValue_InitReal(&result, -1);
    if (argc != 2) return Fail("shader_set_uniform_matrix: Illegal argument count");
    const ArrayRow* row = FirstRow(argc, args);
    if (!row) return;
    if (row->length < 16) return Fail(kIllegalArrayCount);
    // Only whole matrices are sent: a row of 35 values gives 2 matrices from the first 32, and the
    // last 3 are ignored.
    int32_t n = row->length / 16;
    float* values = RowFloats(*row, n * 16);
    SetShaderMatrixConstant(QBGetInt32(args, 0), n, values);
    MEM_FREE(values);
}

SHADER_BUILTIN(F_ShadersAreSupported) {
    (void)args;
    RValue_InitReal(&result, -1);
    if (argc != 0) return Fail("shaders_are_supported: Illegal argument count");
    // A GL ES 3 device runs every program the package's GLSL ES texts hold.
    RValue_InitReal(&result, g_D3DDevice ? 1 : 0);
}

// A texture value may be a number or a pointer, the latter being how a texture page entry can
// arrive.
bool IsTextureValue(const RValue& v) { return IsNumber(v) || v.Kind() == VALUE_PTR; }

SHADER_BUILTIN(F_TextureSetStage) {
    RValue_InitReal(&result, -1);
    if (argc != 2) return Fail("texture_set_stage: Illegal argument count");
    if (!IsNumber(args[0]) || !IsTextureValue(args[1])) return Fail(kIllegalType);
    int32_t stage = QBGetInt32(args, 0);
    // A stage outside 0 to 8 is ignored without an error, and before anything is flushed.
    if (stage < 0 || stage > 8) return;
    // Vertices already batched were meant for the texture now bound, so they are drawn before the
    // stage changes.
    FlushBatch();
    // Both forms become one 64-bit value, so that a single lookup decides whether it is a texture
    // id or an entry.
    int64_t value = args[1].Kind() == VALUE_PTR ? int64_t(intptr_t(args[1].val.ptr)) : QBGetInt64(args, 1);
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    if (!Texture_ResolveValue(value, id, entry)) {
        // -1 and texture ids that are not valid unbind the stage; any other
        // value names no texture and changes nothing.
        if (value == -1 || (value >= 0 && value < g_TextureCount)) SetTexture(stage, nullptr);
        return;
    }
    // For an entry the whole page is bound, not just the entry's rectangle.
    if (entry) id = entry->texture;
    if (!Texture_Exists(id)) return;
    SetTexture(stage, Texture_Get(id));
}

// 1 / the page side of a texture value; 1 when it names no valid texture.
double Texel(int argc, RValue* args, bool width) {
    if (argc < 1 || !IsTextureValue(args[0])) return 1.0;
    int64_t value = args[0].Kind() == VALUE_PTR ? int64_t(intptr_t(args[0].val.ptr)) : QBGetInt64(args, 0);
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    if (!Texture_ResolveValue(value, id, entry)) return 1.0;
    if (entry) id = entry->texture;
    TexturePage* page = Texture_Exists(id) ? Texture_Get(id) : nullptr;
    if (!page) return 1.0;
    // Measured on the page even when the value is an entry: a page 512 wide gives 1 / 512 =
    // 0.001953125.
    return 1.0 / double(width ? TexturePage_Width(page) : TexturePage_Height(page));
}
SHADER_BUILTIN(F_TextureGetTexelWidth) { RValue_InitReal(&result, Texel(argc, args, true)); }
SHADER_BUILTIN(F_TextureGetTexelHeight) { RValue_InitReal(&result, Texel(argc, args, false)); }

// One row of the table below: script name, handler and argument count, where -1 leaves the count
// to the handler.
struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// Variable counts are checked by the handlers. shader_reset takes no
// argument: registered with one, the code verifier would refuse every call.
constexpr Registration kShaders[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

void RegisterShaderFunctions() {
    // A new builtin needs only a row in kShaders to be registered here.
    for (const Registration& r : kShaders) Function_Add(r.name, r.handler, r.argumentCount, false);
}
