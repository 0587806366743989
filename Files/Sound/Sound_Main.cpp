/*
 * Joins the two sound systems to the rest of the runner. Sound_InitGlobals installs the prepare
 * step, the name finders and two tables of callbacks, through which the builtins reach the sounds.
 * The prepare step opens the device before it loads anything, and Sound_Tick then drives both
 * systems unless audio is disabled.
 */
#include "Files/Sound/Sound_Main.h"

#include "Files/Code/Constants.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_Music.h"

namespace {

// A function rather than a copied value, so a call through the tables reads the current setting.
bool NewAudio() { return g_NewAudio; }

bool Sound_Prepare() {
    // Opening the device empties the slots, so it must come before Sound_PrepareAll fills them.
    Sound_PrepareHardware();
    const bool prepared = Sound_PrepareAll();
    Audio_PrepareSounds();
    return prepared;
}

int32_t SoundKind(int32_t id) {
    const CSound* s = Sound_Data(id);
    return s ? s->kind : -1;
}
bool SoundPreload(int32_t id) {
    const CSound* s = Sound_Data(id);
    return s && s->preload;
}
void SoundDiscard(int32_t id) {
    if (CSound* s = Sound_Data(id)) s->Discard();
}
// Loads again even when a slot is held.
void SoundRestore(int32_t id) {
    if (CSound* s = Sound_Data(id)) s->Load();
}

// Filled by position: SoundDiscard and SoundRestore share a signature, so swapping them would
// still compile.
const SoundResourceServices kSoundServices = {
    NewAudio,     Audio_Exists, Audio_GetName, Sound_Exists, Sound_GetName, SoundKind,
    SoundPreload, SoundDiscard, SoundRestore,  Sound_Add,    Sound_Replace, Sound_Delete,
};

const ActionSoundServices kActionSounds = {
    NewAudio,          Audio_PlaySimpleSound, Audio_StopSound, Audio_IsPlaying, Sound_Exists,
    Sound_PlaySound,   Sound_StopSound,       Sound_SoundIsPlaying,             CD_Play,
    CD_Stop,           CD_Pause,              CD_Resume,       CD_Present,      CD_Playing,
};

}  // namespace

void Sound_InitGlobals() {
    PrepareGame_SetStep(PREPARE_SOUNDS, Sound_Prepare);
    Code_Constant_SetFinder(ConstantResource::Sound, Sound_Find);
    Code_Constant_SetFinder(ConstantResource::Audio, Audio_Find);
    SoundResource_Install(&kSoundServices);
    Action_InstallSoundServices(&kActionSounds);
}

void Sound_PrepareHardware() {
    SoundHardware_Init();
    Audio_Init();
}

void Sound_Tick() {
    if (g_AudioDisabled) return;
    ProfileScope scope(PROFILE_ENGINE, PROFILE_SoundTick);
    SoundHardware_Tick();
    Audio_Tick();
    AL().RestWhileSilent();
}

void Sound_Quit() { SoundHardware_Quit(); }
