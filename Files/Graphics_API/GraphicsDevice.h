// The device the renderer draws through (null before graphics start-up and
// after shutdown). Every renderer file reaches the GPU only through it.
#pragma once

#include "Host/GLES/GfxDevice.h"

extern gfx::IGfxDevice* g_D3DDevice;
