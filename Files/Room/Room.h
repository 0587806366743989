// A room: one level of the game. The table rooms (RoomTable.h) are read from
// the package and never run; entering a room makes a copy for play whose
// instances, tiles and backgrounds the game changes. The room's definition
// (what the package placed in it) is kept apart from the live state.
#pragma once

#include <cstdint>

#include "Files/Object/Instance.h"
#include "Files/Room/RoomLayerDef.h"
#include "Files/Room/RoomRecords.h"

class CCode;
class CPhysicsWorld;
class PackageReader;
class RoomTileIndex;

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void SetDefaults();
    // Releases everything the room owns; the room is left as a new one.
    void Clear();
    // A table room from the room definition at offset of the ROOM chunk
    // [chunk, chunk + chunkLength); false (reason in the reader) when the
    // definition or one of its lists lies outside the chunk or lists more
    // than the room holds.
    bool LoadFromChunk(PackageReader& reader, uint64_t offset, uint64_t chunk, uint64_t chunkLength);
    void SetName(const char* name);
    // Makes this room a copy of source (null: the defaults). Set ownsDefinition
    // first for a copy that keeps definition lists of its own. With
    // createInstances the definitions' instances and tiles are made; the
    // source's live instances are duplicated either way. An instance whose
    // id another live instance holds gets a fresh id.
    void CopyFrom(const CRoom* source, bool createInstances);
    void CopyLayers(const RoomLayerDefList& layers);
    void FreeLayerDefs() { layerDefs.Free(); }
    int32_t FindInstanceLayer(int32_t instanceId) const;

    void InitDef();
    // Adding makes the room the owner of its whole definition first.
    int32_t AddInstanceDef(float x, float y, int32_t objectIndex);
    int32_t AddTileDef(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       float depth, float xscale, float yscale, uint32_t colour);
    void ClearInstanceDefs();
    void ClearTileDefs();

    // Instances of the running room.
    CInstance* CreateInstance(float x, float y, int32_t objectIndex);
    void DestroyActiveInstances();
    void DestroyDeactivatedInstances();
    void RemoveMarkedInstances();
    void UpdateActivation();
    void ScrollBackgrounds();
    int32_t GetSpeed() const { return speed; }

    // Tiles of the running room: the array tiles[0..tileCount), in which a
    // deleted tile may stay as a hole (removed, invisible) until the next
    // sort, save or walk by position packs them away; indices here are
    // places in that array. By id and by place they are found through an
    // index (RoomTileIndex.h).
    int32_t FindTile(int32_t id);
    int32_t AddTile(const RoomTile& tile);
    void DeleteTile(int32_t index);
    void SortTiles();
    void SetTileCapacity(int32_t capacity);  // exactly that many records; 0 frees
    // The tiles that are not holes.
    int32_t LiveTileCount() const { return tileCount - m_tileHoles; }
    // Packs the holes away, so that tiles[k] is the k-th tile.
    void PackTiles();
    // The array was filled or changed other than through these operations.
    void TilesReplaced();
    // A tile's place, size or depth is about to change / has changed.
    void TileMoving(int32_t index);
    void TileMoved(int32_t index);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void DeleteTileLayer(float depth);
    void DeleteTilesAt(float depth, float x, float y);
    int32_t FindTileInLayer(float depth, float x, float y);

    int32_t lastTileHit = -1;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    bool persistent = false;
    int32_t colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackground* backgrounds[kRoomBackgroundSlots] = {};
    bool viewsEnabled = false;
    bool viewClear = false;
    bool clearDisplay = false;
    RoomView* views[kRoomViewSlots] = {};
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr;  // owned only by the table room that read it
    bool ownsCreationCode = false;
    bool physicsEnabled = false;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;
    CInstanceList active;
    CInstanceList deactivated;
    int32_t* createdIds = nullptr;
    int32_t createdCount = 0;
    CPhysicsWorld* physicsWorld = nullptr;  // built once the physics subsystem exists
    int32_t roomFormat = 0;

    // The definition: whether the room has one, and its lists. The flag
    // covers both lists at once: a room that does not own its definition
    // has no lists of its own (any it holds are another room's) until
    // something is added to it, and then it owns both.
    bool hasDefinition = false;
    bool ownsDefinition = false;
    int32_t instanceDefCount = 0;
    RoomInstanceDef* instanceDefs = nullptr;
    int32_t tileDefCount = 0;
    RoomTileDef* tileDefs = nullptr;

    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    RoomTile* tiles = nullptr;

    char* name = nullptr;
    RoomLayerDefList layerDefs;

private:
    void Release();
    void ForgetDefinition();
    void OwnDefinition();
    void ClearCreatedIds();
    void CreateFromDefinitions(const CRoom& source);
    void DuplicateInstances(const CRoom& source);
    // Enters a new instance into the id table; an id another live instance
    // holds is replaced by a fresh one so the table never has two.
    void HashUnique(CInstance* instance);
    void DestroyList(CInstanceList& list);
    RoomTileIndex& TileIndex();
    RoomTileIndex* m_tileIndex = nullptr;
    int32_t m_tileHoles = 0;
    // The mark count when the active list last held nothing marked: a
    // room of thousands of instances is not walked every step for
    // nothing. Not yet looked at, it matches no count.
    uint64_t m_sweptMarks = ~uint64_t(0);
};

// The last instance and tile ids handed out; each new one is the next.
extern int32_t g_LastInstanceId;
extern int32_t g_LastTileId;
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);

// Where the room looks up the size of a background (for stretched room
// backgrounds): false for a background that does not exist. Until the
// background table installs one, none does.
using RoomBackgroundSize = bool (*)(int32_t background, int32_t& width, int32_t& height);
void Room_SetBackgroundSizer(RoomBackgroundSize sizer);
bool Room_BackgroundSize(int32_t background, int32_t& width, int32_t& height);

// Sizes the window to the current room (its visible views when views are on).
void Room_ResizeWindow();
