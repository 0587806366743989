// The audio debug panels the overlay draws: the voice sources and one sync
// group, shown by bits 16 and 32 of g_DebugOverlayFlags.
#pragma once

#include <cstdint>

// audio_debug: the flag word becomes the source panel's bit, or nothing.
void Audio_SetDebug(bool on);
// audio_sync_group_debug: the flag word becomes the sync-group panel's bit
// (nothing for -1) and the group is the one shown.
void Audio_SetSyncGroupDebug(int32_t group);
void Audio_DebugDrawSources();
void Audio_DebugDrawSyncGroup();
