// The script interface of the audio system: the audio_* builtins.
#pragma once

// The "Sound.." family: the audio_* builtins in their fixed order.
void InitSoundFunctions();
