// The font builtins of the resource family: queries of the font table and
// fonts made, replaced and deleted at run time.
#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

// Shared texts: both sprite creators report the first, and kNoFontToReplace serves F_FontReplace
// as well as ReplaceSpriteChecks.
constexpr const char* kNoSpriteToCreate = "Trying to create font from non-existing sprite.";
constexpr const char* kNoFontToReplace = "Trying to replace non-existing font.";
constexpr const char* kNoSpriteToReplace = "Trying to replace font from non-existing sprite.";
constexpr const char* kNoFontToDelete = "Trying to delete non-existing font.";

// The argument count is left unnamed, so these handlers read args at fixed positions and depend on
// a call bringing as many values as kFontFunctions states.
#define FONT_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Turns a null string into an empty one, so the font table calls below are not handed a null name
// or character list.
const char* Text(RValue* args, int i) {
    const char* text = QBGetString(args, i);
    return text ? text : "";
}

FONT_BUILTIN(F_FontExists) { RValue_InitReal(&result, Font_Exists(QBGetInt32(args, 0)) ? 1 : 0); }
FONT_BUILTIN(F_FontGetName) { RValue_InitString(&result, Font_GetName(QBGetInt32(args, 0))); }
FONT_BUILTIN(F_FontGetFontName) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    RValue_InitString(&result, f ? f->GetFontName() : "");
}
FONT_BUILTIN(F_FontGetSize) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    // A missing font answers 0 without an error report.
    RValue_InitReal(&result, f ? f->GetSize() : 0);
}
FONT_BUILTIN(F_FontGetBold) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    // A missing font and one that is not bold both answer 0; a script has to ask font_exists to
    // tell them apart. Italic works the same way.
    RValue_InitReal(&result, f && f->GetBold() ? 1 : 0);
}
FONT_BUILTIN(F_FontGetItalic) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    RValue_InitReal(&result, f && f->GetItalic() ? 1 : 0);
}
FONT_BUILTIN(F_FontGetFirst) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    // Here a missing font answers -1, which keeps it distinct from a range that starts at 0.
    RValue_InitReal(&result, f ? f->GetFirst() : -1);
}
FONT_BUILTIN(F_FontGetLast) {
    const CFontCL* f = Font_Data(QBGetInt32(args, 0));
    RValue_InitReal(&result, f ? f->GetLast() : -1);
}

FONT_BUILTIN(F_FontAdd) {
    // Nothing is checked beforehand; the answer is what Font_Add returns.
    RValue_InitReal(&result, Font_Add(Text(args, 0), QBGetInt32(args, 1), QBGetBool(args, 2), QBGetBool(args, 3),
                                      QBGetInt32(args, 4), QBGetInt32(args, 5)));
}

FONT_BUILTIN(F_FontAddSprite) {
    int32_t sprite = QBGetInt32(args, 0);
    // The sprite is checked before the font table is touched, so a bad index adds no font. The
    // answer is then -1, since success answers an index.
    if (!Sprite_Exists(sprite)) {
        ReportScriptError(kNoSpriteToCreate, false);
        RValue_InitReal(&result, -1);
        return;
    }
    RValue_InitReal(&result, Font_AddSprite(sprite, QBGetInt32(args, 1), QBGetBool(args, 2), QBGetInt32(args, 3)));
}

FONT_BUILTIN(F_FontAddSpriteExt) {
    int32_t sprite = QBGetInt32(args, 0);
    if (!Sprite_Exists(sprite)) {
        ReportScriptError(kNoSpriteToCreate, false);
        RValue_InitReal(&result, -1);
        return;
    }
    // Differs from F_FontAddSprite in the second argument alone, which is read as text and not as
    // an integer.
    RValue_InitReal(&result, Font_AddSpriteExt(sprite, Text(args, 1), QBGetBool(args, 2), QBGetInt32(args, 3)));
}

FONT_BUILTIN(F_FontReplace) {
    int32_t index = QBGetInt32(args, 0);
    // A missing font ends the call here, whereas the two sprite replacements report it and carry
    // on.
    if (!Font_Exists(index)) {
        ReportScriptError(kNoFontToReplace, false);
        RValue_InitReal(&result, 0);
        return;
    }
    bool replaced = Font_Replace(index, Text(args, 1), QBGetInt32(args, 2), QBGetBool(args, 3), QBGetBool(args, 4),
                                 QBGetInt32(args, 5), QBGetInt32(args, 6));
    RValue_InitReal(&result, replaced ? 1 : 0);
}

// A missing font is reported and the slot filled anyway (a deleted slot
// inside the table comes back); a missing sprite ends the call.
bool ReplaceSpriteChecks(int32_t index, int32_t sprite) {
    // The two tests are independent, so a call with neither font nor sprite reports two errors.
    // Only the sprite decides the return value.
    if (!Font_Exists(index)) ReportScriptError(kNoFontToReplace, false);
    if (Sprite_Exists(sprite)) return true;
    ReportScriptError(kNoSpriteToReplace, false);
    return false;
}

FONT_BUILTIN(F_FontReplaceSprite) {
    int32_t index = QBGetInt32(args, 0), sprite = QBGetInt32(args, 1);
    // The checks must stand first: the short circuit keeps Font_ReplaceSprite from running with a
    // missing sprite. With a missing font the call goes ahead, so a script can see an error report
    // and still get 1.
    bool replaced = ReplaceSpriteChecks(index, sprite) &&
                    Font_ReplaceSprite(index, sprite, QBGetInt32(args, 2), QBGetBool(args, 3), QBGetInt32(args, 4));
    RValue_InitReal(&result, replaced ? 1 : 0);
}

FONT_BUILTIN(F_FontReplaceSpriteExt) {
    int32_t index = QBGetInt32(args, 0), sprite = QBGetInt32(args, 1);
    bool replaced = ReplaceSpriteChecks(index, sprite) &&
                    Font_ReplaceSpriteExt(index, sprite, Text(args, 2), QBGetBool(args, 3), QBGetInt32(args, 4));
    RValue_InitReal(&result, replaced ? 1 : 0);
}

FONT_BUILTIN(F_FontDelete) {
    int32_t index = QBGetInt32(args, 0);
    // There is no separate existence test; a false from Font_Delete is itself taken to mean that
    // the font is missing.
    if (!Font_Delete(index)) {
        ReportScriptError(kNoFontToDelete, false);
        RValue_InitReal(&result, 0);
        return;
    }
    RValue_InitReal(&result, 1);
}

struct Registration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};
// Each count must cover the highest position its handler reads, because the handlers do not see
// argc. F_FontReplace reads up to args[6], hence 7. A new parameter needs its count raised along
// with it.
constexpr Registration kFontFunctions[] = {
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace", F_FontReplace, 7},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
};

}  // namespace

void RegisterFontResourceFunctions() {
    // Names that share a handler, such as font_name and font_get_name, are registered as separate
    // builtins.
    for (const Registration& r : kFontFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
