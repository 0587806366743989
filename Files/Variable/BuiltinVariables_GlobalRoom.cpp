// The room variables act on the room being played. Before the first room
// there is none, and every read and write of these variables fails.
#include "Files/Variable/BuiltinVariables_GlobalRoom.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptError.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/GameCommandsRooms.h"
#include "Files/Run/RunState.h"
#include "Files/Variable/BuiltinVariableValues.h"
#include "Platform/MemoryManager.h"

using namespace builtinvar;

namespace roomvars {

namespace {

// Callers test g_CurrentRoom before they form the reference to its field, because the room pointer
// has to be followed to do so; the test in here comes too late for that.
bool SetRounded(int32_t& field, const RValue* value) {
    double d;
    if (!g_CurrentRoom || !Number(value, &d)) return false;
    field = Round(d);
    return true;
}

// Sets a room flag when the number rounds to 1 or more, so 0.5 clears it and 0.6 sets it. There is
// no room test here: the caller must have made it.
bool SetFlagToOne(bool& field, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    field = RoundsToOne(d);
    return true;
}

}  // namespace

// Reads the index alone, without following g_CurrentRoom.
bool GetRoom(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentRoomIndex); }
bool SetRoom(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    // The room index is not written here: the rounded number goes to the room command, which takes
    // it from there.
    Command_RoomGoto(Round(d));
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, Room_First()); }
bool GetRoomLast(CInstance*, int32_t, RValue* out) { return Real(out, Room_Last()); }

bool GetInstanceCount(CInstance*, int32_t, RValue* out) {
    CInstanceList* active = Instance_ActiveList();
    // Without an active list the count reads as 0 and the read still succeeds.
    return Real(out, active ? active->count : 0);
}

// instance_id[i] counts from the head of the active list; no index reads
// as a negative one.
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
    CInstanceList* active = Instance_ActiveList();
    constexpr int32_t kNoone = -4;
    // An index outside the list is not an error: the read succeeds and gives -4, so a script can
    // tell it from an instance's id.
    if (!active || index < 0 || index >= active->count) return Real(out, kNoone);
    CInstance* instance = active->head;
    // The list is linked, so the cost grows with the index, and reading all n ids in a loop takes
    // about n * n / 2 steps. The test of instance ends the walk if the links run out before the
    // count does.
    for (int32_t i = 0; i < index && instance; ++i) instance = instance->next;
    return Real(out, instance ? instance->i_id : kNoone);
}

bool GetWidth(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->width); }
// The && keeps the field from being reached when there is no room; the write then fails.
bool SetWidth(CInstance*, int32_t, const RValue* value) { return g_CurrentRoom && SetRounded(g_CurrentRoom->width, value); }
bool GetHeight(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->height); }
bool SetHeight(CInstance*, int32_t, const RValue* value) {
    return g_CurrentRoom && SetRounded(g_CurrentRoom->height, value);
}

bool GetCaption(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && String(out, g_CurrentRoom->caption); }
// A value that is not a string leaves the room without a caption.
bool SetCaption(CInstance*, int32_t, const RValue* value) {
    if (!g_CurrentRoom) return false;
    const char* text = value->Kind() == VALUE_STRING ? RValue_GetString(value) : nullptr;
    // The room owns its caption, so the old text is freed and a copy of the new one stored.
    MEM_FREE(g_CurrentRoom->caption);
    g_CurrentRoom->caption = text ? VM_StrDup(text) : nullptr;
    return true;
}

bool GetSpeed(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->speed); }
bool SetSpeed(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!g_CurrentRoom || !Number(value, &d)) return false;
    // The limit is tested after rounding: 0.6 becomes 1 and is accepted, while 0.5 becomes 0, is
    // reported and leaves the speed unchanged.
    int32_t speed = Round(d);
    if (speed < 1) {
        ReportScriptError("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    g_CurrentRoom->speed = speed;
    return true;
}

bool GetPersistent(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->persistent); }
bool SetPersistent(CInstance*, int32_t, const RValue* value) {
    return g_CurrentRoom && SetFlagToOne(g_CurrentRoom->persistent, value);
}
bool GetColour(CInstance*, int32_t, RValue* out) {
    // The colour is kept in a signed field. Going through uint32_t makes one with the top bit set
    // read as a positive number: -1 reads as 4294967295.
    return g_CurrentRoom && Real(out, uint32_t(g_CurrentRoom->colour));
}
bool SetColour(CInstance*, int32_t, const RValue* value) { return g_CurrentRoom && SetRounded(g_CurrentRoom->colour, value); }
bool GetShowColour(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->showColour); }
bool SetShowColour(CInstance*, int32_t, const RValue* value) {
    return g_CurrentRoom && SetFlagToOne(g_CurrentRoom->showColour, value);
}
bool GetViewEnabled(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->viewsEnabled); }
bool SetViewEnabled(CInstance*, int32_t, const RValue* value) {
    return g_CurrentRoom && SetFlagToOne(g_CurrentRoom->viewsEnabled, value);
}
// The current view is a global and not part of the room, so this read works without one.
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentView); }

namespace {

// The slot a background or view variable addresses; null without a room.
RoomBackground* Background(int32_t index) {
    // Slot turns an index outside the array, or none at all, into 0, so background_x and
    // background_x[0] address the same element. Callers test the result for null before using it.
    return g_CurrentRoom ? g_CurrentRoom->backgrounds[Slot(index, kRoomBackgroundSlots)] : nullptr;
}
RoomView* View(int32_t index) {
    return g_CurrentRoom ? g_CurrentRoom->views[Slot(index, kRoomViewSlots)] : nullptr;
}

// A slot field takes an assigned number by its type's rule: a flag is set
// when the number rounds to one or more, an int takes it rounded, a float as it is.
bool Assign(bool& field, double d) {
    field = RoundsToOne(d);
    return true;
}
bool Assign(int32_t& field, double d) {
    field = Round(d);
    return true;
}
bool Assign(float& field, double d) {
    // Narrowing to float loses digits: 0.1 reads back as about 0.1000000015.
    field = float(d);
    return true;
}

// The variable of one field of the slot Find addresses.
template <auto Field, auto Find>
bool GetField(CInstance*, int32_t index, RValue* out) {
    auto* slot = Find(index);
    return slot && Real(out, double(slot->*Field));
}
template <auto Field, auto Find>
bool SetField(CInstance*, int32_t index, const RValue* value) {
    auto* slot = Find(index);
    double d;
    if (!slot || !Number(value, &d)) return false;
    // The type of the field selects the Assign overload at compile time. A refused number or a
    // missing slot has already returned, so the field is written only with a valid number.
    return Assign(slot->*Field, d);
}
// Builds a row whose getter and setter are made from the same field and finder, so the two cannot
// drift apart.
template <auto Field, auto Find>
constexpr SlotVariable SlotField(const char* name) {
    return {name, GetField<Field, Find>, SetField<Field, Find>};
}
// Fixes the finder; naming a member of another struct here does not compile.
template <auto Field>
constexpr SlotVariable BackgroundField(const char* name) {
    return SlotField<Field, Background>(name);
}
template <auto Field>
constexpr SlotVariable ViewField(const char* name) {
    return SlotField<Field, View>(name);
}

// The size belongs to the background the slot refers to, not to the slot, so it is looked up on
// each read and the slot's scale is not applied.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, RValue* out) {
    RoomBackground* slot = Background(index);
    if (!slot) return false;
    int32_t w = 0, h = 0;
    // When the lookup fails both sizes are set back to 0, whatever the call left in them, and the
    // read succeeds.
    if (!Room_BackgroundSize(slot->index, w, h)) w = h = 0;
    return Real(out, Width ? w : h);
}

}  // namespace

// The order of rows is the order of registration and therefore of ids. Width and height have no
// setter because they are looked up and not stored in the slot.
const SlotVariable kBackgroundVariables[] = {
    BackgroundField<&RoomBackground::visible>("background_visible"),
    BackgroundField<&RoomBackground::foreground>("background_foreground"),
    BackgroundField<&RoomBackground::index>("background_index"),
    BackgroundField<&RoomBackground::x>("background_x"),
    BackgroundField<&RoomBackground::y>("background_y"),
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    BackgroundField<&RoomBackground::tileX>("background_htiled"),
    BackgroundField<&RoomBackground::tileY>("background_vtiled"),
    BackgroundField<&RoomBackground::xscale>("background_xscale"),
    BackgroundField<&RoomBackground::yscale>("background_yscale"),
    BackgroundField<&RoomBackground::hspeed>("background_hspeed"),
    BackgroundField<&RoomBackground::vspeed>("background_vspeed"),
    BackgroundField<&RoomBackground::blend>("background_blend"),
    BackgroundField<&RoomBackground::alpha>("background_alpha"),
};
// Derived from the array, so a new row is counted without a further change.
const int32_t kBackgroundVariableCount = int32_t(sizeof kBackgroundVariables / sizeof kBackgroundVariables[0]);

// Every row here can be read and written through its slot field; as above, the order decides the
// ids.
const SlotVariable kViewVariables[] = {
    ViewField<&RoomView::visible>("view_visible"),
    ViewField<&RoomView::viewX>("view_xview"),
    ViewField<&RoomView::viewY>("view_yview"),
    ViewField<&RoomView::viewW>("view_wview"),
    ViewField<&RoomView::viewH>("view_hview"),
    ViewField<&RoomView::portX>("view_xport"),
    ViewField<&RoomView::portY>("view_yport"),
    ViewField<&RoomView::portW>("view_wport"),
    ViewField<&RoomView::portH>("view_hport"),
    ViewField<&RoomView::angle>("view_angle"),
    ViewField<&RoomView::borderH>("view_hborder"),
    ViewField<&RoomView::borderV>("view_vborder"),
    ViewField<&RoomView::speedH>("view_hspeed"),
    ViewField<&RoomView::speedV>("view_vspeed"),
    ViewField<&RoomView::followedObject>("view_object"),
    ViewField<&RoomView::surface>("view_surface_id"),
};
const int32_t kViewVariableCount = int32_t(sizeof kViewVariables / sizeof kViewVariables[0]);

}  // namespace roomvars
