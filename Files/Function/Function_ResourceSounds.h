// The sound builtins of the resource family serve the older sound table;
// with the newer audio system only the lookups answer. Both live in the
// audio subsystem, which installs this table; until then no sound exists.
#pragma once

#include <cstdint>

struct SoundResourceServices {
    bool (*newAudio)();                    // the game uses the newer audio system
    bool (*audioExists)(int32_t index);
    const char* (*audioGetName)(int32_t index);
    bool (*soundExists)(int32_t index);    // the older table
    const char* (*soundGetName)(int32_t index);
    int32_t (*soundKind)(int32_t index);   // -1 without a sound
    bool (*soundPreload)(int32_t index);
    void (*soundDiscard)(int32_t index);
    void (*soundRestore)(int32_t index);
    int32_t (*soundAdd)(const char* file, int32_t kind, bool preload);
    bool (*soundReplace)(int32_t index, const char* file, int32_t kind, bool preload);
    bool (*soundDelete)(int32_t index);
};
// Kept by pointer; null removes it.
void SoundResource_Install(const SoundResourceServices* services);
// The installed table, or null.
const SoundResourceServices* SoundResource_Services();

// sound_name .. sound_delete, between the backgrounds and the fonts.
void RegisterSoundResourceFunctions();
