// The image "splash.png" beside the game package, shown letter-boxed over
// the whole window for the first frames of a windowed start.
#pragma once

#include <cstdint>

bool HasSplashScreen();
// Draws the image into the open frame (frame 0 or more); the file is read
// and its texture made once, on first use. -1 frees what was kept.
void DrawSplashScreen(int32_t frame);
// Five frames of the image, each presented, with interpolation on.
void ShowSplashScreen();
