// Sounds the game makes while it runs: buffer sounds (PCM copied out of a
// binary buffer into one device buffer), play queues (one voice playing a
// queue of buffer sounds, each handed back by an event once played),
// recorders (capture devices delivering 16-bit mono samples in new buffers)
// and streams (an Ogg Vorbis file named at run time).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferTable.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptError.h"
#include "Files/IO/AsyncRequest.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Option/Option.h"
#include "Files/Run/RunnerFlags.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Support/DS_Services.h"

using audio::SourceFloat;
using audio::SourceInt;
using audio::SourceVector;

namespace {

constexpr int32_t kFormatU8 = 1;   // buffer_u8
constexpr int32_t kFormatS16 = 4;  // buffer_s16
constexpr int32_t kMono = 0, kStereo = 1, k3D = 2;
constexpr int32_t kEventRecording = 73;
constexpr int32_t kEventPlayQueue = 74;
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kCaptureSamples = 32000;  // two seconds between ticks
constexpr size_t kMaxStreamPath = 2048;
constexpr int32_t kBufferSoundGrowth = 16;

struct CAudioRecorder {
    int32_t sampleRate = kRecordRate;
    std::string deviceName;
    bool recording = false;
    void* capture = nullptr;
};

std::vector<std::unique_ptr<CAudioRecorder>> g_AudioRecorders;
std::vector<std::string> g_AudioRecorderDevices;
// The device buffers of buffer sounds freed while a play queue's source
// still held them: the device refuses to delete a queued buffer, so each is
// deleted when the source hands it back.
std::vector<uint32_t> g_FreedQueuedBuffers;
// A destroyed stream's record outlives it while something may still read
// it: until the voices that played it have been let go (their streaming
// channels have stopped) and no sync group has it for a member.
struct RetiredStream {
    std::unique_ptr<CAudioAsset> asset;
    std::vector<int32_t> voiceIds;
};
std::vector<RetiredStream> g_RetiredStreams;

// The first empty slot of the table, or a new one (the table grows by growth).
size_t TakeSlot(OwnedTable<CAudioAsset>& table, size_t growth) {
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return i;
    const size_t slot = table.size();
    table.resize(slot + growth);
    return slot;
}

CAudioAsset* InTable(OwnedTable<CAudioAsset>& table, int32_t base, int32_t id) {
    if (id < base || int64_t(id) >= int64_t(base) + int64_t(table.size())) return nullptr;
    return table[size_t(id - base)].get();
}

void StopVoicesOf(int32_t soundId) {
    for (auto& v : g_AudioVoices)
        if (v && v->active && v->soundId == soundId) Audio_StopVoice(v.get(), true);
}

// The voice a play queue plays on: the first that is not stopping.
CAudioVoice* QueueVoice(int32_t queueId) {
    for (auto& v : g_AudioVoices)
        if (v && v->stopping == 0 && v->soundId == queueId && HasSource(v.get())) return v.get();
    return nullptr;
}

// Unqueues every processed buffer of the voice's source and reports it.
void ReportProcessed(CAudioVoice* voice, int32_t queueId, bool shutdown) {
    const uint32_t source = VoiceSource(voice);
    for (int32_t n = AL().GetInt(source, SourceInt::BuffersProcessed); n > 0; --n) {
        const uint32_t alBuffer = AL().Unqueue(source);
        if (alBuffer == 0) break;
        int32_t bufferIndex = -1;
        bool owned = false;
        for (size_t i = 0; i < g_AudioBufferSounds.size(); ++i) {
            CAudioAsset* a = g_AudioBufferSounds[i].get();
            if (!a || a->alBuffer != alBuffer) continue;
            bufferIndex = a->bufferIndex;
            a->inQueue = false;
            Audio_FreeBufferSound(kBufferSoundBase + int32_t(i));
            owned = true;
            break;
        }
        if (!owned) {
            auto freed = std::find(g_FreedQueuedBuffers.begin(), g_FreedQueuedBuffers.end(), alBuffer);
            if (freed != g_FreedQueuedBuffers.end()) {
                g_FreedQueuedBuffers.erase(freed);
                AL().DeleteBuffers(1, &alBuffer);
                Audio_CheckALError("Audio_QueueFinished");
            }
        }
        const int32_t map = CreateDsMap(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferIndex),
                                        nullptr, "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
        Async_PostEvent(map, kEventPlayQueue);
    }
}

// 1 past the device list, 0 inside it, -1 exactly at its end or an empty entry.
int32_t DeviceStanding(int32_t device) {
    if (device < 0 || device > int32_t(g_AudioRecorderDevices.size())) return 1;
    if (device == int32_t(g_AudioRecorderDevices.size()) || g_AudioRecorderDevices[size_t(device)].empty()) return -1;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- buffer sounds

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (format != kFormatU8 && format != kFormatS16) {
        ShowErrorMessage("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer) {
        g_OutputConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    const int32_t used = buffer->GetUsedSize();
    if (used <= 0) {
        g_OutputConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (channels != kMono && channels != kStereo && channels != k3D) {
        ShowErrorMessage("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // A negative length would read before the data; it is refused like one
    // that runs past the end.
    if (length < 0 || int64_t(offset) + int64_t(length) > int64_t(used)) {
        g_OutputConsole.Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                               "length %d",
                               offset, length);
        return -1;
    }
    if (length == 0) length = used - offset;
    const int32_t outChannels = channels == kStereo ? 2 : 1;
    const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
    // Whole frames only: the device refuses a block that ends inside a frame.
    length -= length % (outChannels * bytesPerSample);
    if (length <= 0) {
        g_OutputConsole.Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                               "length %d",
                               offset, length);
        return -1;
    }

    const size_t slot = TakeSlot(g_AudioBufferSounds, kBufferSoundGrowth);
    auto asset = std::make_unique<CAudioAsset>();
    uint32_t alBuffer = 0;
    AL().GenBuffers(1, &alBuffer);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    const uint8_t* data = buffer->GetDataPtr() + offset;
    if (format == kFormatU8) AL().BufferData8(alBuffer, outChannels, data, length, rate);
    else AL().BufferData(alBuffer, outChannels, data, length, rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");
    asset->alBuffer = alBuffer;
    asset->channels = outChannels;
    asset->bufferIndex = bufferId;
    asset->sampleRate = rate;
    asset->length = float(double(length) / double(outChannels * bytesPerSample) / double(rate));
    asset->totalSamples = length / (outChannels * bytesPerSample);
    asset->fileName = "buffer";
    g_AudioBufferSounds[slot] = std::move(asset);
    ++buffer->m_UseCount;
    return kBufferSoundBase + int32_t(slot);
}

int32_t Audio_FreeBufferSound(int32_t soundId) {
    CAudioAsset* asset = InTable(g_AudioBufferSounds, kBufferSoundBase, soundId);
    if (!asset) return 0;
    StopVoicesOf(soundId);
    if (IBuffer* buffer = Buffer_Get(asset->bufferIndex); buffer && buffer->m_UseCount > 0) --buffer->m_UseCount;
    if (asset->inQueue) g_FreedQueuedBuffers.push_back(asset->alBuffer);
    else asset->FreeBuffer();
    g_AudioBufferSounds[size_t(soundId - kBufferSoundBase)].reset();
    return 1;
}

// ---------------------------------------------------------------- play queues

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (channels != kMono && channels != kStereo && channels != k3D) {
        ShowErrorMessage("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (format != kFormatU8 && format != kFormatS16) {
        ShowErrorMessage("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    const size_t slot = TakeSlot(g_AudioPlayQueues, 1);
    auto queue = std::make_unique<CAudioAsset>();
    queue->isPlayQueue = true;
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->sampleRate = std::clamp(rate, 1000, 48000);
    queue->alBuffer = 0;
    queue->length = 0;
    queue->fileName = "queue";
    g_AudioPlayQueues[slot] = std::move(queue);
    const int32_t id = kPlayQueueBase + int32_t(slot);
    g_OutputConsole.Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
    if (!Audio_Running()) return -1;
    CAudioAsset* queue = InTable(g_AudioPlayQueues, kPlayQueueBase, queueId);
    if (!queue) {
        g_OutputConsole.Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId = Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length,
                                                    queue->queueChannels);
    if (soundId < 0) {
        g_OutputConsole.Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    CAudioVoice* voice = QueueVoice(queueId);
    if (!voice) {
        // The voice may be stolen from another queue, whose played buffer
        // sounds are freed with it: never a queue, and never the sound just
        // made (it is on no source yet), which is looked up again below all
        // the same.
        voice = Audio_AllocVoice(queueId, 10.0);
        if (!voice || !HasSource(voice)) return -1;
        Audio_FillVoice(voice, queueId, false, 10.0);
        voice->oggPlayed = false;
        voice->listenerMask = g_AudioDefaultListenerMask;
        const uint32_t s = VoiceSource(voice);
        AL().SetFloat(s, SourceFloat::MaxDistance, 100000.0f);
        AL().SetFloat(s, SourceFloat::Gain, queue->gain);
        AL().SetFloat(s, SourceFloat::Pitch, queue->pitch);
        AL().SetRelative(s, true);
        AL().SetVector(s, SourceVector::Position, 0, 0, 0);
        AL().SetVector(s, SourceVector::Velocity, 0, 0, 0);
        // A source that last played one whole buffer must give it up before
        // it can take a queue.
        AL().SetBuffer(s, 0);
        AL().TakeError();
    }
    const uint32_t source = VoiceSource(voice);
    // A stopped source (one that played before, or a queue that ran dry)
    // counts whatever is queued on it as played at once: what it did play is
    // handed back now, and it goes back to its initial state, where new
    // buffers wait for the queue to play.
    if (AL().State(source) == audio::SourceState::Stopped) {
        ReportProcessed(voice, queueId, false);
        AL().Rewind(source);
    }
    CAudioAsset* sound = InTable(g_AudioBufferSounds, kBufferSoundBase, soundId);
    if (sound && sound->alBuffer != 0 && sound->alBuffer != kNoBuffer) {
        AL().Queue(source, 1, &sound->alBuffer);
        if (AL().TakeError()) g_OutputConsole.Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        else sound->inQueue = true;
        AL().SetLooping(source, false);
    }
    if (AL().TakeError()) g_OutputConsole.Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->voiceId;
}

void Audio_QueueFinished(CAudioVoice* voice, int32_t queueId, bool shutdown) {
    // Only a queue's source holds queued buffers; unqueueing from a source
    // that plays one whole buffer is a device error.
    if (!voice || !HasSource(voice) || queueId < kPlayQueueBase || queueId >= kStreamBase) return;
    ReportProcessed(voice, queueId, shutdown);
}

void Audio_UpdateQueues() {
    for (size_t i = 0; i < g_AudioPlayQueues.size(); ++i) {
        if (!g_AudioPlayQueues[i]) continue;
        const int32_t id = kPlayQueueBase + int32_t(i);
        if (CAudioVoice* v = QueueVoice(id)) Audio_QueueFinished(v, id, false);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    if (!InTable(g_AudioPlayQueues, kPlayQueueBase, queueId)) return 0;
    if (CAudioVoice* voice = QueueVoice(queueId)) {
        const uint32_t source = VoiceSource(voice);
        // Playing then stopping marks every queued buffer processed.
        AL().Play(source);
        AL().Stop(source);
        ReportProcessed(voice, queueId, true);
        Audio_StopVoice(voice, true);
    }
    g_AudioPlayQueues[size_t(queueId - kPlayQueueBase)].reset();
    return 1;
}

// ---------------------------------------------------------------- recording

int32_t Audio_GetRecorderCount() {
    g_AudioRecorderDevices = AL().CaptureDeviceNames();
    return int32_t(g_AudioRecorderDevices.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    if (const int32_t standing = DeviceStanding(device); standing != 0) {
        g_OutputConsole.Output(standing > 0 ? "audio_get_recorder_info: device %d not available\n"
                                            : "audio_get_recorder_info: device %d no longer attached\n",
                               device);
        return -1;
    }
    return CreateDsMap(5, "name", 0.0, g_AudioRecorderDevices[size_t(device)].c_str(), "index", double(device),
                       nullptr, "data_format", double(kFormatS16), nullptr, "sample_rate", double(kRecordRate),
                       nullptr, "channels", double(kMono), nullptr);
}

int32_t Audio_StartRecording(int32_t device) {
    if (const int32_t standing = DeviceStanding(device); standing != 0) {
        g_OutputConsole.Output(standing > 0 ? "audio_start_recording: device %d out of range\n"
                                            : "audio_start_recording: device %d not available\n",
                               device);
        return -1;
    }
    const std::string& name = g_AudioRecorderDevices[size_t(device)];
    CAudioRecorder* recorder = nullptr;
    for (auto& r : g_AudioRecorders)
        if (r && r->deviceName == name) recorder = r.get();
    if (!recorder) {
        size_t slot = 0;
        while (slot < g_AudioRecorders.size() && g_AudioRecorders[slot]) ++slot;
        if (slot == g_AudioRecorders.size()) g_AudioRecorders.emplace_back();
        void* capture = AL().CaptureOpen(name.c_str(), kRecordRate, kCaptureSamples);
        Audio_CheckALError("alcCaptureOpenDevice");
        if (!capture) {
            g_OutputConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        g_AudioRecorders[slot] = std::make_unique<CAudioRecorder>();
        recorder = g_AudioRecorders[slot].get();
        recorder->capture = capture;
        recorder->deviceName = name;
    } else if (recorder->recording) {
        g_OutputConsole.Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    AL().CaptureStart(recorder->capture);
    Audio_CheckALError("alcCaptureStart");
    recorder->recording = true;
    for (size_t i = 0; i < g_AudioRecorders.size(); ++i)
        if (g_AudioRecorders[i].get() == recorder) return int32_t(i);
    g_OutputConsole.Output("audio_start_recording: error finding recording device\n");
    return -1;
}

void Audio_UpdateRecorders() {
    for (size_t i = 0; i < g_AudioRecorders.size(); ++i) {
        CAudioRecorder* r = g_AudioRecorders[i].get();
        if (!r || !r->recording) continue;
        const int32_t n = std::min(AL().CaptureAvailable(r->capture), kCaptureSamples);
        if (double(n) / double(r->sampleRate) <= 0.1) continue;
        const int32_t index = Buffer_Create(n * 2, buffer_fast, 1);
        IBuffer* buffer = Buffer_Get(index);
        if (!buffer) continue;
        AL().CaptureRead(r->capture, buffer->GetDataPtr(), std::min(n, buffer->m_Size / 2));
        buffer->m_UsedSize = std::min(n * 2, buffer->m_Size);
        const int32_t map = CreateDsMap(3, "buffer_id", double(index), nullptr, "channel_index", double(i), nullptr,
                                        "data_len", double(n * 2), nullptr);
        Async_PostEventWithBuffer(map, index, kEventRecording);
    }
}

int32_t Audio_StopRecording(int32_t recorderIndex) {
    if (recorderIndex >= 0 && size_t(recorderIndex) < g_AudioRecorders.size()) {
        auto& r = g_AudioRecorders[size_t(recorderIndex)];
        if (r && r->recording) {
            AL().CaptureStop(r->capture);
            AL().CaptureClose(r->capture);
            r.reset();
            return 0;
        }
    }
    g_OutputConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", recorderIndex);
    return -1;
}

void Audio_DeleteUnqueuedBuffers() {
    for (uint32_t buffer : g_FreedQueuedBuffers)
        if (AL().IsBuffer(buffer)) AL().DeleteBuffers(1, &buffer);
    g_FreedQueuedBuffers.clear();
    Audio_CheckALError("Audio_DeleteUnqueuedBuffers");
}

void Audio_FreeRecorders() {
    for (auto& r : g_AudioRecorders) {
        if (!r) continue;
        if (r->recording) AL().CaptureStop(r->capture);
        AL().CaptureClose(r->capture);
    }
    g_AudioRecorders.clear();
    g_AudioRecorderDevices.clear();
    g_RetiredStreams.clear();
}

// ---------------------------------------------------------------- streams

int32_t Audio_CreateStream(const char* fileName) {
    std::string path;
    if (LoadSave_SaveFileExists(fileName)) path = LoadSave_ResolveSavePath(fileName);
    else if (LoadSave_BundleFileExists(fileName)) path = LoadSave_ResolveReadPath(fileName);
    if (path.empty() || path.size() > kMaxStreamPath) {
        g_OutputConsole.Output("audio_create_stream : could not file file '%s'\n", fileName);
        return -1;
    }
    const size_t slot = TakeSlot(g_AudioStreams, 1);
    auto stream = std::make_unique<CAudioAsset>();
    stream->streamed = stream->compressed = true;
    stream->fileName = path;
    stream->streamPath = path;
    stream->alBuffer = 0;
    // Unknown until the file's format is read, which the first length
    // query does.
    stream->length = -1;
    g_AudioStreams[slot] = std::move(stream);
    const int32_t id = kStreamBase + int32_t(slot);
    g_OutputConsole.Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t soundId) {
    if (soundId < kStreamBase || soundId >= kVoiceBase) {
        g_OutputConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", soundId);
        return -1;
    }
    if (!InTable(g_AudioStreams, kStreamBase, soundId)) return -1;
    StopVoicesOf(soundId);
    RetiredStream retired{std::move(g_AudioStreams[size_t(soundId - kStreamBase)]), {}};
    for (auto& v : g_AudioVoices)
        if (v && v->active && v->soundId == soundId) retired.voiceIds.push_back(v->voiceId);
    g_RetiredStreams.push_back(std::move(retired));
    return 1;
}

void Audio_FreeRetiredStreams() {
    auto done = [](const RetiredStream& r) {
        for (int32_t id : r.voiceIds)
            for (auto& v : g_AudioVoices)
                if (v && v->active && v->voiceId == id) return false;
        return !g_OggAudio.SyncGroupsHold(r.asset.get());
    };
    std::erase_if(g_RetiredStreams, done);
}
