// The built-in GLSL ES programs that stand in for the fixed-function stages:
// texture modulation, alpha test and fog, driven by uniforms.
#pragma once

#include <string>

namespace gfx {

// Attribute locations every vertex layout binds.
constexpr int kAttribPosition = 0;
constexpr int kAttribColour = 1;
constexpr int kAttribTexCoord = 2;
constexpr int kAttribNormal = 3;

// Program variants by the stages they run.
constexpr int kVariantLighting = 1;
constexpr int kVariantFog = 2;
constexpr int kVariantAlphaTest = 4;
// The texture's colour alone, not modulated by the vertex colour.
constexpr int kVariantTextureOnly = 8;
// Flat shading: one colour over each primitive, from its provoking vertex
// (GL ES knows only the last vertex as that).
constexpr int kVariantFlat = 16;
constexpr int kFixedVariants = 32;

extern const char* const kFixedVertexShader;

// A game's vertex program reads the colour through this attribute, bound to
// the colour location, in place of the name it declared.
constexpr const char* kRawColourAttribute = "cl_RawColour";
// A game's vertex program made to write GL's clip space (y mirrored, depth
// stretched, as the built-in program does) by running its main and then
// converting gl_Position; the attribute named colourName (null: none) is
// read through kRawColourAttribute with the bytes B, G, R, A put in order.
std::string AdaptVertexProgram(const char* text, const char* colourName);
extern const char* const kFixedFragmentShader;

}  // namespace gfx
