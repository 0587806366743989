// The script interface of the older sound system: sound_*, cd_* and
// MCI_command.
#pragma once

// The older system's family of the "Sound.." group, after the audio_*
// builtins.
void RegisterLegacySoundFunctions();
