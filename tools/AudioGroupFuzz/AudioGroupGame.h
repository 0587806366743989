// The game of the audio group fuzz target and of its seed writer: the newer
// audio system with an audio group whose three sounds (a WAV entry, an Ogg
// entry played compressed and one decompressed on load) take their audio
// from entries 0, 1 and 2 of "audiogroup1.dat" beside the package.
#pragma once

namespace audiogroupfuzz {

constexpr const char* kGame = R"(
[header]
version = 16
game_id = 4344
project = "AudioGroupFuzz"

[options]
flags = new_audio

[audiogroup audiogroup_default]
[audiogroup ag_fuzz]

[sound snd_wav]
group = 1
audio_index = 0

[sound snd_compressed]
kind = compressed
group = 1
audio_index = 1

[sound snd_decompressed]
kind = decompressed
group = 1
audio_index = 2

[room rm_main]
size = 64 64
)";

constexpr int kSoundCount = 3;

}  // namespace audiogroupfuzz
