// The script fronts of 2D drawing: the pixel read-back, the draw colour and
// alpha, the colour helpers, the render states, the shapes and the user
// primitive. Each registrar enters its family in the graphics group, in
// the order the builtin ids follow.
#pragma once

void RegisterDrawPixelFunctions();
void RegisterDrawColourFunctions();
void RegisterColourFunctions();
void RegisterRenderStateFunctions();
void RegisterDrawShapeFunctions();
void RegisterUserPrimitiveFunctions();
