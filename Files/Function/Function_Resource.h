// The resource family's groups that drive scripts, paths, timelines,
// objects and rooms, and the asset lookups by name. The family registers
// its groups in this order: sprites, backgrounds, sounds, fonts, scripts
// (then script_execute), paths, timelines, objects, rooms, assets.
#pragma once

void RegisterSpriteResourceFunctions();
// font_exists .. font_delete, after the sounds.
void RegisterFontResourceFunctions();
void RegisterScriptResourceFunctions();
void RegisterPathFunctions();
void RegisterTimelineFunctions();
void RegisterObjectFunctions();
void RegisterRoomResourceFunctions();
void RegisterAssetFunctions();
