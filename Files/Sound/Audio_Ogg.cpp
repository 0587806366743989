// Ogg Vorbis decoding and the streaming threads (see Audio_Ogg.h).
#include "Files/Sound/Audio_Ogg.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "Files/Base/Console.h"
#include "Files/Code/RealTruncate.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/SaveArea.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Internal.h"
#include "Files/Sound/Audio_Main.h"
#include "Linux/Timing.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

using audio::SourceFloat;
using audio::SourceInt;
using audio::SourceState;

COggAudio g_OggAudio;

namespace {

constexpr int32_t kHalfBytes = 65536;
constexpr int32_t kMessageBytes = 2048;
constexpr int32_t kOneMessageBytes = 256;
constexpr int32_t kPassMilliseconds = 16;
constexpr size_t kMaxPathBytes = 1024;
// A whole-sound decode larger than this is refused: the stream's own claim
// of its length decides the allocation, and a device buffer holds at most
// 2 GB.
constexpr int64_t kMaxDecodedBytes = int64_t(512) << 20;

enum ChannelState : int32_t { kIdle = 0, kPlaying = 1, kLooping = 2, kEnded = 3 };
enum Command : uint8_t { kStart = 1, kLoop = 2, kStop = 8, kSeek = 16 };

// The in-memory image a decoder reads through the callbacks below.
struct MemorySource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t position = 0;
    // The group file the image lies in, held while a decoder reads it.
    std::shared_ptr<const uint8_t> file;
};

size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    size_t left = size_t(m->size - m->position);
    size_t n = size * count < left ? size * count : left;
    // A sound whose group file had no entry for it plays from no image.
    if (n == 0) return 0;
    std::memcpy(destination, m->data + m->position, n);
    m->position += int32_t(n);
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = int64_t(m->position) + offset; break;
        case SEEK_END: target = int64_t(m->size) + offset; break;
        default: return -1;
    }
    // A position before the image would read before its first byte.
    if (target < 0) return -1;
    if (target > m->size) {
        m->position = m->size;
        return -1;
    }
    m->position = int32_t(target);
    return 0;
}

int MemoryClose(void*) { return 0; }
long MemoryTell(void* source) { return static_cast<MemorySource*>(source)->position; }

const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

}  // namespace

struct SOggChannel {
    OggVorbis_File decoder{};
    bool decoderOpen = false;
    int32_t channels = 1;
    int32_t rate = 0;
    std::unique_ptr<uint8_t[]> block;  // two halves, one per device buffer
    int32_t half = 0;
    uint32_t buffers[2] = {0, 0};
    bool buffersMade = false;
    bool hasSource = false;
    uint32_t source = 0;
    int32_t voiceIndex = -1;
    CAudioAsset* sound = nullptr;
    MemorySource memory;
    // The thread's: the image of the sound it was last told to start.
    OggImage startImage;
    int32_t state = kIdle;
    // Written by the main thread; read and cleared by the thread under the slot's lock.
    uint8_t active = 0;
    uint8_t command = 0;
    CAudioAsset* pendingSound = nullptr;
    OggImage pendingImage;
    int32_t pendingValue = 0;
    float seekSeconds = 0;
    // The game's last pause (true) or resume of the voice, false with each
    // play: written by the main thread and read by the thread under the
    // slot's lock, each one setting the source to match while holding it.
    // The source's own state cannot tell: it stands stopped while the
    // thread seeks or refills it.
    bool paused = false;
    // The thread counts, the main thread reads it for track positions.
    std::atomic<int32_t> buffersPlayed{0};
    int32_t seekMilliseconds = 0;
};

struct SOggThread {
    char message[kMessageBytes] = {};
    bool hasMessage = false;
    bool quit = false;
    bool started = false;
    std::unique_ptr<SOggChannel[]> channels;
    int32_t channelCount = 0;
    std::unique_ptr<uint8_t[]> commandCopies;
    int32_t slotIndex = -1;
    std::unique_ptr<Mutex> lock;
    std::unique_ptr<Thread> thread;

    // Threads never print: the main thread prints this in Update.
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FreeChannels();
};

void SOggThread::Message(const char* format, ...) {
    char one[kOneMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(one, sizeof one, format, args);
    va_end(args);
    MutexGuard guard(*lock);
    size_t used = std::strlen(message);
    std::snprintf(message + used, sizeof message - used, "%s", one);
    hasMessage = true;
}

void SOggThread::FreeChannels() {
    for (int32_t i = 0; channels && i < channelCount; ++i) {
        SOggChannel& c = channels[i];
        if (c.decoderOpen) ov_clear(&c.decoder);
        if (c.buffersMade) AL().DeleteBuffers(2, c.buffers);
    }
    channels.reset();
    commandCopies.reset();
    channelCount = 0;
}

namespace {

// ---------------------------------------------------------------- thread side

// The channel has stopped. A start written since the thread took its
// command (a voice stopped and taken over at once) owns the active byte:
// cleared, the main thread would let the voice go while the new sound plays
// and detach the source under the stream.
void ClearActive(SOggThread& slot, SOggChannel& c) {
    MutexGuard guard(*slot.lock);
    if (c.command & kStart) return;
    c.active = 0;
}

void StopChannel(SOggChannel& c) {
    if (c.state == kIdle) return;
    AL().Stop(c.source);
    for (int32_t n = AL().GetInt(c.source, SourceInt::BuffersQueued); n > 0; --n) AL().Unqueue(c.source);
    if (c.decoderOpen) ov_clear(&c.decoder);
    c.decoderOpen = false;
    c.memory = {};  // lets go of the group file
    c.state = kIdle;
    c.buffersPlayed = 0;
}

// Decodes into the current half and hands it to the buffer; the bytes decoded.
int32_t FillBuffer(SOggThread& slot, SOggChannel& c, uint32_t buffer, bool loop) {
    uint8_t* half = c.block.get() + c.half * kHalfBytes;
    int32_t filled = 0;
    // A looping stream that gives nothing after a rewind would rewind forever.
    bool rewound = false;
    int32_t sinceRewind = 0;
    int bitstream = 0;
    while (filled < kHalfBytes) {
        long n = ov_read(&c.decoder, reinterpret_cast<char*>(half + filled), kHalfBytes - filled, 0, 2, 1, &bitstream);
        if (n < 0) {
            slot.Message("ov_read error: %d\n", int(n));
            c.half ^= 1;
            return 0;
        }
        if (n == 0) {
            if (!loop || (rewound && sinceRewind == 0)) break;
            if (int r = ov_raw_seek(&c.decoder, 0); r != 0) {
                slot.Message("ov_raw_seek error %d\n", r);
                break;
            }
            rewound = true;
            sinceRewind = 0;
            continue;
        }
        filled += int32_t(n);
        sinceRewind += int32_t(n);
    }
    if (filled > 0) AL().BufferData(buffer, c.channels == 1 ? 1 : 2, half, filled, c.rate);
    c.half ^= 1;
    return filled;
}

// Plays the source again after a start, a seek or running dry, left paused
// when the game's last word was a pause: one that came while the source
// stood stopped found nothing to pause or resume. Under the lock the main
// thread pauses and resumes under, so that neither falls between the play
// and the pause.
void PlayAsAsked(SOggThread& slot, SOggChannel& c) {
    MutexGuard guard(*slot.lock);
    AL().Play(c.source);
    if (c.paused) AL().Pause(c.source);
}

// Fills both buffers from the decoder's position and plays them; false when
// nothing was left to play.
bool Prime(SOggThread& slot, SOggChannel& c, bool loop) {
    c.half = 0;
    if (FillBuffer(slot, c, c.buffers[0], loop) == 0) return false;
    int32_t count = FillBuffer(slot, c, c.buffers[1], loop) > 0 ? 2 : 1;
    AL().Queue(c.source, count, c.buffers);
    PlayAsAsked(slot, c);
    return true;
}

bool OpenDecoder(SOggThread& slot, SOggChannel& c) {
    OggImage image = std::move(c.startImage);
    if (!c.sound) return false;
    if (image.streamed) {
        FILE* f = std::fopen(image.path.c_str(), "rb");
        if (!f) {
            slot.Message("Could not open Ogg file %s\n", image.path.c_str());
            return false;
        }
        if (int r = ov_open(f, &c.decoder, nullptr, 0); r < 0) {
            std::fclose(f);
            slot.Message("ov_open error %d\n", r);
            return false;
        }
    } else {
        c.memory = MemorySource{image.data, image.size, 0, std::move(image.file)};
        if (int r = ov_open_callbacks(&c.memory, &c.decoder, nullptr, 0, kMemoryCallbacks); r < 0) {
            c.memory = {};
            slot.Message("ov_open_callbacks error %d\n", r);
            return false;
        }
    }
    c.decoderOpen = true;
    return true;
}

void StartChannel(SOggThread& slot, SOggChannel& c, bool loop, int32_t seekMilliseconds) {
    if (!OpenDecoder(slot, c)) return;
    c.state = loop ? kLooping : kPlaying;
    vorbis_info* info = ov_info(&c.decoder, -1);
    c.channels = info ? info->channels : 1;
    c.rate = info ? int32_t(info->rate) : 0;
    c.buffersPlayed = 0;
    AL().SetBuffer(c.source, 0);
    if (int32_t e = AL().TakeError()) slot.Message("AL Error %x detaching buffer", unsigned(e));
    // The decoder loops; the source never does.
    AL().SetLooping(c.source, false);
    if (int32_t e = AL().TakeError()) slot.Message("AL Error %x set looping to false", unsigned(e));
    if (seekMilliseconds > 0) ov_time_seek(&c.decoder, seekMilliseconds / 1000.0);
    if (!Prime(slot, c, loop)) {
        StopChannel(c);
        ClearActive(slot, c);
    }
}

void ServiceChannel(SOggThread& slot, SOggChannel& c, bool loop) {
    for (int32_t n = AL().GetInt(c.source, SourceInt::BuffersProcessed); n > 0; --n) {
        uint32_t buffer = AL().Unqueue(c.source);
        if (buffer == 0) break;
        ++c.buffersPlayed;
        if (FillBuffer(slot, c, buffer, loop) == 0) c.state = kEnded;
        else AL().Queue(c.source, 1, &buffer);
    }
    if (AL().State(c.source) != SourceState::Stopped) return;
    if (c.state == kEnded) {
        StopChannel(c);
        ClearActive(slot, c);
    } else {
        PlayAsAsked(slot, c);  // it ran dry before a refill
    }
}

void SeekChannel(SOggThread& slot, SOggChannel& c, int32_t milliseconds) {
    if (c.state == kIdle) return;
    {
        // A resume falling between the stop and the unqueueing would play
        // the old buffers again, and a playing buffer cannot be unqueued.
        MutexGuard guard(*slot.lock);
        AL().Stop(c.source);
        for (int32_t n = AL().GetInt(c.source, SourceInt::BuffersQueued); n > 0; --n) AL().Unqueue(c.source);
    }
    c.buffersPlayed = 0;
    ov_time_seek(&c.decoder, milliseconds / 1000.0);
    if (!Prime(slot, c, c.state == kLooping)) {
        StopChannel(c);
        ClearActive(slot, c);
        return;
    }
    AL().SetFloat(c.source, SourceFloat::SecOffset, 0);
}

int32_t OggThread_Main(Thread* thread) {
    SOggThread& slot = *static_cast<SOggThread*>(thread->Argument());
    for (;;) {
        const int64_t t0 = Timing_Time();
        bool quit;
        {
            MutexGuard guard(*slot.lock);
            quit = slot.quit;
            for (int32_t i = 0; i < slot.channelCount; ++i) {
                SOggChannel& c = slot.channels[i];
                slot.commandCopies[i] = c.command;
                c.sound = c.pendingSound;
                // The image goes with the start: the main thread's copy would
                // keep a group file for as long as the channel is not reused.
                if (c.command & kStart) c.startImage = std::move(c.pendingImage);
                // The game's seconds stand as it gave them (positions answer
                // with them); only the count handed to the decoder is held
                // in range, a place past any sound's end.
                c.seekMilliseconds = Real_ClampToInt32(c.seekSeconds * 1000.0f);
                c.command = 0;
            }
        }
        if (quit) break;
        for (int32_t i = 0; i < slot.channelCount; ++i) {
            SOggChannel& c = slot.channels[i];
            const uint8_t command = slot.commandCopies[i];
            if (command == 0 && c.state == kIdle) continue;
            if ((command & kStart) || command == kStop) {
                if (c.state != kIdle) StopChannel(c);
                if (command == kStop) ClearActive(slot, c);
            }
            if (command & kStart) {
                StartChannel(slot, c, (command & kLoop) != 0, (command & kSeek) ? c.seekMilliseconds : 0);
            } else if (command & kSeek) {
                SeekChannel(slot, c, c.seekMilliseconds);
            }
            if (c.state != kIdle) ServiceChannel(slot, c, c.state == kLooping);
        }
        const double elapsed = double(Timing_Time() - t0) * 0.001;
        const int32_t sleep = int32_t(kPassMilliseconds - elapsed);
        if (sleep > 0) Thread_Sleep(sleep);
    }
    for (int32_t i = 0; i < slot.channelCount; ++i) {
        SOggChannel& c = slot.channels[i];
        if (c.state == kIdle) continue;
        StopChannel(c);
        ClearActive(slot, c);
    }
    return 0;
}

// ---------------------------------------------------------------- decoding a whole sound

struct Decoder {
    OggVorbis_File file{};
    bool open = false;
    ~Decoder() {
        if (open) ov_clear(&file);
    }
};

// Opens the image's file (a streamed sound) or its bytes in memory; the ov code on failure.
int OpenSound(OggImage image, Decoder& d, MemorySource& memory) {
    int r;
    if (image.streamed) {
        FILE* f = std::fopen(image.path.c_str(), "rb");
        if (!f) return OV_EREAD;
        r = ov_open(f, &d.file, nullptr, 0);
        if (r < 0) std::fclose(f);
    } else {
        memory = MemorySource{image.data, image.size, 0, std::move(image.file)};
        r = ov_open_callbacks(&memory, &d.file, nullptr, 0, kMemoryCallbacks);
    }
    d.open = r >= 0;
    return r;
}

}  // namespace

uint32_t COggAudio::DecompressOgg(CAudioAsset* sound) {
    if (!sound->oggData || sound->oggSize <= 0) return 0;
    g_OutputConsole.Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    Decoder d;
    MemorySource memory{sound->oggData, sound->oggSize, 0, nullptr};
    if (int r = ov_open_callbacks(&memory, &d.file, nullptr, 0, kMemoryCallbacks); r < 0) {
        g_OutputConsole.Output("Error %d opening ogg stream for %s\n", r, sound->fileName.c_str());
        return 0;
    }
    d.open = true;
    vorbis_info* info = ov_info(&d.file, -1);
    const int32_t channels = info && info->channels == 1 ? 1 : 2;
    const int32_t rate = info ? int32_t(info->rate) : 0;
    const int64_t total = ov_pcm_total(&d.file, -1);
    const int64_t expected = total * channels * 2;
    uint8_t* block = nullptr;
    if (total >= 0 && expected <= kMaxDecodedBytes) block = new (std::nothrow) uint8_t[size_t(expected) + 1];
    if (!block) {
        g_OutputConsole.Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                               int32_t(expected > INT32_MAX || expected < 0 ? -1 : expected),
                               sound->fileName.c_str());
        return 0;
    }
    int64_t read = 0;
    int bitstream = 0;
    while (read < expected) {
        const int64_t rest = expected - read;
        long n = ov_read(&d.file, reinterpret_cast<char*>(block + read), int(rest < (1 << 20) ? rest : (1 << 20)), 0,
                         2, 1, &bitstream);
        if (n < 0) g_OutputConsole.Output("ov_read error: %d\n", int(n));
        if (n <= 0) break;
        read += n;
    }
    if (read != expected)
        g_OutputConsole.Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(read),
                               int32_t(expected));
    uint32_t buffer = 0;
    AL().GenBuffers(1, &buffer);
    AL().BufferData(buffer, channels, block, int32_t(read), rate);
    Audio_CheckALError("DecompressOgg: alBufferData");
    delete[] block;
    return buffer;
}

std::string Audio_ResolveStreamPath(CAudioAsset* sound) {
    std::string path = LoadSave_ResolveReadPath(sound->fileName.c_str());
    if (path.size() >= kMaxPathBytes) path.clear();
    if (!path.empty() && LoadSave_FileExists(path.c_str())) sound->streamPath = path;
    return path;
}

bool Audio_StreamFileMissing(const CAudioAsset* sound) {
    if (!sound->streamed || !sound->streamPath.empty()) return false;
    g_OutputConsole.Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
    return true;
}

void COggAudio::ReadInfo(CAudioAsset* sound) {
    // Known once the sound's group has loaded (while it loads, the loader
    // thread fills the sound in).
    if (!AudioGroup_IsLoaded(sound->group)) return;
    if (sound->streamed && sound->streamPath.empty()) {
        std::string path = Audio_ResolveStreamPath(sound);
        if (sound->streamPath.empty()) {
            g_OutputConsole.Output("can't find file for %s at %s\n", sound->fileName.c_str(), path.c_str());
            return;
        }
    }
    // Taken as a play takes it: a sound of a group still loading has no
    // image yet (the loader thread is filling it in), and one that has is
    // held while it is read.
    OggImage image = AudioGroup_OggImage(sound);
    if (!sound->streamed && (!image.data || image.size <= 0)) return;
    Decoder d;
    MemorySource memory;
    if (OpenSound(std::move(image), d, memory) < 0) return;
    vorbis_info* info = ov_info(&d.file, -1);
    if (!info || info->rate <= 0) return;
    const int64_t total = ov_pcm_total(&d.file, -1);
    sound->sampleRate = int32_t(info->rate);
    sound->channels = info->channels;
    sound->totalSamples = total;
    sound->length = total == OV_EINVAL ? 0.0f : float(double(total) / double(info->rate));
}

// ---------------------------------------------------------------- a decoder for others

struct OggSoundDecoder::Impl {
    MemorySource memory;  // outlives the decoder that reads it
    Decoder d;
};

OggSoundDecoder::OggSoundDecoder() = default;
OggSoundDecoder::~OggSoundDecoder() = default;

int OggSoundDecoder::Open(OggImage image) {
    Close();
    m = std::make_unique<Impl>();
    const int r = OpenSound(std::move(image), m->d, m->memory);
    if (r < 0) m.reset();
    return r;
}
void OggSoundDecoder::Close() { m.reset(); }
bool OggSoundDecoder::IsOpen() const { return m != nullptr; }
int32_t OggSoundDecoder::Channels() const {
    vorbis_info* info = m ? ov_info(&m->d.file, -1) : nullptr;
    return info ? info->channels : 1;
}
int32_t OggSoundDecoder::Rate() const {
    vorbis_info* info = m ? ov_info(&m->d.file, -1) : nullptr;
    return info ? int32_t(info->rate) : 0;
}
int64_t OggSoundDecoder::TotalSamples() { return m ? ov_pcm_total(&m->d.file, -1) : 0; }
long OggSoundDecoder::Read(uint8_t* out, int32_t bytes) {
    int bitstream = 0;
    return m ? ov_read(&m->d.file, reinterpret_cast<char*>(out), bytes, 0, 2, 1, &bitstream) : 0;
}
int OggSoundDecoder::RewindRaw() { return m ? ov_raw_seek(&m->d.file, 0) : OV_EINVAL; }
int64_t OggSoundDecoder::PcmTell() { return m ? ov_pcm_tell(&m->d.file) : 0; }
int OggSoundDecoder::PcmSeek(int64_t sample) { return m ? ov_pcm_seek(&m->d.file, sample) : OV_EINVAL; }

// ---------------------------------------------------------------- main-thread side

COggAudio::COggAudio() = default;
COggAudio::~COggAudio() { Shutdown(); }


void COggAudio::Init(int32_t slotCount, int32_t sourceCount) {
    Shutdown();  // no slot is dropped under its running thread
    m_slotCount = slotCount > 0 ? slotCount : 1;
    m_channelCount = (sourceCount + m_slotCount - 1) / m_slotCount * m_slotCount;
    m_slots.clear();
    for (int32_t k = 0; k < m_slotCount; ++k) m_slots.push_back(std::make_unique<SOggThread>());
}

bool COggAudio::EnsureStarted(SOggThread* slot) {
    if (slot->started) return true;
    int32_t index = 0;
    for (int32_t i = 0; i < m_slotCount; ++i)
        if (m_slots[size_t(i)].get() == slot) index = i;
    const int32_t perSlot = m_channelCount / m_slotCount;
    slot->channels.reset(new SOggChannel[size_t(perSlot)]);
    slot->channelCount = perSlot;
    slot->message[0] = 0;
    slot->hasMessage = false;
    slot->quit = false;
    slot->slotIndex = index;
    for (int32_t i = 0; i < perSlot; ++i) {
        SOggChannel& c = slot->channels[i];
        const int32_t pool = index + i * m_slotCount;
        c.voiceIndex = pool;
        // Channels past the pool (a count that is not a multiple of the
        // slots) have no source and are never asked to play.
        c.hasSource = pool < int32_t(g_AudioSources.size());
        c.source = c.hasSource ? g_AudioSources[size_t(pool)] : 0;
        Audio_CheckALError("SOggChannel before alGenBuffers");
        AL().GenBuffers(2, c.buffers);
        Audio_CheckALError("SOggChannel alGenBuffers");
        c.buffersMade = true;
        c.block.reset(new uint8_t[2 * kHalfBytes]);
    }
    slot->commandCopies.reset(new uint8_t[size_t(perSlot)]());
    slot->lock = std::make_unique<Mutex>("OggMutex");
    slot->thread = std::make_unique<Thread>();
    if (!slot->thread->Start(OggThread_Main, slot)) {
        g_OutputConsole.Output("Error %d creating ogg thread\n", slot->thread->LastError());
        slot->FreeChannels();
        slot->thread.reset();
        slot->lock.reset();
        return false;
    }
    slot->started = true;
    return true;
}

SOggThread* COggAudio::SlotOf(int32_t sourceIndex, int32_t& channel) {
    if (m_slotCount <= 0 || m_slots.empty() || sourceIndex < 0 || sourceIndex >= int32_t(g_AudioSources.size()))
        return nullptr;
    channel = sourceIndex / m_slotCount;
    return m_slots[size_t(sourceIndex % m_slotCount)].get();
}

int32_t COggAudio::PlaySound(int32_t sourceIndex, CAudioAsset* sound, bool loop, float seconds, int32_t listenerMask) {
    if (Audio_StreamFileMissing(sound)) return -1;
    int32_t channel = 0;
    SOggThread* slot = SlotOf(sourceIndex, channel);
    if (!slot || !EnsureStarted(slot)) return -1;
    SOggChannel& c = slot->channels[channel];
    OggImage image = AudioGroup_OggImage(sound);
    MutexGuard guard(*slot->lock);
    c.command = loop ? (kStart | kLoop) : kStart;
    c.pendingValue = listenerMask;
    if (seconds > 0) {
        c.command |= kSeek;
        c.seekSeconds = seconds;
    } else {
        c.seekSeconds = 0;
    }
    c.pendingSound = sound;
    c.pendingImage = std::move(image);
    c.active = 1;
    c.paused = false;
    c.buffersPlayed = 0;
    return channel;
}

void COggAudio::StopSound(int32_t sourceIndex) {
    int32_t channel = 0;
    SOggThread* slot = SlotOf(sourceIndex, channel);
    if (!slot || !EnsureStarted(slot)) return;
    MutexGuard guard(*slot->lock);
    slot->channels[channel].command = kStop;
    // A start not taken yet is dropped with its hold on a group file.
    slot->channels[channel].pendingImage = {};
}

void COggAudio::SetTrackPosition(int32_t sourceIndex, float seconds) {
    int32_t channel = 0;
    SOggThread* slot = SlotOf(sourceIndex, channel);
    if (!slot || !EnsureStarted(slot)) return;
    MutexGuard guard(*slot->lock);
    slot->channels[channel].command |= kSeek;
    slot->channels[channel].seekSeconds = seconds;
}

void COggAudio::PauseSound(int32_t sourceIndex) { SetPaused(sourceIndex, true); }

void COggAudio::ResumeSound(int32_t sourceIndex) { SetPaused(sourceIndex, false); }

// The channel keeps the game's word, and a source the thread has stopped
// for a moment (or not started yet) takes it when the thread plays it
// again; one playing or paused takes it now.
void COggAudio::SetPaused(int32_t sourceIndex, bool paused) {
    int32_t channel = 0;
    SOggThread* slot = SlotOf(sourceIndex, channel);
    if (!slot || !EnsureStarted(slot)) return;
    const uint32_t source = g_AudioSources[size_t(sourceIndex)];
    MutexGuard guard(*slot->lock);
    slot->channels[channel].paused = paused;
    const SourceState state = AL().State(source);
    if (paused && state == SourceState::Playing) AL().Pause(source);
    else if (!paused && state == SourceState::Paused) AL().Play(source);
}

void COggAudio::Update() {
    PrintSyncGroupMessages();
    for (auto& slot : m_slots) {
        if (!slot->started) continue;
        {
            MutexGuard guard(*slot->lock);
            if (slot->hasMessage) {
                g_OutputConsole.Output("(%d): %s", slot->slotIndex, slot->message);
                slot->message[0] = 0;
                slot->hasMessage = false;
            }
        }
        for (int32_t i = 0; i < slot->channelCount; ++i) {
            SOggChannel& c = slot->channels[i];
            if (c.voiceIndex >= int32_t(g_AudioVoices.size())) break;
            CAudioVoice* v = g_AudioVoices[size_t(c.voiceIndex)].get();
            if (!v->active || !v->oggPlayed) continue;
            uint8_t active;
            {
                MutexGuard guard(*slot->lock);
                active = c.active;
            }
            if (!active) Audio_ReleaseVoice(v);
        }
    }
}

float COggAudio::GetChannelPosition(int32_t sourceIndex, bool loop) {
    int32_t channel = 0;
    SOggThread* slot = SlotOf(sourceIndex, channel);
    if (!slot || !slot->started) return 0;
    SOggChannel& c = slot->channels[channel];
    CAudioAsset* sound;
    {
        MutexGuard guard(*slot->lock);
        sound = c.pendingSound;
    }
    if (!sound) return 0;
    if (sound->sampleRate == 0) ReadInfo(sound);
    if (sound->sampleRate == 0 || sound->channels <= 0) return 0;
    const int32_t samplesPerBuffer = kHalfBytes / (sound->channels * 2);
    const int32_t offset = AL().GetInt(c.source, SourceInt::SampleOffset);
    float position = float(double(int64_t(samplesPerBuffer) * c.buffersPlayed.load() + offset) / sound->sampleRate) +
                     c.seekSeconds;
    if (sound->length > 0 && position > sound->length)
        position = loop ? std::fmod(position, sound->length) : sound->length;
    return position;
}

void COggAudio::Shutdown() {
    DestroyAllSyncGroups();
    for (auto& slot : m_slots) {
        if (!slot->started) continue;
        {
            MutexGuard guard(*slot->lock);
            slot->quit = true;
        }
        slot->thread->WaitForExit();
        slot->thread.reset();
        slot->FreeChannels();
        slot->lock.reset();
        slot->started = false;
    }
    m_slots.clear();
    m_slotCount = 0;
}
