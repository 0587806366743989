/*
 * Gives scripts the text functions: choosing font and alignment, measuring strings and drawing
 * them. The setters and measurers pass their arguments straight to the text layout code. The eight
 * drawing builtins differ only in which optional arguments they take, so each hands DrawForm a
 * small table of argument positions, and DrawForm turns the value into text, picks the matching
 * layout call and frees the text.
 */
#include "Files/Graphics/TextBuiltins.h"

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/TextLayout.h"
#include "Platform/MemoryManager.h"

namespace {

using namespace builtinargs;

// The text a value draws as (a number with a fraction as "%.2f"); the
// caller frees it.
char* TextOf(const Args& a, int i) { return i < a.argc ? RValue_ToText(&a.args[i]) : VM_StrDup(""); }

DRAW_BUILTIN(F_DrawSetFont) {
    ARGS;
    Text_SetFont(a.I(0));
}
DRAW_BUILTIN(F_DrawSetHAlign) {
    ARGS;
    Text_SetHAlign(a.I(0));
}
DRAW_BUILTIN(F_DrawSetVAlign) {
    ARGS;
    Text_SetVAlign(a.I(0));
}
DRAW_BUILTIN(F_StringWidth) {
    ARGS;
    // The two -1 values stand for separation and width not given, as in DrawForm.
    RValue_InitReal(&result, double(Text_GetWidth(a.S(0), -1, -1)));
}
DRAW_BUILTIN(F_StringHeight) {
    ARGS;
    RValue_InitReal(&result, double(Text_GetHeight(a.S(0), -1, -1)));
}
DRAW_BUILTIN(F_StringWidthExt) {
    ARGS;
    RValue_InitReal(&result, double(Text_GetWidth(a.S(0), a.I(1), a.I(2))));
}
DRAW_BUILTIN(F_StringHeightExt) {
    ARGS;
    RValue_InitReal(&result, double(Text_GetHeight(a.S(0), a.I(1), a.I(2))));
}

// Where each drawing form finds its arguments after (x, y, value): the
// separation and width, the transform and the colours, -1 for "not given".
struct Form {
    // xscale is the first of three transform arguments in a row, and colours the first of five:
    // four colours and one float.
    int sep, width, xscale, colours;
};
void DrawForm(const Args& a, const Form& f) {
    char* text = TextOf(a, 2);
    const float x = a.F(0), y = a.F(1);
    // A position of -1 is never used as an index; the value -1 is passed on instead.
    const int32_t sep = f.sep >= 0 ? a.I(f.sep) : -1, width = f.width >= 0 ? a.I(f.width) : -1;
    // Two yes-or-no choices, colours and transform, lead to four layout calls.
    if (f.colours < 0) {
        if (f.xscale < 0) Text_Draw(x, y, text, sep, width);
        else Text_DrawTransformed(x, y, text, sep, width, a.F(f.xscale), a.F(f.xscale + 1), a.F(f.xscale + 2));
    } else {
        const int k = f.colours;
        if (f.xscale < 0)
            Text_DrawColour(x, y, text, sep, width, a.I(k), a.I(k + 1), a.I(k + 2), a.I(k + 3), a.F(k + 4));
        else
            Text_DrawColourTransformed(x, y, text, sep, width, a.F(f.xscale), a.F(f.xscale + 1), a.F(f.xscale + 2),
                                       a.I(k), a.I(k + 1), a.I(k + 2), a.I(k + 3), a.F(k + 4));
    }
    // Every branch above comes through here, so the text is freed once; a return added earlier
    // would leak it.
    MEM_FREE(text);
}

DRAW_BUILTIN(F_DrawText) {
    ARGS;
    DrawForm(a, {-1, -1, -1, -1});
}
DRAW_BUILTIN(F_DrawTextExt) {
    ARGS;
    DrawForm(a, {3, 4, -1, -1});
}
DRAW_BUILTIN(F_DrawTextTransformed) {
    ARGS;
    DrawForm(a, {-1, -1, 3, -1});
}
DRAW_BUILTIN(F_DrawTextExtTransformed) {
    ARGS;
    DrawForm(a, {3, 4, 5, -1});
}
DRAW_BUILTIN(F_DrawTextColour) {
    ARGS;
    DrawForm(a, {-1, -1, -1, 3});
}
DRAW_BUILTIN(F_DrawTextTransformedColour) {
    ARGS;
    DrawForm(a, {-1, -1, 3, 6});
}
DRAW_BUILTIN(F_DrawTextExtColour) {
    ARGS;
    DrawForm(a, {3, 4, -1, 5});
}
DRAW_BUILTIN(F_DrawTextExtTransformedColour) {
    ARGS;
    // Separation at 3, width at 4, transform at 5 to 7, colours at 8 to 11 and the last float at
    // 12: 13 arguments, as registered below.
    DrawForm(a, {3, 4, 5, 8});
}

// Both spellings, color and colour, lead to the same function, so their counts must agree. Moving
// a position in a form means checking the count here.
constexpr Registration kTextFunctions[] = {
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColour, 8},
    {"draw_text_colour", F_DrawTextColour, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
};

}  // namespace

void RegisterTextFunctions() {
    AddAll(kTextFunctions);
}
