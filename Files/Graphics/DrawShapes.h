// 2D shapes written straight into the vertex batch (AllocVerts) on no
// texture page: points, lines, wide lines, triangles, rectangles, circles
// and ellipses at the circle precision, rounded rectangles, arrows, bevelled
// buttons and health bars. Coordinates are room units; colours taking a
// `colour` argument are script colours 0x00BBGGRR combined with the draw
// alpha, the others use the draw colour (DrawState.h) as it stands.
//
// Points, lines and the outlines and far edges of filled boxes are shifted
// by g_PrimitiveOffset, so a filled rectangle (0, 0, 10, 10) covers the
// pixels 0..10 in both axes and its outline runs through them too. Line
// strips and fans (every outline, wide lines, rounded rectangles and filled
// coloured rectangles) end a batch; points, lines and filled triangles,
// plain rectangles and ellipses of one vertex size share one.
#pragma once

#include <cstdint>

void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, int32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2);
// Zero-length wide lines draw nothing.
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                         int32_t c3, bool outline);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Colours at the top-left, top-right, bottom-right and bottom-left corners.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, int32_t centre, int32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerW, float cornerH, int32_t centre,
                          int32_t edge, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100 (clamped); direction 0 left to right, 1 right to left,
// 2 top to bottom, 3 bottom to top. The middle colour is what draw_healthbar
// passes: Colour_Merge(minimum, maximum, 0.5).
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder);
// The health bar's mix: per channel the nearest integer (halfway to even).
int32_t Draw_HealthbarMix(int32_t c1, int32_t c2, double t);

// A multiple of 4 in 4..64; 24 after start-up.
void Draw_SetCirclePrecision(int32_t precision);
int32_t Draw_GetCirclePrecision();
// Precision 24; the runner calls it while it initialises its globals.
void Draw_ResetCirclePrecision();
