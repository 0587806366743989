// Reading a room definition of the ROOM chunk into a table room. Every list
// the definition points to must lie inside the chunk, and the room keeps
// copies of its instance and tile records: the package itself is never
// written to.
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/RealTruncate.h"
#include "Files/Room/Room.h"
#include "Files/Runner/PackageHeader.h"
#include "Files/Runner/PackageReader.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint32_t kRoomDefBytes = 88;      // through the pixels-to-metres field
constexpr uint32_t kOldRoomDefBytes = 56;   // before the physics fields of format 6
constexpr uint32_t kBackgroundBytes = 40;
constexpr uint32_t kViewBytes = 56;
constexpr uint32_t kLayerHeadBytes = 12;
constexpr uint32_t kLayerBackgroundBytes = 44;

struct ChunkReader {
    PackageReader& r;
    uint64_t chunk;
    uint64_t length;
    const char* room;

    // The offset is made relative to the chunk before the sizes are compared, so no sum of offset
    // and bytes can overflow. With a chunk at 1000 of length 100, 4 bytes at 1096 pass (4 <= 100 -
    // 96), while 4 bytes at 1098 fail (4 > 2).
    bool Inside(uint64_t offset, uint64_t bytes, const char* what) {
        if (offset >= chunk && offset - chunk <= length && bytes <= length - (offset - chunk)) return true;
        return r.Fail("%s of the room \"%s\" lies outside the room chunk", what, room);
    }
    // The result of the read is dropped so that fields can be read in plain expressions. Callers
    // ask r.Ok() afterwards, as LoadFromChunk does at its end.
    uint32_t U32(uint64_t offset) {
        uint32_t v = 0;
        r.U32(offset, v, "a room definition");
        return v;
    }
    int32_t I32(uint64_t offset) { return int32_t(U32(offset)); }
    // The bits are copied, not converted: a cast from the integer would turn 0x3F800000 into about
    // 1.07e9 instead of 1.0.
    float F32(uint64_t offset) {
        uint32_t bits = U32(offset);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A list {count, count x offset}; offset 0 is an empty list. slots: how
    // many the room holds, 0 for lists bounded only by the chunk.
    bool List(uint32_t listOffset, uint32_t slots, const char* what, uint32_t& count, uint64_t& entries) {
        count = 0;
        entries = 0;
        if (listOffset == 0) return true;
        if (!Inside(listOffset, 4, what)) return false;
        count = U32(listOffset);
        if (slots > 0 && count > slots)
            return r.Fail("the room \"%s\" lists %u %s, more than its %u slots", room, count, what, slots);
        // Each entry takes 4 bytes, so a larger count cannot be real. For lists without slots this
        // is the first bound on the count, and ReadRecords sizes its allocation by it.
        if (count > length / 4)
            return r.Fail("the room \"%s\" lists %u %s, more than the room chunk can hold", room, count, what);
        entries = uint64_t(listOffset) + 4;
        return Inside(entries, uint64_t(count) * 4, what);
    }
    // Entry i of a list: 0 when its offset is 0 (the entry is passed over).
    bool Entry(uint64_t entries, uint32_t i, uint32_t bytes, const char* what, uint64_t& at) {
        // True with at == 0 means a passed-over entry, not a record at offset 0, so callers must
        // test at before they read through it.
        at = U32(entries + 4 * uint64_t(i));
        return at == 0 || Inside(at, bytes, what);
    }
};

// Serves both the room's background slots and background layers. The record holds no blend or
// alpha, so they are set to white and opaque here; a layer overwrites them afterwards.
void ReadBackground(ChunkReader& c, uint64_t at, RoomBackground& b, int32_t roomWidth, int32_t roomHeight) {
    b.visible = c.I32(at) != 0;
    b.foreground = c.I32(at + 4) != 0;
    b.index = c.I32(at + 8);
    b.x = float(c.I32(at + 12));
    b.y = float(c.I32(at + 16));
    b.tileX = c.I32(at + 20) != 0;
    b.tileY = c.I32(at + 24) != 0;
    b.hspeed = float(c.I32(at + 28));
    b.vspeed = float(c.I32(at + 32));
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    b.xscale = b.yscale = 1;
    int32_t w = 0, h = 0;
    // Stretching needs the final room size, so the caller must have read width and height first. A
    // background 256 wide in a room 1024 wide gets xscale 4; a size of 0 leaves the scale at 1 and
    // avoids the division.
    if (c.I32(at + 36) != 0 && Room_BackgroundSize(b.index, w, h)) {
        if (w > 0) b.xscale = float(roomWidth) / float(w);
        if (h > 0) b.yscale = float(roomHeight) / float(h);
    }
}

void ReadView(ChunkReader& c, uint64_t at, RoomView& v) {
    v.visible = c.I32(at) != 0;
    v.viewX = float(c.I32(at + 4));
    v.viewY = float(c.I32(at + 8));
    v.viewW = float(c.I32(at + 12));
    v.viewH = float(c.I32(at + 16));
    v.portX = c.I32(at + 20);
    v.portY = c.I32(at + 24);
    v.portW = c.I32(at + 28);
    v.portH = c.I32(at + 32);
    v.borderH = c.I32(at + 36);
    v.borderV = c.I32(at + 40);
    v.speedH = c.I32(at + 44);
    v.speedV = c.I32(at + 48);
    v.followedObject = c.I32(at + 52);
    // The record has no angle, so it is reset here. The view's surface is left as it was.
    v.angle = 0;
}

// Copies the listed records into one new array that the caller owns. Passed-over entries leave no
// gap: offsets {a, 0, b} give records 0 and 1 and countOut 2, in an array allocated for 3. Null
// with a count of 0 stands for an empty list as well as a failure, so callers tell them apart with
// r.Ok().
template <typename T>
T* ReadRecords(ChunkReader& c, uint32_t listOffset, const char* what, int32_t& countOut) {
    uint32_t count = 0;
    uint64_t entries = 0;
    countOut = 0;
    // The list check bounds the count by the chunk before anything is allocated.
    if (!c.List(listOffset, 0, what, count, entries) || count == 0) return nullptr;
    T* records = static_cast<T*>(MEM_ALLOC_CLEAR(sizeof(T) * count));
    for (uint32_t i = 0; i < count && c.r.Ok(); ++i) {
        uint64_t at = 0;
        if (!c.Entry(entries, i, sizeof(T), what, at)) break;
        if (at == 0) continue;
        // The bytes are taken as they are, so T must have exactly the package's layout; the
        // static_asserts on the record sizes guard this. Offsets count from the start of the
        // package data, not from the chunk.
        std::memcpy(&records[countOut++], c.r.Data() + at, sizeof(T));
    }
    // Records read before a failure are given up too, so a caller gets the complete array or none.
    if (!c.r.Ok() || countOut == 0) {
        MEM_FREE(records);
        countOut = 0;
        return nullptr;
    }
    return records;
}

// The list takes over the record array. Null means no tiles or a failed read.
RoomTileDefList* ReadTileList(ChunkReader& c, uint32_t listOffset) {
    int32_t count = 0;
    RoomTileDef* tiles = ReadRecords<RoomTileDef>(c, listOffset, "the tiles of a layer", count);
    if (!tiles) return nullptr;
    RoomTileDefList* list = MEM_NEW(RoomTileDefList);
    list->count = count;
    list->tiles = tiles;
    return list;
}

// Each layer is a 12-byte head (id, type, depth) followed by a body whose form depends on the
// type. A layer of some other type than the three handled here is kept without elements.
bool ReadLayers(ChunkReader& c, CRoom& room, uint32_t listOffset) {
    uint32_t count = 0;
    uint64_t entries = 0;
    if (!c.List(listOffset, 0, "layers", count, entries)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = 0;
        if (!c.Entry(entries, i, kLayerHeadBytes, "a layer", at)) return false;
        if (at == 0) continue;
        RoomLayerDef* def = MEM_NEW(RoomLayerDef);
        def->id = c.I32(at);
        def->type = c.I32(at + 4);
        // The stored depth becomes (depth + 1) * 100: 3 gives 400 and -1 gives 0. The sum is made
        // in 64 bits and the product unsigned, so extreme values wrap instead of overflowing a
        // signed integer.
        def->depth = int32_t(uint32_t(c.I32(at + 8) + int64_t(1)) * 100u);
        // Appended before its body is read, so that an early return leaves the layer in the room's
        // list instead of losing it.
        room.layerDefs.Append(def);
        uint64_t body = at + kLayerHeadBytes;
        if (def->type == LAYER_BACKGROUND) {
            if (!c.Inside(body, kLayerBackgroundBytes, "a background layer")) return false;
            RoomLayerDefElement* e = MEM_NEW(RoomLayerDefElement);
            e->kind = LAYER_BACKGROUND;
            e->background = MEM_NEW(RoomBackground);
            ReadBackground(c, body, *e->background, room.width, room.height);
            // The colour follows the 40 bytes of the background record and must be applied after
            // ReadBackground, which sets blend and alpha itself. 0x80FF0000 gives blend 0xFF0000
            // and alpha 128/255, about 0.5.
            uint32_t layerColour = c.U32(body + 40);
            e->background->blend = int32_t(layerColour & 0xFFFFFF);
            e->background->alpha = Room_ColourAlpha(layerColour);
            def->Append(e);
        } else if (def->type == LAYER_INSTANCES) {
            if (!c.Inside(body, 4, "an instance layer")) return false;
            uint32_t n = c.U32(body);
            // The product is made in 64 bits, so a huge n cannot wrap to a small size and pass.
            // This check also bounds the loop below.
            if (!c.Inside(body + 4, uint64_t(n) * 4, "the instances of a layer")) return false;
            for (uint32_t k = 0; k < n; ++k) {
                RoomLayerDefElement* e = MEM_NEW(RoomLayerDefElement);
                e->kind = LAYER_INSTANCES;
                e->instanceId = c.I32(body + 4 + 4 * uint64_t(k));
                def->Append(e);
            }
        } else if (def->type == LAYER_TILES) {
            if (!c.Inside(body, 4, "a tile layer")) return false;
            RoomTileDefList* tiles = ReadTileList(c, c.U32(body));
            // A null list may be an empty one, which simply adds no element; the reader's state
            // tells a failure apart.
            if (!c.r.Ok()) return false;
            if (tiles) {
                RoomLayerDefElement* e = MEM_NEW(RoomLayerDefElement);
                e->kind = LAYER_TILES;
                e->tiles = tiles;
                def->Append(e);
            }
        }
    }
    return c.r.Ok();
}

}  // namespace

bool CRoom::LoadFromChunk(PackageReader& r, uint64_t def, uint64_t chunk, uint64_t chunkLength) {
    SetDefaults();
    ownsDefinition = false;
    const char* roomName = nullptr;
    uint32_t nameOffset = 0;
    // The name is read ahead of everything else because the messages of ChunkReader quote it.
    if (!r.U32(def, nameOffset, "a room definition") || !r.CString(nameOffset, roomName, "the name of a room"))
        return false;
    ChunkReader c{r, chunk, chunkLength, roomName};
    // Before format 6 the definition ends after the tile list offset at 52, hence 56 bytes; the
    // physics fields beyond it are read only from format 6 on.
    if (!c.Inside(def, g_WadVersion >= 6 ? kRoomDefBytes : kOldRoomDefBytes, "the definition")) return false;
    SetName(roomName);
    hasDefinition = true;
    ownsDefinition = true;  // the records are copied out of the package
    const char* roomCaption = nullptr;
    if (!r.OptionalCString(c.U32(def + 4), roomCaption, "the caption of a room")) return false;
    if (roomCaption) caption = VM_StrDup(roomCaption);
    width = c.I32(def + 8);
    height = c.I32(def + 12);
    speed = c.I32(def + 16);
    persistent = c.I32(def + 20) != 0;
    colour = c.I32(def + 24);
    showColour = c.I32(def + 28) != 0;
    if (g_CodePackage.entryCount > 0) {
        creationCodeText = VM_StrDup("");
        int32_t codeIndex = c.I32(def + 32);
        // An index of -1 means that the room has no creation code.
        if (codeIndex != -1) {
            creationCode = MEM_NEW(CCode, codeIndex, false);
            ownsCreationCode = true;
        }
    }
    // The low bits are switches and the upper half is the room format; bit 2 is inverted.
    // 0x00020003 turns on viewsEnabled, viewClear and clearDisplay and gives format 2.
    uint32_t flags = c.U32(def + 36);
    viewsEnabled = (flags & 1) != 0;
    viewClear = (flags & 2) != 0;
    clearDisplay = (flags & 4) == 0;
    roomFormat = int16_t(uint16_t(flags >> 16));
    physicsEnabled = false;
    if (g_WadVersion >= 6) {
        physicsEnabled = c.I32(def + 56) != 0;
        gravityX = Real_TruncateToInt32(c.F32(def + 76));
        gravityY = Real_TruncateToInt32(c.F32(def + 80));
        pixelsToMetres = c.F32(def + 84);
    }

    uint32_t count = 0;
    uint64_t entries = 0;
    // The limit on the count keeps backgrounds[i] within its array, as the next list's does for
    // views[i]. Slots that are not listed, or have offset 0, keep what SetDefaults gave them.
    if (!c.List(c.U32(def + 40), kRoomBackgroundSlots, "backgrounds", count, entries)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = 0;
        if (!c.Entry(entries, i, kBackgroundBytes, "a background", at)) return false;
        if (at) ReadBackground(c, at, *backgrounds[i], width, height);
    }
    if (!c.List(c.U32(def + 44), kRoomViewSlots, "views", count, entries)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = 0;
        if (!c.Entry(entries, i, kViewBytes, "a view", at)) return false;
        if (at) ReadView(c, at, *views[i]);
    }
    instanceDefs = ReadRecords<RoomInstanceDef>(c, c.U32(def + 48), "instances", instanceDefCount);
    if (!r.Ok()) return false;
    // Turns each code index into a code-record position in the room's own copy. It must run once
    // per record: a second pass would take the position for an index.
    for (int32_t i = 0; i < instanceDefCount; ++i)
        instanceDefs[i].codePosition = Code_AddRecord(instanceDefs[i].codePosition, false);
    tileDefs = ReadRecords<RoomTileDef>(c, c.U32(def + 52), "tiles", tileDefCount);
    if (!r.Ok()) return false;
    // The layer list offset sits directly behind the 88 bytes of the definition, outside the range
    // checked above, so it needs its own check.
    if (roomFormat >= 2) {
        if (!c.Inside(def + kRoomDefBytes, 4, "the layer list")) return false;
        uint32_t layers = c.U32(def + kRoomDefBytes);
        if (layers != 0 && !ReadLayers(c, *this, layers)) return false;
    }
    return r.Ok();
}
