// MIDI files rendered whole to 16-bit stereo samples with FluidSynth and a
// General MIDI sound font from the system, for the media control's
// sequencer device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mci {

enum class MidiResult { Rendered, NoSoundFont, Unreadable };

struct RenderedMidi {
    std::vector<uint8_t> samples;  // 16-bit signed, stereo interleaved
    long rate = 0;
    int channels = 0;
};

// The sound font used, or "" when none of the system's places holds one.
const std::string& MidiRender_SoundFont();
MidiResult MidiRender_File(const std::string& path, RenderedMidi& out);

}  // namespace mci
