// Background music and CD audio through the media control (Host/Mci): the
// music player of the older sound system, which opens each MP3 file as a
// device named "MediaFile" and a counter, and the CD player behind the cd_*
// builtins, which speaks to the "cdaudio" device.
#pragma once

#include <cstdint>
#include <string>

// ---- music ----
void MCI_PlayMusic(const char* name, bool loop);
// Stops and closes the music when it is still playing or paused.
void MCI_StopMusic();
// "playing" or "paused".
bool MCI_MusicIsActive();
// The device's mode text ("playing", "paused", "stopped"), "" when unknown.
std::string MCI_MusicMode();
void MCI_SetMusicVolume(float volume);
// Closes every device that is still open (music that ended by itself is
// not closed otherwise) and forgets the counter: device shut-down.
void MCI_CloseAll();

// ---- a game's own commands (MCI_command) ----
// Sends the game's command and answers the reply text ("" when the command
// failed). The file an "open" names is resolved as every file the game
// reads; a name outside the game's folders opens nothing.
std::string MCI_GameCommand(const char* command);

// ---- CD audio ----
void CD_Init();
bool CD_Present();
int32_t CD_Number();
bool CD_Playing();
bool CD_Paused();
int32_t CD_Track();
int32_t CD_Length();
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
int32_t CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t milliseconds);
void CD_SetTrackPosition(int32_t milliseconds);
void CD_OpenDoor();
void CD_CloseDoor();
