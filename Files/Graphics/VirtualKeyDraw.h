// The on-screen virtual keys that a game has shown, drawn each frame after
// the step as white rectangles over everything, in window pixels mapped
// from the GUI layer's size.
#pragma once

void IO_DrawVirtualKeys();
