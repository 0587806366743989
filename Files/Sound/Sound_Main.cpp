#include "Files/Sound/Sound_Main.h"

#include "Files/Base/Console.h"
#include "Files/Code/Constants.h"
#include "Files/Function/Function_Action.h"
#include "Files/Function/Function_ResourceSounds.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Runner/PrepareGame.h"
#include "Files/Sound/Audio_Main.h"
#include "Host/Audio/AudioDevice.h"

namespace {

bool g_DeviceStarted = false;

bool NewAudio() { return g_NewAudio; }

bool Sound_Prepare() {
    Sound_PrepareHardware();
    const bool prepared = Sound_PrepareAll();
    Audio_PrepareSounds();
    return prepared;
}

void SoundHardware_Init() {
    if (g_AudioDisabled) return;
    g_DeviceStarted = true;
    const char* reason = "";
    if (!audio::AudioDevice_Get().Open(reason)) g_OutputConsole.Output("ALUT Error : %s\n", reason);
}

const SoundResourceServices kAudioSounds = {
    NewAudio, Audio_Exists, Audio_GetName, nullptr, nullptr, nullptr,
    nullptr,  nullptr,      nullptr,       nullptr, nullptr, nullptr,
};

// The newer system's entries; the older table and the CD player have none yet.
const ActionSoundServices kActionSounds = {
    NewAudio, Audio_PlaySimpleSound, Audio_StopSound, Audio_IsPlaying, nullptr, nullptr, nullptr,
    nullptr,  nullptr,               nullptr,         nullptr,         nullptr, nullptr, nullptr,
};

}  // namespace

void Sound_InitGlobals() {
    PrepareGame_SetStep(PREPARE_SOUNDS, Sound_Prepare);
    Code_Constant_SetFinder(ConstantResource::Audio, Audio_Find);
    SoundResource_Install(&kAudioSounds);
    Action_InstallSoundServices(&kActionSounds);
}

void Sound_PrepareHardware() {
    SoundHardware_Init();
    Audio_Init();
}

bool Sound_PrepareAll() { return true; }

void Sound_Tick() {
    if (g_AudioDisabled) return;
    Audio_CheckALError("SoundHardware::Tick");
    Audio_Tick();
}

void Sound_Quit() {
    if (g_AudioDisabled || !g_DeviceStarted) return;
    Audio_Quit();
    audio::AudioDevice_Get().Close();
    g_DeviceStarted = false;
}
