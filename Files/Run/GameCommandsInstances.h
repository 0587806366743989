// Creating, destroying and changing instances of the current room, with
// the events that go with each, alone or at a position.
#pragma once

#include <cstdint>

class CInstance;

// Null (after a message) for an object that does not exist.
CInstance* Command_InstanceCreate(int32_t object, float x, float y);
// The destroy event runs once, however often this is called.
void Command_InstanceDestroy(CInstance* instance);
void Command_InstanceChange(CInstance* instance, int32_t object, bool performEvents);
void Command_InstanceSetSprite(CInstance* instance, int32_t sprite);

// Every active instance whose mask holds the point.
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object, bool performEvents);
