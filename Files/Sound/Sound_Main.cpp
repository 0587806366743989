#include "Files/Sound/Sound_Main.h"

#include "Files/Code/Constants.h"
<<<<<<< HEAD
#include "Files/Debug/Profiler.h"
=======
#include "Files/Function/Function_Action.h"
>>>>>>> main
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_Legacy.h"

namespace {

bool NewAudio() { return g_NewAudio; }

bool Sound_Prepare() {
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
void SoundRestore(int32_t id) {
    if (CSound* s = Sound_Data(id)) s->Load();
}

const SoundResourceServices kSoundServices = {
    NewAudio,     Audio_Exists, Audio_GetName, Sound_Exists, Sound_GetName, SoundKind,
    SoundPreload, SoundDiscard, SoundRestore,  Sound_Add,    Sound_Replace, Sound_Delete,
};

// The newer system's entries; the older table and the CD player have none yet.
const ActionSoundServices kActionSounds = {
    NewAudio, Audio_PlaySimpleSound, Audio_StopSound, Audio_IsPlaying, nullptr, nullptr, nullptr,
    nullptr,  nullptr,               nullptr,         nullptr,         nullptr, nullptr, nullptr,
};

}  // namespace

void Sound_InitGlobals() {
    PrepareGame_SetStep(PREPARE_SOUNDS, Sound_Prepare);
    Code_Constant_SetFinder(ConstantResource::Sound, Sound_Find);
    Code_Constant_SetFinder(ConstantResource::Audio, Audio_Find);
<<<<<<< HEAD
    SoundResource_Install(&kSoundServices);
=======
    SoundResource_Install(&kAudioSounds);
    Action_InstallSoundServices(&kActionSounds);
>>>>>>> main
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
}

void Sound_Quit() { SoundHardware_Quit(); }
