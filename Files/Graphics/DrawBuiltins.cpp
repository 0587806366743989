/*
 * Turns script calls for 2D drawing into calls on the drawing, render state and colour modules. A
 * handler reads its arguments by position through the object that ARGS sets up, passes them on,
 * and puts any number meant for the script into result with RValue_InitReal. Nothing mutable is
 * kept here: the draw colour, alpha, view, render states and open primitive live in the modules
 * called, so one handler affects the next only through them. The constexpr tables near the end tie
 * script names to handlers and argument counts, and the Register functions pass one table each to
 * AddAll.
 */
#include "Files/Graphics/DrawBuiltins.h"

#include <cmath>

#include "Files/Code/Function.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Code/ScriptError.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/GraphicsFrame.h"
#include "Files/Graphics/UserPrimitive.h"
#include "Files/Graphics/WindowMapping.h"
#include "Files/Graphics_API/RenderStateCache.h"
#include "Files/Path/PathTable.h"
#include "Files/Run/RunState.h"

namespace {

using namespace builtinargs;

// ---- pixels ----

uint32_t PixelAt(const Args& a) {
    // The script gives room coordinates but the screen read wants port pixels, so the point goes
    // through the current view first; the same arguments can therefore read another pixel when
    // g_CurrentView changes. Both start at 0 so that they hold a defined value whatever the
    // mapping does.
    int32_t x = 0, y = 0;
    Window_MapRoomToPort(g_CurrentView, a.F(0), a.F(1), &x, &y);
    return GR_GetScreenPixel(x, y);
}
DRAW_BUILTIN(F_DrawGetPixel) {
    ARGS;
    // Keeps the low 24 bits, so a pixel of 0xFF102030 reaches the script as 0x102030.
    RValue_InitReal(&result, double(PixelAt(a) & 0xFFFFFFu));
}
DRAW_BUILTIN(F_DrawGetPixelExt) {
    ARGS;
    // Keeps all 32 bits. The value is unsigned, so a set top bit does not turn it negative, and a
    // double holds it exactly: 0xFF000000 becomes 4278190080.
    RValue_InitReal(&result, double(PixelAt(a)));
}

// ---- draw colour and alpha ----

DRAW_BUILTIN(F_DrawSetColour) {
    ARGS;
    Draw_SetColour(a.I(0));
}
DRAW_BUILTIN(F_DrawSetAlpha) {
    ARGS;
    Draw_SetAlpha(a.F(0));
}
DRAW_BUILTIN(F_DrawGetColour) {
    ARGS;
    // The top byte is masked off so that the script gets a plain 24-bit colour; alpha has a getter
    // of its own.
    RValue_InitReal(&result, double(Draw_GetColour() & 0xFFFFFFu));
}
DRAW_BUILTIN(F_DrawGetAlpha) {
    ARGS;
    RValue_InitReal(&result, double(Draw_GetAlpha()));
}

// ---- colours ----

DRAW_BUILTIN(F_MakeColourRGB) {
    ARGS;
    // The three components are read with L and are not cut to a byte here, unlike the HSV form
    // below, so a component above 255 reaches the colour helper as given.
    RValue_InitReal(&result, double(Colour_MakeRGBUnmasked(a.L(0), a.L(1), a.L(2))));
}
DRAW_BUILTIN(F_MakeColourHSV) {
    ARGS;
    ColourTriple hsv{};
    // Each component is cut to its low eight bits, so it wraps instead of clamping: 256 becomes 0,
    // 300 becomes 44 and -1 becomes 255.
    Colour_ToBytes(hsv, uint8_t(a.I(0)), uint8_t(a.I(1)), uint8_t(a.I(2)));
    RValue_InitReal(&result, double(Colour_MakeHSV(hsv)));
}
DRAW_BUILTIN(F_ColourGetRed) {
    ARGS;
    RValue_InitReal(&result, double(Colour_GetRed(a.L(0))));
}
DRAW_BUILTIN(F_ColourGetGreen) {
    ARGS;
    RValue_InitReal(&result, double(Colour_GetGreen(a.L(0))));
}
DRAW_BUILTIN(F_ColourGetBlue) {
    ARGS;
    RValue_InitReal(&result, double(Colour_GetBlue(a.L(0))));
}
DRAW_BUILTIN(F_ColourGetHue) {
    ARGS;
    // The whole colour is converted and one component picked: index 0 is the hue, 1 the saturation
    // and 2 the value, the same order in which F_MakeColourHSV fills its triple.
    RValue_InitReal(&result, Colour_ToHSV(a.I(0)).b[0]);
}
DRAW_BUILTIN(F_ColourGetSaturation) {
    ARGS;
    RValue_InitReal(&result, Colour_ToHSV(a.I(0)).b[1]);
}
DRAW_BUILTIN(F_ColourGetValue) {
    ARGS;
    RValue_InitReal(&result, Colour_ToHSV(a.I(0)).b[2]);
}
DRAW_BUILTIN(F_MergeColour) {
    ARGS;
    // The third argument is the mixing fraction, read as a double so that it is not rounded to a
    // whole number.
    RValue_InitReal(&result, double(Colour_Merge(a.I(0), a.I(1), a.D(2))));
}

// ---- render states ----

DRAW_BUILTIN(F_DrawSetBlendMode) {
    ARGS;
    GR_SetBlendMode(a.I(0));
}
DRAW_BUILTIN(F_DrawSetBlendModeExt) {
    ARGS;
    // The casts turn a negative number into a large unsigned one; no range check is made on this
    // side.
    GR_SetBlendModeExt(uint32_t(a.I(0)), uint32_t(a.I(1)));
}
DRAW_BUILTIN(F_DrawSetColourWriteEnable) {
    ARGS;
    // One flag per channel, passed in the script's order; all four are set by each call, so a
    // script that wants to change one must repeat the others.
    GR_SetColourWriteEnable(a.B(0), a.B(1), a.B(2), a.B(3));
}
DRAW_BUILTIN(F_DrawSetAlphaTest) {
    ARGS;
    GR_SetAlphaTest(a.B(0));
}
DRAW_BUILTIN(F_DrawSetAlphaTestRef) {
    ARGS;
    // Not clamped here: -1 would arrive as 4294967295.
    GR_SetAlphaTestRef(uint32_t(a.I(0)));
}
DRAW_BUILTIN(F_DrawGetAlphaTest) {
    ARGS;
    // Scripts get the flag as the real number 1 or 0.
    RValue_InitReal(&result, GR_GetAlphaTest() ? 1 : 0);
}
DRAW_BUILTIN(F_DrawGetAlphaTestRef) {
    ARGS;
    RValue_InitReal(&result, double(GR_GetAlphaTestRef()));
}

// ---- shapes ----

DRAW_BUILTIN(F_DrawClear) {
    ARGS;
    // Replaces whatever the script left in the top byte with full alpha, so clearing with 0x0000FF
    // passes 0xFF0000FF. F_DrawClearAlpha is the form that lets the script choose the alpha.
    Draw_Clear((uint32_t(a.I(0)) & 0xFFFFFFu) | 0xFF000000u);
}
DRAW_BUILTIN(F_DrawClearAlpha) {
    ARGS;
    Draw_ClearAlpha(a.I(0), a.F(1));
}
DRAW_BUILTIN(F_DrawPoint) {
    ARGS;
    Draw_Point(a.F(0), a.F(1));
}
DRAW_BUILTIN(F_DrawPointColour) {
    ARGS;
    Draw_PointColour(a.F(0), a.F(1), a.I(2));
}
DRAW_BUILTIN(F_DrawLine) {
    ARGS;
    Draw_Line(a.F(0), a.F(1), a.F(2), a.F(3));
}
DRAW_BUILTIN(F_DrawLineColour) {
    ARGS;
    Draw_LineColour(a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.I(5));
}
DRAW_BUILTIN(F_DrawLineWidth) {
    ARGS;
    Draw_LineWidth(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
DRAW_BUILTIN(F_DrawLineWidthColour) {
    ARGS;
    Draw_LineWidthColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.I(5), a.I(6));
}
DRAW_BUILTIN(F_DrawRectangle) {
    ARGS;
    Draw_Rectangle(a.F(0), a.F(1), a.F(2), a.F(3), a.B(4));
}
DRAW_BUILTIN(F_DrawRectangleColour) {
    ARGS;
    // The four colours belong to the corners in the order (x1, y1), (x2, y1), (x2, y2), (x1, y2),
    // that is, round the rectangle and not row by row. The outline flag comes last.
    Draw_RectangleColour(a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.I(5), a.I(6), a.I(7), a.B(8));
}
// Corners 10 x 10 unless the _ext form gives them.
DRAW_BUILTIN(F_DrawRoundRect) {
    ARGS;
    Draw_RoundRect(a.F(0), a.F(1), a.F(2), a.F(3), 10.0f, 10.0f, a.B(4));
}
DRAW_BUILTIN(F_DrawRoundRectExt) {
    ARGS;
    Draw_RoundRect(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Positive(6));
}
DRAW_BUILTIN(F_DrawRoundRectColour) {
    ARGS;
    Draw_RoundRectColour(a.F(0), a.F(1), a.F(2), a.F(3), 10.0f, 10.0f, a.I(4), a.I(5), a.B(6));
}
DRAW_BUILTIN(F_DrawRoundRectColourExt) {
    ARGS;
    Draw_RoundRectColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.I(7), a.B(8));
}
DRAW_BUILTIN(F_DrawTriangle) {
    ARGS;
    // The outline flag is read with Positive here but with B in the coloured form, so the two
    // handlers need not agree on odd values; keep that in mind before merging them.
    Draw_Triangle(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.Positive(6));
}
DRAW_BUILTIN(F_DrawTriangleColour) {
    ARGS;
    Draw_TriangleColour(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.F(5), a.I(6), a.I(7), a.I(8), a.B(9));
}
DRAW_BUILTIN(F_DrawCircle) {
    ARGS;
    Draw_Circle(a.F(0), a.F(1), a.F(2), a.B(3));
}
DRAW_BUILTIN(F_DrawCircleColour) {
    ARGS;
    // The first colour is for the centre and the second for the rim; the outline form of the shape
    // uses the rim colour alone.
    Draw_CircleColour(a.F(0), a.F(1), a.F(2), a.I(3), a.I(4), a.B(5));
}
DRAW_BUILTIN(F_DrawEllipse) {
    ARGS;
    Draw_Ellipse(a.F(0), a.F(1), a.F(2), a.F(3), a.B(4));
}
DRAW_BUILTIN(F_DrawEllipseColour) {
    ARGS;
    Draw_EllipseColour(a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.I(5), a.B(6));
}
DRAW_BUILTIN(F_DrawArrow) {
    ARGS;
    Draw_Arrow(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4));
}
DRAW_BUILTIN(F_DrawButton) {
    ARGS;
    Draw_Button(a.F(0), a.F(1), a.F(2), a.F(3), a.B(4));
}
DRAW_BUILTIN(F_DrawHealthbar) {
    ARGS;
    int32_t minimum = a.I(6), maximum = a.I(7);
    // Scripts give two end colours, but the bar blends through three, so the middle one is made
    // here as an even mix of both. A bar at 50 shows exactly that mix. The order also differs from
    // the script's: the middle colour goes between minimum and maximum.
    Draw_Healthbar(a.F(0), a.F(1), a.F(2), a.F(3), a.F(4), a.I(5), minimum, Colour_Merge(minimum, maximum, 0.5),
                   maximum, a.I(8), a.B(9), a.B(10));
}
DRAW_BUILTIN(F_DrawPath) {
    ARGS;
    // The index is checked before the data is fetched, and a null result is caught as well, so
    // path is valid once the next line has passed.
    const CPath* path = Path_Exists(a.I(0)) ? Path_Data(a.I(0)) : nullptr;
    if (!path) return ReportScriptError("Trying to drawn non-existing path.", false);
    // When the fourth argument is true the path is drawn at its own coordinates and the script's x
    // and y are ignored; otherwise they are handed over as the position.
    if (a.B(3))
        path->Draw(0, 0, true);
    else
        path->Draw(a.F(1), a.F(2), false);
}
DRAW_BUILTIN(F_DrawSetCirclePrecision) {
    ARGS;
    Draw_SetCirclePrecision(a.I(0));
}

// ---- user primitive ----

DRAW_BUILTIN(F_DrawPrimitiveBegin) {
    ARGS;
    // The -1 stands in the texture's place for a primitive without one.
    Draw_PrimitiveBegin(a.I(0), -1);
}
DRAW_BUILTIN(F_DrawPrimitiveBeginTexture) {
    ARGS;
    // The texture reaches the script as a pointer value, so it is read with P and widened to 64
    // bits to keep it whole. The vertices that follow, up to the end call, belong to this
    // primitive.
    Draw_PrimitiveBegin(a.I(0), int64_t(a.P(1)));
}
DRAW_BUILTIN(F_DrawPrimitiveEnd) {
    ARGS;
    Draw_PrimitiveEnd();
}
DRAW_BUILTIN(F_DrawVertex) {
    ARGS;
    Draw_Vertex(a.F(0), a.F(1));
}
DRAW_BUILTIN(F_DrawVertexColour) {
    ARGS;
    // Scripts give a colour and an alpha per vertex, so these do not depend on the two being set
    // through the draw state.
    Draw_VertexColour(a.F(0), a.F(1), a.I(2), a.F(3));
}
DRAW_BUILTIN(F_DrawVertexTexture) {
    ARGS;
    Draw_VertexTexture(a.F(0), a.F(1), a.F(2), a.F(3));
}
DRAW_BUILTIN(F_DrawVertexTextureColour) {
    ARGS;
    // The texture coordinates come before the colour and alpha, which moves the colour from index
    // 2 in F_DrawVertexColour to index 4 here.
    Draw_VertexTextureColour(a.F(0), a.F(1), a.F(2), a.F(3), a.I(4), a.F(5));
}

// A row holds the script name, the handler and the argument count. Handlers read by index, so a
// count and the indices used in its handler have to be changed together.
constexpr Registration kPixel[] = {
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
};

constexpr Registration kDrawColour[] = {
    {"draw_set_color", F_DrawSetColour, 1}, {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},  {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0}, {"draw_get_alpha", F_DrawGetAlpha, 0},
};

// Both spellings share one handler, so a change to it reaches both. The plain make_color names are
// further aliases of the RGB form.
constexpr Registration kColour[] = {
    {"make_color", F_MakeColourRGB, 3},
    {"make_colour", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
};

constexpr Registration kRenderState[] = {
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0},
};

// Row order matters because the builtin ids follow it: putting a new row in the middle would shift
// the ids of the rows after it.
constexpr Registration kShapes[] = {
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
};

constexpr Registration kUserPrimitive[] = {
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
    {"draw_vertex", F_DrawVertex, 2},
    {"draw_vertex_color", F_DrawVertexColour, 4},
    {"draw_vertex_colour", F_DrawVertexColour, 4},
    {"draw_vertex_texture", F_DrawVertexTexture, 4},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
};

}  // namespace

// The tables have internal linkage, so these six functions are the only way for the rest of the
// program to enter them.
void RegisterDrawPixelFunctions() { AddAll(kPixel); }
void RegisterDrawColourFunctions() { AddAll(kDrawColour); }
void RegisterColourFunctions() { AddAll(kColour); }
void RegisterRenderStateFunctions() { AddAll(kRenderState); }
void RegisterDrawShapeFunctions() { AddAll(kShapes); }
void RegisterUserPrimitiveFunctions() { AddAll(kUserPrimitive); }
