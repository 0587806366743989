/*
 * Builds, copies and tears down rooms, and keeps the running room's instances on the right lists.
 * CopyFrom resets the target, copies the settings, makes the physics world, then turns the
 * source's placed records into live instances and tiles, or takes its live tiles over, and last
 * duplicates its live instances. New instances enter the id table through HashUnique, which may
 * change their id. During play, UpdateActivation moves instances between the active and
 * deactivated lists, and RemoveMarkedInstances deletes marked ones from the active list. The id
 * counters are global, shared by all rooms.
 */
#include "Files/Room/Room.h"

#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Object/InstanceSlab.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsRoom.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomTileIndex.h"
#include "Platform/MemoryManager.h"

int32_t g_LastInstanceId = 0;
int32_t g_LastTileId = 0;

namespace {

RoomBackgroundSize g_BackgroundSizer = nullptr;

// The records are copied as raw bytes, so T must be plain data without owned pointers. The caller
// owns the result and releases it with MEM_FREE; an empty list gives null rather than an empty
// block.
template <typename T>
T* CopyRecords(const T* records, int32_t count) {
    if (count <= 0 || !records) return nullptr;
    T* out = static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(count)));
    std::memcpy(out, records, sizeof(T) * size_t(count));
    return out;
}

}  // namespace

RoomTile RoomTile_FromDef(const RoomTileDef& d) {
    RoomTile t{};
    t.x = float(d.x);
    t.y = float(d.y);
    t.background = d.background;
    t.left = d.left;
    t.top = d.top;
    t.width = d.width;
    t.height = d.height;
    t.depth = float(d.depth);
    t.id = d.id;
    t.xscale = d.xscale;
    t.yscale = d.yscale;
    // The low 24 bits are the blend and the alpha is derived from the same word: 0x80FF8000 gives
    // a blend of 0xFF8000.
    t.blend = int32_t(d.colour & 0xFFFFFF);
    t.alpha = Room_ColourAlpha(d.colour);
    t.visible = true;
    return t;
}

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { g_LastTileId = id; }
void Room_SetBackgroundSizer(RoomBackgroundSize sizer) { g_BackgroundSizer = sizer; }
bool Room_BackgroundSize(int32_t background, int32_t& width, int32_t& height) {
    // Without a sizer the call stops here, and width and height keep whatever the caller put in
    // them.
    return g_BackgroundSizer && g_BackgroundSizer(background, width, height);
}

CRoom::CRoom() {
    // CopyFrom writes through these slots without a null check, so they have to exist for as long
    // as the room can be filled.
    for (RoomBackground*& b : backgrounds) b = MEM_NEW(RoomBackground);
    for (RoomView*& v : views) v = MEM_NEW(RoomView);
    SetDefaults();
}

CRoom::~CRoom() {
    Release();
}

void CRoom::ForgetDefinition() {
    // Lists that belong to another room are merely let go of; freeing them here would pull them
    // from under their owner.
    if (ownsDefinition) {
        MEM_FREE(instanceDefs);
        MEM_FREE(tileDefs);
    }
    hasDefinition = false;
    ownsDefinition = false;
    instanceDefs = nullptr;
    tileDefs = nullptr;
    instanceDefCount = tileDefCount = 0;
}

void CRoom::ClearCreatedIds() {
    MEM_FREE(createdIds);
    createdIds = nullptr;
    createdCount = 0;
}

void CRoom::SetDefaults() {
    // Definition lists survive the defaults only in a room that owns them;
    // the copy that follows decides what the room holds.
    bool keepOwnership = ownsDefinition;
    ForgetDefinition();
    ownsDefinition = keepOwnership;
    MEM_FREE(caption);
    caption = nullptr;
    MEM_FREE(creationCodeText);
    creationCodeText = nullptr;
    // A copy made by CopyFrom borrows the code of its source, so the flag decides whether it is
    // deleted or just dropped.
    if (ownsCreationCode) MEM_DELETE(creationCode);
    creationCode = nullptr;
    ownsCreationCode = false;
    width = 640;
    height = 480;
    speed = 30;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    physicsEnabled = false;
    for (RoomBackground* b : backgrounds)
        if (b) *b = RoomBackground{};
    for (RoomView* v : views)
        if (v) {
            // The surface assigned to a view outlives the reset; everything else in the view
            // returns to its defaults.
            int32_t surface = v->surface;
            *v = RoomView{};
            v->surface = surface;
        }
    viewsEnabled = viewClear = clearDisplay = false;
    DestroyActiveInstances();
    DestroyDeactivatedInstances();
    ClearCreatedIds();
    SetTileCapacity(0);
    tileCount = 0;
    lastTileHit = -1;
    FreeLayerDefs();
}

void CRoom::Release() {
    // The world goes first: it takes every body of its instances with it.
    Physics_DestroyRoomWorld(this);
    SetDefaults();
    // SetDefaults carries the ownership flag over, so it takes this second call to drop it.
    // Otherwise a cleared room would still count as an owner and the next CopyFrom would give it
    // definition lists of its own.
    ForgetDefinition();
    for (RoomBackground*& b : backgrounds) {
        MEM_DELETE(b);
        b = nullptr;
    }
    for (RoomView*& v : views) {
        MEM_DELETE(v);
        v = nullptr;
    }
    MEM_FREE(name);
    name = nullptr;
    delete m_tileIndex;
    m_tileIndex = nullptr;
    roomFormat = 0;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
}

void CRoom::Clear() {
    Release();
    // A cleared room may be filled again (a game load does so): its slots
    // are made anew rather than left null for the next copy to trip on.
    for (RoomBackground*& b : backgrounds) b = MEM_NEW(RoomBackground);
    for (RoomView*& v : views) v = MEM_NEW(RoomView);
}

void CRoom::SetName(const char* text) {
    // The old name is freed before the new one is duplicated, so text must not point into it.
    MEM_FREE(name);
    name = VM_StrDup(text);
}

// The copies are added behind what is already there; CopyFrom relies on SetDefaults having emptied
// the list first.
void CRoom::CopyLayers(const RoomLayerDefList& layers) { layerDefs.AppendCopies(layers); }

// The first matching layer in list order wins, and -1 means that no instance layer lists the id.
int32_t CRoom::FindInstanceLayer(int32_t instanceId) const {
    for (const RoomLayerDef* def = layerDefs.head; def; def = def->next) {
        if (def->type != LAYER_INSTANCES) continue;
        for (const RoomLayerDefElement* e = def->head; e; e = e->next)
            if (e->kind == LAYER_INSTANCES && e->instanceId == instanceId) return def->id;
    }
    return -1;
}

void CRoom::CopyFrom(const CRoom* source, bool createInstances) {
    SetDefaults();
    if (!source || source == this) return;
    caption = VM_StrDup(source->caption);
    creationCodeText = VM_StrDup(source->creationCodeText);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    showColour = source->showColour;
    // Borrowed: ownsCreationCode stays false after the reset, so the source has to outlive this
    // copy's use of the code.
    creationCode = source->creationCode;
    physicsEnabled = source->physicsEnabled;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    roomFormat = source->roomFormat;
    for (int32_t i = 0; i < kRoomBackgroundSlots; ++i) *backgrounds[i] = *source->backgrounds[i];
    viewsEnabled = source->viewsEnabled;
    viewClear = source->viewClear;
    clearDisplay = source->clearDisplay;
    for (int32_t i = 0; i < kRoomViewSlots; ++i) {
        // The copy keeps its own surface for the view instead of taking the source's.
        int32_t surface = views[i]->surface;
        *views[i] = *source->views[i];
        views[i]->surface = surface;
    }
    hasDefinition = source->hasDefinition;
    // A room that does not own its definition takes over just the flag and leaves its lists empty.
    // Its instances can still be made, because CreateFromDefinitions reads the source's lists
    // directly.
    if (ownsDefinition) {
        hasDefinition = true;
        instanceDefCount = source->instanceDefCount;
        instanceDefs = CopyRecords(source->instanceDefs, source->instanceDefCount);
        tileDefCount = source->tileDefCount;
        tileDefs = CopyRecords(source->tileDefs, source->tileDefCount);
    }
    CopyLayers(source->layerDefs);
    // The world exists before the instances, whose bodies it holds.
    Physics_CreateRoomWorld(this);
    if (createInstances && source->hasDefinition) {
        CreateFromDefinitions(*source);
    } else if (!ownsDefinition && source->tileCount > 0) {
        SetTileCapacity(source->tileCount);
        std::memcpy(tiles, source->tiles, sizeof(RoomTile) * size_t(source->tileCount));
        tileCount = source->tileCount;
        // The raw copy went round the tile operations, so the change is announced before any of
        // them runs. The source's holes came along with it and are packed away afterwards.
        TilesReplaced();
        PackTiles();
    }
    DuplicateInstances(*source);
}

// With the counter at 100004 and an id that is taken, the instance tries 100005; if that is held
// too, it gets 100006. The instance enters the table after the search, once its id is final.
void CRoom::HashUnique(CInstance* instance) {
    // The counter can lag behind ids the package placed, so a fresh id is
    // drawn until one is free.
    for (CInstance* holder = InstanceTable_FindById(instance->i_id); holder && holder != instance;
         holder = InstanceTable_FindById(instance->i_id))
        instance->SetId(++g_LastInstanceId, false);
    Instance_AddToIdHash(instance);
}

void CRoom::CreateFromDefinitions(const CRoom& source) {
    if (source.instanceDefCount > 0 && source.instanceDefs) {
        createdIds = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(source.instanceDefCount)));
        for (int32_t k = 0; k < source.instanceDefCount; ++k) {
            const RoomInstanceDef& d = source.instanceDefs[k];
            // Records with a negative object index are skipped, so createdCount can end below the
            // number of slots allocated.
            if (d.objectIndex < 0) continue;
            CInstance* i = InstanceSlab_New(float(d.x), float(d.y), d.id, d.objectIndex, true);
            i->creationCode = Code_GetRecord(d.codePosition);
            i->SetImageXScale(d.xscale);
            i->SetImageYScale(d.yscale);
            i->i_imageblend = d.colour & 0xFFFFFF;
            i->i_imagealpha = Room_ColourAlpha(d.colour);
            i->SetImageAngle(d.rotation);
            Physics_CreateInstanceBody(i, this);
            // Looked up by the placed id, the one the layer definitions know, since HashUnique may
            // replace it just below. Unlike CreateInstance, this does not enter the instance in a
            // live layer.
            i->layerId = FindInstanceLayer(d.id);
            active.InsertByDepth(i);
            HashUnique(i);
            // Stored after HashUnique, so the list holds the id the instance really ended up with.
            createdIds[createdCount++] = i->i_id;
        }
    }
    if (source.tileDefCount > 0 && source.tileDefs) {
        SetTileCapacity(source.tileDefCount);
        for (int32_t k = 0; k < source.tileDefCount; ++k) tiles[k] = RoomTile_FromDef(source.tileDefs[k]);
        tileCount = source.tileDefCount;
        TilesReplaced();
    }
}

// While a source instance is still in the id table its duplicate cannot share the id and gets a
// fresh one. Active duplicates are inserted by depth; deactivated ones are appended and keep the
// source's order.
void CRoom::DuplicateInstances(const CRoom& source) {
    for (const CInstance* s = source.active.head; s; s = s->next) {
        CInstance* i = InstanceSlab_New(s->i_x, s->i_y, s->i_id, s->i_objindex, false);
        i->Assign(s, true);
        active.InsertByDepth(i);
        HashUnique(i);
    }
    for (const CInstance* s = source.deactivated.head; s; s = s->next) {
        CInstance* i = InstanceSlab_New(s->i_x, s->i_y, s->i_id, s->i_objindex, false);
        i->Assign(s, false);
        deactivated.Append(i);
        HashUnique(i);
    }
}

// Starts an empty definition that the room owns, discarding an earlier one.
void CRoom::InitDef() {
    ForgetDefinition();
    hasDefinition = true;
    ownsDefinition = true;
}

void CRoom::OwnDefinition() {
    if (ownsDefinition) return;
    // Lists held without owning them belong to another room; both are
    // copied, so that the one flag stays true of both lists.
    if (!instanceDefs) instanceDefCount = 0;
    if (!tileDefs) tileDefCount = 0;
    // The old pointers are overwritten without being freed, because the other room still owns
    // those lists.
    instanceDefs = CopyRecords(instanceDefs, instanceDefCount);
    tileDefs = CopyRecords(tileDefs, tileDefCount);
    ownsDefinition = true;
}

// Extends the definition alone; no live instance appears until a room is made from it. The array
// may move as it grows, so pointers to earlier records do not survive an add.
int32_t CRoom::AddInstanceDef(float x, float y, int32_t objectIndex) {
    OwnDefinition();
    hasDefinition = true;
    instanceDefs = static_cast<RoomInstanceDef*>(
        MEM_REALLOC(instanceDefs, sizeof(RoomInstanceDef) * size_t(instanceDefCount + 1)));
    RoomInstanceDef& d = instanceDefs[instanceDefCount++];
    // Positions past the integer range take the format's defined result.
    d.x = Real_TruncateToInt32(x);
    d.y = Real_TruncateToInt32(y);
    d.objectIndex = objectIndex;
    d.id = ++g_LastInstanceId;
    d.codePosition = -1;  // an added instance has no creation code of its own
    d.xscale = d.yscale = 1;
    d.colour = 0xFFFFFFFF;
    d.rotation = 0;
    return d.id;
}

int32_t CRoom::AddTileDef(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, float x, float y,
                          float depth, float xscale, float yscale, uint32_t tileColour) {
    OwnDefinition();
    hasDefinition = true;
    tileDefs = static_cast<RoomTileDef*>(MEM_REALLOC(tileDefs, sizeof(RoomTileDef) * size_t(tileDefCount + 1)));
    RoomTileDef& d = tileDefs[tileDefCount++];
    d.x = Real_TruncateToInt32(x);
    d.y = Real_TruncateToInt32(y);
    d.background = background;
    d.left = left;
    d.top = top;
    d.width = w;
    d.height = h;
    d.depth = int32_t(depth);
    d.id = ++g_LastTileId;
    d.xscale = xscale;
    d.yscale = yscale;
    d.colour = tileColour;
    return d.id;
}

// The ownership and definition flags stay as they are, so a later AddInstanceDef starts again from
// an empty list.
void CRoom::ClearInstanceDefs() {
    if (ownsDefinition) MEM_FREE(instanceDefs);
    instanceDefs = nullptr;
    instanceDefCount = 0;
}

void CRoom::ClearTileDefs() {
    if (ownsDefinition) MEM_FREE(tileDefs);
    tileDefs = nullptr;
    tileDefCount = 0;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
    CInstance* i = InstanceSlab_New(x, y, ++g_LastInstanceId, objectIndex, true);
    Physics_CreateInstanceBody(i, this);
    active.InsertByDepth(i);
    HashUnique(i);
    // Comes after HashUnique, which may still change the id, so the layers see the final one.
    Layer_AddInstance(i);
    return i;
}

namespace {

// Takes an instance out of its layer, the id table and its list, and
// deletes it.
void Delete(CInstanceList& list, CInstance* instance) {
    Layer_RemoveInstance(instance);
    Instance_RemoveFromIdHash(instance);
    list.Remove(instance);
    // The steps above still need the instance's links and id, so it is freed last. A caller
    // walking the list must have read the next link beforehand.
    QBObjectBase_Free(instance);
}

}  // namespace

// Restarts from the head each time, so no link of a deleted instance is followed.
void CRoom::DestroyList(CInstanceList& list) {
    while (CInstance* i = list.head) Delete(list, i);
    list = CInstanceList{};
}

void CRoom::DestroyActiveInstances() { DestroyList(active); }
void CRoom::DestroyDeactivatedInstances() { DestroyList(deactivated); }

// If the walk begins at 7 marks and an eighth is made meanwhile, 7 is stored, so the next call
// sees a difference and walks again. Deactivated instances are not looked at here; they wait until
// UpdateActivation brings them back.
void CRoom::RemoveMarkedInstances() {
    if (m_sweptMarks == g_InstanceMarks) return;
    // Taken first: a mark made while the walk runs is looked for next time.
    const uint64_t marks = g_InstanceMarks;
    for (CInstance* i = active.head; i;) {
        CInstance* next = i->next;
        if (i->i_marked) {
            // The list of depth changes may still point to this instance and would be left with a
            // dangling pointer after the deletion.
            g_DepthChangedInstances.Remove(i);
            Delete(active, i);
        }
        i = next;
    }
    m_sweptMarks = marks;
}

// Brings the lists into line with the i_deactivated flags, which are changed elsewhere. The next
// link is read first because moving an instance rewrites its links. Instances brought back by the
// first loop are met again by the second, but their flag is clear and they stay. The id table is
// left alone, so a deactivated instance keeps its id reserved.
void CRoom::UpdateActivation() {
    for (CInstance* i = deactivated.head; i;) {
        CInstance* next = i->next;
        if (!i->i_deactivated) {
            deactivated.Remove(i);
            active.InsertByDepth(i);
            // Marked while it was deactivated: the next removal looks again.
            if (i->i_marked) m_sweptMarks = ~uint64_t(0);
            if (i->i_pathindex >= 0) ++g_PathStarts;
            if (i->object) i->object->AddInstance(i);
        }
        i = next;
    }
    for (CInstance* i = active.head; i;) {
        CInstance* next = i->next;
        if (i->i_deactivated) {
            active.Remove(i);
            deactivated.Append(i);
            // The object's own instance list follows the active list: an instance leaves it here
            // and rejoins it on reactivation.
            if (i->object) i->object->RemoveInstance(i);
        }
        i = next;
    }
}

// Speeds are in pixels per call: at an hspeed of 0.5, four calls move a background by 2. Hidden
// backgrounds scroll too, and positions are not wrapped here.
void CRoom::ScrollBackgrounds() {
    for (RoomBackground* b : backgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}
