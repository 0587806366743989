// The shader builtins: selecting a shader, its uniforms and samplers, and
// the texture stages a shader samples.
#pragma once

void RegisterShaderFunctions();
