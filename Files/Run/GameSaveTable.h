// The kept-room table a saved game reads and fills (installed by the room
// transitions through GameSave_SetKeptRooms), or, until one is installed,
// a read-only stand-in that takes no rooms.
#pragma once

#include "Files/Run/GameSave.h"

const KeptRoomTable& GameSave_KeptRoomTable();
// False for the stand-in, which cannot take the rooms of a load.
bool GameSave_HasKeptRoomTable();
