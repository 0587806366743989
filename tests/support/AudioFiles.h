// Sound files made by the tests themselves: 16-bit PCM WAV images and Ogg
// Vorbis streams (encoded with libvorbisenc) of a sine tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneShape {
    int32_t rate = 44100;
    int32_t channels = 1;
    double seconds = 0.2;
    double frequency = 441.0;  // 100 samples a period at 44100 Hz
    double amplitude = 0.5;    // of full scale
    // Every this many seconds the pitch rises by stepHertz (0: one steady
    // tone), so that where a stretch of the tone lies can be told apart.
    double stepSeconds = 0;
    double stepHertz = 0;
};

// The tone's samples, one channel's worth, as 16-bit values.
std::vector<int16_t> ToneSamples(const ToneShape& tone);
std::vector<uint8_t> ToneWav(const ToneShape& tone);
std::vector<uint8_t> ToneOgg(const ToneShape& tone);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
