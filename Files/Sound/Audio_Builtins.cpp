// The audio_* builtins: thin handlers that read their arguments, call one
// entry of the audio core and store its answer. With "-noaudio" a handler
// returns before touching the result, so the caller's pre-set value stands.
#include "Files/Sound/Audio_Builtins.h"

#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

namespace {

// Gives a handler the common builtin signature. The instances and the argument count stay unnamed,
// so a body cannot test how many arguments came; it relies on the count registered in
// kAudioFunctions.
#define AUDIO_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)
// Expands to several statements, with the last semicolon supplied at the point of use, so it
// belongs at the top of a braced body and not under an unbraced if. The casts to void quiet
// unused-parameter warnings in handlers that ignore their arguments or give no answer.
#define AUDIO_ENABLED_OR_RETURN \
    (void)result;               \
    (void)args;                 \
    if (g_AudioDisabled) return


// Also takes the int32_t ids and counts the core returns; a double holds every int32_t exactly, so
// an id comes back from the script unchanged.
void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }
// Scripts get truth values as the reals 1 and 0.
void SetBool(RValue& result, bool value) { RValue_InitReal(&result, value ? 1 : 0); }
// Masks are bit sets: bit 31 reads as a large positive number, never a sign.
void SetMask(RValue& result, int32_t mask) { RValue_InitReal(&result, double(uint32_t(mask))); }
// A null text from the core becomes an empty string, so the script still gets a string value.
void SetString(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }

// ---- sounds, voices and global settings ----
AUDIO_BUILTIN(F_AudioPlaySound) {
    AUDIO_ENABLED_OR_RETURN;
    // The real is read from argument 1 here but from argument 3 in F_AudioPlaySoundOn. The two
    // core entries take their parameters in different orders, so the lines cannot be copied from
    // one to the other.
    SetReal(result, Audio_PlaySimpleSound(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetInt32(args, 2)));
}
AUDIO_BUILTIN(F_AudioPlaySoundOn) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_PlaySound(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2), QBGetReal(args, 3)));
}
AUDIO_BUILTIN(F_AudioPlaySoundAt) {
    AUDIO_ENABLED_OR_RETURN;
    // Nine arguments passed in script order: an integer, six reals, an integer and a last real.
    // The highest index read is 8, which is why the table registers a count of 9.
    SetReal(result, Audio_PlaySoundAt(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3),
                                      QBGetReal(args, 4), QBGetReal(args, 5), QBGetReal(args, 6), QBGetInt32(args, 7),
                                      QBGetReal(args, 8)));
}
// Handlers like this one, which have no answer to give, leave result alone even with audio on, so
// the script sees the caller's pre-set value. The sync group calls further down differ: they store
// 0.
AUDIO_BUILTIN(F_AudioStopSound) { AUDIO_ENABLED_OR_RETURN; Audio_StopSound(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioPauseSound) { AUDIO_ENABLED_OR_RETURN; Audio_PauseSound(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioResumeSound) { AUDIO_ENABLED_OR_RETURN; Audio_ResumeSound(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioPauseAll) { AUDIO_ENABLED_OR_RETURN; Audio_PauseAll(); }
AUDIO_BUILTIN(F_AudioResumeAll) { AUDIO_ENABLED_OR_RETURN; Audio_ResumeAll(); }
// The flag is fixed here; scripts have no argument that could change it.
AUDIO_BUILTIN(F_AudioStopAll) { AUDIO_ENABLED_OR_RETURN; Audio_StopAll(false); }
AUDIO_BUILTIN(F_AudioIsPlaying) { AUDIO_ENABLED_OR_RETURN; SetBool(result, Audio_IsPlaying(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioIsPaused) { AUDIO_ENABLED_OR_RETURN; SetBool(result, Audio_IsPaused(QBGetInt32(args, 0))); }
// Buffer sounds, play queues and streams get their ids from separate bases (kBufferSoundBase,
// kPlayQueueBase, kStreamBase), so a single integer argument is enough to tell which kind of sound
// is meant.
AUDIO_BUILTIN(F_AudioExists) { AUDIO_ENABLED_OR_RETURN; SetBool(result, Audio_Exists(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetType) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetType(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetName) { AUDIO_ENABLED_OR_RETURN; SetString(result, Audio_GetName(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundGain) {
    AUDIO_ENABLED_OR_RETURN;
    // QBGetFloat narrows the gain to single precision before the core sees it: a script's 0.1
    // arrives as about 0.100000001. The master and emitter gains are read as doubles instead.
    Audio_SetGain(QBGetInt32(args, 0), QBGetFloat(args, 1), QBGetInt32(args, 2));
}
AUDIO_BUILTIN(F_AudioSoundPitch) { AUDIO_ENABLED_OR_RETURN; Audio_SetPitch(QBGetInt32(args, 0), QBGetFloat(args, 1)); }
AUDIO_BUILTIN(F_AudioSoundGetGain) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetGain(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundGetPitch) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetPitch(QBGetInt32(args, 0))); }
// For a new stream this can be more than a lookup: Audio_CreateStream leaves the length at -1, and
// it stays unknown until the file's format is read on the first length query.
AUDIO_BUILTIN(F_AudioSoundLength) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetLength(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundSetTrackPosition) {
    AUDIO_ENABLED_OR_RETURN;
    // The position passes through a float, so its resolution drops as it grows: between 2048 and
    // 4096 neighbouring values lie about 0.00024 apart.
    Audio_SetTrackPosition(QBGetInt32(args, 0), QBGetFloat(args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetTrackPosition) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_GetTrackPosition(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioChannelNum) { AUDIO_ENABLED_OR_RETURN; Audio_SetChannelCount(QBGetInt32(args, 0)); }
// Answers from the global flag directly, without a call into the audio core.
AUDIO_BUILTIN(F_AudioSystem) { AUDIO_ENABLED_OR_RETURN; SetBool(result, g_NewAudio); }
// The short form of F_AudioSetMasterGain with the index fixed at 0: audio_master_gain(0.5) makes
// the same core call as audio_set_master_gain(0, 0.5).
AUDIO_BUILTIN(F_AudioMasterGain) { AUDIO_ENABLED_OR_RETURN; Audio_SetMasterGain(0, QBGetReal(args, 0)); }
AUDIO_BUILTIN(F_AudioSetMasterGain) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_SetMasterGain(QBGetInt32(args, 0), QBGetReal(args, 1));
}
AUDIO_BUILTIN(F_AudioGetMasterGain) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetMasterGain(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioFalloffSetModel) { AUDIO_ENABLED_OR_RETURN; Audio_SetFalloffModel(QBGetInt32(args, 0)); }

// ---- emitters ----
AUDIO_BUILTIN(F_AudioEmitterCreate) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_EmitterCreate()); }
AUDIO_BUILTIN(F_AudioEmitterFree) { AUDIO_ENABLED_OR_RETURN; Audio_EmitterFree(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioEmitterExists) { AUDIO_ENABLED_OR_RETURN; SetBool(result, Audio_EmitterExists(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioEmitterPosition) {
    AUDIO_ENABLED_OR_RETURN;
    // Argument 0 is the emitter and the three coordinates follow as doubles. The velocity and
    // falloff handlers below share this layout, so all three are registered with 4 arguments.
    Audio_EmitterSetPosition(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterVelocity) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_EmitterSetVelocity(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterFalloff) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_EmitterSetFalloff(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterGain) { AUDIO_ENABLED_OR_RETURN; Audio_EmitterSetGain(QBGetInt32(args, 0), QBGetReal(args, 1)); }
AUDIO_BUILTIN(F_AudioEmitterPitch) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_EmitterSetPitch(QBGetInt32(args, 0), QBGetReal(args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterGetGain) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_EmitterGetGain(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioEmitterGetPitch) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_EmitterGetPitch(QBGetInt32(args, 0)));
}
// One body for six getters. Which is fixed at compile time, so each instantiation is a separate
// function whose address fits the registration table. The table pairs 0, 1 and 2 with x, y and z,
// and 3, 4 and 5 with vx, vy and vz; Audio_EmitterGetCoordinate has to keep the same numbering.
template <int Which>
AUDIO_BUILTIN(F_AudioEmitterGetCoordinate) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_EmitterGetCoordinate(QBGetInt32(args, 0), Which));
}
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask) {
    AUDIO_ENABLED_OR_RETURN;
    // SetMask and not SetReal: a mask with just bit 31 set is -2147483648 as an int32_t, and the
    // script should read 2147483648.
    SetMask(result, Audio_EmitterGetListenerMask(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_EmitterSetListenerMask(QBGetInt32(args, 0), QBGetInt32(args, 1));
}

// ---- the listener and masks ----
AUDIO_BUILTIN(F_AudioListenerPosition) {
    AUDIO_ENABLED_OR_RETURN;
    // The older listener calls carry no index and act on listener 0. audio_listener_position(x, y,
    // z) therefore does the same as audio_listener_set_position(0, x, y, z), and the velocity and
    // orientation pairs relate in the same way.
    Audio_ListenerSetPosition(0, QBGetReal(args, 0), QBGetReal(args, 1), QBGetReal(args, 2));
}
AUDIO_BUILTIN(F_AudioListenerVelocity) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_ListenerSetVelocity(0, QBGetReal(args, 0), QBGetReal(args, 1), QBGetReal(args, 2));
}
AUDIO_BUILTIN(F_AudioListenerOrientation) {
    AUDIO_ENABLED_OR_RETURN;
    // Six reals forwarded in order. F_AudioListenerSetOrientation reads the same six one place
    // later, behind the listener index, and so is registered with 7 arguments instead of 6.
    Audio_ListenerSetOrientation(0, QBGetReal(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3),
                                 QBGetReal(args, 4), QBGetReal(args, 5));
}
AUDIO_BUILTIN(F_AudioListenerSetPosition) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_ListenerSetPosition(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));
}
AUDIO_BUILTIN(F_AudioListenerSetVelocity) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_ListenerSetVelocity(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3));
}
AUDIO_BUILTIN(F_AudioListenerSetOrientation) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_ListenerSetOrientation(QBGetInt32(args, 0), QBGetReal(args, 1), QBGetReal(args, 2), QBGetReal(args, 3),
                                 QBGetReal(args, 4), QBGetReal(args, 5), QBGetReal(args, 6));
}
AUDIO_BUILTIN(F_AudioListenerGetData) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_ListenerGetData(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioGetListenerMask) { AUDIO_ENABLED_OR_RETURN; SetMask(result, Audio_GetListenerMask()); }
// Sets the mask of the audio system as a whole; the emitter and sound variants take an id first
// and the mask second.
AUDIO_BUILTIN(F_AudioSetListenerMask) { AUDIO_ENABLED_OR_RETURN; Audio_SetListenerMask(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioGetListenerInfo) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_GetListenerInfo(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioGetListenerCount) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetListenerCount()); }
AUDIO_BUILTIN(F_AudioSoundGetListenerMask) {
    AUDIO_ENABLED_OR_RETURN;
    SetMask(result, Audio_SoundGetListenerMask(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundSetListenerMask) {
    AUDIO_ENABLED_OR_RETURN;
    Audio_SoundSetListenerMask(QBGetInt32(args, 0), QBGetInt32(args, 1));
}

// ---- audio groups ----
AUDIO_BUILTIN(F_AudioGroupLoad) { AUDIO_ENABLED_OR_RETURN; SetBool(result, AudioGroup_LoadGroup(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupUnload) {
    AUDIO_ENABLED_OR_RETURN;
    SetBool(result, AudioGroup_UnloadGroup(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupIsLoaded) {
    AUDIO_ENABLED_OR_RETURN;
    SetBool(result, AudioGroup_IsLoaded(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupLoadProgress) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, AudioGroup_GetProgress(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupName) { AUDIO_ENABLED_OR_RETURN; SetString(result, AudioGroup_GetName(QBGetInt32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupStopAll) { AUDIO_ENABLED_OR_RETURN; Audio_StopGroup(QBGetInt32(args, 0)); }
AUDIO_BUILTIN(F_AudioGroupSetGain) {
    AUDIO_ENABLED_OR_RETURN;
    // Same argument layout as F_AudioSoundGain, with a group index in place of the sound: the gain
    // is narrowed to a float and an integer follows.
    AudioGroup_SetGain(QBGetInt32(args, 0), QBGetFloat(args, 1), QBGetInt32(args, 2));
}

// ---- buffer sounds, play queues, recording and streams ----
AUDIO_BUILTIN(F_AudioCreateBufferSound) {
    AUDIO_ENABLED_OR_RETURN;
    // Arguments are buffer, format, rate, offset, length and channels; the answer is a new sound
    // id, or -1 when refused. The rate is clamped to 1000..48000, and a length of 0 means the rest
    // of the buffer. The length is cut to whole frames: 10 bytes of 16-bit stereo become 8, two
    // frames of 4. Success raises the buffer's use count until the sound is freed.
    SetReal(result, Audio_CreateBufferSound(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2),
                                            QBGetInt32(args, 3), QBGetInt32(args, 4), QBGetInt32(args, 5)));
}
AUDIO_BUILTIN(F_AudioFreeBufferSound) {
    AUDIO_ENABLED_OR_RETURN;
    // Answers 1 when the sound was freed and 0 when the id names no buffer sound. Its voices are
    // stopped first; if a queue's source still holds the device buffer, deleting that buffer is
    // put off until the source hands it back.
    SetReal(result, Audio_FreeBufferSound(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioCreatePlayQueue) {
    AUDIO_ENABLED_OR_RETURN;
    // The format, rate and channels given here are kept in the queue and applied to each buffer
    // queued on it later, which is why F_AudioQueueSound does not ask for them.
    SetReal(result, Audio_CreatePlayQueue(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2)));
}
// Registered without a fixed count, so a call without the queue reads as 0.
void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Written out without the two macros because this handler needs argc, which AUDIO_BUILTIN
    // leaves unnamed.
    if (g_AudioDisabled) return;
    // Testing argc first keeps args from being read when nothing was passed. Freeing a queue that
    // has a voice also posts an event for each buffer still on it, with queue_shutdown set to 1.
    SetReal(result, Audio_FreePlayQueue(argc > 0 ? QBGetInt32(args, 0) : 0));
}
AUDIO_BUILTIN(F_AudioQueueSound) {
    AUDIO_ENABLED_OR_RETURN;
    // Arguments are queue, buffer, offset and length. The answer is the id of the voice the queue
    // plays on, not of the buffer sound made for it, or -1 on failure. Queueing does not start
    // playback.
    SetReal(result, Audio_QueueBufferSound(QBGetInt32(args, 0), QBGetInt32(args, 1), QBGetInt32(args, 2),
                                           QBGetInt32(args, 3)));
}
AUDIO_BUILTIN(F_AudioStartRecording) {
    AUDIO_ENABLED_OR_RETURN;
    // The argument is a device number but the answer is a recorder index, and the index is what
    // audio_stop_recording takes. If device 2 is the first one started, it gets recorder 0 and is
    // stopped with 0.
    SetReal(result, Audio_StartRecording(QBGetInt32(args, 0)));
}
// Stopping always runs: a recorder must be closable even with audio off.
AUDIO_BUILTIN(F_AudioStopRecording) { SetReal(result, Audio_StopRecording(QBGetInt32(args, 0))); }
// More than a query: it rebuilds the device list that F_AudioGetRecorderInfo and
// F_AudioStartRecording look into. Until it has run the list is empty, and device 0 is refused
// with -1.
AUDIO_BUILTIN(F_AudioGetRecorderCount) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_GetRecorderCount()); }
AUDIO_BUILTIN(F_AudioGetRecorderInfo) {
    AUDIO_ENABLED_OR_RETURN;
    // On success the answer is the id of a map made for this call, so asking twice makes two maps;
    // nothing in this handler frees them. An unavailable device gives -1.
    SetReal(result, Audio_GetRecorderInfo(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioCreateStream) {
    AUDIO_ENABLED_OR_RETURN;
    // A null name is replaced because Audio_CreateStream prints the name with %s when it finds no
    // such file.
    const char* name = QBGetString(args, 0);
    SetReal(result, Audio_CreateStream(name ? name : ""));
}
// Answers 1 on success and -1 for an id that is no stream, unlike the buffer sound and play queue
// calls, which answer 0 for an unknown id.
AUDIO_BUILTIN(F_AudioDestroyStream) { AUDIO_ENABLED_OR_RETURN; SetReal(result, Audio_DestroyStream(QBGetInt32(args, 0))); }

// ---- sync groups ----
// The group calls without an answer leave a real without a value.
void SetNoValue(RValue& result) { RValue_InitReal(&result, 0); }
AUDIO_BUILTIN(F_AudioCreateSyncGroup) {
    AUDIO_ENABLED_OR_RETURN;
    // A count above 0 reads as true; 0 and negative numbers read as false.
    SetReal(result, Audio_CreateSyncGroup(QBGetInt32(args, 0) > 0));
}
// Defines a whole handler around one member function of g_OggAudio that takes just the group id.
// The 0 is stored before the call, so the result is set whatever the method does.
#define SYNC_GROUP_CALL(handler, method)          \
    AUDIO_BUILTIN(handler) {                        \
        AUDIO_ENABLED_OR_RETURN;                    \
        SetNoValue(result);                         \
        g_OggAudio.method(QBGetInt32(args, 0));     \
    }
// No semicolons follow these lines, since each expands to a complete function definition. A call
// that takes more than the group id, or gives an answer, needs a handler of its own like those
// below.
SYNC_GROUP_CALL(F_AudioDestroySyncGroup, DestroySyncGroup)
SYNC_GROUP_CALL(F_AudioStartSyncGroup, StartSyncGroup)
SYNC_GROUP_CALL(F_AudioStopSyncGroup, StopSyncGroup)
SYNC_GROUP_CALL(F_AudioPauseSyncGroup, PauseSyncGroup)
SYNC_GROUP_CALL(F_AudioResumeSyncGroup, ResumeSyncGroup)
AUDIO_BUILTIN(F_AudioPlayInSyncGroup) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, Audio_PlayInSyncGroup(QBGetInt32(args, 0), QBGetInt32(args, 1)));
}
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    AUDIO_ENABLED_OR_RETURN;
    SetReal(result, g_OggAudio.GetSyncGroupTrackPos(QBGetInt32(args, 0)));
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying) {
    AUDIO_ENABLED_OR_RETURN;
    SetBool(result, g_OggAudio.IsSyncGroupPlaying(QBGetInt32(args, 0)));
}

// Shows one group's panel in place of the voice panel; -1 hides both. The
// overlay's other panels keep their bits.
AUDIO_BUILTIN(F_AudioSyncGroupDebug) {
    AUDIO_ENABLED_OR_RETURN;
    SetNoValue(result);
    Audio_SetSyncGroupDebug(QBGetInt32(args, 0));
}
AUDIO_BUILTIN(F_AudioDebug) {
    AUDIO_ENABLED_OR_RETURN;
    // Positive numbers switch the display on; 0 and negative ones switch it off. The result keeps
    // its pre-set value.
    Audio_SetDebug(QBGetInt32(args, 0) > 0);
}
// Music now plays as an ordinary sound; these say so every call.
#define RETIRED_MUSIC(handler, name)                                   \
    AUDIO_BUILTIN(handler) {                                            \
        AUDIO_ENABLED_OR_RETURN;                                        \
        g_OutputConsole.Output("%s :: deprecated function\n", name);  \
    }
// The arguments are ignored and no answer is stored. With audio disabled the handler returns
// before the message, so nothing is printed either.
RETIRED_MUSIC(F_AudioPlayMusic, "audio_play_music")
RETIRED_MUSIC(F_AudioStopMusic, "audio_stop_music")
RETIRED_MUSIC(F_AudioPauseMusic, "audio_pause_music")
RETIRED_MUSIC(F_AudioResumeMusic, "audio_resume_music")
RETIRED_MUSIC(F_AudioMusicGain, "audio_music_gain")
AUDIO_BUILTIN(F_AudioMusicIsPlaying) {
    AUDIO_ENABLED_OR_RETURN;
    g_OutputConsole.Output("audio_music_is_playing :: deprecated function\n");
    // Unlike the other music calls this one is a question, so it stores an explicit 0: a script
    // waiting for the music to end goes on at once.
    SetReal(result, 0);
}

// One row of the table below, tying the name scripts use to its handler.
struct AudioRegistration {
    const char* name;
    BuiltinHandler handler;
    // Has to cover the highest argument index the handler reads without checking;
    // F_AudioEmitterPosition reads up to index 3 and is entered with 4. audio_free_play_queue can
    // be entered with 0 because its handler tests argc itself.
    int32_t argumentCount;
};
// The order is the builtins' ids, the families in their documented order.
const AudioRegistration kAudioFunctions[] = {
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_system", F_AudioSystem, 0},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetCoordinate<0>, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetCoordinate<1>, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetCoordinate<2>, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetCoordinate<3>, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetCoordinate<4>, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetCoordinate<5>, 1},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 0},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_debug", F_AudioDebug, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
};

}  // namespace

// Adds the rows from first to last, so a row inserted in the middle would shift the ids of those
// after it, while one put at the end leaves the ids in this table as they are. The loop takes its
// length from the array, so there is no separate count to keep in step.
void InitSoundFunctions() {
    for (const AudioRegistration& r : kAudioFunctions) Function_Add(r.name, r.handler, r.argumentCount, false);
}
