// Gain (with timed fades), pitch, track positions and lengths of sounds and
// voices. An id is a sound id (the asset's values, new plays) or a voice id
// (that one playing voice).
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomTable.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"

using audio::SourceFloat;
using audio::SourceState;

namespace {

constexpr float kMinPitch = 0.0039f;
constexpr float kMaxPitch = 256.0f;

// Play queue ids run from 200000 to 299999, since the stream ids start at kStreamBase.
bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueBase && id < kStreamBase; }

}  // namespace

// Turns a time into a whole number of ticks. At room speed 60 a frame is 1000 / 60 = 16 ms, so
// 1000 ms gives 62 frames.
int32_t Audio_FadeFrames(int32_t milliseconds) {
    int32_t speed = g_CurrentRoom ? g_CurrentRoom->GetSpeed() : 30;
    int32_t frameTime = speed > 0 ? 1000 / speed : 1000;
    // A speed above 1000 makes the integer division 0, which would then be divided by below.
    if (frameTime < 1) frameTime = 1;
    int32_t frames = milliseconds / frameTime;
    // At least one frame, because SetGainOrFade divides by the result; a negative time gives 1 as
    // well.
    return frames < 1 ? 1 : frames;
}

float Audio_VoiceLevel(const CAudioVoice* v) {
    CAudioAsset* a = Audio_GetSound(v->soundId);
    // A voice whose sound is gone counts the sound's gain as 1, so its own gain still applies.
    float level = v->gain * (a ? a->gain.load() : 1.0f);
    if (v->emitter) level *= v->emitter->gain;
    return level;
}

void Audio_ApplyVoiceGain(CAudioVoice* v) {
    // A voice in its soft stop is passed over: Audio_StopVoice has already muted its source.
    if (v && v->active && v->stopping == 0 && HasSource(v))
        AL().SetFloat(VoiceSource(v), SourceFloat::Gain, Audio_VoiceLevel(v));
}

void Audio_ApplySoundGain(int32_t soundId) {
    for (auto& v : g_AudioVoices)
        if (v->soundId == soundId) Audio_ApplyVoiceGain(v.get());
}

// A timed change becomes a fade the tick moves; an immediate one is set at
// once and answers true (the caller then sends it to the sources). Level:
// a voice's float or a sound's atomic one.
template <typename Level>
static bool SetGainOrFade(Level& level, float& step, int32_t& frames, double gain, int32_t milliseconds) {
    if (milliseconds != 0) {
        frames = Audio_FadeFrames(milliseconds);
        // The step is signed. From 1 to 0 over 30 frames it is about -0.033, which MoveFade adds
        // once a tick.
        step = float((gain - double(level)) / frames);
        return false;
    }
    // Setting the present value again is a no-op only while no fade runs; otherwise it goes on and
    // cancels the fade at that value.
    if (float(gain) == level && frames <= 0) return false;
    level = float(gain);
    step = 0;
    frames = 0;
    return true;
}

void Audio_SetVoiceGain(CAudioVoice* v, double gain, int32_t milliseconds) {
    if (v && SetGainOrFade(v->gain, v->fadeStep, v->fadeFrames, gain, milliseconds)) Audio_ApplyVoiceGain(v);
}

void Audio_SetGain(int32_t id, double gain, int32_t milliseconds) {
    if (!Audio_Running()) return;
    if (id >= kVoiceBase) {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, milliseconds);
        return;
    }
    CAudioAsset* a = Audio_GetSound(id);
    if (a && SetGainOrFade(a->gain, a->fadeStep, a->fadeFrames, gain, milliseconds)) Audio_ApplySoundGain(id);
}

// Answers the id's own gain, not the product Audio_VoiceLevel sends to the source. During a fade
// this is the value reached so far.
double Audio_GetGain(int32_t id) {
    if (!Audio_Running()) return 0;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->gain : 0;
    }
    CAudioAsset* a = Audio_GetSound(id);
    return a ? a->gain.load() : 0;
}

void Audio_SetPitch(int32_t id, double value) {
    if (!Audio_Running()) return;
    float pitch = float(value);
    // Written as a negated comparison so that NaN also falls to the minimum. A pitch of 0 becomes
    // 0.0039 and 300 becomes 256.
    if (!(pitch >= kMinPitch)) pitch = kMinPitch;
    if (pitch > kMaxPitch) pitch = kMaxPitch;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v) return;
        v->pitch = pitch;
        if (HasSource(v)) AL().SetFloat(VoiceSource(v), SourceFloat::Pitch, pitch);
        return;
    }
    CAudioAsset* a = Audio_GetSound(id);
    if (!a) return;
    a->pitch = pitch;
    // Sources of this sound that are already sounding follow at once, scaled by their emitter: 1.5
    // on an emitter of pitch 2 is sent as 3.
    for (auto& v : g_AudioVoices)
        if (v->soundId == id && v->active && v->stopping == 0 && HasSource(v.get()))
            AL().SetFloat(VoiceSource(v.get()), SourceFloat::Pitch, pitch * (v->emitter ? v->emitter->pitch : 1.0f));
}

double Audio_GetPitch(int32_t id) {
    if (!Audio_Running()) return 1;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->pitch : 1;
    }
    CAudioAsset* a = Audio_GetSound(id);
    return a ? a->pitch : 1;
}

void Audio_SetTrackPosition(int32_t id, double value) {
    if (!Audio_Running()) return;
    // Negative values and NaN fail the comparison and become 0.
    float seconds = value > 0 ? float(value) : 0.0f;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v || !HasSource(v)) return;
        if (v->oggPlayed) {
            g_OggAudio.SetTrackPosition(v->sourceIndex, seconds);
        } else if (Audio_VoiceIsPlaying(v)) {
            AL().SetFloat(VoiceSource(v), SourceFloat::SecOffset, seconds);
            Audio_CheckALError("Set track position failed");
        }
        return;
    }
    if (IsPlayQueueId(id)) {
        g_OutputConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    CAudioAsset* a = Audio_GetSound(id);
    // For a sound id this only stores where later plays start. An unknown length is -1, which no
    // position is below, so the start then stays as it was.
    if (a && seconds < Audio_GetLength(id)) a->startPosition = seconds;
}

double Audio_GetTrackPosition(int32_t id) {
    if (!Audio_Running()) return 0;
    CAudioVoice* v = nullptr;
    if (id >= kVoiceBase) v = Audio_FindVoice(id);
    else if (IsPlayQueueId(id)) v = Audio_FindVoiceOfSound(id);
    else {
        CAudioAsset* a = Audio_GetSound(id);
        return a ? a->startPosition : 0;
    }
    // An ended voice, or one in its soft stop, is not found by voice id and answers 0.
    if (!v || !Audio_GetSound(v->soundId) || !HasSource(v)) return 0;
    if (!v->oggPlayed) return AL().GetFloat(VoiceSource(v), SourceFloat::SecOffset);
    if (v->stopRequested) return 0;
    Audio_CheckALError("Audio_GetTrackPos");
    return g_OggAudio.GetChannelPosition(v->sourceIndex, v->loop);
}

double Audio_GetLength(int32_t id) {
    if (!Audio_Running()) return -1;
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        if (!v) return -1;
        id = v->soundId;
    }
    CAudioAsset* a = Audio_GetSound(id);
    if (!a) return -1;
    // A negative length means not measured yet; once known, the length is kept in the asset and
    // later calls return here.
    if (a->length >= 0) return a->length;
    if (a->OggPlayed()) {
        COggAudio::ReadInfo(a);
        return a->length;
    }
    // A group still loading has its buffers made by the loader thread.
    if (!AudioGroup_IsLoaded(a->group) || a->alBuffer == 0 || a->alBuffer == kNoBuffer) return -1;
    audio::BufferInfo info;
    // Fewer than 8 bits would make bits / 8 zero in the division below.
    if (!AL().GetBufferInfo(a->alBuffer, info) || info.channels <= 0 || info.bits < 8 || info.frequency <= 0)
        return -1;
    // Size is in bytes and samples are counted per channel: 176400 bytes of 16-bit stereo give
    // 176400 / 2 / 2 = 44100, one second at 44100 Hz.
    int32_t samples = info.size / info.channels / (info.bits / 8);
    a->length = float(samples) / float(info.frequency);
    return a->length;
}
