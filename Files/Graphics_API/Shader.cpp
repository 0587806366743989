/*
 * Loads shader records from the package, compiles their GLSL sources and feeds uniforms to the
 * shader in use. Shader_LoadAll reads and compiles each record; a compiled program has its
 * uniforms listed and its built-in ones looked up by name. Choosing a shader only marks it as
 * pending; Shader_Apply draws the waiting vertices, switches program and sends the matrices,
 * lights and ambient colour. The uniform setters take an index into the current shader's constants
 * and ignore one that does not fit, so -1 for "not found" can be passed straight on.
 */
#include "Files/Graphics_API/Shader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Constants.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics_API/DeviceLights.h"
#include "Files/Graphics_API/DeviceMatrices.h"
#include "Files/Graphics_API/GraphicsDevice.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Graphics_API/VertexBatcher.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

ShaderRecord** g_Shaders = nullptr;
int32_t g_ShaderCount = 0;
ShaderRecord* g_CurrentShader = nullptr;

namespace {

ShaderRecord* s_pending = nullptr;
// True only while the pending shader differs from the current one.
bool s_applyPending = false;

constexpr int32_t kMaxConstants = 256;
constexpr int32_t kMaxAttributes = 16;

char* CopyText(const char* text) {
    size_t n = std::strlen(text);
    char* out = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(out, text, n + 1);
    return out;
}

// Takes partly read records too. The name, source texts and blobs are not released here; the
// record does not own them.
void FreeRecord(ShaderRecord* s) {
    if (!s) return;
    if (s->program && g_D3DDevice) g_D3DDevice->ReleaseProgram(s->program);
    MEM_FREE(s->constants);
    MEM_FREE(s->error);
    MEM_FREE(s->attributeNames);
    MEM_FREE(s);
}

// The first source pair that is GLSL ES: the vertex text writes gl_Position
// and the fragment text is not empty. The HLSL pairs cannot be compiled here.
int32_t GlslPair(const ShaderRecord* s) {
    for (int32_t pair = 0; pair < 4; ++pair) {
        const char* v = s->sources[2 * pair];
        const char* f = s->sources[2 * pair + 1];
        if (v && f && *f && std::strstr(v, "gl_Position")) return pair;
    }
    return -1;
}

// The device's vertex inputs by what an attribute's name says it carries;
// anything else takes the locations after the built-in ones.
int32_t AttributeLocation(const char* name, int32_t& next) {
    // Matching is by case-sensitive substring and the first hit wins. "in_Colour0" gets 1, while
    // "in_Weight" matches nothing and takes next, which starts at 4. Once the locations run out
    // the answer is -1 and CompileShader leaves the attribute unbound.
    auto has = [name](const char* part) { return std::strstr(name, part) != nullptr; };
    if (has("Position")) return 0;
    if (has("Colour") || has("Color")) return 1;
    if (has("Texture") || has("TexCoord") || has("UV")) return 2;
    if (has("Normal")) return 3;
    return next < gfx::kMaxVertexElements ? next++ : -1;
}

// An entry holds the name offset at 0, the kind at 4, eight source offsets from 8, the attribute
// count at 40 and the attribute name offsets from 44. A blob list may follow.
bool ReadEntry(PackageReader& r, uint64_t at, int32_t index, ShaderRecord*& out) {
    uint32_t nameOffset = 0, kind = 0, count = 0;
    const char* name = nullptr;
    if (!r.U32(at, nameOffset, "a shader entry") || !r.CString(nameOffset, name, "the name of a shader") ||
        !r.U32(at + 4, kind, "a shader entry"))
        return false;
    ShaderRecord* s = static_cast<ShaderRecord*>(MEM_ALLOC_CLEAR(sizeof(ShaderRecord)));
    // Handed out before the remaining reads, so that on failure the caller can free the
    // half-filled record.
    out = s;
    s->index = index;
    s->name = name;
    s->kind = int32_t(kind & 0x7FFFFFFFu);
    s->baseTextureSampler = -1;
    // -1 means "not in the program"; the uniform setters skip it.
    s->matrices = s->lightsDirection = s->lightsPosRange = s->lightsColour = s->ambientColour = s->lightingEnabled = -1;
    for (int i = 0; i < 8; ++i) {
        uint32_t text = 0;
        if (!r.U32(at + 8 + 4 * uint64_t(i), text, "a shader entry") ||
            !r.OptionalCString(text, s->sources[i], "a shader's source text"))
            return false;
    }
    if (!r.U32(at + 40, count, "a shader entry")) return false;
    if (count > kMaxAttributes) return r.Fail("the shader \"%s\" names %u vertex attributes", name, count);
    if (!r.Need(at + 44, 4 * uint64_t(count), "a shader's attribute names")) return false;
    s->attributeCount = int32_t(count);
    // One spare element keeps the allocation from being empty when there are no attributes.
    s->attributeNames = static_cast<const char**>(MEM_ALLOC_CLEAR(sizeof(const char*) * (count + 1)));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t text = 0;
        if (!r.U32(at + 44 + 4 * uint64_t(i), text, "a shader's attribute names") ||
            !r.CString(text, s->attributeNames[i], "a shader's attribute name"))
            return false;
    }
    // The top bit of the kind word says that a blob list follows and is masked out of s->kind:
    // 0x80000001 is kind 1 with a list.
    if ((kind & 0x80000000u) == 0) return true;
    // The list starts right after the attribute names; with three of them that is at + 56.
    uint64_t p = at + 44 + 4 * uint64_t(count);
    uint32_t version = 0;
    if (!r.U32(p, version, "a shader's blob list")) return false;
    p += 4;
    if (version >= 1) {
        for (int i = 0; i < 4; ++i, p += 8) {
            uint32_t blob = 0, size = 0;
            if (!r.U32(p, blob, "a shader's blob list") || !r.U32(p + 4, size, "a shader's blob list")) return false;
            if (blob && !r.Need(blob, size, "a shader blob")) return false;
            // Points into the package's own data, so that data must outlive the record.
            s->blobs[i] = blob ? reinterpret_cast<const char*>(r.Data() + blob) : nullptr;
            s->blobSizes[i] = size;
        }
    }
    if (version >= 2) {
        // Each slot is 8 bytes wide, but only its first word is read.
        for (int i = 0; i < 2; ++i, p += 8) {
            uint32_t blob = 0;
            if (!r.U32(p, blob, "a shader's blob list") || (blob && !r.Need(blob, 1, "a shader blob"))) return false;
            s->further[i] = blob ? reinterpret_cast<const char*>(r.Data() + blob) : nullptr;
        }
    }
    return true;
}

void Append(ShaderRecord* s) {
    // The array may move here, so a pointer into it must not be kept across an Append; the records
    // themselves stay where they are.
    g_Shaders = static_cast<ShaderRecord**>(MEM_REALLOC(g_Shaders, sizeof(ShaderRecord*) * size_t(g_ShaderCount + 1)));
    g_Shaders[g_ShaderCount++] = s;
}

void ResolveBuiltins(ShaderRecord* s) {
    s->baseTextureSampler = FindShaderSampler(s, "cl_BaseTexture");
    s->matrices = FindShaderUniform(s, "cl_Matrices");
    s->lightsDirection = FindShaderUniform(s, "cl_Lights_Direction");
    s->lightsPosRange = FindShaderUniform(s, "cl_Lights_PosRange");
    s->lightsColour = FindShaderUniform(s, "cl_Lights_Colour");
    s->ambientColour = FindShaderUniform(s, "cl_AmbientColour");
    s->lightingEnabled = FindShaderUniform(s, "cl_LightingEnabled");
}

// Every sampler gets its own texture stage, in the order the program lists
// them, set once while the program is in use.
void DescribeUniforms(ShaderRecord* s) {
    gfx::UniformInfo* info = static_cast<gfx::UniformInfo*>(MEM_ALLOC_CLEAR(sizeof(gfx::UniformInfo) * kMaxConstants));
    // Uniforms beyond kMaxConstants are not listed and so cannot be found or set.
    int32_t n = std::min(g_D3DDevice->ProgramUniforms(s->program, info, kMaxConstants), kMaxConstants);
    s->constants = static_cast<ShaderConstantDesc*>(MEM_ALLOC_CLEAR(sizeof(ShaderConstantDesc) * size_t(n + 1)));
    s->constantCount = n;
    int32_t unit = 0;
    // Uniform values go to the program in use, so this one is selected while its samplers are
    // given their stages; the current shader's program is put back at the end.
    g_D3DDevice->UseProgram(s->program);
    for (int32_t i = 0; i < n; ++i) {
        ShaderConstantDesc& d = s->constants[i];
        gfx::UniformShape shape = gfx::DescribeUniformType(info[i].type);
        std::memcpy(d.name, info[i].name, sizeof d.name);
        d.name[sizeof d.name - 1] = 0;
        d.location = info[i].location;
        d.columns = shape.columns;
        d.rows = shape.rows;
        d.integer = shape.integer;
        d.elements = std::max(info[i].size, 1);
        // Stays -1 for whatever is not a sampler, which is how the setters tell plain values from
        // samplers.
        d.samplerUnit = -1;
        if (shape.sampler && unit < gfx::kMaxTextureStages) {
            d.samplerUnit = unit++;
            g_D3DDevice->SetUniformInts(d.location, 1, 1, &d.samplerUnit);
        }
    }
    g_D3DDevice->UseProgram(g_CurrentShader ? g_CurrentShader->program : 0);
    MEM_FREE(info);
}

// Looks only in the current shader, so an index found in one shader must not be used while another
// is current.
const ShaderConstantDesc* Constant(int32_t index) {
    ShaderRecord* s = g_CurrentShader;
    if (!s || !s->program || !g_D3DDevice || index < 0 || index >= s->constantCount) return nullptr;
    return &s->constants[index];
}

// values: elements x columns x rows floats, packed.
void UploadFloats(const ShaderConstantDesc& d, int32_t elements, const float* values) {
    if (d.integer) {
        int32_t n = elements * d.columns * d.rows;
        int32_t* ints = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(n)));
        // A script's float, or an int that came through a float (2^31 - 1
        // rounds up to 2^31), is held to the int range.
        for (int32_t i = 0; i < n; ++i) ints[i] = Real_ClampToInt32(double(values[i]));
        g_D3DDevice->SetUniformInts(d.location, d.columns, elements, ints);
        MEM_FREE(ints);
        return;
    }
    int32_t components = d.rows == 1 ? d.columns : d.columns * d.rows;
    g_D3DDevice->SetUniformFloats(d.location, components, elements, values);
}

// count values into whole elements of the uniform, the last one padded with
// zeros; never more elements than the uniform has.
void UploadArray(const ShaderConstantDesc& d, int32_t count, const float* values) {
    int32_t per = d.columns * d.rows;
    // Six floats for a four-component uniform of 8 elements give (6 + 3) / 4 = 2 elements; the
    // buffer holds 8 floats and the last two stay 0.
    int32_t elements = std::min((count + per - 1) / per, d.elements);
    if (elements < 1) return;
    float* buffer = static_cast<float*>(MEM_ALLOC_CLEAR(sizeof(float) * size_t(elements * per)));
    std::memcpy(buffer, values, sizeof(float) * size_t(std::min(count, elements * per)));
    UploadFloats(d, elements, buffer);
    MEM_FREE(buffer);
}

void ReportCompileError(ShaderRecord* s, const char* format, const char* text) {
    g_OutputConsole.Output(format, s->name, text);
}

}  // namespace

void Shader_FreeAll() {
    // The program is taken out of use before FreeRecord releases it.
    if (g_CurrentShader && g_D3DDevice) g_D3DDevice->UseProgram(0);
    g_CurrentShader = s_pending = nullptr;
    s_applyPending = false;
    g_BaseTextureStage = 0;
    for (int32_t i = 0; i < g_ShaderCount; ++i) FreeRecord(g_Shaders[i]);
    MEM_FREE(g_Shaders);
    g_Shaders = nullptr;
    g_ShaderCount = 0;
}

bool Shader_LoadAll(PackageReader& r, uint64_t body, uint64_t length) {
    Shader_FreeAll();
    Code_Constant_SetFinder(ConstantResource::Shader, Shader_FindByName);
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!r.OffsetTable(body, length, count, entries, "the shader chunk")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!r.U32(entries + 4 * uint64_t(i), at, "a shader offset")) break;
        // An empty table slot is skipped without leaving a gap: offsets A, 0, B give shaders 0 and
        // 1.
        if (at == 0) continue;
        ShaderRecord* s = nullptr;
        if (!ReadEntry(r, at, g_ShaderCount, s)) {
            FreeRecord(s);
            break;
        }
        Append(s);
        // A shader that fails to compile does not fail the load. Its record stays, with an error
        // that SetShader reports on use. Here the message is filled in for cases where
        // CompileShader left none, such as no GLSL pair.
        if (!CompileShader(s) && !s->error) {
            g_OutputConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   s->name);
            s->error = CopyText("Invalid shader");
        }
    }
    // The reader's own state decides the outcome, so after a read error the shaders already loaded
    // are dropped as well.
    if (r.Ok()) return true;
    Shader_FreeAll();
    return false;
}

ShaderRecord* Shader_Get(int32_t index) { return Shader_Exists(index) ? g_Shaders[index] : nullptr; }
bool Shader_Exists(int32_t index) { return index >= 0 && index < g_ShaderCount && g_Shaders[index]; }

// With duplicate names the lowest index wins; -1 means none.
int32_t Shader_FindByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_ShaderCount; ++i)
        if (g_Shaders[i] && std::strcmp(g_Shaders[i]->name, name) == 0) return i;
    return -1;
}

bool CompileShader(ShaderRecord* s) {
    if (!s || !g_D3DDevice) return false;
    int32_t pair = GlslPair(s);
    if (pair < 0) return false;
    const char* locationNames[kMaxAttributes];
    int32_t locations[kMaxAttributes];
    // Locations 0 to 3 belong to the built-in inputs, so other attributes start at 4.
    int32_t next = 4, bound = 0;
    for (int32_t i = 0; i < s->attributeCount && i < kMaxAttributes; ++i) {
        int32_t at = AttributeLocation(s->attributeNames[i], next);
        if (at < 0) continue;
        locationNames[bound] = s->attributeNames[i];
        locations[bound++] = at;
    }
    char error[1024];
    gfx::ProgramHandle program = g_D3DDevice->CompileProgram(s->sources[2 * pair], s->sources[2 * pair + 1],
                                                             locationNames, locations, bound, error, sizeof error);
    if (!program) {
        s->errorStage = uint8_t(g_D3DDevice->LastCompileFailedStage() == 1 ? 1 : 0);
        s->error = CopyText(error[0] ? error : "D3DXCompile failed - result\n");
        ReportCompileError(s, s->errorStage ? "Error in fragment shader \"%s\"\n\n %s\n" : "Error in vertex shader \"%s\":\n\n %s\n",
                           s->error);
        return false;
    }
    // The program must be set first: DescribeUniforms queries it, and ResolveBuiltins searches the
    // list that call builds.
    s->program = program;
    DescribeUniforms(s);
    ResolveBuiltins(s);
    return true;
}

void SetShader(ShaderRecord* s) {
    if (!g_D3DDevice) return;
    if (s && s->error) {
        ScriptError_SetShaderContext(s->name, s->errorStage == 1);
        ReportScriptError(s->error, true);
        ScriptError_SetShaderContext(nullptr, false);
    }
    // A null shader or one with an error selects program 0.
    g_D3DDevice->UseProgram(s && !s->error ? s->program : 0);
}

void Shader_SetPending(ShaderRecord* s) {
    s_pending = s;
    // Choosing the current shader again cancels a waiting switch: with A current, setting B and
    // then A leaves nothing to apply, so no batch is broken.
    s_applyPending = s_pending != g_CurrentShader;
}
ShaderRecord* Shader_Pending() { return s_pending; }

bool Shader_ApplyPending() {
    if (!s_applyPending) return false;
    Shader_Apply();
    return true;
}

void Shader_Apply() {
    // Must precede the change of g_CurrentShader, since the waiting vertices belong to the old
    // shader.
    FlushBatch();
    g_CurrentShader = s_pending;
    s_applyPending = false;
    // The program has to be in use before the uniforms below are sent.
    SetShader(g_CurrentShader);
    ShaderRecord* s = g_CurrentShader;
    if (!s || !s->program) {
        g_BaseTextureStage = 0;
        return;
    }
    SetShaderMatrixConstant(s->matrices, 5, &g_Matrices[0].m[0][0]);
    g_BaseTextureStage = s->baseTextureSampler;
    const uint32_t a = uint32_t(g_AmbientColour);
    // Components run from the lowest byte up: 0xFF804020 gives about 0.125, 0.251, 0.502 and 1.0.
    const float ambient[4] = {float(a & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                              float((a >> 16) & 0xFF) / 255.0f, float((a >> 24) & 0xFF) / 255.0f};
    SetShaderUniformFArray(s->ambientColour, 4, ambient);
    SetShaderUniformFArray(s->lightsDirection, 32, g_LightDirection);
    float colours[32];
    // Each light has four floats, so light 2 covers 8 to 11. A light whose enabled value is 0 is
    // sent with a colour of zeros.
    for (int i = 0; i < 32; ++i) colours[i] = g_LightColour[i] * g_LightEnabled[i / 4];
    SetShaderUniformFArray(s->lightsColour, 32, colours);
    SetShaderUniformFArray(s->lightsPosRange, 32, g_LightPosRange);
    // Reads the queued state, so a lighting change not yet flushed already counts.
    const int32_t lighting = g_RenderStateCache.GetState(RS_LIGHTING) ? 1 : 0;
    SetShaderUniformI(s->lightingEnabled, 1, &lighting);
}

namespace {
int32_t FindConstant(const ShaderRecord* s, const char* name, bool sampler) {
    if (!s || !s->program || !name) return -1;
    char underscored[70];
    std::snprintf(underscored, sizeof underscored, "_%s", name);
    // The whole list is searched for the name with a leading underscore first, and only then for
    // the name as given. For a sampler the result is its texture stage, not its index.
    for (const char* wanted : {static_cast<const char*>(underscored), name})
        for (int32_t i = 0; i < s->constantCount; ++i)
            if (std::strcmp(s->constants[i].name, wanted) == 0) return sampler ? s->constants[i].samplerUnit : i;
    return -1;
}
}  // namespace

int32_t FindShaderUniform(const ShaderRecord* s, const char* name) { return FindConstant(s, name, false); }
int32_t FindShaderSampler(const ShaderRecord* s, const char* name) { return FindConstant(s, name, true); }

void SetShaderUniformF(int32_t index, int32_t n, const float* values) {
    const ShaderConstantDesc* d = Constant(index);
    if (!d || d->samplerUnit >= 0) return;
    // One register: the first n values, the rest 0, cut to what the uniform holds.
    float reg[16] = {};
    // At most four values are taken, but the register has 16 floats because UploadFloats reads a
    // full element, and a 4 x 4 matrix needs 16.
    for (int32_t i = 0; i < n && i < 4; ++i) reg[i] = values[i];
    UploadFloats(*d, 1, reg);
}

void SetShaderUniformI(int32_t index, int32_t n, const int32_t* values) {
    float reg[4] = {};
    for (int32_t i = 0; i < n && i < 4; ++i) reg[i] = float(values[i]);
    const ShaderConstantDesc* d = Constant(index);
    if (!d || d->samplerUnit >= 0) return;
    // Integer uniforms get the ints directly; by way of a float, 16777217 would arrive as
    // 16777216.
    if (d->integer) {
        int32_t ints[4] = {};
        for (int32_t i = 0; i < n && i < 4; ++i) ints[i] = values[i];
        g_D3DDevice->SetUniformInts(d->location, d->columns, 1, ints);
        return;
    }
    SetShaderUniformF(index, n, reg);
}

void SetShaderUniformFArray(int32_t index, int32_t count, const float* values) {
    const ShaderConstantDesc* d = Constant(index);
    if (!d || d->samplerUnit >= 0 || count < 1) return;
    UploadArray(*d, count, values);
}

void SetShaderUniformIArray(int32_t index, int32_t count, const int32_t* values) {
    const ShaderConstantDesc* d = Constant(index);
    if (!d || d->samplerUnit >= 0 || count < 1) return;
    float* asFloats = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(count)));
    for (int32_t i = 0; i < count; ++i) asFloats[i] = float(values[i]);
    // For an integer uniform, UploadFloats turns the floats back into ints.
    UploadArray(*d, count, asFloats);
    MEM_FREE(asFloats);
}

void SetShaderMatrixConstant(int32_t index, int32_t n, const float* matrices) {
    const ShaderConstantDesc* d = Constant(index);
    // Only 4 x 4 uniforms are accepted. The count is cut to the declared elements, so a program
    // declaring two matrices gets the first two of five.
    if (!d || d->columns != 4 || d->rows != 4 || n < 1) return;
    // Row-major matrices reach GL as its column-major transpose, which is
    // what a program multiplying matrix x vector expects.
    g_D3DDevice->SetUniformFloats(d->location, 16, std::min(n, d->elements), matrices);
}

// Sends the matrices again to the shader already in use; one selected later gets them from
// Shader_Apply.
void Shader_MatricesChanged() {
    if (g_CurrentShader) SetShaderMatrixConstant(g_CurrentShader->matrices, 5, &g_Matrices[0].m[0][0]);
}
