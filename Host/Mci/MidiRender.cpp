#include "Host/Mci/MidiRender.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace mci {
namespace {

constexpr long kRate = 44100;
constexpr int kChannels = 2;
// A file that plays longer than this is cut there: the whole of it is held
// in memory while it plays.
constexpr size_t kMaxFrames = size_t(kRate) * 60 * 20;
// Notes still sounding at the end ring out this long.
constexpr size_t kTailFrames = size_t(kRate) / 2;
constexpr int kBlockFrames = 1024;
// Samples this close to zero count as silence at the end of a file.
constexpr int16_t kSilence = 2;

// Where Debian's General MIDI sound fonts are installed, the chosen default first.
constexpr const char* kSoundFontPlaces[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/soundfonts/default.sf2",
};

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// The library's own messages would go to the standard error: a bad file is
// answered by the result, not by its log.
void QuietLibrary() {
    static const bool quiet = [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)quiet;
}

}  // namespace

const std::string& MidiRender_SoundFont() {
    static const std::string found = [] {
        for (const char* place : kSoundFontPlaces)
            if (access(place, R_OK) == 0) return std::string(place);
        return std::string();
    }();
    return found;
}

MidiResult MidiRender_File(const std::string& path, RenderedMidi& out) {
    if (MidiRender_SoundFont().empty()) return MidiResult::NoSoundFont;
    QuietLibrary();
    if (!fluid_is_midifile(path.c_str())) return MidiResult::Unreadable;
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) return MidiResult::Unreadable;
    // The player follows the samples rendered, not the clock: the file is
    // rendered as fast as the synthesizer goes.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    fluid_settings_setnum(settings.get(), "synth.sample-rate", double(kRate));
    // The library's default gain leaves a single note faint beside sampled sounds.
    fluid_settings_setnum(settings.get(), "synth.gain", 0.6);
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) return MidiResult::Unreadable;
    if (fluid_synth_sfload(synth.get(), MidiRender_SoundFont().c_str(), 1) == FLUID_FAILED)
        return MidiResult::NoSoundFont;
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add(player.get(), path.c_str()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        return MidiResult::Unreadable;
    std::vector<int16_t> pcm;
    int16_t block[kBlockFrames * kChannels];
    size_t tail = 0;
    while (pcm.size() / kChannels < kMaxFrames && tail < kTailFrames) {
        if (fluid_player_get_status(player.get()) != FLUID_PLAYER_PLAYING) tail += kBlockFrames;
        if (fluid_synth_write_s16(synth.get(), kBlockFrames, block, 0, kChannels, block, 1, kChannels) != FLUID_OK)
            return MidiResult::Unreadable;
        pcm.insert(pcm.end(), block, block + kBlockFrames * kChannels);
    }
    fluid_player_stop(player.get());
    // The player reports the end some seconds after the last note has died
    // away: the silence after it is not played.
    size_t end = pcm.size();
    while (end > 0 && pcm[end - 1] >= -kSilence && pcm[end - 1] <= kSilence) --end;
    pcm.resize(end - end % kChannels);
    out.rate = kRate;
    out.channels = kChannels;
    out.samples.resize(pcm.size() * sizeof(int16_t));
    std::memcpy(out.samples.data(), pcm.data(), out.samples.size());
    return MidiResult::Rendered;
}

}  // namespace mci
