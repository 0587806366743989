// Positional sound: emitters that carry their voices along, the one
// listener with the master gain, the falloff model and listener masks.
// The device does the spatial mixing; this keeps the values and pushes them.
#include "Files/Base/Console.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/DS_Services.h"
#include "Platform/FreeSlots.h"

using audio::SourceFloat;
using audio::SourceState;
using audio::SourceVector;

// Script calls mostly just store positions, velocities, gains and masks in emitter records and the
// one listener. Audio_PlaySound copies an emitter's values onto a voice's source before starting
// it, Audio_UpdateEmitters then refreshes position and velocity on each pass, and
// CAudioListener::Apply sends the listener's vectors. Falloff, pitch and master gain are also
// pushed at the moment they are set. Emitter records stay in the table after being freed, so that
// their slot can be handed out again, and g_EmitterFreeSlots must follow every change of an
// emitter's active flag or of the table's size.
OwnedTable<CAudioEmitter> g_AudioEmitters;
std::unique_ptr<CAudioListener> g_AudioListener;
// Copied into an emitter only when its record is first made; changing it leaves existing records
// alone.
int32_t g_AudioDefaultListenerMask = 1;

namespace {

constexpr size_t kEmitterGrowth = 8;

// The slots a creation may take: those without a record and those whose
// emitter is inactive. The lowest of them is the one a scan from slot 0
// would stop at.
FreeSlots g_EmitterFreeSlots;

// Slots handed out so far hold a record; the table grows 8 slots at a time.
CAudioEmitter* Emitter(int32_t id) {
    if (id < 0 || size_t(id) >= g_AudioEmitters.size()) return nullptr;
    return g_AudioEmitters[size_t(id)].get();
}

// Tests only that audio runs and that the slot has a record. A freed emitter is still found, so a
// caller that needs an active one must check the flag itself.
CAudioEmitter* LiveEmitter(int32_t id) {
    CAudioEmitter* e = Audio_Running() ? Emitter(id) : nullptr;
    return e;
}

// Taking the error also clears it, so the next check reports only what happened after this one.
void LogEmitterError() {
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error updating emitter\n%d\n", error);
}

}  // namespace

// ---------------------------------------------------------------- voice lists

void CAudioEmitter::AddVoice(CAudioVoice* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CAudioVoice*& slot : voices)
        if (!slot || !slot->active) {
            slot = voice;
            return;
        }
    voices.push_back(voice);
}

// The slot is emptied rather than erased, so the list keeps its length and every loop over it has
// to allow for null entries.
void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
    for (CAudioVoice*& slot : voices)
        if (slot == voice) {
            voice->emitter = nullptr;
            slot = nullptr;
        }
}

// Cuts the links on both sides without stopping or freeing a voice.
void Audio_ForgetEmitterVoices() {
    for (auto& e : g_AudioEmitters)
        if (e) {
            for (CAudioVoice* v : e->voices)
                if (v) v->emitter = nullptr;
            e->voices.clear();
        }
}

void Audio_FreeEmitters() {
    // Must come before the table is cleared, or the voices would keep pointers to destroyed
    // emitters.
    Audio_ForgetEmitterVoices();
    g_AudioEmitters.clear();
    g_EmitterFreeSlots.Clear();
    g_AudioDefaultListenerMask = 1;
}

// ---------------------------------------------------------------- emitters

int32_t Audio_EmitterCreate() {
    if (!Audio_Running()) return -1;
    int32_t id = g_EmitterFreeSlots.Lowest();
    // A negative result means no slot is free. With an empty table id becomes 0, the table grows
    // to 8 and slots 0 to 7 are marked free; the ninth emitter alive at once gets id 8 and the
    // table grows to 16.
    if (id < 0) {
        id = int32_t(g_AudioEmitters.size());
        g_AudioEmitters.resize(size_t(id) + kEmitterGrowth);
        g_EmitterFreeSlots.Grow(int32_t(g_AudioEmitters.size()));
        for (int32_t i = id; i < int32_t(g_AudioEmitters.size()); ++i) g_EmitterFreeSlots.SetFree(i, true);
    }
    // The reference is taken only after the resize, which may move the table's storage.
    auto& slot = g_AudioEmitters[size_t(id)];
    // A freed emitter taken again keeps the settings it had.
    if (!slot) {
        slot = std::make_unique<CAudioEmitter>();
        slot->listenerMask = g_AudioDefaultListenerMask;
    }
    slot->active = true;
    g_EmitterFreeSlots.SetFree(id, false);
    return id;
}

// Stops the voices that are still sounding and opens the slot for reuse. The record and its voice
// list remain, so the id can still be read and set until it is handed out again.
void Audio_EmitterFree(int32_t id) {
    CAudioEmitter* e = LiveEmitter(id);
    if (!e) return;
    for (CAudioVoice* v : e->voices)
        if (v && v->active && v->stopping == 0 && HasSource(v)) Audio_StopSound(v->voiceId);
    e->active = false;
    g_EmitterFreeSlots.SetFree(id, true);
}

bool Audio_EmitterExists(int32_t id) {
    if (g_AudioDisabled) return false;
    CAudioEmitter* e = Emitter(id);
    return e && e->active;
}

// Only stored here; sources that are already playing get the new place in the next
// Audio_UpdateEmitters.
void Audio_EmitterSetPosition(int32_t id, double x, double y, double z) {
    if (CAudioEmitter* e = LiveEmitter(id)) {
        e->x = float(x);
        e->y = float(y);
        e->z = float(z);
    }
}

void Audio_EmitterSetVelocity(int32_t id, double vx, double vy, double vz) {
    if (CAudioEmitter* e = LiveEmitter(id)) {
        e->vx = float(vx);
        e->vy = float(vy);
        e->vz = float(vz);
    }
}

// Index 0 to 2 reads the position and 3 to 5 the velocity, so 4 gives vy. Any other index, or an
// id without a record, gives 0.
double Audio_EmitterGetCoordinate(int32_t id, int32_t which) {
    CAudioEmitter* e = LiveEmitter(id);
    if (!e) return 0;
    const float values[6] = {e->x, e->y, e->z, e->vx, e->vy, e->vz};
    return which >= 0 && which < 6 ? values[which] : 0;
}

// The values are kept for later plays and also pushed to the voices now playing, because
// Audio_UpdateEmitters refreshes only position and velocity.
void Audio_EmitterSetFalloff(int32_t id, double reference, double maximum, double factor) {
    CAudioEmitter* e = LiveEmitter(id);
    if (!e) return;
    e->falloffReference = float(reference);
    e->falloffMaximum = float(maximum);
    e->falloffFactor = float(factor);
    for (CAudioVoice* v : e->voices) {
        if (!Audio_VoiceIsPlaying(v) || !HasSource(v)) continue;
        const uint32_t s = VoiceSource(v);
        AL().SetFloat(s, SourceFloat::MaxDistance, e->falloffMaximum);
        AL().SetFloat(s, SourceFloat::ReferenceDistance, e->falloffReference);
        AL().SetFloat(s, SourceFloat::RolloffFactor, e->falloffFactor);
        LogEmitterError();
    }
}

void Audio_EmitterSetGain(int32_t id, double gain) {
    CAudioEmitter* e = LiveEmitter(id);
    // A negative gain or NaN fails the comparison and leaves the old value. No source is touched
    // here; Audio_PlaySound multiplies the gain in when a voice starts.
    if (e && gain >= 0) e->gain = float(gain);
}

double Audio_EmitterGetGain(int32_t id) {
    CAudioEmitter* e = LiveEmitter(id);
    return e ? e->gain : 0;
}

void Audio_EmitterSetPitch(int32_t id, double pitch) {
    CAudioEmitter* e = LiveEmitter(id);
    // Written as a negation so that NaN is refused along with negative values.
    if (!e || !(pitch >= 0)) return;
    e->pitch = float(pitch);
    for (CAudioVoice* v : e->voices) {
        // Voices already on their way to a stop keep the pitch they have.
        if (!v || !v->active || v->stopping != 0 || !HasSource(v)) continue;
        // A source has one pitch, so the emitter's and the sound's are multiplied: 1.5 on the
        // emitter and 2 on the sound give 3. The sound has to be looked up for its share, and a
        // voice whose sound is gone is passed over.
        if (CAudioAsset* a = Audio_GetSound(v->soundId))
            AL().SetFloat(VoiceSource(v), SourceFloat::Pitch, e->pitch * a->pitch);
    }
}

double Audio_EmitterGetPitch(int32_t id) {
    CAudioEmitter* e = LiveEmitter(id);
    return e ? e->pitch : 1;
}

int32_t Audio_EmitterGetListenerMask(int32_t id) {
    CAudioEmitter* e = LiveEmitter(id);
    return e ? e->listenerMask : 1;
}

void Audio_EmitterSetListenerMask(int32_t id, int32_t mask) {
    // Reaches only voices added afterwards, since AddVoice gives each voice its own copy.
    if (CAudioEmitter* e = LiveEmitter(id)) e->listenerMask = mask;
}

// Returns the new voice's id, -1 when audio is not running or the emitter is inactive, or whatever
// the refusing helper answered. Only a loop value above 0 loops.
int32_t Audio_PlaySound(int32_t id, int32_t soundId, int32_t loop, double priority) {
    if (!Audio_Running()) return -1;
    // Clears an error left by earlier calls, so that the checks further down report only this
    // play.
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error prior to playing sample 2 %d\n", error);
    CAudioEmitter* e = Emitter(id);
    if (!e || !e->active) {
        g_OutputConsole.Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", id);
        return -1;
    }
    CAudioAsset* a = nullptr;
    // Here and in the next check -2 means carry on, and any other value goes straight back to the
    // caller. The code below uses a and v without a null test, so -2 must mean that they are set.
    if (int32_t refused = Audio_RefusePlay(soundId, a, 0); refused != -2) return refused;
    CAudioVoice* v = nullptr;
    if (int32_t refused = Audio_TakeVoice(soundId, priority, v, a); refused != -2) return refused;
    Audio_FillVoice(v, soundId, loop > 0, priority);
    e->AddVoice(v);
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error prior to playing sample %d\n", error);
    const uint32_t s = VoiceSource(v);
    // Makes the position count in world coordinates; on a relative source it would be an offset
    // from the listener. A source keeps its parameters between uses, so all of them are set before
    // Audio_StartVoice, or the sound could begin with an earlier voice's settings.
    AL().SetRelative(s, false);
    AL().SetFloat(s, SourceFloat::MaxDistance, e->falloffMaximum);
    AL().SetFloat(s, SourceFloat::Gain, a->gain * e->gain);
    AL().SetFloat(s, SourceFloat::Pitch, e->pitch * a->pitch);
    AL().SetFloat(s, SourceFloat::ReferenceDistance, e->falloffReference);
    AL().SetFloat(s, SourceFloat::RolloffFactor, e->falloffFactor);
    AL().SetVector(s, SourceVector::Position, e->x, e->y, e->z);
    AL().SetVector(s, SourceVector::Velocity, e->vx, e->vy, e->vz);
    Audio_StartVoice(a, v);
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error playing sample %d\n", error);
    return v->voiceId;
}

// Moves each active emitter's voices along with it and lets go of those that have ended. Voices
// are walked by reference so that a finished one can empty its own slot for AddVoice.
void Audio_UpdateEmitters() {
    for (auto& e : g_AudioEmitters) {
        if (!e || !e->active) continue;
        for (CAudioVoice*& v : e->voices) {
            if (!v) continue;
            bool going = false;
            if (v->active && HasSource(v)) {
                // A streamed voice's source is its streaming thread's until
                // the channel has stopped (a destroyed stream's too): the
                // streaming update lets the voice go then, not this one.
                if (v->oggPlayed) {
                    going = true;
                } else if (Audio_GetSound(v->soundId)) {
                    SourceState s = AL().State(VoiceSource(v));
                    // A paused source still counts as going, so its voice survives to be resumed.
                    // A stopped source, or a sound that no longer exists, releases the voice.
                    going = s == SourceState::Playing || s == SourceState::Paused;
                }
            }
            if (going) {
                AL().SetVector(VoiceSource(v), SourceVector::Position, e->x, e->y, e->z);
                AL().SetVector(VoiceSource(v), SourceVector::Velocity, e->vx, e->vy, e->vz);
                LogEmitterError();
                continue;
            }
            // The source lets go of the sound's buffer at once, so that
            // freeing the sound (or unloading its group) can delete it; a
            // play queue first hands back what it played.
            v->active = false;
            v->stopping = 0;
            v->stopRequested = false;
            v->emitter = nullptr;
            // A voice without a source needs only the bookkeeping above, as there is no queue or
            // buffer to hand back.
            if (HasSource(v)) {
                Audio_QueueFinished(v, v->soundId, false);
                AL().SetBuffer(VoiceSource(v), 0);
            }
            // Empties the emitter's slot; the voice record itself is not deleted here.
            v = nullptr;
        }
    }
}

// ---------------------------------------------------------------- listener

void CAudioListener::Apply() {
    if (!AL().HasContext()) return;
    AL().SetListenerVector(SourceVector::Position, position[0], position[1], position[2]);
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error setting listener position %d\n", error);
    AL().SetListenerVector(SourceVector::Velocity, velocity[0], velocity[1], velocity[2]);
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error setting listener velocity %d\n", error);
    AL().SetListenerOrientation(orientation);
    if (int32_t error = AL().TakeError()) g_OutputConsole.Output("Error setting listener orientation %d\n", error);
}

// Index 0 is the only listener. Any other index, disabled audio or a listener not yet created
// gives null, which the callers turn into no action or a default answer.
static CAudioListener* Listener(int32_t index) {
    return !g_AudioDisabled && index == 0 ? g_AudioListener.get() : nullptr;
}

void Audio_ListenerSetPosition(int32_t index, double x, double y, double z) {
    if (CAudioListener* l = Listener(index)) {
        l->position[0] = float(x);
        l->position[1] = float(y);
        l->position[2] = float(z);
    }
}

void Audio_ListenerSetVelocity(int32_t index, double vx, double vy, double vz) {
    if (CAudioListener* l = Listener(index)) {
        l->velocity[0] = float(vx);
        l->velocity[1] = float(vy);
        l->velocity[2] = float(vz);
    }
}

void Audio_ListenerSetOrientation(int32_t index, double lx, double ly, double lz, double ux, double uy, double uz) {
    if (CAudioListener* l = Listener(index)) {
        // The look-at vector comes first and the up vector second, the order in which the device
        // takes its six values and Audio_ListenerGetData reads them back.
        const double values[6] = {lx, ly, lz, ux, uy, uz};
        for (int k = 0; k < 6; ++k) l->orientation[k] = float(values[k]);
    }
}

int32_t Audio_ListenerGetData(int32_t index) {
    CAudioListener* l = Listener(index);
    if (!l) return -1;
    const float* p = l->position;
    const float* v = l->velocity;
    const float* o = l->orientation;
    // Each entry is a key, a number and a text, with a null text for numeric entries. The leading
    // 12 must match the number of entries that follow.
    return CreateDsMap(12, "x", double(p[0]), nullptr, "y", double(p[1]), nullptr, "z", double(p[2]), nullptr,
                       "vx", double(v[0]), nullptr, "vy", double(v[1]), nullptr, "vz", double(v[2]), nullptr,
                       "lookat_x", double(o[0]), nullptr, "lookat_y", double(o[1]), nullptr, "lookat_z",
                       double(o[2]), nullptr, "up_x", double(o[3]), nullptr, "up_y", double(o[4]), nullptr, "up_z",
                       double(o[5]), nullptr);
}

// Unlike the listener's vectors, which wait for Apply, the gain goes to the device at once, so
// audio has to be running. Negative values become 0, and there is no upper limit.
void Audio_SetMasterGain(int32_t index, double gain) {
    if (!Audio_Running() || index != 0 || !g_AudioListener) return;
    if (gain < 0) gain = 0;
    g_AudioListener->gain = float(gain);
    AL().SetListenerGain(float(gain));
}

double Audio_GetMasterGain(int32_t index) {
    CAudioListener* l = Listener(index);
    return l ? l->gain : 0;
}

void Audio_SetFalloffModel(int32_t model) {
    if (g_AudioDisabled) return;
    if (model < 0 || model > 6) {
        g_OutputConsole.Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    // The script's number is cast straight to the enum, so the order of audio::DistanceModel is
    // part of the script interface.
    AL().SetDistanceModel(audio::DistanceModel(model));
}

int32_t Audio_GetListenerMask() { return g_AudioDefaultListenerMask; }
void Audio_SetListenerMask(int32_t mask) {
    if (!g_AudioDisabled) g_AudioDefaultListenerMask = mask;
}

int32_t Audio_GetListenerInfo(int32_t index) {
    if (g_AudioDisabled || index != 0) return -1;
    return CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_SoundGetListenerMask(int32_t voiceId) {
    // Ids below kVoiceBase are not voice ids and are turned away before the lookup. They get 1,
    // the same answer as a voice that is not found.
    if (!Audio_Running() || voiceId < kVoiceBase) return 1;
    CAudioVoice* v = Audio_FindVoice(voiceId);
    return v ? v->listenerMask : 1;
}

void Audio_SoundSetListenerMask(int32_t voiceId, int32_t mask) {
    if (!Audio_Running() || voiceId < kVoiceBase) return;
    // Changes this voice's own copy only; its emitter and the emitter's other voices keep their
    // masks.
    if (CAudioVoice* v = Audio_FindVoice(voiceId)) v->listenerMask = mask;
}
