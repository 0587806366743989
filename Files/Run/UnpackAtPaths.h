// Files shipped flat beside a game with '@' standing for a directory
// separator ("levels@one@map") are moved into the tree they name before the
// game starts.
#pragma once

// Moves every such plain file of the directory (the game package's
// directory, at program start) into place below that same directory, and
// logs each move. A name whose parts
// would leave the directory ("..", "."), an empty part, a hidden, read-only
// or linked file, a directory on the way that is a symbolic link, and a
// target that already exists are left alone and logged. Returns the number
// of files moved.
int UnpackAtPaths(const char* directory);
