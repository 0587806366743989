// The background builtins of the resource family: queries, making
// backgrounds from colours, gradients, files, the screen and surfaces,
// copying, deleting, saving and prefetching. Missing backgrounds answer -1
// to the size and flag queries.
#include "Files/Background/BackgroundTable.h"
#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/ImageFiles.h"
#include "Files/Graphics/Surface.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

// The parameter names are fixed here because the bodies and BACKGROUND_QUERY refer to result, argc
// and args by name. The two instance parameters stay unnamed, so a handler cannot read self or
// other.
#define BACKGROUND_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// An argument past argc reads as 0, so args is not indexed beyond what was passed. A left-out
// background index therefore means background 0, not none.
int32_t IntArg(int argc, RValue* args, int i) { return i < argc ? QBGetInt32(args, i) : 0; }
bool BoolArg(int argc, RValue* args, int i) { return i < argc && QBGetBool(args, i); }
// Tests the integer for being above zero, so -1 counts as off, while BoolArg leaves the decision
// to QBGetBool. Only the screen grab reads its flags this way.
bool FlagArg(int argc, RValue* args, int i) { return IntArg(argc, args, i) > 0; }
// Null stands for a missing argument, which lets F_BackgroundSave tell it from an empty name.
const char* TextArg(int argc, RValue* args, int i) { return i < argc ? QBGetString(args, i) : nullptr; }
// Null when the index has no background, so callers that take an index from a script test the
// pointer before using it.
CBackground* BackgroundArg(int argc, RValue* args, int i = 0) { return Background_Data(IntArg(argc, args, i)); }
// An optional trailing preload argument.
bool PreloadArg(int argc, RValue* args, int i, bool otherwise) { return i < argc ? BoolArg(argc, args, i) : otherwise; }

// The lambda runs only once the background was found, so its expression needs no null test. The
// value is widened to double so that sizes and flags share one path; a flag that is off gives 0,
// distinct from the -1 of a missing background.
template <typename F>
void Query(RValue& result, int argc, RValue* args, F field) {
    CBackground* b = BackgroundArg(argc, args);
    RValue_InitReal(&result, b ? double(field(*b)) : -1.0);
}
// The expression is pasted into a lambda that captures nothing: it has to be written in terms of
// b, and can call const methods only.
#define BACKGROUND_QUERY(name, expr)                                            \
    BACKGROUND_BUILTIN(name) {                                                  \
        Query(result, argc, args, [](const CBackground& b) { return (expr); }); \
    }
BACKGROUND_QUERY(F_BackgroundGetWidth, b.GetWidth())
BACKGROUND_QUERY(F_BackgroundGetHeight, b.GetHeight())
BACKGROUND_QUERY(F_BackgroundGetTransparent, b.GetTransparent() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetSmooth, b.GetSmooth() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetPreload, b.GetPreload() ? 1 : 0)

BACKGROUND_BUILTIN(F_BackgroundExists) {
    RValue_InitReal(&result, Background_Exists(IntArg(argc, args, 0)) ? 1 : 0);
}
BACKGROUND_BUILTIN(F_BackgroundGetName) {
    const char* name = Background_GetName(IntArg(argc, args, 0));
    // A null name still gives the script a string, so the result has the same kind for every
    // index.
    RValue_InitString(&result, name ? name : "<undefined>");
}
BACKGROUND_BUILTIN(F_BackgroundSetAlphaFromBackground) {
    (void)result;
    CBackground *dest = BackgroundArg(argc, args, 0), *src = BackgroundArg(argc, args, 1);
    // Both backgrounds must exist; otherwise nothing changes, no error is reported and the result
    // stays as the caller set it.
    if (dest && src) dest->SetAlphaFromBackground(*src);
}

// Each creator appends the slot first, so that the answer is a new index
// even when the image could not be made.
CBackground* NewSlot(int32_t* index) {
    *index = Background_AddEmpty();
    // The creators use this pointer without a null test, relying on the lookup finding the slot
    // that was appended one line above.
    return Background_Data(*index);
}
BACKGROUND_BUILTIN(F_BackgroundCreateColour) {
    int32_t index;
    // The first three arguments are read as integers; the optional fourth is the preload flag,
    // true when left out.
    NewSlot(&index)->CreateColour(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2),
                                  PreloadArg(argc, args, 3, true));
    RValue_InitReal(&result, index);
}
BACKGROUND_BUILTIN(F_BackgroundCreateGradient) {
    int32_t index;
    NewSlot(&index)->CreateGradient(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2),
                                    IntArg(argc, args, 3), IntArg(argc, args, 4), PreloadArg(argc, args, 5, true));
    RValue_InitReal(&result, index);
}
// A rectangle of the window or of an existing surface; a script's surface
// id never reaches the window, not even -1.
void FillFromGrab(CBackground* b, bool fromScreen, int32_t surface, int argc, RValue* args, int at,
                  bool transparent, bool smooth, bool preload) {
    // Here -1 selects the window, so it is set only for a screen grab. A surface that does not
    // exist ends the fill with the slot still empty, and the caller answers its index all the
    // same.
    if (fromScreen) surface = -1;
    else if (!Surface_Exists(surface)) return;
    // The rectangle takes four arguments in a row starting at position at. For a surface grab at
    // is 1, since the id comes first: x and y are arguments 1 and 2, width and height 3 and 4.
    const int32_t w = IntArg(argc, args, at + 2), h = IntArg(argc, args, at + 3);
    // A surface rectangle larger than a texture is not read: the background
    // gets what an image of that size gets. (The window's is cut to the
    // window.)
    if (!fromScreen && w >= 1 && h >= 1 && b->ReplaceOversize(w, h, transparent, smooth, preload)) return;
    CBitmap32* image =
        Sprite_GrabImage(surface, IntArg(argc, args, at), IntArg(argc, args, at + 1), w, h, transparent, smooth);
    // Without an image the background stays as NewSlot appended it, and its index is still the
    // answer.
    if (image) b->CreateFromImage(image, transparent, smooth, preload);
}
BACKGROUND_BUILTIN(F_BackgroundCreateFromScreen) {
    int32_t index;
    CBackground* b = NewSlot(&index);
    // Preload is off unless a seventh argument above zero is given; the other creators take it as
    // on when it is left out.
    FillFromGrab(b, true, -1, argc, args, 0, FlagArg(argc, args, 4), FlagArg(argc, args, 5),
                 argc >= 7 && FlagArg(argc, args, 6));
    RValue_InitReal(&result, index);
}
BACKGROUND_BUILTIN(F_BackgroundCreateFromSurface) {
    int32_t index;
    CBackground* b = NewSlot(&index);
    // Argument 0 is the surface id, which moves the rectangle to 1 through 4, the two flags to 5
    // and 6 and the optional preload to 7.
    FillFromGrab(b, false, IntArg(argc, args, 0), argc, args, 1, BoolArg(argc, args, 5), BoolArg(argc, args, 6),
                 PreloadArg(argc, args, 7, true));
    RValue_InitReal(&result, index);
}
BACKGROUND_BUILTIN(F_BackgroundAdd) {
    // No slot is appended here first, unlike in the creators above: the answer is whatever
    // Background_Add returns.
    RValue_InitReal(&result, Background_Add(TextArg(argc, args, 0), BoolArg(argc, args, 1), BoolArg(argc, args, 2),
                                            PreloadArg(argc, args, 3, true)));
}
BACKGROUND_BUILTIN(F_BackgroundReplace) {
    // Set before the check because the error path returns straight from the report; a missing
    // background thus answers 0, the same as a failed replacement.
    RValue_InitReal(&result, 0);
    int32_t index = IntArg(argc, args, 0);
    if (!Background_Exists(index)) return ReportScriptError("Trying to replace non-existing background.", false);
    bool ok = Background_Replace(index, TextArg(argc, args, 1), BoolArg(argc, args, 2), BoolArg(argc, args, 3),
                                 PreloadArg(argc, args, 4, true));
    RValue_InitReal(&result, ok ? 1 : 0);
}
BACKGROUND_BUILTIN(F_BackgroundDelete) {
    RValue_InitReal(&result, 0);
    int32_t index = IntArg(argc, args, 0);
    if (!Background_Exists(index)) return ReportScriptError("Trying to delete non-existing background.", false);
    RValue_InitReal(&result, Background_Delete(index) ? 1 : 0);
}
BACKGROUND_BUILTIN(F_BackgroundDuplicate) {
    // The early answer is -1 and not 0 as in replace and delete, because this builtin answers an
    // index and 0 can be a real one.
    RValue_InitReal(&result, -1);
    int32_t index = IntArg(argc, args, 0);
    if (!Background_Exists(index)) return ReportScriptError("Trying to duplicate non-existing background.", false);
    RValue_InitReal(&result, Background_Duplicate(index));
}
BACKGROUND_BUILTIN(F_BackgroundAssign) {
    (void)result;
    // Both indices go unchecked to Background_Assign, whose false result is the only sign of
    // failure. It is reported, but the result is not written.
    if (!Background_Assign(IntArg(argc, args, 0), IntArg(argc, args, 1)))
        ReportScriptError("Error assigning a background.", false);
}
BACKGROUND_BUILTIN(F_BackgroundSave) {
    (void)result;
    CBackground* b = BackgroundArg(argc, args);
    const char* name = TextArg(argc, args, 1);
    if (!b || !name) return ReportScriptError("Trying to save non-existing background bitmap.", false);
    const CBitmap32* image = b->Image();
    // A background without pixels is only logged to the console, while a missing background or
    // file name is a script error.
    if (!image || !image->IsValid())
        return g_OutputConsole.Output("background_save() failed - no bitmap data available\n");
    image->WritePNG(name);
}

BACKGROUND_BUILTIN(F_BackgroundPrefetch) {
    // The answer is 0 whether or not the background is found; only the log tells the two apart.
    RValue_InitReal(&result, 0);
    int32_t index = IntArg(argc, args, 0);
    CBackground* b = Background_Data(index);
    if (!b) return g_OutputConsole.Output("background_prefetch: Background id %d not found\n", index);
    Resource_PrefetchTexture(b->GetTexture());
}
BACKGROUND_BUILTIN(F_BackgroundPrefetchMulti) {
    // Only an unusable argument answers -1. Once the array is walked the answer is 0, even if
    // entries were skipped. With background 3 present and 99 absent, the array 3, "a", 99
    // prefetches 3, logs entry 1 for its type and 99 as not found, and answers 0.
    RValue_InitReal(&result, -1);
    if (argc < 1 || args[0].Kind() != VALUE_ARRAY || !args[0].val.arr)
        return g_OutputConsole.Output("background_prefetch_multi: parameter should be array of sprite indices\n");
    const RefArray* a = args[0].val.arr;
    // Only an array of exactly one row is accepted, so the loop below can read row 0 alone.
    if (a->rowCount != 1 || !a->rows)
        return g_OutputConsole.Output("background_prefetch_multi: array parameter invalid\n");
    const ArrayRow& row = a->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        if (row.items[i].Kind() != VALUE_REAL) {
            g_OutputConsole.Output("background_prefetch_multi: array entry %d has wrong type\n", i);
            continue;
        }
        // The row's items are laid out like an argument list, so the argument reader serves for
        // them too.
        int32_t index = QBGetInt32(row.items, i);
        CBackground* b = Background_Data(index);
        if (!b) {
            g_OutputConsole.Output("background_prefetch_multi: Background id %d not found\n", index);
            continue;
        }
        Resource_PrefetchTexture(b->GetTexture());
    }
    RValue_InitReal(&result, 0);
}

struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// The counts leave out the optional trailing preload: background_create_colour lists 3 although
// its handler can read a fourth. That is why the handlers read through helpers that compare with
// argc.
constexpr Registration kBackgrounds[] = {
    {"background_exists", F_BackgroundExists, 1},
    {"background_name", F_BackgroundGetName, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_add", F_BackgroundAdd, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
    {"background_add_background", Resource_Unsupported, 1},
    {"background_replace_background", Resource_Unsupported, 2},
    {"background_prefetch", F_BackgroundPrefetch, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1},
};

}  // namespace

void RegisterBackgroundResourceFunctions() {
    // The last value is false for the whole table; an entry that needs true would need a column of
    // its own, as the sound table has.
    for (const Registration& r : kBackgrounds) Function_Add(r.name, r.handler, r.argumentCount, false);
}
