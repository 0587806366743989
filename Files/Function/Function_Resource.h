// The resource family's groups that drive scripts, paths, timelines,
// objects and rooms, and the asset lookups by name. The family registers
// its groups in this order: sprites, backgrounds, sounds, fonts, scripts
// (then script_execute), paths, timelines, objects, rooms, assets.
#pragma once

#include <cstdint>

// Makes the device texture of a sprite frame's or background's texture
// value (a texture id or a page entry; -1 is none) now, where textures are
// made on demand.
void Resource_PrefetchTexture(int64_t value);

class CInstance;
struct RValue;
// The handler of the resource builtins kept only by name (adding or
// replacing from another resource of the kind): logs "unsupported
// function" and answers -1.
void Resource_Unsupported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void RegisterSpriteResourceFunctions();
void RegisterBackgroundResourceFunctions();
// font_exists .. font_delete, after the sounds.
void RegisterFontResourceFunctions();
void RegisterScriptResourceFunctions();
void RegisterPathFunctions();
void RegisterTimelineFunctions();
void RegisterObjectFunctions();
void RegisterRoomResourceFunctions();
void RegisterAssetFunctions();
