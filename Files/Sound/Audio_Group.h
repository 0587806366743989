// Audio groups inside the audio system: what the core calls of them.
#pragma once

#include <cstdint>

// No AGRP chunk: every sound belongs to group 0.
bool AudioGroup_TableEmpty();
void AudioGroup_CountSounds();
// First step of the tick: finished unloads and finished loads.
void AudioGroup_Update();
bool AudioGroup_CanUnload(int32_t group);
// Waits for running loaders, then frees every group.
void AudioGroup_FreeAll();
