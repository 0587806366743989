// The plain records a room is made of: background slots, views, placed
// instances and tiles as the room definition gives them, and the live tiles
// of a running room. Each is what the package stores, kept in memory as is.
#pragma once

#include <cstdint>

constexpr int32_t kRoomBackgroundSlots = 8;
constexpr int32_t kRoomViewSlots = 8;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool tileX = true, tileY = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
};

struct RoomView {
    bool visible = false;
    float viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    float angle = 0;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t followedObject = -1;
    int32_t surface = -1;  // the view's own, never reset by defaults or copies
};

// One placed instance, 36 bytes in the package and here.
struct RoomInstanceDef {
    int32_t x, y;
    int32_t objectIndex;  // negative: nothing is created
    int32_t id;
    int32_t codePosition;  // in the package a code index; here its code-record position, -1 for none
    float xscale, yscale;
    uint32_t colour;       // blend in bits 0-23, alpha 0..255 in bits 24-31
    float rotation;
};
static_assert(sizeof(RoomInstanceDef) == 36);

// One placed tile, 48 bytes in the package and here.
struct RoomTileDef {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileDef) == 48);

// A tile of a running room.
struct RoomTile {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
    // Deleted: a hole the room packs away (invisible, found by no search).
    bool removed = false;
};

// A tile covers the points x <= px < right and y <= py < bottom; its centre
// is what tile_layer_find measures from. Each in float, as written here.
inline float RoomTile_Right(const RoomTile& t) { return t.x + float(t.width) * t.xscale; }
inline float RoomTile_Bottom(const RoomTile& t) { return t.y + float(t.height) * t.yscale; }
inline float RoomTile_CentreX(const RoomTile& t) { return t.x + float(t.width) * t.xscale * 0.5f; }
inline float RoomTile_CentreY(const RoomTile& t) { return t.y + float(t.height) * t.yscale * 0.5f; }

// A tile made from its definition, as room entry and the layers make them.
RoomTile RoomTile_FromDef(const RoomTileDef& def);
// The alpha of a packed colour's top byte, 0..1.
inline float Room_ColourAlpha(uint32_t colour) { return float(colour >> 24) / 255.0f; }
