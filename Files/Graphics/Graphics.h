// The renderer's front door: what the runner's start-up, frame loop and
// shutdown call, in the order they call it.
//
//   start-up:  GR_D3D_Init(Window_GetHandle(), width, height, option flags)
//              (makes the GL ES device on the window, empties the texture
//              table and installs the package's texture maker, so the
//              TXTR chunk read afterwards makes real textures);
//              after the chunk walk, TexturePageEntry_RegisterPackage()
//              (script texture values may then name the package's entries)
//   frame:     GR_D3D_StartFrame(); ...drawing...; GR_D3D_EndFrame(true)
//              (a frame that leaves render targets pushed returns to the
//              window's target at its end)
//   resize:    g_PendingBackbufferWidth/Height from the window's size
//              message or window_set_size, then GR_ResetDisplay() when the
//              change falls due (the window takes the size there too)
//   shutdown:  GR_D3D_Shutdown(), then Texture_FreeAll()
#pragma once

#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/Graphics_Texture.h"
