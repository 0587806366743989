// The tile builtins: the script face over the current room's tiles, which
// the room owns (their array, ids and layer operations). Tiles are named by
// id; an id no tile has is reported and changes nothing.
#include "Files/Graphics/TileBuiltins.h"

#include <vector>

#include "Files/Code/ScriptError.h"
#include "Files/Graphics/BuiltinArgs.h"
#include "Files/Graphics/GraphicsBuiltins.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomRecords.h"
#include "Files/Room/RoomTable.h"

namespace {

using namespace builtinargs;

// The tile with the id argument, or null with the error reported.
RoomTile* TileArg(const Args& a) {
    // Without a current room the search counts as failed, so the callers need no room check of
    // their own once they have a tile.
    int32_t at = g_CurrentRoom ? g_CurrentRoom->FindTile(a.I(0)) : -1;
    if (at >= 0) return &g_CurrentRoom->tiles[at];
    ReportScriptError("Tile does not exist.", false);
    return nullptr;
}

// Changes the place, size or depth of the tile with the id argument, so
// that the room's search by place follows.
template <typename Change>
void MoveTile(const Args& a, Change change) {
    RoomTile* t = TileArg(a);
    if (!t) return;
    // The index comes from the pointer's place in the room's array, so change may alter the tile's
    // fields but must not add, remove or pack tiles.
    const int32_t at = int32_t(t - g_CurrentRoom->tiles);
    // TileMoving has to run while the tile still has its old values and TileMoved once it has the
    // new ones; a change made outside this pair would leave the room's search with the old place.
    g_CurrentRoom->TileMoving(at);
    change(*t);
    g_CurrentRoom->TileMoved(at);
}

template <typename F>
void Get(RValue& result, const Args& a, F field) {
    RoomTile* t = TileArg(a);
    // A missing tile reads as 0, after TileArg has reported the error.
    RValue_InitReal(&result, t ? double(field(*t)) : 0.0);
}

// Builds one getter handler per use. The expression sees the tile as t, and its value goes back to
// the script as a real whatever the field's type, so visible is written out as 1 or 0.
#define TILE_GETTER(name, expr)                                  \
    DRAW_BUILTIN(name) {                                         \
        ARGS;                                                    \
        Get(result, a, [](const RoomTile& t) { return (expr); }); \
    }
TILE_GETTER(F_TileGetX, t.x)
TILE_GETTER(F_TileGetY, t.y)
TILE_GETTER(F_TileGetLeft, t.left)
TILE_GETTER(F_TileGetTop, t.top)
TILE_GETTER(F_TileGetWidth, t.width)
TILE_GETTER(F_TileGetHeight, t.height)
TILE_GETTER(F_TileGetDepth, t.depth)
TILE_GETTER(F_TileGetVisible, t.visible ? 1 : 0)
TILE_GETTER(F_TileGetXScale, t.xscale)
TILE_GETTER(F_TileGetYScale, t.yscale)
TILE_GETTER(F_TileGetBlend, t.blend)
TILE_GETTER(F_TileGetAlpha, t.alpha)
TILE_GETTER(F_TileGetBackground, t.background)

DRAW_BUILTIN(F_TileSetVisible) {
    ARGS;
    // Visibility, background, blend and alpha do not affect where a tile is found, so these
    // setters write the field directly, without MoveTile.
    if (RoomTile* t = TileArg(a)) t->visible = a.B(1);
}
DRAW_BUILTIN(F_TileSetBackground) {
    ARGS;
    if (RoomTile* t = TileArg(a)) t->background = a.I(1);
}
DRAW_BUILTIN(F_TileSetRegion) {
    ARGS;
    // Argument 0 is the tile's id, so the new values start at 1. The size changes along with the
    // source place, which is why this goes through MoveTile.
    MoveTile(a, [&](RoomTile& t) { t.left = a.I(1), t.top = a.I(2), t.width = a.I(3), t.height = a.I(4); });
}
DRAW_BUILTIN(F_TileSetPosition) {
    ARGS;
    MoveTile(a, [&](RoomTile& t) { t.x = a.F(1), t.y = a.F(2); });
}
DRAW_BUILTIN(F_TileSetDepth) {
    ARGS;
    MoveTile(a, [&](RoomTile& t) { t.depth = a.F(1); });
}
DRAW_BUILTIN(F_TileSetScale) {
    ARGS;
    MoveTile(a, [&](RoomTile& t) { t.xscale = a.F(1), t.yscale = a.F(2); });
}
DRAW_BUILTIN(F_TileSetBlend) {
    ARGS;
    if (RoomTile* t = TileArg(a)) t->blend = a.I(1);
}
DRAW_BUILTIN(F_TileSetAlpha) {
    ARGS;
    if (RoomTile* t = TileArg(a)) t->alpha = a.F(1);
}

// Gives 0 without a room, so a caller that finds a count above 0 may use g_CurrentRoom directly.
int32_t TileCount() { return g_CurrentRoom ? g_CurrentRoom->LiveTileCount() : 0; }

DRAW_BUILTIN(F_TileGetCount) {
    ARGS;
    RValue_InitReal(&result, TileCount());
}
DRAW_BUILTIN(F_TileGetId) {
    ARGS;
    int32_t i = a.I(0);
    // The range check comes before the packing, as it also rules out a missing room: with a count
    // of 0 each index is refused and the script gets -1.
    if (i < 0 || i >= TileCount()) return RValue_InitReal(&result, -1);
    // By position: the k-th tile once the holes of deleted ones are gone.
    g_CurrentRoom->PackTiles();
    RValue_InitReal(&result, g_CurrentRoom->tiles[i].id);
}

// The ids of the tiles that pass, in array order, as a one-row array; the
// result is left alone in a room without tiles.
template <typename F>
void Ids(RValue& result, F pass) {
    // Covers a missing room too, so the loop below can use g_CurrentRoom.
    if (TileCount() == 0) return;
    std::vector<double> ids;
    // Walks every slot, not just the live count, because removed tiles stay in the array as holes
    // until it is packed. With slots 5, removed, 7 the ids are 5 and 7.
    for (int32_t i = 0; i < g_CurrentRoom->tileCount; ++i)
        if (!g_CurrentRoom->tiles[i].removed && pass(g_CurrentRoom->tiles[i])) ids.push_back(g_CurrentRoom->tiles[i].id);
    RValue_InitReal(&result, 0);
    // Stores from the last index down to 0, so the first store already names the array's highest
    // index. The order of the ids is unchanged.
    for (size_t i = ids.size(); i > 0; --i) {
        RValue v;
        RValue_InitReal(&v, ids[i - 1]);
        RValue_ArraySet(&result, &v, int32_t(i - 1));
    }
    // No tile passed: an empty array all the same.
    if (ids.empty()) {
        result.kind = VALUE_ARRAY;
        result.val.arr = RefArray_New(&result);
    }
}
DRAW_BUILTIN(F_TileGetIds) {
    ARGS;
    // A wrong argument count is reported when there are tiles; without them the call ends quietly
    // with the result left alone.
    if (argc != 0 && TileCount() > 0) return ReportScriptError("Incorrect argument count", false);
    Ids(result, [](const RoomTile&) { return true; });
}
DRAW_BUILTIN(F_TileGetIdsAtDepth) {
    ARGS;
    // Read as a float, as the depth setter and tile_add do, so that the exact comparison works:
    // 0.1 kept as a double would not equal the stored float.
    const float depth = a.F(0);
    Ids(result, [depth](const RoomTile& t) { return t.depth == depth; });
}

DRAW_BUILTIN(F_TileAdd) {
    ARGS;
    // Set before the checks, so that each early return below leaves -1 as the answer.
    RValue_InitReal(&result, -1);
    int32_t w = 0, h = 0;
    // Checked before the room, so an unknown background is reported even when there is no room to
    // add to.
    if (!Room_BackgroundSize(a.I(0), w, h)) return ReportScriptError("Background does not exist.", false);
    if (!g_CurrentRoom) return;
    RoomTile t{};
    t.background = a.I(0);
    t.left = a.I(1), t.top = a.I(2), t.width = a.I(3), t.height = a.I(4);
    t.x = a.F(5), t.y = a.F(6), t.depth = a.F(7);
    t.xscale = t.yscale = 1.0f;
    t.blend = 0xFFFFFF;
    t.alpha = 1.0f;
    t.visible = true;
    // The id is read back from the room's array, as the local t is just the template handed to
    // AddTile.
    int32_t at = g_CurrentRoom->AddTile(t);
    RValue_InitReal(&result, g_CurrentRoom->tiles[at].id);
}
DRAW_BUILTIN(F_TileExists) {
    ARGS;
    // Asks the room directly and not through TileArg, since a missing id is an ordinary answer
    // here and not an error.
    RValue_InitReal(&result, g_CurrentRoom && g_CurrentRoom->FindTile(a.I(0)) >= 0 ? 1 : 0);
}
DRAW_BUILTIN(F_TileDelete) {
    ARGS;
    // TileArg serves for the error report; the room deletes by index, so the id is looked up once
    // more.
    if (TileArg(a)) g_CurrentRoom->DeleteTile(g_CurrentRoom->FindTile(a.I(0)));
}

DRAW_BUILTIN(F_TileLayerHide) {
    ARGS;
    // The layer operations take a depth and not a tile id; without a room they do nothing and
    // report nothing.
    if (g_CurrentRoom) g_CurrentRoom->HideTileLayer(a.F(0));
}
DRAW_BUILTIN(F_TileLayerShow) {
    ARGS;
    if (g_CurrentRoom) g_CurrentRoom->ShowTileLayer(a.F(0));
}
DRAW_BUILTIN(F_TileLayerDelete) {
    ARGS;
    if (g_CurrentRoom) g_CurrentRoom->DeleteTileLayer(a.F(0));
}
DRAW_BUILTIN(F_TileLayerShift) {
    ARGS;
    if (g_CurrentRoom) g_CurrentRoom->ShiftTileLayer(a.F(0), a.F(1), a.F(2));
}
DRAW_BUILTIN(F_TileLayerFind) {
    ARGS;
    // The room answers with an index, which is turned into the tile's id, as scripts name tiles by
    // id. No match gives -1 without an error.
    int32_t at = g_CurrentRoom ? g_CurrentRoom->FindTileInLayer(a.F(0), a.F(1), a.F(2)) : -1;
    RValue_InitReal(&result, at >= 0 ? g_CurrentRoom->tiles[at].id : -1);
}
DRAW_BUILTIN(F_TileLayerDeleteAt) {
    ARGS;
    if (g_CurrentRoom) g_CurrentRoom->DeleteTilesAt(a.F(0), a.F(1), a.F(2));
}
DRAW_BUILTIN(F_TileLayerDepth) {
    ARGS;
    if (g_CurrentRoom) g_CurrentRoom->SetTileLayerDepth(a.F(0), a.F(1));
}

struct FlaggedRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
    bool flag;
};
// The argument counts have to match the highest index each handler reads: tile_add reads a.F(7)
// and so takes 8. tile_set_blend is the one entry with its flag set.
constexpr FlaggedRegistration kTiles[] = {
    {"tile_get_x", F_TileGetX, 1, false},
    {"tile_get_y", F_TileGetY, 1, false},
    {"tile_get_left", F_TileGetLeft, 1, false},
    {"tile_get_top", F_TileGetTop, 1, false},
    {"tile_get_width", F_TileGetWidth, 1, false},
    {"tile_get_height", F_TileGetHeight, 1, false},
    {"tile_get_depth", F_TileGetDepth, 1, false},
    {"tile_get_visible", F_TileGetVisible, 1, false},
    {"tile_get_xscale", F_TileGetXScale, 1, false},
    {"tile_get_yscale", F_TileGetYScale, 1, false},
    {"tile_get_blend", F_TileGetBlend, 1, false},
    {"tile_get_alpha", F_TileGetAlpha, 1, false},
    {"tile_get_background", F_TileGetBackground, 1, false},
    {"tile_set_visible", F_TileSetVisible, 2, false},
    {"tile_set_background", F_TileSetBackground, 2, false},
    {"tile_set_region", F_TileSetRegion, 5, false},
    {"tile_set_position", F_TileSetPosition, 3, false},
    {"tile_set_depth", F_TileSetDepth, 2, false},
    {"tile_set_scale", F_TileSetScale, 3, false},
    {"tile_set_blend", F_TileSetBlend, 2, true},
    {"tile_set_alpha", F_TileSetAlpha, 2, false},
    {"tile_get_count", F_TileGetCount, 0, false},
    {"tile_get_id", F_TileGetId, 1, false},
    {"tile_get_ids", F_TileGetIds, 0, false},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1, false},
    {"tile_add", F_TileAdd, 8, false},
    {"tile_exists", F_TileExists, 1, false},
    {"tile_delete", F_TileDelete, 1, false},
    {"tile_layer_hide", F_TileLayerHide, 1, false},
    {"tile_layer_show", F_TileLayerShow, 1, false},
    {"tile_layer_delete", F_TileLayerDelete, 1, false},
    {"tile_layer_shift", F_TileLayerShift, 3, false},
    {"tile_layer_find", F_TileLayerFind, 3, false},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3, false},
    {"tile_layer_depth", F_TileLayerDepth, 2, false},
};

}  // namespace

void RegisterTileFunctions() {
    for (const FlaggedRegistration& r : kTiles) Function_Add(r.name, r.handler, r.argumentCount, r.flag);
}
