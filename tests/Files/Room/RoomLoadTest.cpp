// Rooms read from written packages: settings, backgrounds, views, physics
// settings, instance and tile definitions and layer definitions; copies for
// play with and without instance creation; damaged room lists.
#include <cstring>

#include "Files/Room/Layer.h"
#include "RoomFixture.h"

namespace roomtest {
namespace {

const char* const kFullGame = R"(
[header]
room_order = 0 1

[asm]
.code cc_room
    exit.i
.code cc_first
    exit.i
.code cc_second
    exit.i

[object obj_a]
depth = 10
[object obj_b]
depth = -5

[room rm_full]
caption = "Full"
size = 640 480
speed = 60
colour = 0x112233
show_colour = false
persistent = true
code = cc_room
flags = 0x00020005
physics = true 3.9 -7.5 0.25
background = 1 0 0 5 6 0 1 2 3 1
background = 1 1 7 0 0 1 1 0 0 1
view = 1 10 20 300 200 0 0 600 400 16 24 4 5 0
instance = obj_a 10 20 code = cc_first xscale = 2 yscale = 3 colour = 0x80FF0000 rotation = 45
instance = -1 0 0
instance = obj_b 30 40 code = cc_second
tile = 1 2 0 0 0 16 16 100
tile = 5 6 0 16 0 16 16 200 colour = 0x40000000
layer = 10 instances 2 100001
layer = 11 background 0 1 0 0 0 0 1 1 0 0 0 0x7F00FF00
layer = 12 tiles 1
layer_tile = 0 0 0 0 0 8 8 50
layer = 13 instances 3

[room rm_empty]
)";

bool Sizes(int32_t background, int32_t& w, int32_t& h) {
    if (background != 0) return false;
    w = 320;
    h = 240;
    return true;
}

TEST_F(RoomTest, TableRoomHoldsWhatThePackageSays) {
    Room_SetBackgroundSizer(Sizes);
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    ASSERT_EQ(Room_Count(), 2);
    CRoom* r = Room_Data(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "rm_full");
    EXPECT_STREQ(r->caption, "Full");
    EXPECT_EQ(r->speed, 60);
    EXPECT_EQ(r->GetSpeed(), 60);
    EXPECT_EQ(r->colour, 0x112233);
    EXPECT_FALSE(r->showColour);
    EXPECT_TRUE(r->persistent);
    ASSERT_NE(r->creationCode, nullptr);
    EXPECT_EQ(r->creationCode->codeIndex, CodeIndex("cc_room"));
    // Flags 0x00020005: views on, no view-clear, the display not cleared, format 2.
    EXPECT_TRUE(r->viewsEnabled);
    EXPECT_FALSE(r->viewClear);
    EXPECT_FALSE(r->clearDisplay);
    EXPECT_EQ(r->roomFormat, 2);
    EXPECT_TRUE(r->physicsEnabled);
    EXPECT_EQ(r->gravityX, 3);
    EXPECT_EQ(r->gravityY, -7);
    EXPECT_FLOAT_EQ(r->pixelsToMetres, 0.25f);

    const RoomBackground& b0 = *r->backgrounds[0];
    EXPECT_TRUE(b0.visible);
    EXPECT_FALSE(b0.foreground);
    EXPECT_EQ(b0.index, 0);
    EXPECT_FLOAT_EQ(b0.x, 5);
    EXPECT_FLOAT_EQ(b0.y, 6);
    EXPECT_FALSE(b0.tileX);
    EXPECT_TRUE(b0.tileY);
    EXPECT_FLOAT_EQ(b0.hspeed, 2);
    EXPECT_FLOAT_EQ(b0.vspeed, 3);
    // Stretched: 320 x 240 in a 640 x 480 room.
    EXPECT_FLOAT_EQ(b0.xscale, 2);
    EXPECT_FLOAT_EQ(b0.yscale, 2);
    // Stretched over a background that does not exist: the scales stay 1.
    EXPECT_FLOAT_EQ(r->backgrounds[1]->xscale, 1);
    EXPECT_TRUE(r->backgrounds[1]->foreground);
    // Slots the package leaves out keep their defaults.
    EXPECT_EQ(r->backgrounds[2]->index, -1);

    const RoomView& v = *r->views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_FLOAT_EQ(v.viewX, 10);
    EXPECT_FLOAT_EQ(v.viewH, 200);
    EXPECT_EQ(v.portW, 600);
    EXPECT_EQ(v.borderV, 24);
    EXPECT_EQ(v.speedH, 4);
    EXPECT_EQ(v.followedObject, 0);
    EXPECT_EQ(v.surface, -1);
    EXPECT_EQ(r->views[1]->portW, 640);

    ASSERT_EQ(r->instanceDefCount, 3);
    EXPECT_EQ(r->instanceDefs[0].id, 100001);
    EXPECT_EQ(r->instanceDefs[1].objectIndex, -1);
    EXPECT_EQ(Code_GetRecord(r->instanceDefs[2].codePosition)->codeIndex, CodeIndex("cc_second"));
    ASSERT_EQ(r->tileDefCount, 2);
    EXPECT_EQ(r->tileDefs[1].id, 10000002);
    // A table room is a template: no live instances or tiles.
    EXPECT_EQ(r->active.count, 0);
    EXPECT_EQ(r->tileCount, 0);

    // Layers in list order, depths from their steps.
    ASSERT_EQ(r->layerDefs.count, 4);
    const RoomLayerDef* l = r->layerDefs.head;
    EXPECT_EQ(l->depth, 300);
    ASSERT_EQ(l->count, 1);
    EXPECT_EQ(l->head->instanceId, 100001);
    l = l->next;
    EXPECT_EQ(l->type, LAYER_BACKGROUND);
    EXPECT_EQ(l->depth, 100);
    EXPECT_EQ(l->head->background->blend, 0x00FF00);
    EXPECT_FLOAT_EQ(l->head->background->alpha, 127.0f / 255.0f);
    l = l->next;
    ASSERT_EQ(l->count, 1);
    EXPECT_EQ(l->head->tiles->count, 1);
    EXPECT_EQ(l->head->tiles->tiles[0].depth, 50);
    EXPECT_EQ(l->next->count, 0);
    EXPECT_EQ(r->FindInstanceLayer(100001), 10);
    EXPECT_EQ(r->FindInstanceLayer(100003), -1);

    CRoom* e = Room_Data(1);
    EXPECT_EQ(e->instanceDefCount, 0);
    EXPECT_EQ(e->creationCode, nullptr);
    EXPECT_EQ(e->layerDefs.count, 0);
    EXPECT_EQ(e->backgrounds[0]->index, -1);
}

// Gravity is stored as a float; values far outside the integer range (or
// NaN) in a damaged package get a defined integer, never undefined behaviour.
TEST_F(RoomTest, GravityOutsideTheIntegerRangeIsDefined) {
    ASSERT_TRUE(LoadGame("[header]\n[room r]\nphysics = true -1.6e35 nan 0.5\n")) << Loader_Error();
    EXPECT_EQ(Room_Data(0)->gravityX, INT32_MIN);
    EXPECT_EQ(Room_Data(0)->gravityY, 0);
}

TEST_F(RoomTest, OlderPackagesHaveNoPhysicsAndLowerFormatsNoLayers) {
    ASSERT_TRUE(LoadGame("[header]\nversion = 5\n[room r]\nphysics = true 1 2 0.5\nflags = 0x00010000\n"
                         "layer = 1 instances 0 5\n"))
        << Loader_Error();
    EXPECT_FALSE(Room_Data(0)->physicsEnabled);
    EXPECT_EQ(Room_Data(0)->gravityX, 0);
    EXPECT_EQ(Room_Data(0)->roomFormat, 1);
    EXPECT_EQ(Room_Data(0)->layerDefs.count, 0);
    // Without code in the package there is no creation code text either.
    EXPECT_EQ(Room_Data(0)->creationCodeText, nullptr);
}

TEST_F(RoomTest, EnteringCreatesInstancesAndTilesFromTheDefinitions) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    EXPECT_STREQ(play->caption, "Full");
    EXPECT_EQ(play->creationCode, Room_Data(0)->creationCode);
    EXPECT_EQ(play->name, nullptr);
    // The object -1 definition makes nothing and records no id.
    ASSERT_EQ(play->createdCount, 2);
    EXPECT_EQ(play->createdIds[0], 100001);
    EXPECT_EQ(play->createdIds[1], 100003);
    ASSERT_EQ(play->active.count, 2);
    CInstance* b = play->active.head;  // depth -5 sorts first
    CInstance* a = b->next;
    EXPECT_EQ(b->i_id, 100003);
    EXPECT_EQ(a->i_id, 100001);
    EXPECT_EQ(InstanceTable_FindById(100001), a);
    EXPECT_FLOAT_EQ(a->i_x, 10);
    EXPECT_FLOAT_EQ(a->i_imagescalex, 2);
    EXPECT_FLOAT_EQ(a->i_imagescaley, 3);
    EXPECT_EQ(a->i_imageblend, 0xFF0000u);
    EXPECT_FLOAT_EQ(a->i_imagealpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(a->i_imageangle, 45);
    EXPECT_EQ(a->layerId, 10);
    EXPECT_EQ(b->layerId, -1);
    EXPECT_FALSE(a->inLayer);
    ASSERT_NE(a->creationCode, nullptr);
    EXPECT_EQ(a->creationCode->codeIndex, CodeIndex("cc_first"));
    EXPECT_EQ(b->creationCode->codeIndex, CodeIndex("cc_second"));

    ASSERT_EQ(play->tileCount, 2);
    EXPECT_FLOAT_EQ(play->tiles[1].x, 5);
    EXPECT_FLOAT_EQ(play->tiles[1].depth, 200);
    EXPECT_EQ(play->tiles[1].id, 10000002);
    EXPECT_EQ(play->tiles[1].blend, 0);
    EXPECT_FLOAT_EQ(play->tiles[1].alpha, 64.0f / 255.0f);
    EXPECT_TRUE(play->tiles[1].visible);
    EXPECT_EQ(play->layerDefs.count, 4);
    EXPECT_EQ(Room_Data(0)->active.count, 0);
    play->ScrollBackgrounds();
    EXPECT_FLOAT_EQ(play->backgrounds[0]->x, 7);
    EXPECT_FLOAT_EQ(play->backgrounds[0]->y, 9);
    EXPECT_FLOAT_EQ(Room_Data(0)->backgrounds[0]->x, 5);

    // The layers of the copy: in depth order, every instance of the room on one.
    Layer_BuildFromRoom(play);
    ASSERT_EQ(g_Layers.count, 3);
    EXPECT_EQ(g_Layers.head->id, 11);
    EXPECT_EQ(g_Layers.head->next->id, 12);
    EXPECT_EQ(g_Layers.tail->id, 10);
    EXPECT_TRUE(a->inLayer);
    EXPECT_TRUE(b->inLayer);
    EXPECT_EQ(b->layerId, 11);  // layer id -1: the lowest-depth layer
    const CLayerElement* tilesElement = g_Layers.head->next->elements.head;
    ASSERT_EQ(tilesElement->kind, LAYER_TILES);
    EXPECT_FLOAT_EQ(Layer_Tiles(tilesElement)[0].depth, 50);
    // Deleting an instance takes it off its layer.
    Instance_Mark(a);
    play->RemoveMarkedInstances();
    EXPECT_EQ(g_Layers.tail->elements.count, 0);
    EXPECT_EQ(InstanceTable_FindById(100001), nullptr);
    Layer_RemoveAll();
    EXPECT_FALSE(b->inLayer);
}

TEST_F(RoomTest, CopiesWithoutCreationTakeLiveStateAndNeverShareAnId) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    play->tiles[0].x = 99;
    // Parked (out of the id table, as a persistent room that was left):
    // a copy keeps the ids.
    for (CInstance* i = play->active.head; i; i = i->next) Instance_RemoveFromIdHash(i);
    CRoom* parked = Keep(MEM_NEW(CRoom));
    parked->CopyFrom(play, false);
    ASSERT_EQ(parked->active.count, 2);
    EXPECT_EQ(parked->active.head->i_id, 100003);
    EXPECT_EQ(InstanceTable_FindById(100003), parked->active.head);
    ASSERT_EQ(parked->tileCount, 2);
    EXPECT_FLOAT_EQ(parked->tiles[0].x, 99);
    EXPECT_EQ(parked->createdCount, 0);

    // While the ids are held, a further copy gets fresh ones: the table
    // never holds two instances under one id.
    CRoom* again = Keep(MEM_NEW(CRoom));
    again->CopyFrom(parked, false);
    ASSERT_EQ(again->active.count, 2);
    for (CInstance* i = again->active.head; i; i = i->next) {
        EXPECT_NE(i->i_id, 100001);
        EXPECT_NE(i->i_id, 100003);
        EXPECT_EQ(InstanceTable_FindById(i->i_id), i);
    }
    // Each deletion removes its own entry and no other.
    again->DestroyActiveInstances();
    EXPECT_EQ(InstanceTable_FindById(100003), parked->active.head);
    EXPECT_EQ(InstanceTable_FindById(100001), parked->active.tail);
}

TEST_F(RoomTest, AssignedRoomsEnterWithUniqueIds) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    ASSERT_TRUE(Room_Assign(1, 0));
    CRoom* assigned = Room_Data(1);
    EXPECT_EQ(assigned->active.count, 2);  // made from the source's definitions
    EXPECT_EQ(InstanceTable_FindById(100001)->i_x, 10);
    EXPECT_STREQ(Room_GetName(1), "rm_empty");
    // Entering it duplicates those live instances; none may take an id in use.
    CRoom* play = Enter(1);
    EXPECT_EQ(play->active.count, 2);
    for (CInstance* i = play->active.head; i; i = i->next) EXPECT_EQ(InstanceTable_FindById(i->i_id), i);
    for (CInstance* i = assigned->active.head; i; i = i->next) EXPECT_EQ(InstanceTable_FindById(i->i_id), i);
    EXPECT_FALSE(Room_Assign(1, 5));
    EXPECT_FALSE(Room_Assign(-1, 0));
}

TEST_F(RoomTest, AddedInstanceDefinitionsAreCreatedWithoutBorrowedCode) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    int32_t obj = Object_Find("obj_a");
    // A package room whose instance list is empty still creates what is added.
    int32_t added = Room_Data(1)->AddInstanceDef(7.9f, 8, obj);
    EXPECT_EQ(added, 100004);  // past the three ids the package placed
    CRoom* emptyPlay = Enter(1);
    ASSERT_EQ(emptyPlay->active.count, 1);
    EXPECT_EQ(emptyPlay->active.head->i_id, added);
    EXPECT_FLOAT_EQ(emptyPlay->active.head->i_x, 7);
    EXPECT_EQ(emptyPlay->active.head->creationCode, nullptr);
    EXPECT_FLOAT_EQ(emptyPlay->active.head->i_imagealpha, 1);
    emptyPlay->DestroyActiveInstances();

    // Beside package instances, the added one runs no other's creation code.
    int32_t second = Room_Data(0)->AddInstanceDef(1, 1, obj);
    CRoom* play = Enter(0);
    CInstance* i = InstanceTable_FindById(second);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->creationCode, nullptr);
    EXPECT_EQ(play->createdCount, 3);
}

TEST_F(RoomTest, AClearedRoomCanBeFilledAgain) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    play->Clear();
    EXPECT_EQ(play->active.count, 0);
    EXPECT_EQ(InstanceTable_FindById(100001), nullptr);
    EXPECT_EQ(play->caption, nullptr);
    EXPECT_EQ(play->backgrounds[0]->index, -1);
    play->CopyFrom(Room_Data(0), true);
    EXPECT_EQ(play->active.count, 2);
    EXPECT_EQ(play->backgrounds[0]->index, 0);
}

TEST_F(RoomTest, SweepingAnInstanceAwaitingDeactivationKeepsBothListsWhole) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    CInstance* extra = play->CreateInstance(0, 0, Object_Find("obj_a"));
    CInstance* middle = play->active.head->next;
    Instance_SetDeactivated(middle, true);  // not yet moved by the list update
    Instance_Mark(middle);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 2);
    EXPECT_EQ(play->deactivated.count, 0);
    EXPECT_EQ(play->deactivated.head, nullptr);
    EXPECT_EQ(play->active.head->next, extra);
    EXPECT_EQ(extra->previous, play->active.head);
    // Marked and awaiting deactivation: removed from the active list all the same.
    Instance_SetDeactivated(extra, true);
    Instance_Mark(extra);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 1);
    EXPECT_EQ(play->active.tail, play->active.head);
}

TEST_F(RoomTest, RemovalFindsEveryMarkAfterARemovalThatFoundNone) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    CInstance* first = play->active.head;
    CInstance* second = first->next;
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 2);
    // Marked after a removal that found nothing: the next one looks again.
    Instance_Mark(first);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 1);
    EXPECT_EQ(play->active.head, second);
    // Marked while deactivated, where removals do not look: brought back,
    // it is removed at the next removal, though no mark came since.
    Instance_SetDeactivated(second, true);
    play->UpdateActivation();
    Instance_Mark(second);
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->deactivated.count, 1);
    Instance_SetDeactivated(second, false);
    play->UpdateActivation();
    play->RemoveMarkedInstances();
    EXPECT_EQ(play->active.count, 0);
    EXPECT_EQ(play->deactivated.count, 0);
}

TEST_F(RoomTest, DeactivatedInstancesComeBackInDepthOrder) {
    ASSERT_TRUE(LoadGame(kFullGame)) << Loader_Error();
    CRoom* play = Enter(0);
    Instance_SetDeactivated(play->active.head, true);
    play->UpdateActivation();
    ASSERT_EQ(play->deactivated.count, 1);
    // Activated again: back in the active list by depth.
    CInstance* back = play->deactivated.head;
    Instance_SetDeactivated(back, false);
    play->UpdateActivation();
    EXPECT_EQ(play->deactivated.count, 0);
    EXPECT_EQ(play->active.count, 2);
    EXPECT_EQ(play->active.head, back);  // depth -5 before depth 10
}

TEST_F(RoomTest, DamagedRoomListsAreRefused) {
    std::string nine = "[room r]\n";
    for (int i = 0; i < 9; ++i) nine += "background = 0 0 -1 0 0 1 1 0 0 0\n";
    EXPECT_NE(LoadError(nine).find("lists 9 backgrounds"), std::string::npos) << Loader_Error();
    std::string views = "[room r]\n";
    for (int i = 0; i < 9; ++i) views += "view = 0 0 0 640 480 0 0 640 480 32 32 -1 -1 -1\n";
    EXPECT_NE(LoadError(views).find("lists 9 views"), std::string::npos) << Loader_Error();
    EXPECT_NE(LoadError("[object o]\n[room r]\ninstance = o 0 0\nclaim = instances 100000\n")
                  .find("lists 100000 instances, more than the room chunk can hold"),
              std::string::npos)
        << Loader_Error();
    // A count the chunk could hold, whose offsets run past the chunk's end.
    EXPECT_NE(LoadError("[room r]\ntile = 0 0 0 0 0 1 1 0\nclaim = tiles 30\n").find("outside the room chunk"),
              std::string::npos)
        << Loader_Error();
    EXPECT_EQ(Room_Count(), 0);
}

TEST_F(RoomTest, DamagedLayerInstanceListIsRefused) {
    packagewriter::PackageDesc desc;
    std::string error;
    ASSERT_TRUE(packagewriter::ParseDescription("[room r]\nflags = 0x20000\nlayer = 0x7777 instances 0 1 2\n", ".", desc,
                                                error))
        << error;
    ASSERT_TRUE(packagewriter::WritePackage(desc, m_bytes, error)) << error;
    const uint8_t head[] = {0x77, 0x77, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    size_t at = 0;
    while (at + sizeof head <= m_bytes.size() && std::memcmp(&m_bytes[at], head, sizeof head) != 0) ++at;
    ASSERT_LT(at + sizeof head, m_bytes.size());
    m_bytes[at + 14] = 0x10;  // the layer now claims 0x100002 ids
    EXPECT_FALSE(Runner_LoadPackageFromMemory(m_bytes.data(), m_bytes.size()));
    EXPECT_NE(std::string(Loader_Error()).find("outside the room chunk"), std::string::npos) << Loader_Error();
}

// Every word of a written ROOM chunk replaced by values that break it: the
// loader either accepts the package or names the damage, and never reads
// outside the file (the sanitizer build watches).
TEST_F(RoomTest, DamagedWordsOfTheRoomChunkAreCaught) {
    packagewriter::PackageDesc desc;
    std::string error;
    ASSERT_TRUE(packagewriter::ParseDescription(kFullGame, ".", desc, error)) << error;
    ASSERT_TRUE(packagewriter::WritePackage(desc, m_bytes, error)) << error;
    size_t chunk = 0;
    while (chunk + 8 <= m_bytes.size() && std::memcmp(&m_bytes[chunk], "ROOM", 4) != 0) chunk += 4;
    ASSERT_LT(chunk + 8, m_bytes.size());
    uint32_t length = uint32_t(m_bytes[chunk + 4]) | uint32_t(m_bytes[chunk + 5]) << 8 |
                      uint32_t(m_bytes[chunk + 6]) << 16 | uint32_t(m_bytes[chunk + 7]) << 24;
    const uint32_t values[] = {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 9, uint32_t(m_bytes.size() - 2)};
    int refused = 0;
    for (size_t at = chunk + 8; at + 4 <= chunk + 8 + length; at += 4) {
        for (uint32_t v : values) {
            std::vector<uint8_t> damaged = m_bytes;
            for (int k = 0; k < 4; ++k) damaged[at + k] = uint8_t(v >> (8 * k));
            if (!Runner_LoadPackageFromMemory(damaged.data(), damaged.size())) {
                ++refused;
                EXPECT_NE(std::string(Loader_Error()).find("damaged"), std::string::npos) << Loader_Error();
            }
            // Whatever loaded can be entered and left.
            for (int32_t r = 0; r < Room_Count(); ++r)
                if (Room_Exists(r)) {
                    CRoom* play = MEM_NEW(CRoom);
                    play->CopyFrom(Room_Data(r), true);
                    Layer_BuildFromRoom(play);
                    Layer_RemoveAll();
                    MEM_DELETE(play);
                }
            Game_FreeData();
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(RoomDescription, MalformedRoomLinesAreRefusedByTheWriter) {
    const char* const bad[] = {
        "[room r]\nlayer_tile = 0 0 0 0 0 1 1 0\n",           // no tiles layer before it
        "[room r]\nlayer = 1 instances 0\nlayer_tile = 0 0 0 0 0 1 1 0\n",
        "[room r]\nbackground = 1 2 3\n",                     // ten numbers
        "[room r]\nview = 1 2 3\n",                           // fourteen numbers
        "[room r]\nlayer = 1 sprites 0\n",
        "[room r]\nclaim = paths 3\n",
        "[room r]\nphysics = maybe 0 0 0\n",
        "[room r]\ninstance = nobody 0 0\n",                 // unknown object, refused when written
    };
    for (const char* text : bad) {
        packagewriter::PackageDesc desc;
        std::vector<uint8_t> bytes;
        std::string error;
        bool ok = packagewriter::ParseDescription(text, ".", desc, error) &&
                  packagewriter::WritePackage(desc, bytes, error);
        EXPECT_FALSE(ok) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace roomtest
