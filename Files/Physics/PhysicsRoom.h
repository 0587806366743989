// Where the rest of the runner meets physics: a room's world made and torn
// down with the room, instance bodies made from their object's physics
// settings and destroyed with the instance, and the world stepped in the
// motion stage.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// A room with physics enabled gets its world (scale, room speed, gravity).
void Physics_CreateRoomWorld(CRoom* room);
void Physics_DestroyRoomWorld(CRoom* room);
// The body an instance's object asks for, when the room has a world and
// the instance a sprite.
void Physics_CreateInstanceBody(CInstance* instance, CRoom* room);
void Physics_DestroyInstanceBody(CInstance* instance);
// An instance whose object changed, or that took over a carried
// instance's state, loses its body and gets the one its object asks for
// now, where the instance is now, in the room's world.
void Physics_RecreateInstanceBody(CInstance* instance, CRoom* room);
// The motion stage of a room with a world: path followers first (looked
// for only when anyPath), then one world update. False when the room has
// no world (ordinary motion runs).
bool Physics_StepRoom(CRoom* room, bool anyPath);
