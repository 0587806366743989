// The saved-game record of one room: its settings, 8 backgrounds, 8 views,
// tiles, and its active then deactivated instances (each the record of
// Files/Object/InstanceSave.h). The room's name, code, physics, definition
// and layers are not in it: a load takes them from the running game.
#pragma once

class CRoom;
class SaveReader;
class SaveWriter;

// A room with a physics world cannot be saved: the fatal error is reported
// and the record is written all the same.
void Room_SaveState(CRoom* room, SaveWriter& out);
// Reads a record into a room that was just constructed. The instances it
// makes join no list outside the room (no object lists, id table or
// layers): Room_RegisterInstances does that once the whole saved game has
// been read. False when the record is cut short or damaged; the room then
// holds what was read, for its owner to delete.
bool Room_LoadState(CRoom* room, SaveReader& in);
// Enters the room's instances into the id table, their layers and (active
// ones) their objects' instance lists.
void Room_RegisterInstances(CRoom* room);
