// The script interface of the older sound system, the CD player and the raw
// media command. The sound builtins do nothing while the game uses the newer
// system (or audio is off), leaving the result as the caller pre-set it; the
// 3D settings check only that audio is on, so with the newer system they
// find no sound and say so. Effects, panning and 3D settings load the sound
// into a slot and apply nothing.
#include "Files/Sound/Sound_Builtins.h"

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptError.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_Music.h"

namespace {

#define SOUND_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

bool LegacyOn() { return !g_NewAudio && !g_AudioDisabled; }

// The sound of the first argument, or null after the script error.
CSound* LookUp(RValue* args) {
    CSound* sound = Sound_Data(QBGetInt32(args, 0));
    if (!sound) ReportScriptError("Sound does not exist.", false);
    return sound;
}

void Play(RValue* args, bool loop) {
    if (!LegacyOn() || !LookUp(args)) return;
    Sound_PlaySound(QBGetInt32(args, 0), loop);
}

SOUND_BUILTIN(F_SoundPlay) {
    (void)result;
    Play(args, false);
}
SOUND_BUILTIN(F_SoundLoop) {
    (void)result;
    Play(args, true);
}

SOUND_BUILTIN(F_SoundStop) {
    (void)result;
    if (!LegacyOn()) return;
    if (LookUp(args)) Sound_StopSound(QBGetInt32(args, 0));
}

SOUND_BUILTIN(F_SoundStopAll) {
    (void)result;
    (void)args;
    if (LegacyOn()) Sound_StopAll();
}

SOUND_BUILTIN(F_SoundIsPlaying) {
    if (!LegacyOn()) return;
    RValue_InitReal(&result, Sound_SoundIsPlaying(QBGetInt32(args, 0)) ? 1 : 0);
}

SOUND_BUILTIN(F_SoundVolume) {
    (void)result;
    if (!LegacyOn()) return;
    CSound* sound = LookUp(args);
    if (!sound) return;
    sound->volume = QBGetReal(args, 1);
    Sound_SetVolume(sound->GetSoundId(), sound->volume, 1);
}

SOUND_BUILTIN(F_SoundFade) {
    (void)result;
    if (!LegacyOn()) return;
    if (CSound* sound = LookUp(args)) Sound_SetVolume(sound->GetSoundId(), QBGetReal(args, 1), QBGetInt32(args, 2));
}

SOUND_BUILTIN(F_SoundGlobalVolume) {
    (void)result;
    if (LegacyOn()) Sound_SetMasterVolume(QBGetFloat(args, 0));
}

SOUND_BUILTIN(F_SoundNothing) {
    (void)result;
    (void)args;
}

// Looks the sound up and loads it into a slot; nothing is applied.
SOUND_BUILTIN(F_SoundSlotOnly) {
    (void)result;
    if (!LegacyOn()) return;
    if (CSound* sound = LookUp(args)) sound->GetSoundId();
}

// The same, checking only that audio is on.
SOUND_BUILTIN(F_Sound3DSlotOnly) {
    (void)result;
    if (g_AudioDisabled) return;
    if (CSound* sound = LookUp(args)) sound->GetSoundId();
}

// ---- CD and the raw media command ----
SOUND_BUILTIN(F_CdInit) {
    (void)result;
    (void)args;
    CD_Init();
}
template <bool (*query)()>
SOUND_BUILTIN(F_CdFlag) {
    (void)args;
    RValue_InitReal(&result, query() ? 1 : 0);
}
template <int32_t (*query)()>
SOUND_BUILTIN(F_CdNumber) {
    (void)args;
    RValue_InitReal(&result, query());
}
template <void (*action)()>
SOUND_BUILTIN(F_CdAction) {
    (void)result;
    (void)args;
    action();
}
SOUND_BUILTIN(F_CdTrackLength) { RValue_InitReal(&result, CD_TrackLength(QBGetInt32(args, 0))); }
SOUND_BUILTIN(F_CdPlay) {
    (void)result;
    CD_Play(QBGetInt32(args, 0), QBGetInt32(args, 1));
}
SOUND_BUILTIN(F_CdSetPosition) {
    (void)result;
    CD_SetPosition(QBGetInt32(args, 0));
}
SOUND_BUILTIN(F_CdSetTrackPosition) {
    (void)result;
    CD_SetTrackPosition(QBGetInt32(args, 0));
}

SOUND_BUILTIN(F_MciCommand) {
    RValue_SetString(&result, MCI_GameCommand(QBGetString(args, 0)).c_str());
}

#undef SOUND_BUILTIN

struct SoundRegistration {
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr SoundRegistration kLegacySoundFunctions[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundSlotOnly, 2},
    {"sound_background_tempo", F_SoundNothing, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundNothing, 1},
    {"sound_effect_set", F_SoundSlotOnly, 2},
    {"sound_effect_chorus", F_SoundSlotOnly, 8},
    {"sound_effect_compressor", F_SoundSlotOnly, 7},
    {"sound_effect_echo", F_SoundSlotOnly, 6},
    {"sound_effect_flanger", F_SoundSlotOnly, 8},
    {"sound_effect_gargle", F_SoundSlotOnly, 3},
    {"sound_effect_equalizer", F_SoundSlotOnly, 4},
    {"sound_effect_reverb", F_SoundSlotOnly, 5},
    {"sound_3d_set_sound_position", F_SoundSlotOnly, 4},
    {"sound_3d_set_sound_velocity", F_Sound3DSlotOnly, 4},
    {"sound_3d_set_sound_distance", F_Sound3DSlotOnly, 3},
    {"sound_3d_set_sound_cone", F_Sound3DSlotOnly, 7},
    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdFlag<CD_Present>, 0},
    {"cd_number", F_CdNumber<CD_Number>, 0},
    {"cd_playing", F_CdFlag<CD_Playing>, 0},
    {"cd_paused", F_CdFlag<CD_Paused>, 0},
    {"cd_track", F_CdNumber<CD_Track>, 0},
    {"cd_length", F_CdNumber<CD_Length>, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdNumber<CD_Position>, 0},
    {"cd_track_position", F_CdNumber<CD_TrackPosition>, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdAction<CD_Stop>, 0},
    {"cd_pause", F_CdAction<CD_Pause>, 0},
    {"cd_resume", F_CdAction<CD_Resume>, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdAction<CD_OpenDoor>, 0},
    {"cd_close_door", F_CdAction<CD_CloseDoor>, 0},
    {"MCI_command", F_MciCommand, 1},
};

}  // namespace

void RegisterLegacySoundFunctions() {
    for (const SoundRegistration& r : kLegacySoundFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
