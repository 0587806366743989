// The sound shell of the runner: start-up, the per-frame tick and shut-down
// of the sound device and of the audio system it drives, and the hooks that
// join them to the game's preparation and to the resource builtins.
#pragma once

// Installs the "Sound_Prepare()" step, the audio name lookup and the sound
// services of the resource builtins (runner global initialisation).
void Sound_InitGlobals();
// Opens the sound device and starts the audio system (prepare sequence).
void Sound_PrepareHardware();
// Loads every sound of the older table marked for preloading; always true.
bool Sound_PrepareAll();
// Once per frame.
void Sound_Tick();
// Stops the audio system and closes the device (runner pre-shutdown).
void Sound_Quit();
