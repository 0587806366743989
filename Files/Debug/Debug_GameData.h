// The debugger's game-structure packet and its data requests.
#pragma once

#include <cstdint>

class DebugReader;
class DebugWriter;

// The game structure (command 2) into the reply.
void Debug_WriteGameStructure(DebugWriter& reply);
// One data request (commands 1, 7, 8, 10 to 13, 16 to 19): the reply's
// payload after its header. False when the request cannot be read.
bool Debug_ProcessReadPacket(uint32_t command, DebugReader& request, DebugWriter& reply);
