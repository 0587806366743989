// Sound files made by the tests themselves: 16-bit PCM WAV images and Ogg
// Vorbis streams (encoded with libvorbisenc) of a sine tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneSpec {
    int32_t rate = 44100;
    int32_t channels = 1;
    double seconds = 0.2;
    double frequency = 441.0;  // 100 samples a period at 44100 Hz
    double amplitude = 0.5;    // of full scale
};

// The tone's samples, one channel's worth, as 16-bit values.
std::vector<int16_t> ToneSamples(const ToneSpec& tone);
std::vector<uint8_t> ToneWav(const ToneSpec& tone);
std::vector<uint8_t> ToneOgg(const ToneSpec& tone);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
