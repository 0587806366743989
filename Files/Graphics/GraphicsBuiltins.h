// The graphics group's own families (display, screen saving, textures, the
// corner-id switch, vector-sprite anti-aliasing) and the array result that
// builtin files share.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Files/Code/RValue.h"

// The vector-sprite drawer's anti-aliasing switch and level (0..1).
extern bool g_SwfAAEnabled;
extern float g_SwfAALevel;

// The result becomes a new one-row array of these reals.
void ReturnRealArray(RValue& result, std::initializer_list<double> values);

// The texture value (a texture id or a page-entry address) of a background
// or font; false when it does not exist. The background and font tables
// install theirs; until then every lookup finds nothing.
using ResourceTextureLookup = bool (*)(int32_t index, int64_t* textureValue);
void Texture_SetBackgroundLookup(ResourceTextureLookup lookup);
void Texture_SetFontLookup(ResourceTextureLookup lookup);

void RegisterDisplayFunctions();
void RegisterScreenSaveFunctions();
void RegisterTextureFunctions();
void RegisterCornerIdFunctions();
void RegisterSwfAAFunctions();
