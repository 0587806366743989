// The sprite and background drawing builtins of the graphics group:
// draw_self and the draw_sprite and draw_background families.
#pragma once

void RegisterSpriteDrawFunctions();
