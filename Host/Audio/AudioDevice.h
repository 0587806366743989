// The sound device the audio subsystem plays through: sources, buffers, the
// listener and the distance model, by their meaning, with one implementation
// over OpenAL Soft and freealut (OpenALDevice.cpp). Nothing outside Host/
// sees OpenAL.
//
// Every call may come from the main thread or from a streaming or loader
// thread at the same time. The device's error is each thread's own: a call
// that fails leaves its error for TakeError on the thread that made it, and
// no other thread sees it. Calls made while no device is open do nothing
// and leave no error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

enum class SourceState { Initial, Playing, Paused, Stopped };

enum class SourceFloat { Gain, Pitch, MaxDistance, ReferenceDistance, RolloffFactor, SecOffset };
enum class SourceVector { Position, Velocity };
// Buffer: the buffer attached to the source (0 when none).
enum class SourceInt { BuffersQueued, BuffersProcessed, SampleOffset, Buffer };

// The falloff models in the order the scripts number them (0 to 6).
enum class DistanceModel { None, Inverse, InverseClamped, Linear, LinearClamped, Exponent, ExponentClamped };

struct BufferInfo {
    int32_t size = 0;       // bytes
    int32_t bits = 0;       // per sample
    int32_t channels = 0;
    int32_t frequency = 0;  // samples per second
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Opens the default output device and makes its context current. False
    // with the library's reason when there is none.
    virtual bool Open(const char*& reason) = 0;
    virtual void Close() = 0;
    // A context is current (a device is open).
    virtual bool HasContext() = 0;
    // The first error code of this thread's calls since it last took one (0
    // when none), which is then cleared.
    virtual int32_t TakeError() = 0;

    virtual void GenSources(int32_t count, uint32_t* out) = 0;
    virtual void DeleteSources(int32_t count, const uint32_t* sources) = 0;
    // Buffer 0 detaches whatever the source holds.
    virtual void SetBuffer(uint32_t source, uint32_t buffer) = 0;
    virtual void SetLooping(uint32_t source, bool loop) = 0;
    virtual void SetRelative(uint32_t source, bool relative) = 0;
    // A gain, pitch, distance or roll-off below 0 (which a game may set
    // directly on a sound, voice or emitter) reaches the device as 0, the
    // least it accepts.
    virtual void SetFloat(uint32_t source, SourceFloat what, float value) = 0;
    virtual void SetVector(uint32_t source, SourceVector what, float x, float y, float z) = 0;
    virtual float GetFloat(uint32_t source, SourceFloat what) = 0;
    virtual int32_t GetInt(uint32_t source, SourceInt what) = 0;
    virtual SourceState State(uint32_t source) = 0;
    virtual void Play(uint32_t source) = 0;
    virtual void Stop(uint32_t source) = 0;
    virtual void Pause(uint32_t source) = 0;
    // Back to the initial state: every buffer queued on the source counts
    // as pending again (a stopped source counts them all processed).
    virtual void Rewind(uint32_t source) = 0;
    virtual void Queue(uint32_t source, int32_t count, const uint32_t* buffers) = 0;
    // Takes one processed buffer off the source's queue; 0 when none.
    virtual uint32_t Unqueue(uint32_t source) = 0;

    virtual void GenBuffers(int32_t count, uint32_t* out) = 0;
    virtual void DeleteBuffers(int32_t count, const uint32_t* buffers) = 0;
    virtual bool IsBuffer(uint32_t buffer) = 0;
    // Signed 16-bit little-endian samples, interleaved; channels 1 or 2.
    virtual void BufferData(uint32_t buffer, int32_t channels, const void* samples, int32_t bytes, int32_t rate) = 0;
    // Unsigned 8-bit samples (128 is silence), interleaved; channels 1 or 2.
    virtual void BufferData8(uint32_t buffer, int32_t channels, const void* samples, int32_t bytes, int32_t rate) = 0;
    // False when the device reports an error asking for them.
    virtual bool GetBufferInfo(uint32_t buffer, BufferInfo& out) = 0;
    // A new buffer from a whole WAV file image; 0 when it cannot be read.
    virtual uint32_t BufferFromWavImage(const uint8_t* image, int32_t length) = 0;
    // Why this thread's last BufferFromWavImage failed: the loader's code
    // and text.
    virtual const char* LastImageError(int32_t& code) = 0;

    virtual void SetListenerVector(SourceVector what, float x, float y, float z) = 0;
    // Look-at x, y, z, then up x, y, z.
    virtual void SetListenerOrientation(const float orientation[6]) = 0;
    virtual void SetListenerGain(float gain) = 0;
    virtual void SetDistanceModel(DistanceModel model) = 0;
    // Once a frame: a device that plays to no output stops mixing while
    // none of its sources plays; playing a source starts it again.
    virtual void RestWhileSilent() = 0;

    // Capture (recording) devices: 16-bit mono samples at a fixed rate.
    // A capture handle is null when the device cannot be opened.
    virtual std::vector<std::string> CaptureDeviceNames() = 0;
    virtual void* CaptureOpen(const char* name, int32_t rate, int32_t bufferSamples) = 0;
    virtual void CaptureStart(void* capture) = 0;
    virtual void CaptureStop(void* capture) = 0;
    virtual void CaptureClose(void* capture) = 0;
    // Samples captured and not read yet.
    virtual int32_t CaptureAvailable(void* capture) = 0;
    virtual void CaptureRead(void* capture, void* out, int32_t samples) = 0;
};

// The device in use.
AudioDevice& AudioDevice_Get();

}  // namespace audio
