// The room builtins of the resource family: lookups, and edits of the
// table rooms (size, caption, colour, backgrounds, views, instance and tile
// definitions). The room being played is a copy, so an edit shows the next
// time the room is entered afresh. A room index that names nothing is
// ignored by the edits.
#include <algorithm>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptError.h"
#include "Files/Code/Code.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Room/RoomTable.h"
#include "Platform/MemoryManager.h"

namespace {

// Lets game code look up, create, copy and edit the rooms in the room table. An editing handler
// reads its arguments, looks the room up by argument 0 and writes only if that room exists. Simple
// fields share three templates, one for each value type, while backgrounds, views and tiles have
// handlers of their own. Background and view slots are created when first set. The argument count
// is not visible to the handlers, so each depends on the number given in the registration table.
#define ROOM_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Null for an index without a room, so each caller tests the result before writing.
CRoom* ArgRoom(RValue* args) { return Room_Data(QBGetInt32(args, 0)); }

// A text the room owns in place of the one it had.
void ReplaceText(char*& field, const char* text) {
    // The old text is freed before the new one is copied, so the new text must not point into the
    // old. A null text is stored as an empty string.
    MEM_FREE(field);
    field = VM_StrDup(text ? text : "");
}

ROOM_BUILTIN(F_RoomExists) { RValue_InitReal(&result, Room_Exists(QBGetInt32(args, 0)) ? 1 : 0); }
ROOM_BUILTIN(F_RoomGetName) { RValue_InitString(&result, Room_GetName(QBGetInt32(args, 0))); }

// The field is a template argument, so each use in the table below becomes a plain function with
// the handler signature. A new integer setting needs only a table row.
template <int32_t CRoom::* Field>
void SetIntField(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = ArgRoom(args);
    int32_t value = QBGetInt32(args, 1);
    if (room) room->*Field = value;
}

template <bool CRoom::* Field>
void SetFlagField(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = ArgRoom(args);
    bool value = QBGetBool(args, 1);
    if (room) room->*Field = value;
}

template <char* CRoom::* Field>
void SetTextField(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = ArgRoom(args);
    const char* text = QBGetString(args, 1);
    if (room) ReplaceText(room->*Field, text);
}

ROOM_BUILTIN(F_RoomSetBackgroundColour) {
    (void)result;
    CRoom* room = ArgRoom(args);
    int32_t colour = QBGetInt32(args, 1);
    bool show = QBGetBool(args, 2);
    if (!room) return;
    room->colour = colour;
    room->showColour = show;
}

// Valid slots run from 0 to slots - 1, so with 8 slots 7 passes, while 8 and -1 are refused.
bool SlotIndex(int32_t index, int32_t slots) { return index >= 0 && index < slots; }

ROOM_BUILTIN(F_RoomSetBackground) {
    (void)result;
    CRoom* room = ArgRoom(args);
    int32_t index = QBGetInt32(args, 1);
    // The new settings are gathered in a local value first, so a bad room or slot index leaves the
    // room untouched and creates no slot.
    RoomBackground b;
    b.visible = QBGetBool(args, 2);
    b.foreground = QBGetBool(args, 3);
    b.index = QBGetInt32(args, 4);
    b.x = QBGetFloat(args, 5);
    b.y = QBGetFloat(args, 6);
    b.tileX = QBGetBool(args, 7);
    b.tileY = QBGetBool(args, 8);
    b.hspeed = QBGetFloat(args, 9);
    b.vspeed = QBGetFloat(args, 10);
    b.alpha = QBGetFloat(args, 11);
    if (!room || !SlotIndex(index, kRoomBackgroundSlots)) return;
    if (!room->backgrounds[index]) room->backgrounds[index] = MEM_NEW(RoomBackground);
    // The builtin has no argument for the blend, so the slot's present one is carried over before
    // the whole struct is overwritten. Any other field not filled from the arguments would be lost
    // in that assignment, and a field added to RoomBackground needs the same care.
    b.blend = room->backgrounds[index]->blend;
    *room->backgrounds[index] = b;
}

ROOM_BUILTIN(F_RoomSetView) {
    (void)result;
    CRoom* room = ArgRoom(args);
    int32_t index = QBGetInt32(args, 1);
    bool visible = QBGetBool(args, 2);
    float view[4];
    for (int k = 0; k < 4; ++k) view[k] = QBGetFloat(args, 3 + k);
    int32_t rest[9];
    // Arguments 7 to 15 are integers: four for the port, two borders, two speeds and the followed
    // object. The object is therefore rest[8], argument 15, the last of the 16.
    for (int k = 0; k < 9; ++k) rest[k] = QBGetInt32(args, 7 + k);
    if (!room || !SlotIndex(index, kRoomViewSlots)) return;
    if (!room->views[index]) room->views[index] = MEM_NEW(RoomView);
    RoomView& v = *room->views[index];
    // The view is written field by field, unlike a background, so fields not named here keep their
    // values.
    v.visible = visible;
    v.viewX = view[0], v.viewY = view[1], v.viewW = view[2], v.viewH = view[3];
    v.portX = rest[0], v.portY = rest[1], v.portW = rest[2], v.portH = rest[3];
    v.borderH = rest[4], v.borderV = rest[5], v.speedH = rest[6], v.speedV = rest[7];
    v.followedObject = rest[8];
}

ROOM_BUILTIN(F_RoomAdd) {
    (void)args;
    RValue_InitReal(&result, Room_Add());
}

ROOM_BUILTIN(F_RoomDuplicate) { RValue_InitReal(&result, Room_Duplicate(QBGetInt32(args, 0))); }

ROOM_BUILTIN(F_RoomAssign) {
    (void)result;
    int32_t target = QBGetInt32(args, 0), source = QBGetInt32(args, 1);
    if (!Room_Assign(target, source)) ReportScriptError("Error assigning a room.", false);
}

ROOM_BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = ArgRoom(args);
    float x = QBGetFloat(args, 1), y = QBGetFloat(args, 2);
    int32_t object = QBGetInt32(args, 3);
    RValue_InitReal(&result, room ? room->AddInstanceDef(x, y, object) : -1);
}

// Empties the instance definitions, as room_tile_clear empties the tiles.
ROOM_BUILTIN(F_RoomInstanceClear) {
    (void)result;
    if (CRoom* room = ArgRoom(args)) room->ClearInstanceDefs();
}

// Shared by both tile builtins, whose first nine arguments have the same layout: room, background,
// four rectangle values, x, y and depth. The scale and colour come from the caller because only
// the longer form has arguments for them.
void AddTile(RValue& result, RValue* args, float xscale, float yscale, uint32_t colour) {
    CRoom* room = ArgRoom(args);
    int32_t background = QBGetInt32(args, 1);
    int32_t rect[4];
    for (int k = 0; k < 4; ++k) rect[k] = QBGetInt32(args, 2 + k);
    float x = QBGetFloat(args, 6), y = QBGetFloat(args, 7);
    int32_t depth = QBGetInt32(args, 8);
    int32_t width, height;
    // The background is checked before the room, so a missing background is reported even when the
    // room is missing too. A missing room alone gives -1 without an error. The size itself is not
    // used further.
    if (!Room_BackgroundSize(background, width, height)) {
        ReportScriptError("Background does not exist.", false);
        RValue_InitReal(&result, -1);
        return;
    }
    RValue_InitReal(&result, room ? room->AddTileDef(background, rect[0], rect[1], rect[2], rect[3], x, y, float(depth),
                                                     xscale, yscale, colour)
                                  : -1);
}

// Scale 1 and a colour with all bits set match what the longer form builds from scales of 1 and an
// alpha of 1.
ROOM_BUILTIN(F_RoomTileAdd) { AddTile(result, args, 1, 1, 0xFFFFFFFFu); }

ROOM_BUILTIN(F_RoomTileAddExt) {
    float xscale = QBGetFloat(args, 9), yscale = QBGetFloat(args, 10), alpha = QBGetFloat(args, 11);
    // A NaN alpha counts as none.
    alpha = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
    // Alpha fills the top byte above white. The clamp keeps alpha * 255 within 0 to 255, so the
    // conversion and the shift both fit. An alpha of 0.5 gives 127.5, cut to 127, and the colour
    // 0x7FFFFFFF.
    uint32_t colour = 0xFFFFFFu | (uint32_t(alpha * 255) << 24);
    AddTile(result, args, xscale, yscale, colour);
}

ROOM_BUILTIN(F_RoomTileClear) {
    (void)result;
    if (CRoom* room = ArgRoom(args)) room->ClearTileDefs();
}

#undef ROOM_BUILTIN

struct RoomRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    bool changes;
};

// The template handlers are bound to their fields here. Each count must cover the highest argument
// its handler reads: room_set_view reads up to argument 15 and so has 16.
constexpr RoomRegistration kRoomFunctions[] = {
    {"room_name", F_RoomGetName, 1, false},
    {"room_exists", F_RoomExists, 1, false},
    {"room_get_name", F_RoomGetName, 1, false},
    {"room_set_width", SetIntField<&CRoom::width>, 2, true},
    {"room_set_height", SetIntField<&CRoom::height>, 2, true},
    {"room_set_caption", SetTextField<&CRoom::caption>, 2, true},
    {"room_set_persistent", SetFlagField<&CRoom::persistent>, 2, true},
    {"room_set_code", SetTextField<&CRoom::creationCodeText>, 2, true},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, true},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, true},
    {"room_set_background", F_RoomSetBackground, 12, true},
    {"room_set_view", F_RoomSetView, 16, true},
    {"room_set_view_enabled", SetFlagField<&CRoom::viewsEnabled>, 2, true},
    {"room_add", F_RoomAdd, 0, true},
    {"room_duplicate", F_RoomDuplicate, 1, true},
    {"room_assign", F_RoomAssign, 2, true},
    {"room_instance_add", F_RoomInstanceAdd, 4, true},
    {"room_instance_clear", F_RoomInstanceClear, 1, true},
    {"room_tile_add", F_RoomTileAdd, 9, true},
    {"room_tile_add_ext", F_RoomTileAddExt, 12, true},
    {"room_tile_clear", F_RoomTileClear, 1, true},
};

}  // namespace

void RegisterRoomResourceFunctions() {
    for (const RoomRegistration& r : kRoomFunctions) Function_Add(r.name, r.handler, r.argumentCount, r.changes);
}
