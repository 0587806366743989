// What sprite drawing shares with the other drawers of images.
#pragma once

// Degrees into the radians the quad writers take, through the
// single-precision value of pi as every image draw converts them.
float Sprite_DegreesToRadians(float degrees);
