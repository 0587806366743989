#include "Files/Graphics/DrawState.h"

uint32_t g_DrawColour = 0xFF000000u;
int32_t g_DrawAlpha = 255;
uint8_t g_CornerIdEnabled = 0;
