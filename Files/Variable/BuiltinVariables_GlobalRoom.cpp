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

bool SetRounded(int32_t& field, const RValue* value) {
    double d;
    if (!g_CurrentRoom || !Number(value, &d)) return false;
    field = Round(d);
    return true;
}

bool SetFlagToOne(bool& field, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    field = RoundsToOne(d);
    return true;
}

}  // namespace

bool GetRoom(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentRoomIndex); }
bool SetRoom(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!Number(value, &d)) return false;
    Command_RoomGoto(Round(d));
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, Room_First()); }
bool GetRoomLast(CInstance*, int32_t, RValue* out) { return Real(out, Room_Last()); }

bool GetInstanceCount(CInstance*, int32_t, RValue* out) {
    CInstanceList* active = Instance_ActiveList();
    return Real(out, active ? active->count : 0);
}

// instance_id[i] counts from the head of the active list; no index reads
// as a negative one.
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
    CInstanceList* active = Instance_ActiveList();
    constexpr int32_t kNoone = -4;
    if (!active || index < 0 || index >= active->count) return Real(out, kNoone);
    CInstance* instance = active->head;
    for (int32_t i = 0; i < index && instance; ++i) instance = instance->next;
    return Real(out, instance ? instance->i_id : kNoone);
}

bool GetWidth(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->width); }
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
    MEM_FREE(g_CurrentRoom->caption);
    g_CurrentRoom->caption = text ? VM_StrDup(text) : nullptr;
    return true;
}

bool GetSpeed(CInstance*, int32_t, RValue* out) { return g_CurrentRoom && Real(out, g_CurrentRoom->speed); }
bool SetSpeed(CInstance*, int32_t, const RValue* value) {
    double d;
    if (!g_CurrentRoom || !Number(value, &d)) return false;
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
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, g_CurrentView); }

namespace {

// The slot a background or view variable addresses; null without a room.
RoomBackground* Background(int32_t index) {
    return g_CurrentRoom ? g_CurrentRoom->backgrounds[Slot(index, kRoomBackgroundSlots)] : nullptr;
}
RoomView* View(int32_t index) {
    return g_CurrentRoom ? g_CurrentRoom->views[Slot(index, kRoomViewSlots)] : nullptr;
}

// Field accessors for each kind of slot field and assignment rule.
template <typename Slot, Slot* (*Find)(int32_t), typename T, T Slot::*Field>
bool GetField(CInstance*, int32_t index, RValue* out) {
    Slot* slot = Find(index);
    return slot && Real(out, double(slot->*Field));
}
template <typename Slot, Slot* (*Find)(int32_t), bool Slot::*Field>
bool SetFlag(CInstance*, int32_t index, const RValue* value) {
    Slot* slot = Find(index);
    return slot && SetFlagToOne(slot->*Field, value);
}
template <typename Slot, Slot* (*Find)(int32_t), int32_t Slot::*Field>
bool SetInt(CInstance*, int32_t index, const RValue* value) {
    Slot* slot = Find(index);
    double d;
    if (!slot || !Number(value, &d)) return false;
    slot->*Field = Round(d);
    return true;
}
template <typename Slot, Slot* (*Find)(int32_t), float Slot::*Field>
bool SetFloat(CInstance*, int32_t index, const RValue* value) {
    Slot* slot = Find(index);
    double d;
    if (!slot || !Number(value, &d)) return false;
    slot->*Field = float(d);
    return true;
}

template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, RValue* out) {
    RoomBackground* slot = Background(index);
    if (!slot) return false;
    int32_t w = 0, h = 0;
    if (!Room_BackgroundSize(slot->index, w, h)) w = h = 0;
    return Real(out, Width ? w : h);
}

template <bool RoomBackground::*F>
constexpr SlotVariable BgFlag(const char* name) {
    return {name, GetField<RoomBackground, Background, bool, F>, SetFlag<RoomBackground, Background, F>};
}
template <int32_t RoomBackground::*F>
constexpr SlotVariable BgInt(const char* name) {
    return {name, GetField<RoomBackground, Background, int32_t, F>, SetInt<RoomBackground, Background, F>};
}
template <float RoomBackground::*F>
constexpr SlotVariable BgFloat(const char* name) {
    return {name, GetField<RoomBackground, Background, float, F>, SetFloat<RoomBackground, Background, F>};
}
template <bool RoomView::*F>
constexpr SlotVariable ViewFlag(const char* name) {
    return {name, GetField<RoomView, View, bool, F>, SetFlag<RoomView, View, F>};
}
template <int32_t RoomView::*F>
constexpr SlotVariable ViewInt(const char* name) {
    return {name, GetField<RoomView, View, int32_t, F>, SetInt<RoomView, View, F>};
}
template <float RoomView::*F>
constexpr SlotVariable ViewFloat(const char* name) {
    return {name, GetField<RoomView, View, float, F>, SetFloat<RoomView, View, F>};
}

}  // namespace

const SlotVariable kBackgroundVariables[] = {
    BgFlag<&RoomBackground::visible>("background_visible"),
    BgFlag<&RoomBackground::foreground>("background_foreground"),
    BgInt<&RoomBackground::index>("background_index"),
    BgFloat<&RoomBackground::x>("background_x"),
    BgFloat<&RoomBackground::y>("background_y"),
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    BgFlag<&RoomBackground::tileX>("background_htiled"),
    BgFlag<&RoomBackground::tileY>("background_vtiled"),
    BgFloat<&RoomBackground::xscale>("background_xscale"),
    BgFloat<&RoomBackground::yscale>("background_yscale"),
    BgFloat<&RoomBackground::hspeed>("background_hspeed"),
    BgFloat<&RoomBackground::vspeed>("background_vspeed"),
    BgInt<&RoomBackground::blend>("background_blend"),
    BgFloat<&RoomBackground::alpha>("background_alpha"),
};
const int32_t kBackgroundVariableCount = int32_t(sizeof kBackgroundVariables / sizeof kBackgroundVariables[0]);

const SlotVariable kViewVariables[] = {
    ViewFlag<&RoomView::visible>("view_visible"),
    ViewFloat<&RoomView::viewX>("view_xview"),
    ViewFloat<&RoomView::viewY>("view_yview"),
    ViewFloat<&RoomView::viewW>("view_wview"),
    ViewFloat<&RoomView::viewH>("view_hview"),
    ViewInt<&RoomView::portX>("view_xport"),
    ViewInt<&RoomView::portY>("view_yport"),
    ViewInt<&RoomView::portW>("view_wport"),
    ViewInt<&RoomView::portH>("view_hport"),
    ViewFloat<&RoomView::angle>("view_angle"),
    ViewInt<&RoomView::borderH>("view_hborder"),
    ViewInt<&RoomView::borderV>("view_vborder"),
    ViewInt<&RoomView::speedH>("view_hspeed"),
    ViewInt<&RoomView::speedV>("view_vspeed"),
    ViewInt<&RoomView::followedObject>("view_object"),
    ViewInt<&RoomView::surface>("view_surface_id"),
};
const int32_t kViewVariableCount = int32_t(sizeof kViewVariables / sizeof kViewVariables[0]);

}  // namespace roomvars
