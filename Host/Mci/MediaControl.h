// The media control the older sound system plays background music and CD
// audio through: command strings in, a reply text and an error code out.
// One implementation plays MP3 files with libmpg123, and MIDI files
// rendered by FluidSynth, through the sound device (Host/Audio) and answers
// every CD command as a machine without a CD drive would
// (MpegMediaControl.cpp); tests install a recording fake.
//
// The commands understood are the ones the runner itself sends and the
// ones a game's media control sends (MCI_command), whose "open" arrives with
// its file already resolved inside the game's folders; positions are in
// milliseconds. Anything else fails with kUnknownCommand.
//   open "PATH" [type mpegvideo|sequencer] [alias NAME]
//       (no type: a .mid, .midi or .rmi file is a sequencer; no alias: the
//       device is named by the path; a MIDI file is unknown without a
//       sound font)
//   set NAME time format milliseconds       set NAME seek exactly on|off
//   play NAME [from MS] [to MS] [repeat]    pause NAME     resume NAME
//   status NAME mode|position|length        seek NAME to start|end|MS
//   stop NAME (keeps the position)          close NAME     close all
//   setaudio NAME volume to N (0 to 1000)
// and anything addressed to "cdaudio", which fails with kNoCdDevice.
#pragma once

#include <cstdint>
#include <string>

namespace mci {

// Error codes; 0 is success.
constexpr uint32_t kFileUnreadable = 1;
constexpr uint32_t kNotOpen = 2;
constexpr uint32_t kAliasInUse = 3;
constexpr uint32_t kUnknownCommand = 4;
constexpr uint32_t kNoCdDevice = 5;
constexpr uint32_t kNoSoundDevice = 6;
constexpr uint32_t kOutOfRange = 7;

class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Runs one command. The reply (when given) is always terminated and
    // empty unless the command answers something; 0 or an error code.
    virtual uint32_t SendString(const char* command, char* reply, int32_t replySize) = 0;
    // The text of an error code.
    virtual std::string ErrorString(uint32_t error) = 0;
};

// The media control in use.
MediaControl& MediaControl_Get();
// Replaces it (tests); null puts the real one back.
void MediaControl_Set(MediaControl* control);

}  // namespace mci
