// The game's shaders: read from the package's shader chunk, compiled from
// their GLSL ES text pair through the device, selected by scripts, fed the
// script's uniforms and the engine's built-in ones (the five matrices, the
// lights, the lighting flag and the base-texture sampler).
#pragma once

#include <cstdint>

#include "Host/GLES/GfxDevice.h"

class PackageReader;

// One uniform of a compiled program: the vertex and fragment programs are
// linked into one, so every uniform is listed once.
struct ShaderConstantDesc {
    char name[64];
    int32_t location;
    int32_t columns, rows;
    int32_t elements;
    bool integer;
    int32_t samplerUnit;  // -1 for uniforms that are not samplers
};

struct ShaderRecord {
    int32_t index;
    const char* name;          // in the package
    int32_t kind;
    const char* sources[8];    // four (vertex, fragment) pairs; null when none
    const char* blobs[4];
    const char* further[2];
    uint32_t blobSizes[4];
    char* error;               // owned; null when the shader compiled
    uint8_t errorStage;        // 0 vertex program, 1 fragment program
    int32_t attributeCount;
    const char** attributeNames;  // owned array of texts in the package
    gfx::ProgramHandle program;   // 0 when not compiled
    ShaderConstantDesc* constants;  // owned
    int32_t constantCount;
    int32_t baseTextureSampler;
    int32_t matrices, lightsDirection, lightsPosRange, lightsColour, ambientColour, lightingEnabled;
};

extern ShaderRecord** g_Shaders;
extern int32_t g_ShaderCount;
extern ShaderRecord* g_CurrentShader;

// Reads the chunk body and compiles every shader (with a device).
bool Shader_LoadAll(PackageReader& r, uint64_t body, uint64_t length);
void Shader_FreeAll();
ShaderRecord* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_FindByName(const char* name);
bool CompileShader(ShaderRecord* record);

void SetShader(ShaderRecord* record);
void Shader_SetPending(ShaderRecord* record);
ShaderRecord* Shader_Pending();
bool Shader_ApplyPending();
void Shader_Apply();

// -1 when absent or not compiled; a leading "_" is tried first.
int32_t FindShaderUniform(const ShaderRecord* record, const char* name);
int32_t FindShaderSampler(const ShaderRecord* record, const char* name);

// On the current shader; nothing without one or for an index outside its
// uniforms. Counts never run past the uniform's own elements.
void SetShaderUniformF(int32_t index, int32_t n, const float* values);
void SetShaderUniformI(int32_t index, int32_t n, const int32_t* values);
void SetShaderUniformFArray(int32_t index, int32_t count, const float* values);
void SetShaderUniformIArray(int32_t index, int32_t count, const int32_t* values);
void SetShaderMatrixConstant(int32_t index, int32_t n, const float* matrices);
// The matrices uploaded again after a change of any of them.
void Shader_MatricesChanged();
