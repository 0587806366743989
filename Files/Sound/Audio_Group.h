// Audio groups inside the audio system: what the core calls of them.
#pragma once

#include <cstdint>

class CAudioAsset;
struct OggImage;

// No AGRP chunk: every sound belongs to group 0.
bool AudioGroup_TableEmpty();
void AudioGroup_CountSounds();
// First step of the tick: finished unloads and finished loads.
void AudioGroup_Update();
bool AudioGroup_CanUnload(int32_t group);
// Main thread: what a reader on another thread opens: a streamed sound's
// file path, or a compressed sound's Ogg image holding its group's file
// (neither when the group is not loaded).
OggImage AudioGroup_OggImage(const CAudioAsset* sound);
// Waits for running loaders, then frees every group.
void AudioGroup_FreeAll();
