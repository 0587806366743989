// The built-in GLSL ES programs that stand in for the fixed-function stages:
// texture modulation, alpha test and fog, driven by uniforms.
#pragma once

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
constexpr int kFixedVariants = 8;

extern const char* const kFixedVertexShader;
extern const char* const kFixedFragmentShader;

}  // namespace gfx
