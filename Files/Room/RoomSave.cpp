/*
 * Writes a room to a saved game and reads it back as a plain run of values without field tags.
 * Each save function and its load function must therefore name the same fields in the same order
 * and form; a change to one alone shifts everything after it. Loading fills a newly constructed
 * room and puts the instances in its two lists only. Room_RegisterInstances then links them to the
 * id table, layers and objects in a separate step. Read failures gather in the SaveReader, which
 * is asked at the points where going on would build on bad data.
 */
#include "Files/Room/RoomSave.h"

#include "Files/Code/RealTruncate.h"
#include "Files/Code/ScriptError.h"
#include "Files/Object/InstanceSave.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kPhysicsRoom = "ERROR: game_save unavailable for rooms using physics";
// Least bytes of a record, for counts: 14 four-byte values per tile; an
// instance record's fixed part is 63 four-byte values and its variable
// count.
constexpr int32_t kTileBytes = 14 * 4;
constexpr int32_t kInstanceBytes = 64 * 4;

void SaveBackground(const RoomBackground& b, SaveWriter& out) {
    out.Flag(b.visible);
    out.Flag(b.foreground);
    out.S32(b.index);
    out.F32(b.x);
    out.F32(b.y);
    out.Flag(b.tileX);
    out.Flag(b.tileY);
    out.F32(b.hspeed);
    out.F32(b.vspeed);
    out.F32(b.xscale);
    out.F32(b.yscale);
    out.S32(b.blend);
    out.F32(b.alpha);
}

void LoadBackground(RoomBackground& b, SaveReader& in) {
    b.visible = in.Flag();
    b.foreground = in.Flag();
    b.index = in.S32();
    b.x = in.F32();
    b.y = in.F32();
    b.tileX = in.Flag();
    b.tileY = in.Flag();
    b.hspeed = in.F32();
    b.vspeed = in.F32();
    b.xscale = in.F32();
    b.yscale = in.F32();
    b.blend = in.S32();
    b.alpha = in.F32();
}

// The view rectangle travels as whole numbers.
void SaveView(const RoomView& v, SaveWriter& out) {
    out.Flag(v.visible);
    // Fractions are lost here: a viewX of 10.75 comes back as 10. The angle below keeps its
    // fraction.
    for (float f : {v.viewX, v.viewY, v.viewW, v.viewH}) out.S32(Real_TruncateToInt32(f));
    for (int32_t n : {v.portX, v.portY, v.portW, v.portH}) out.S32(n);
    out.F32(v.angle);
    for (int32_t n : {v.borderH, v.borderV, v.speedH, v.speedV, v.followedObject, v.surface}) out.S32(n);
}

void LoadView(RoomView& v, SaveReader& in) {
    v.visible = in.Flag();
    for (float* f : {&v.viewX, &v.viewY, &v.viewW, &v.viewH}) *f = float(in.S32());
    for (int32_t* n : {&v.portX, &v.portY, &v.portW, &v.portH}) *n = in.S32();
    v.angle = in.F32();
    for (int32_t* n : {&v.borderH, &v.borderV, &v.speedH, &v.speedV, &v.followedObject, &v.surface}) *n = in.S32();
}

// Writes 14 values, the number kTileBytes is built from; a new field must change that constant and
// LoadTile as well. The removed mark is not written, since the room packs its tiles before it
// saves them.
void SaveTile(const RoomTile& t, SaveWriter& out) {
    out.F32(t.x);
    out.F32(t.y);
    for (int32_t n : {t.background, t.left, t.top, t.width, t.height}) out.S32(n);
    out.F32(t.depth);
    out.S32(t.id);
    out.F32(t.xscale);
    out.F32(t.yscale);
    out.S32(t.blend);
    out.F32(t.alpha);
    out.Flag(t.visible);
}

// The empty initialiser leaves removed false, which the record does not carry.
RoomTile LoadTile(SaveReader& in) {
    RoomTile t{};
    t.x = in.F32();
    t.y = in.F32();
    for (int32_t* n : {&t.background, &t.left, &t.top, &t.width, &t.height}) *n = in.S32();
    t.depth = in.F32();
    t.id = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.blend = in.S32();
    t.alpha = in.F32();
    t.visible = in.Flag();
    return t;
}

// The count goes first and tells the reader how many records follow, so it must agree with the
// number of instances reached from head. Records follow in list order, which LoadList keeps for
// deactivated instances by appending.
void SaveList(const CInstanceList& list, SaveWriter& out) {
    out.S32(list.count);
    for (CInstance* i = list.head; i; i = i->next) Instance_Save(i, out);
}

// Instances constructed with zeros, filled from their records; the room's
// list owns each as soon as it is made, so a failure leaves nothing behind
// that the room's deletion does not free.
bool LoadList(CInstanceList& list, bool active, SaveReader& in) {
    int32_t n = in.Count(kInstanceBytes);
    for (int32_t k = 0; k < n && in.Ok(); ++k) {
        CInstance* instance = InstanceSlab_New(0.0f, 0.0f, 0, 0, false);
        if (active) list.InsertByDepth(instance);
        else list.Append(instance);
        // The instance is already in the list when its record fails, so it stays there for the
        // room to free.
        if (!Instance_Load(instance, in, false)) break;
        if (active) {  // placed again now that its depth is known
            list.Remove(instance);
            list.InsertByDepth(instance);
        }
    }
    return in.Ok();
}

// An id already in the table keeps its first holder: the table never
// holds two instances under one id.
void RegisterList(CInstanceList& list) {
    for (CInstance* i = list.head; i; i = i->next) {
        if (InstanceTable_FindById(i->i_id) == nullptr) Instance_AddToIdHash(i);
        Layer_AddInstance(i);
        // The instance's own flag decides, not the list it came from. Deactivated instances and
        // those without an object join no object list.
        if (!i->i_deactivated && i->object) i->object->AddInstance(i);
    }
}

}  // namespace

void Room_SaveState(CRoom* room, SaveWriter& out) {
    if (room->physicsEnabled) ShowErrorMessage(kPhysicsRoom, true);
    out.Text(room->caption);
    out.S32(room->width);
    out.S32(room->height);
    out.S32(room->speed);
    out.Flag(room->persistent);
    out.U32(uint32_t(room->colour));
    out.Flag(room->showColour);
    out.Text(room->creationCodeText);
    for (const RoomBackground* b : room->backgrounds) SaveBackground(*b, out);
    out.Flag(room->viewsEnabled);
    for (const RoomView* v : room->views) SaveView(*v, out);
    // Packing must come before the count is written: it removes the holes of deleted tiles, which
    // would otherwise be counted and saved as tiles.
    room->PackTiles();
    out.S32(room->tileCount);
    for (int32_t k = 0; k < room->tileCount; ++k) SaveTile(room->tiles[k], out);
    SaveList(room->active, out);
    SaveList(room->deactivated, out);
}

bool Room_LoadState(CRoom* room, SaveReader& in) {
    // The room owns its texts, so the old one is released before the pointer is replaced.
    MEM_FREE(room->caption);
    room->caption = in.Text();
    room->width = in.S32();
    room->height = in.S32();
    room->speed = in.S32();
    room->persistent = in.Flag();
    room->colour = int32_t(in.U32());
    room->showColour = in.Flag();
    MEM_FREE(room->creationCodeText);
    room->creationCodeText = in.Text();
    for (RoomBackground* b : room->backgrounds) LoadBackground(*b, in);
    room->viewsEnabled = in.Flag();
    for (RoomView* v : room->views) LoadView(*v, in);
    int32_t tiles = in.Count(kTileBytes);
    // A failed count must not reach SetTileCapacity, so the reader is asked before the tiles are
    // touched.
    if (!in.Ok()) return false;
    room->tileCount = 0;
    room->SetTileCapacity(tiles);
    // Tiles keep their saved ids: a load hands out no tile ids.
    for (int32_t k = 0; k < tiles && in.Ok(); ++k) {
        RoomTile tile = LoadTile(in);
        // The count rises with each tile, so after a failure it covers just the entries that were
        // filled.
        room->tiles[room->tileCount++] = tile;
    }
    // Runs ahead of the failure check, so that a room left with only part of its tiles is told of
    // the change too.
    room->TilesReplaced();
    if (!in.Ok()) return false;
    if (!LoadList(room->active, true, in)) return false;
    return LoadList(room->deactivated, false, in);
}

// The active list goes first: if an active and a deactivated instance of the room share an id, the
// active one is entered in the id table.
void Room_RegisterInstances(CRoom* room) {
    RegisterList(room->active);
    RegisterList(room->deactivated);
}
