// The sound device over OpenAL Soft, freealut reading WAV images. Headless
// runs choose OpenAL Soft's "null" driver (ALSOFT_DRIVERS=null) or its
// "wave" driver, which writes the mix to a file.
#include "Host/Audio/AudioDevice.h"
#include "Host/Audio/MixerRest.h"
#include "Host/Audio/SoundImageCheck.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <mutex>

namespace audio {

namespace {

ALenum FloatParam(SourceFloat what) {
    switch (what) {
        case SourceFloat::Gain: return AL_GAIN;
        case SourceFloat::Pitch: return AL_PITCH;
        case SourceFloat::MaxDistance: return AL_MAX_DISTANCE;
        case SourceFloat::ReferenceDistance: return AL_REFERENCE_DISTANCE;
        case SourceFloat::RolloffFactor: return AL_ROLLOFF_FACTOR;
        case SourceFloat::SecOffset: return AL_SEC_OFFSET;
    }
    return AL_GAIN;
}

ALenum VectorParam(SourceVector what) { return what == SourceVector::Position ? AL_POSITION : AL_VELOCITY; }

ALenum IntParam(SourceInt what) {
    switch (what) {
        case SourceInt::BuffersQueued: return AL_BUFFERS_QUEUED;
        case SourceInt::BuffersProcessed: return AL_BUFFERS_PROCESSED;
        case SourceInt::SampleOffset: return AL_SAMPLE_OFFSET;
        case SourceInt::Buffer: return AL_BUFFER;
    }
    return AL_BUFFERS_QUEUED;
}

// OpenAL keeps one error per context: every thread's calls set it and any
// thread's alGetError takes it. Each call below takes the error it raised
// at once, under one lock, and keeps it for the thread that made the call,
// so that a thread's TakeError answers for its own calls only.
thread_local ALenum t_error = AL_NO_ERROR;
// The loader's code of this thread's last BufferFromWavImage.
thread_local ALenum t_imageError = ALUT_ERROR_NO_ERROR;

class OpenALDevice final : public AudioDevice {
public:
    // The device and its context are ours; freealut is started without one
    // and only reads WAV images. Its own alutExit would refuse to close a
    // device while an error is pending (one the game never read), leaving
    // it open past the library's clean-up at exit.
    bool Open(const char*& reason) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_device) return true;
        m_device = alcOpenDevice(nullptr);
        if (!m_device) {
            reason = alutGetErrorString(ALUT_ERROR_OPEN_DEVICE);
            return false;
        }
        m_context = alcCreateContext(m_device, nullptr);
        if (!m_context || !alcMakeContextCurrent(m_context)) {
            reason = alutGetErrorString(m_context ? ALUT_ERROR_MAKE_CONTEXT_CURRENT : ALUT_ERROR_CREATE_CONTEXT);
            CloseDevice();
            return false;
        }
        if (!alutInitWithoutContext(nullptr, nullptr)) {
            reason = alutGetErrorString(alutGetError());
            CloseDevice();
            return false;
        }
        m_rest.Attach();
        return true;
    }
    void Close() override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_device) return;
        m_rest.Forget();
        alutExit();
        CloseDevice();
    }
    bool HasContext() override { return alcGetCurrentContext() != nullptr; }
    // Without a device nothing is kept (OpenAL would answer an invalid
    // operation on every call).
    int32_t TakeError() override {
        const ALenum error = t_error;
        t_error = AL_NO_ERROR;
        return error;
    }

    void GenSources(int32_t count, uint32_t* out) override {
        Checked([&] { alGenSources(count, out); });
    }
    void DeleteSources(int32_t count, const uint32_t* sources) override {
        m_rest.Deleted(count, sources);
        Checked([&] { alDeleteSources(count, sources); });
    }
    void SetBuffer(uint32_t source, uint32_t buffer) override {
        Checked([&] { alSourcei(source, AL_BUFFER, ALint(buffer)); });
    }
    void SetLooping(uint32_t source, bool loop) override {
        Checked([&] { alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); });
    }
    void SetRelative(uint32_t source, bool relative) override {
        Checked([&] { alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE); });
    }
    void SetFloat(uint32_t source, SourceFloat what, float value) override {
        // The game keeps whatever it set; NaN reaches the device as 0 too.
        if (what != SourceFloat::SecOffset && !(value >= 0)) value = 0;
        Checked([&] { alSourcef(source, FloatParam(what), value); });
    }
    void SetVector(uint32_t source, SourceVector what, float x, float y, float z) override {
        Checked([&] { alSource3f(source, VectorParam(what), x, y, z); });
    }
    float GetFloat(uint32_t source, SourceFloat what) override {
        ALfloat v = 0;
        Checked([&] { alGetSourcef(source, FloatParam(what), &v); });
        return v;
    }
    int32_t GetInt(uint32_t source, SourceInt what) override {
        ALint v = 0;
        Checked([&] { alGetSourcei(source, IntParam(what), &v); });
        return v;
    }
    SourceState State(uint32_t source) override {
        ALint state = AL_INITIAL;
        Checked([&] { alGetSourcei(source, AL_SOURCE_STATE, &state); });
        switch (state) {
            case AL_PLAYING: return SourceState::Playing;
            case AL_PAUSED: return SourceState::Paused;
            case AL_STOPPED: return SourceState::Stopped;
            default: return SourceState::Initial;
        }
    }
    void Play(uint32_t source) override {
        // One call with the play, as RestWhileSilent is made under the same
        // lock: a streaming thread's play cannot fall between the rest's
        // look at the sources (this one not playing yet) and the pause,
        // which would leave it playing on a resting device for good.
        Checked([&] {
            m_rest.Playing(source);
            alSourcePlay(source);
        });
    }
    void Stop(uint32_t source) override {
        Checked([&] { alSourceStop(source); });
    }
    void Pause(uint32_t source) override {
        Checked([&] { alSourcePause(source); });
    }
    void Rewind(uint32_t source) override {
        Checked([&] { alSourceRewind(source); });
    }
    void Queue(uint32_t source, int32_t count, const uint32_t* buffers) override {
        Checked([&] { alSourceQueueBuffers(source, count, buffers); });
    }
    uint32_t Unqueue(uint32_t source) override {
        ALuint buffer = 0;
        Checked([&] { alSourceUnqueueBuffers(source, 1, &buffer); });
        return buffer;
    }

    void GenBuffers(int32_t count, uint32_t* out) override {
        Checked([&] { alGenBuffers(count, out); });
    }
    void DeleteBuffers(int32_t count, const uint32_t* buffers) override {
        Checked([&] { alDeleteBuffers(count, buffers); });
    }
    bool IsBuffer(uint32_t buffer) override {
        bool is = false;
        Checked([&] { is = alIsBuffer(buffer) == AL_TRUE; });
        return is;
    }
    void BufferData(uint32_t buffer, int32_t channels, const void* samples, int32_t bytes, int32_t rate) override {
        const ALenum format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        Checked([&] { alBufferData(buffer, format, samples, bytes, rate); });
    }
    void BufferData8(uint32_t buffer, int32_t channels, const void* samples, int32_t bytes, int32_t rate) override {
        const ALenum format = channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
        Checked([&] { alBufferData(buffer, format, samples, bytes, rate); });
    }
    bool GetBufferInfo(uint32_t buffer, BufferInfo& out) override {
        std::lock_guard<std::mutex> hold(m_lock);
        alGetBufferi(buffer, AL_SIZE, &out.size);
        alGetBufferi(buffer, AL_BITS, &out.bits);
        alGetBufferi(buffer, AL_CHANNELS, &out.channels);
        alGetBufferi(buffer, AL_FREQUENCY, &out.frequency);
        return !m_context || alGetError() == AL_NO_ERROR;
    }
    uint32_t BufferFromWavImage(const uint8_t* image, int32_t length) override {
        // Refused as the loader refuses a truncated file, before it sizes a
        // block by the lengths or reads past the image.
        if (!SoundImage_LengthsFit(image, length)) {
            t_imageError = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
            return 0;
        }
        // The loader checks the device's error as it starts and after each
        // call it makes: under the lock, those are its own.
        std::lock_guard<std::mutex> hold(m_lock);
        ALuint buffer = alutCreateBufferFromFileImage(image, length);
        t_imageError = alutGetError();
        const bool failed = t_imageError != ALUT_ERROR_NO_ERROR;
        const bool deviceFailed = m_context && alGetError() != AL_NO_ERROR;
        return failed || deviceFailed ? 0 : buffer;
    }
    const char* LastImageError(int32_t& code) override {
        code = int32_t(t_imageError);
        return alutGetErrorString(t_imageError);
    }

    void SetListenerVector(SourceVector what, float x, float y, float z) override {
        Checked([&] { alListener3f(VectorParam(what), x, y, z); });
    }
    void SetListenerOrientation(const float orientation[6]) override {
        Checked([&] { alListenerfv(AL_ORIENTATION, orientation); });
    }
    void SetListenerGain(float gain) override {
        Checked([&] { alListenerf(AL_GAIN, gain); });
    }
    std::vector<std::string> CaptureDeviceNames() override {
        std::vector<std::string> names;
        // A list of NUL-terminated names ended by an empty one.
        const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
        for (const ALCchar* at = list; at && *at; at += names.back().size() + 1) names.emplace_back(at);
        return names;
    }
    void* CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) override {
        return alcCaptureOpenDevice(name, ALCuint(rate), AL_FORMAT_MONO16, bufferSamples);
    }
    void CaptureStart(void* capture) override { alcCaptureStart(static_cast<ALCdevice*>(capture)); }
    void CaptureStop(void* capture) override { alcCaptureStop(static_cast<ALCdevice*>(capture)); }
    void CaptureClose(void* capture) override { alcCaptureCloseDevice(static_cast<ALCdevice*>(capture)); }
    int32_t CaptureAvailable(void* capture) override {
        ALCint n = 0;
        alcGetIntegerv(static_cast<ALCdevice*>(capture), ALC_CAPTURE_SAMPLES, 1, &n);
        return n;
    }
    void CaptureRead(void* capture, void* out, int32_t samples) override {
        alcCaptureSamples(static_cast<ALCdevice*>(capture), out, samples);
    }
    void SetDistanceModel(DistanceModel model) override {
        static const ALenum kModels[] = {AL_NONE,
                                         AL_INVERSE_DISTANCE,
                                         AL_INVERSE_DISTANCE_CLAMPED,
                                         AL_LINEAR_DISTANCE,
                                         AL_LINEAR_DISTANCE_CLAMPED,
                                         AL_EXPONENT_DISTANCE,
                                         AL_EXPONENT_DISTANCE_CLAMPED};
        Checked([&] { alDistanceModel(kModels[int(model)]); });
    }

    // It asks the sources' states itself.
    void RestWhileSilent() override {
        Checked([&] { m_rest.RestWhileSilent(); });
    }

private:
    // Makes the calls and keeps the error they raised for the calling thread
    // (the first one, as OpenAL keeps the first until it is taken).
    template <typename Calls>
    void Checked(Calls&& calls) {
        std::lock_guard<std::mutex> hold(m_lock);
        calls();
        if (!m_context) return;
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR && t_error == AL_NO_ERROR) t_error = error;
    }

    void CloseDevice() {
        alcMakeContextCurrent(nullptr);
        if (m_context) alcDestroyContext(m_context);
        alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
    }

    // Guards every call that can raise an AL error together with taking it,
    // and the device and context themselves.
    std::mutex m_lock;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    MixerRest m_rest;
};

OpenALDevice g_OpenAL;

}  // namespace

AudioDevice& AudioDevice_Get() { return g_OpenAL; }

}  // namespace audio
