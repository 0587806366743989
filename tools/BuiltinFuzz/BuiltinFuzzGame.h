// The game the builtin fuzz target calls into: a package written by the
// package writer (a room with instances of two objects, a path, a
// timeline, and a second room with a physics world and bodies), started in this process through the real start-up with every
// builtin family registered, its files kept in a private temporary folder.
#pragma once

#include <string>
#include <vector>

class CInstance;

namespace builtinfuzz {

// Writes the package, starts the game and plays its first frame. False
// with a message in error.
bool StartGame(std::string& error);
// The same with a game of the caller's own description (in the package
// writer's text form); EnterPhysicsRoom needs the base game's rooms.
bool StartGame(const char* description, std::string& error);

// Goes from the base game to its room with a physics world (a saved game
// cannot hold one); false when it did not start.
bool EnterPhysicsRoom();

// A call that reports a fatal error (going to a room that does not exist,
// say) stops the game at the end of the step: that is the game's own rule,
// not a fault. The stop is taken back so that the frame after the calls
// still plays.
void CancelFatalStop();

// Plays one frame; false when the game is no longer running.
bool RunFrame();

// The nth instance of the current room (counted round), or a stand-in that
// joins no list when the room has none: builtins always have a self.
CInstance* InstanceAt(int n);
// Ids a call can name: those of the room's instances, and one of an
// instance that was destroyed.
std::vector<int32_t> InstanceIds();

// Takes the game back to how StartGame left it: everything a call may have
// opened or made (files, containers, buffers, added resources) goes, the
// saved base game is loaded again. False when the base no longer loads.
bool RestoreGame();

}  // namespace builtinfuzz
