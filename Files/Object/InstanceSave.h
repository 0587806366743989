// The saved-game record of one instance: its fields in a fixed order, its
// named variables and its value cells. A room's record holds one per
// instance (Files/Room/RoomSave.h).
#pragma once

#include <cstdint>

class CInstance;
class SaveReader;
class SaveWriter;

// Brings a dirty bounding box up to date first, so the box written is current.
void Instance_Save(CInstance* instance, SaveWriter& out);
// Reads a record into an instance constructed with zeros. With link, an
// active instance joins its object's instance lists. False (the reader
// failed) when the record is cut short, names an object the game does not
// have, or carries values that do not parse.
bool Instance_Load(CInstance* instance, SaveReader& in, bool link);
