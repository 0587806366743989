// The audio system: sounds from the package, the one id space of sounds and
// voices, voices on a fixed pool of device sources, emitters and the
// listener, gain, pitch, track positions, Ogg Vorbis streaming and audio
// groups. The front door of Files/Sound for the rest of the runner.
//
// Ids: 0 .. count-1 package sounds, 100000+ buffer sounds, 200000+ play
// queues, 300000+ streams, 400001 upwards voices (never reused in a run).
// With "-noaudio" every entry returns at once; with the older sound system
// chosen by the game the entries answer their failure values.
#pragma once

#include <cstdint>

class CAudioAsset;
class CAudioVoice;
class PackageReader;

// ---- package chunks (the loader's walk) ----
// SOND: the sound table. AUDO: every sound of group 0 gets its audio entry.
// AGRP: the audio-group table. False with the reader's message on damage.
bool Audio_Load(PackageReader& r, uint64_t body, uint64_t length);
bool Audio_WAVs(PackageReader& r, uint64_t body, int32_t group);
bool AudioGroup_Load(PackageReader& r, uint64_t body, uint64_t length);

// ---- start-up, tick, shut-down ----
void Audio_Init();
void Audio_PrepareSounds();
void Audio_Tick();
void Audio_Quit();
// Forgets the package's sounds and groups (a new package is about to load).
void Audio_FreeTables();

// ---- playing ----
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference,
                          double falloffMaximum, double falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);
CAudioVoice* Audio_AllocVoice(int32_t soundId, double priority);
bool Audio_StartVoice(CAudioAsset* asset, CAudioVoice* voice);

// ---- controlling ----
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_StopGroup(int32_t group);
void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_SetChannelCount(int32_t count);

// ---- queries ----
CAudioAsset* Audio_GetSound(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
// Asset ids run from 0 below this (deleted ones no longer exist).
int32_t Audio_AssetCount();
// 1 streamed, 0 not, -1 no such sound or audio disabled.
int32_t Audio_GetType(int32_t soundId);
const char* Audio_GetName(int32_t id);
int32_t Audio_Find(const char* name);
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindVoiceOfSound(int32_t soundId);
bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
bool Audio_VoiceIsPaused(const CAudioVoice* voice);
// Logs a pending device error with the context text (or none).
void Audio_CheckALError(const char* context);
// The number of sources in the pool: the voices a game has, which may be
// fewer than it asked for when the device holds fewer.
int32_t Audio_GetSourceCount();

// ---- gain, pitch, track position and length ----
void Audio_SetGain(int32_t id, double gain, int32_t milliseconds);
double Audio_GetGain(int32_t id);
void Audio_SetVoiceGain(CAudioVoice* voice, double gain, int32_t milliseconds);
void Audio_ApplyVoiceGain(CAudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
void Audio_SetPitch(int32_t id, double pitch);
double Audio_GetPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, double seconds);
double Audio_GetTrackPosition(int32_t id);
double Audio_GetLength(int32_t id);

// ---- emitters ----
int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetVelocity(int32_t emitter, double vx, double vy, double vz);
// which: 0..2 position x, y, z; 3..5 velocity x, y, z.
double Audio_EmitterGetCoordinate(int32_t emitter, int32_t which);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
void Audio_EmitterSetGain(int32_t emitter, double gain);
double Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
double Audio_EmitterGetPitch(int32_t emitter);
int32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, int32_t mask);

// ---- the listener and the falloff model ----
void Audio_ListenerSetPosition(int32_t index, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t index, double vx, double vy, double vz);
void Audio_ListenerSetOrientation(int32_t index, double lx, double ly, double lz, double ux, double uy, double uz);
// A new ds_map of the listener's twelve values, or -1.
int32_t Audio_ListenerGetData(int32_t index);
void Audio_SetMasterGain(int32_t index, double gain);
double Audio_GetMasterGain(int32_t index);
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetListenerMask();
void Audio_SetListenerMask(int32_t mask);
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerCount();
int32_t Audio_SoundGetListenerMask(int32_t voiceId);
void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask);

// ---- buffer sounds, play queues, recording and streams ----
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t soundId);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
int32_t Audio_GetRecorderCount();
// A new ds_map describing the capture device, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t soundId);

// ---- sync groups (the rest are COggAudio's, Audio_Ogg.h) ----
int32_t Audio_CreateSyncGroup(bool looping);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);

// ---- audio groups ----
bool AudioGroup_LoadGroup(int32_t group);
bool AudioGroup_UnloadGroup(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
double AudioGroup_GetProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void AudioGroup_SetGain(int32_t group, double gain, int32_t milliseconds);
